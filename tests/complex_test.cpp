// Complex Exp, Ln, Log10 and Sqrt: the extended-precision blocks at their
// edges and against MPFR, the special values of the scalar routines through
// the exports of both types (C99 Annex G where nothing else is said), the
// single adapter's narrowing and underflow signal, and the kernels' frame:
// classes, in-place calls, the complex single results as the rounded
// complex double ones, the caller's control state.
#include <gtest/gtest.h>
#include <mpc.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "complex/complex_kernel.h"
#include "complex/complex_routines.h"
#include "complex/ext.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "reference.h"
#include "registry.h"
#include "complex_checks.h"
#include "ext_ulps.h"

namespace {

using qmt::cx::ext;
using namespace qmtvm::complex_checks;

// These are the expected imaginary parts on the axes and diagonals. RunSpecialCases also casts
// them to float for the complex single check, so the single result must be the float nearest the
// double constant.
constexpr double kPi = 3.141592653589793;        // 0x400921FB54442D18
constexpr double kPiOver2 = 1.5707963267948966;  // 0x3FF921FB54442D18
constexpr double kPiOver4 = 0.7853981633974483;  // 0x3FE921FB54442D18
constexpr double k3PiOver4 = 2.356194490192345;  // 0x4002D97C7F3321D2
// pi log10(e) and its quarters, rounded to double.
constexpr double kPiL = 1.3643763538418414;       // 0x3FF5D47C4CB2FBA1
// Half of pi log10(e), the Log10 angle of a point on the positive imaginary axis: 1.5707963 *
// 0.4342945 = 0.6821882. It must stay a rounded double, because the exports return rounded
// doubles.
constexpr double kPiOver2L = 0.6821881769209207;  // 0x3FE5D47C4CB2FBA1
constexpr double kPiOver4L = 0.34109408846046035;
constexpr double k3PiOver4L = 1.0232822653813811;

// ---- the blocks at their edges ------------------------------------------------

ext Pi64() { return qmt::x87::Opaque(3.14159265358979323851L); }

// Each row holds a label, a call wrapped in a lambda, the expected extended result and the exact
// set of exceptions expected. Wrapping the call delays it until RunBlockCases runs it, so building
// the table raises none of the flags under test.
TEST(ComplexBlocks, EdgeValuesAndFlags) {
  // log1p(x) is x - x^2/2 + ..., and here x^2/2 is 2^-161, far below half a unit of a 64-bit
  // significand at 2^-80. The rounded result is therefore x itself, but it is still inexact, which
  // is why those rows expect kPE.
  const ext tiny80 = 0x1p-80L;
  // With a zero exponent field the value is significand / 2^63 * 2^-16382. The significand is
  // 2^61, so this is 2^-2 * 2^-16382 = 2^-16384. Its root is exactly 2^-8192 (no flags), while its
  // logarithm -16384 ln 2 is inexact.
  const ext subnormal = qmt::cx::FromFields(0x0000, 0x2000000000000000ull);  // 2^-16384
  // The exp rows sit just outside the extended range. Overflow starts at 16384 ln 2 = 11356.52, so
  // 11356.6 gives infinity. Half the smallest subnormal is 2^-16446, near e^-11399.5, so
  // e^-11400.2 rounds to zero. Zeros keep their sign in the expected values, and a result of pi is
  // always inexact.
  const std::vector<BlockCase> cases = {
      {"sqrt 4", [] { return qmt::cx::SqrtExtended(4.0L); }, 2.0L, 0},
      {"sqrt -0", [] { return qmt::cx::SqrtExtended(-0.0L); }, -0.0L, 0},
      {"sqrt -1", [] { return qmt::cx::SqrtExtended(-1.0L); }, kNaN, kIE},
      {"sqrt +inf", [] { return qmt::cx::SqrtExtended(qmt::cx::Infinity()); }, kInf, 0},
      {"sqrt -inf", [] { return qmt::cx::SqrtExtended(-qmt::cx::Infinity()); }, kNaN, kIE},
      {"sqrt 2^-16384 (subnormal)", [subnormal] { return qmt::cx::SqrtExtended(subnormal); },
       0x1p-8192L, 0},
      {"exp 0", [] { return qmt::cx::ExpExtended(0.0L); }, 1.0L, 0},
      {"exp -0", [] { return qmt::cx::ExpExtended(-0.0L); }, 1.0L, 0},
      {"exp 11356.6", [] { return qmt::cx::ExpExtended(11356.6L); }, kInf, kOE | kPE},
      {"exp -11400.2", [] { return qmt::cx::ExpExtended(-11400.2L); }, 0.0L, kUE | kPE},
      {"exp +inf", [] { return qmt::cx::ExpExtended(qmt::cx::Infinity()); }, kInf, 0},
      {"exp -inf", [] { return qmt::cx::ExpExtended(-qmt::cx::Infinity()); }, 0.0L, 0},
      {"log 1", [] { return qmt::cx::LogExtended(1.0L); }, 0.0L, 0},
      {"log +0", [] { return qmt::cx::LogExtended(0.0L); }, -kInf, kZE},
      {"log -0", [] { return qmt::cx::LogExtended(-0.0L); }, -kInf, kZE},
      {"log -1", [] { return qmt::cx::LogExtended(-1.0L); }, kNaN, kIE},
      {"log -inf", [] { return qmt::cx::LogExtended(-qmt::cx::Infinity()); }, kNaN, kIE},
      {"log +inf", [] { return qmt::cx::LogExtended(qmt::cx::Infinity()); }, kInf, 0},
      {"log 2^-16384 (subnormal)", [subnormal] { return qmt::cx::LogExtended(subnormal); },
       -11356.5234062941439494L, kPE},
      {"log1p -1", [] { return qmt::cx::Log1pExtended(-1.0L); }, -kInf, kZE},
      {"log1p -2", [] { return qmt::cx::Log1pExtended(-2.0L); }, kNaN, kIE},
      {"log1p -0", [] { return qmt::cx::Log1pExtended(-0.0L); }, -0.0L, 0},
      {"log1p 2^-80", [tiny80] { return qmt::cx::Log1pExtended(tiny80); }, tiny80, kPE},
      {"log1p -2^-80", [tiny80] { return qmt::cx::Log1pExtended(-tiny80); }, -tiny80, kPE},
      {"cos 0", [] { return qmt::cx::CosExtended(0.0L); }, 1.0L, 0},
      {"sin -0", [] { return qmt::cx::SinExtended(-0.0L); }, -0.0L, 0},
      {"sin pi/2", [] { return qmt::cx::SinExtended(1.57079632679489661926L); }, 1.0L, kPE},
      {"cos pi", [] { return qmt::cx::CosExtended(Pi64()); }, -1.0L, kPE},
      {"sin +inf", [] { return qmt::cx::SinExtended(qmt::cx::Infinity()); }, kNaN, kIE},
      {"cos -inf", [] { return qmt::cx::CosExtended(-qmt::cx::Infinity()); }, kNaN, kIE},
      {"atan2(+0, -0)", [] { return qmt::cx::Atan2Extended(0.0L, -0.0L); }, Pi64(), kPE},
      {"atan2(-0, -0)", [] { return qmt::cx::Atan2Extended(-0.0L, -0.0L); }, -Pi64(), kPE},
      {"atan2(+0, +0)", [] { return qmt::cx::Atan2Extended(0.0L, 0.0L); }, 0.0L, 0},
      {"atan2(-0, 1)", [] { return qmt::cx::Atan2Extended(-0.0L, 1.0L); }, -0.0L, 0},
      {"atan2(1, -inf)", [] { return qmt::cx::Atan2Extended(1.0L, -qmt::cx::Infinity()); }, Pi64(), kPE},
      {"atan2(inf, inf)",
       [] { return qmt::cx::Atan2Extended(qmt::cx::Infinity(), qmt::cx::Infinity()); },
       0.785398163397448309628L, kPE},
      {"atan2(-inf, -inf)",
       [] { return qmt::cx::Atan2Extended(-qmt::cx::Infinity(), -qmt::cx::Infinity()); },
       -2.35619449019234492885L, kPE},
      {"atan2(-1, +inf)", [] { return qmt::cx::Atan2Extended(-1.0L, qmt::cx::Infinity()); }, -0.0L, 0},
      {"atan2(2, 0)", [] { return qmt::cx::Atan2Extended(2.0L, 0.0L); }, 1.57079632679489661926L, kPE},
      {"atan2(1, 1)", [] { return qmt::cx::Atan2Extended(1.0L, 1.0L); }, 0.785398163397448309628L, kPE},
  };
  RunBlockCases(cases);
}

// The underflow signal: raised by nonzero subnormals only.
TEST(ComplexBlocks, UnderflowSignalOnlyForSubnormals) {
  // The signal depends on the stored parts alone: either part being a nonzero subnormal is enough,
  // and zeros, infinities and NaNs do not count.
  struct Case {
    double re, im;
    bool raises;
  };
  // The two limits are covered from both sides: 0x1p-1022 is the smallest normal double and stays
  // silent, while 0x1.ffffffffffffep-1023 is 2^-1022 - 2^-1074, the largest subnormal, and raises.
  const std::vector<Case> cases = {
      {0.0, -0.0, false},      {1.0, 0x1p-1022, false}, {kInf, -kInf, false},
      {kNaN, 2.0, false},      {0x1p-1074, 1.0, true},  {1.0, -0x1.ffffffffffffep-1023, true},
  };
  qmt::X87Guard64 guard;
  for (const Case& c : cases) {
    // Exception flags are sticky, so without this a raising case would make a later silent one
    // look as if it had raised.
    ClearFlags();
    qmt::cx::RaiseUnderflowIfSubnormal(c.re, c.im);
    EXPECT_EQ((Flags() & kUE) != 0, c.raises) << c.re << " " << c.im;
  }
  // The parts must stay floats up to the call. Widened to double, 2^-149 is a normal number and
  // would no longer count as subnormal.
  struct SingleCase {
    float re, im;
    bool raises;
  };
  // Same limits for single: 2^-126 is the smallest normal float, 2^-127 is already subnormal, and
  // 2^-149 is the smallest subnormal.
  for (const SingleCase& c : std::vector<SingleCase>{
           {0.0f, 1.0f, false}, {0x1p-126f, 0x1p-126f, false}, {0x1p-149f, 0.0f, true}, {1.0f, -0x1p-127f, true}}) {
    ClearFlags();
    qmt::cx::RaiseUnderflowIfSubnormal(c.re, c.im);
    EXPECT_EQ((Flags() & kUE) != 0, c.raises) << c.re << " " << c.im;
  }
}

// ---- the blocks against MPFR ----------------------------------------------------

struct BlockAccuracy {
  const char* what;
  // The signature is shared by one- and two-argument blocks so that a single loop can drive them.
  // Rows for one-argument blocks ignore the second value.
  std::function<ext(ext, ext)> f;                        // (x, y): y only for atan2
  // Writes the reference for (x, y) to its first argument. It has to apply the same change of
  // argument as f, such as the negation in the rows that test -x, or the two sides would compute
  // different functions.
  std::function<void(mpfr_ptr, mpfr_srcptr, mpfr_srcptr)> ref;
  long double lo, hi;  // magnitudes, log-uniform
  bool negative;       // both signs (else positive only)
  // Rounding to nearest alone costs up to 0.5, so 0.51 leaves a hundredth of a unit for the error
  // made before the final rounding. The large-argument sine and cosine rows are allowed 2.7.
  double bound;        // extended ulps
};

// For each row, 3000 argument pairs go through the block and through MPFR, and only the largest
// error is kept. A row thus yields at most one failure, which names the argument that caused it.
TEST(ComplexBlocks, AccuracyAgainstMpfr) {
  using namespace qmt::cx;
  // In the row "exp near the bottom" x is positive and both sides form e^-x, the reference as 1 /
  // e^x. Results turn subnormal once x passes 16382 ln 2 = 11355.14, and at 11399 they lie below
  // the smallest subnormal, 2^-16445, yet above half of it.
  const std::vector<BlockAccuracy> rows = {
      {"sqrt", [](ext x, ext) { return SqrtExtended(x); }, [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_sqrt(r, x, MPFR_RNDN); },
       1e-4940L, 1e4930L, false, 0.51},
      {"exp", [](ext x, ext) { return ExpExtended(x); }, [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_exp(r, x, MPFR_RNDN); },
       1e-25L, 11356.0L, true, 0.51},
      {"exp near the bottom", [](ext x, ext) { return ExpExtended(-x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_exp(r, x, MPFR_RNDN); mpfr_ui_div(r, 1, r, MPFR_RNDN); },
       11354.0L, 11399.0L, false, 0.51},
      {"log", [](ext x, ext) { return LogExtended(x); }, [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_log(r, x, MPFR_RNDN); },
       1e-4940L, 1e4930L, false, 0.51},
      {"log near 1", [](ext x, ext) { return LogExtended(1 + x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) {
         // The reference starts from the rounded sum so that the block is not charged for the
         // rounding in 1 + x. For x = 1e-25 the sum is exactly 1 on both sides and both logarithms
         // are 0, whereas log1p(x) would give 1e-25.
         mpfr_t w;  // 1 + x rounded to 64 bits, as the argument was
         mpfr_init2(w, 64);
         mpfr_add_ui(w, x, 1, MPFR_RNDN);
         mpfr_log(r, w, MPFR_RNDN);
         mpfr_clear(w);
       },
       1e-25L, 0.0625L, true, 0.57},
      {"log1p", [](ext x, ext) { return Log1pExtended(x); }, [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_log1p(r, x, MPFR_RNDN); },
       1e-30L, 1e30L, false, 0.56},
      {"log1p of negatives", [](ext x, ext) { return Log1pExtended(-x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) {
         // The samples have 64-bit significands, so negating into a 64-bit variable is exact and
         // log1p sees the same argument as the block.
         mpfr_t m;
         mpfr_init2(m, 64);
         mpfr_neg(m, x, MPFR_RNDN);
         mpfr_log1p(r, m, MPFR_RNDN);
         mpfr_clear(m);
       },
       1e-30L, 0.9999L, false, 0.56},
      {"sin", [](ext x, ext) { return SinExtended(x); }, [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_sin(r, x, MPFR_RNDN); },
       1e-25L, 1e9L, true, 0.81},
      {"cos", [](ext x, ext) { return CosExtended(x); }, [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_cos(r, x, MPFR_RNDN); },
       1e-25L, 1e9L, true, 0.81},
      {"sin of large arguments", [](ext x, ext) { ext s, c; SinCosExtended(x, &s, &c); return s; },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_sin(r, x, MPFR_RNDN); }, 1e9L, 1e4930L, true, 2.7},
      {"cos of large arguments", [](ext x, ext) { ext s, c; SinCosExtended(x, &s, &c); return c; },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_cos(r, x, MPFR_RNDN); }, 1e9L, 1e4930L, true, 2.7},
      {"atan2", [](ext x, ext y) { return Atan2Extended(y, x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_atan2(r, y, x, MPFR_RNDN); }, 1e-40L, 1e40L, true, 1.2},
      {"atan2 far out", [](ext x, ext y) { return Atan2Extended(y, x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_atan2(r, y, x, MPFR_RNDN); }, 1e-4940L, 1e4930L, true, 1.2},
  };
  // The seed is constant, so a failing sample comes back on the next run. All rows draw from this
  // one generator, so adding, removing or reordering rows changes the samples of the rows after
  // them.
  std::mt19937_64 rng(20261224);
  auto sample = [&rng](const BlockAccuracy& row) {
    // Dropping 11 of 64 bits leaves a 53-bit integer, which times 2^-53 gives a value in [0, 1).
    const long double u = static_cast<long double>(rng() >> 11) * 0x1p-53L;
    ext v = row.lo * std::pow(row.hi / row.lo, u);
    // The sign takes a second draw, made only for rows that allow negative values, because &&
    // stops at the first false operand.
    if (row.negative && (rng() & 1)) v = -v;
    return v;
  };
  // Stays alive to the end of the test, so the draws, the 1 + x and -x inside the lambdas and the
  // block calls all run under it.
  qmt::X87Guard64 guard;
  mpfr_t mx, my, r;
  // 256 bits make the reference's own error negligible beside a unit of a 64-bit result. The
  // function is variadic and stops at a null mpfr_ptr, hence the cast.
  mpfr_inits2(256, mx, my, r, static_cast<mpfr_ptr>(nullptr));
  for (const BlockAccuracy& row : rows) {
    double worst = 0;
    ext worstX = 0, worstY = 0;
    for (int i = 0; i < 3000; ++i) {
      // Both values are drawn for every row, even where y is unused. The declarators are evaluated
      // in order, so x always takes the earlier draws.
      const ext x = sample(row), y = sample(row);
      // Exact, since a 64-bit significand fits in 256 bits. Block and reference therefore start
      // from the same number.
      mpfr_set_ld(mx, x, MPFR_RNDN);
      mpfr_set_ld(my, y, MPFR_RNDN);
      row.ref(r, mx, my);
      const double u = ExtUlps(row.f(x, y), r);
      if (u > worst) {
        worst = u;
        worstX = x;
        worstY = y;
      }
    }
    EXPECT_LE(worst, row.bound) << row.what << ": worst at x = " << static_cast<double>(worstX)
                                << " (y = " << static_cast<double>(worstY) << ")";
  }
  mpfr_clears(mx, my, r, static_cast<mpfr_ptr>(nullptr));
}

// ---- special values through the exports -------------------------------------------

struct SpecialCase {
  double x, y;      // the argument
  double re, im;    // the result (NaN: any NaN)
  uint16_t flags;   // invalid, divide-by-zero, overflow, underflow of the complex double call
  // Set for example for (0, kPi): as a float, pi becomes 3.1415927, which lies above pi, so the
  // sine is about -8.7e-8 instead of +1.2e-16. An argument of 0x1p-1074 would become zero.
  bool doubleOnly;  // the argument is not a float, or the float argument has another result
};

// Throwing on an unknown name turns a misspelt function or class into a failed test that names it,
// where using the null pointer would crash the whole program.
const qmtvm::ExportInfo& Export(const std::string& name) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  if (!e) throw std::runtime_error("no export " + name);
  return *e;
}

// Runs one element through the A53 class and returns the result. The status is dropped and the
// flags are left as they are, so a caller interested in flags clears them before and reads them
// right after.
qmt64fc Call64(const std::string& function, qmt64fc z) {
  qmt64fc r{};
  qmtvm::Call(Export("qmts" + function + "_64fc_A53"), &z, nullptr, &r, nullptr, nullptr, 1);
  return r;
}
// Works like Call64 for complex single. The class defaults to A24 and can be chosen by the caller.
qmt32fc Call32(const std::string& function, qmt32fc z, const char* cls = "A24") {
  qmt32fc r{};
  qmtvm::Call(Export("qmts" + function + "_32fc_" + cls), &z, nullptr, &r, nullptr, nullptr, 1);
  return r;
}

// Runs each row through the complex double export, checking both parts and the flags, and then,
// unless the row is marked doubleOnly, through the complex single one, where only the values are
// checked.
void RunSpecialCases(const std::string& function, const std::vector<SpecialCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const SpecialCase& c = cases[i];
    // The rows have no names, so the trace gives the index and the argument. std::to_string prints
    // six decimals, so tiny arguments show as 0.000000 and the index is what identifies them.
    SCOPED_TRACE(function + " case " + std::to_string(i) + ": (" + std::to_string(c.x) + ", " +
                 std::to_string(c.y) + ")");
    ClearFlags();
    const qmt64fc r = Call64(function, {c.x, c.y});
    // Read straight after the call: the conversions to float further down can raise overflow,
    // underflow or inexact themselves.
    const uint16_t flags = Flags();
    EXPECT_TRUE(SameDouble(r.re, c.re)) << "64fc re " << std::hexfloat << r.re << " want " << c.re;
    EXPECT_TRUE(SameDouble(r.im, c.im)) << "64fc im " << std::hexfloat << r.im << " want " << c.im;
    // The mask leaves inexact out of the comparison. The Exp row for (1, 0) expects 0 although e
    // has to be rounded.
    EXPECT_EQ(flags & kChecked, c.flags & kChecked) << "raised " << FlagNames(flags);
    if (c.doubleOnly) continue;
    const qmt32fc f = Call32(function, {static_cast<float>(c.x), static_cast<float>(c.y)});
    // The expected single value is the expected double rounded to float, the same relation that
    // the kernel tests below require of whole vectors.
    EXPECT_TRUE(SameFloat(f.re, static_cast<float>(c.re))) << "32fc re " << std::hexfloat << f.re;
    EXPECT_TRUE(SameFloat(f.im, static_cast<float>(c.im))) << "32fc im " << std::hexfloat << f.im;
  }
}

TEST(ComplexSpecialValues, Exp) {
  // The double nearest e, and so the expected real part of exp(1 + 0i).
  const double e = 2.718281828459045;  // 0x4005BF0A8B145769
  // Flags separate the ways to infinity and zero: an infinite x gives them with no flag, a finite
  // x with kOE or kUE. e^800 is about 2^1154, too large for a double (below 2^1024) though not for
  // an extended, and e^3000 is about 2^4328. A zero such as the one from e^-800 carries kUE too,
  // while 0x1p-1074 in the imaginary part raises it as a nonzero subnormal.
  RunSpecialCases("Exp", {
      {0.0, 0.0, 1.0, 0.0, 0, false},
      {0.0, -0.0, 1.0, -0.0, 0, false},
      {-0.0, 0.0, 1.0, 0.0, 0, false},
      {1.0, 0.0, e, 0.0, 0, false},
      {kInf, 0.0, kInf, 0.0, 0, false},
      {kInf, -0.0, kInf, -0.0, 0, false},
      {-kInf, 0.0, 0.0, 0.0, 0, false},
      {-kInf, 1.0, 0.0, 0.0, 0, false},        // +0 cis 1
      {-kInf, 3.0, -0.0, 0.0, 0, false},       // cos 3 < 0
      {-kInf, -1.0, 0.0, -0.0, 0, false},
      {kInf, 1.0, kInf, kInf, 0, false},       // +inf cis 1
      {kInf, 3.0, -kInf, kInf, 0, false},
      {kInf, -2.0, -kInf, -kInf, 0, false},
      {kInf, kInf, kInf, kNaN, kIE, false},
      {kInf, -kInf, kInf, kNaN, kIE, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {-kInf, kInf, 0.0, 0.0, 0, false},
      {-kInf, -kInf, 0.0, -0.0, 0, false},
      {-kInf, kNaN, 0.0, 0.0, 0, false},
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {kNaN, -0.0, kNaN, -0.0, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {kNaN, kInf, kNaN, kNaN, 0, false},
      {kNaN, kNaN, kNaN, kNaN, 0, false},
      {1.0, kInf, kNaN, kNaN, kIE, false},
      {-0.0, -kInf, kNaN, kNaN, kIE, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {800.0, 0.0, kInf, 0.0, kOE, false},     // overflows when rounded to double
      {-800.0, 0.0, 0.0, 0.0, kUE, false},     // underflows when rounded to double
      {3000.0, 1.0, kInf, kInf, kOE, false},   // beyond the extended range
      {3000.0, -2.0, -kInf, -kInf, kOE, false},
      {-3000.0, 1.0, 0.0, 0.0, kUE, false},
      {-3000.0, 2.0, -0.0, 0.0, kUE, false},
      {0.0, kPiOver2, 6.123233995736766e-17, 1.0, 0, true},
      {0.0, kPi, -1.0, 1.2246467991473532e-16, 0, true},
      {0.0, 0x1p-1074, 1.0, 0x1p-1074, kUE, true},
      {kInf, 0x1p-1074, kInf, kInf, 0, true},
      {1e-300, 1e-300, 1.0, 1e-300, 0, true},
      {709.0, 0.0, 8.218407461554972e+307, 0.0, 0, true},
  });
}

TEST(ComplexSpecialValues, Ln) {
  // The expected real part for (-2, 0): the logarithm of the modulus 2, while the angle is pi
  // because the zero imaginary part is positive.
  const double ln2 = 0.6931471805599453;  // 0x3FE62E42FEFA39EF
  // The sign of a zero y chooses the side of the cut along the negative real axis: (-1, +0) gives
  // +pi and (-1, -0) gives -pi. In the last row both parts are the largest double, so the result
  // is 1024 ln 2 + ln(2)/2 = 709.783 + 0.347 = 710.129. An infinite part gives an infinite real
  // part even when the other part is NaN.
  RunSpecialCases("Ln", {
      {-0.0, 0.0, -kInf, kPi, kZE, false},
      {-0.0, -0.0, -kInf, -kPi, kZE, false},
      {0.0, 0.0, -kInf, 0.0, kZE, false},
      {0.0, -0.0, -kInf, -0.0, kZE, false},
      {1.0, 0.0, 0.0, 0.0, 0, false},
      {1.0, -0.0, 0.0, -0.0, 0, false},
      {-1.0, 0.0, 0.0, kPi, 0, false},
      {-1.0, -0.0, 0.0, -kPi, 0, false},
      {0.0, 1.0, 0.0, kPiOver2, 0, false},
      {-0.0, -1.0, 0.0, -kPiOver2, 0, false},
      {-2.0, 0.0, ln2, kPi, 0, false},
      {2.718281828459045, 0.0, 1.0, 0.0, 0, true},
      {-kInf, 1.0, kInf, kPi, 0, false},
      {-kInf, -1.0, kInf, -kPi, 0, false},
      {kInf, 1.0, kInf, 0.0, 0, false},
      {kInf, -1.0, kInf, -0.0, 0, false},
      {1.0, kInf, kInf, kPiOver2, 0, false},
      {-1.0, -kInf, kInf, -kPiOver2, 0, false},
      {kInf, kInf, kInf, kPiOver4, 0, false},
      {kInf, -kInf, kInf, -kPiOver4, 0, false},
      {-kInf, kInf, kInf, k3PiOver4, 0, false},
      {-kInf, -kInf, kInf, -k3PiOver4, 0, false},
      {-kInf, kNaN, kInf, kNaN, 0, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {kNaN, kInf, kInf, kNaN, 0, false},
      {kNaN, -kInf, kInf, kNaN, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {kNaN, kNaN, kNaN, kNaN, 0, false},
      {0x1p-1074, 0.0, -744.4400719213812, 0.0, 0, true},
      {0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+1023, 710.1292864836639, kPiOver4, 0, true},
  });
}

TEST(ComplexSpecialValues, Log10) {
  // The imaginary parts are the angles of Ln times log10(e), so -1 gives pi * 0.4342945 =
  // 1.3643764. Both parts are scaled, and powers of ten must still come out as whole numbers: 100
  // gives exactly 2.
  RunSpecialCases("Log10", {
      {10.0, 0.0, 1.0, 0.0, 0, false},
      {100.0, -0.0, 2.0, -0.0, 0, false},
      {-0.0, 0.0, -kInf, kPiL, 0, false},  // no divide-by-zero, unlike Ln
      {-0.0, -0.0, -kInf, -kPiL, 0, false},
      {0.0, 0.0, -kInf, 0.0, 0, false},
      {0.0, -0.0, -kInf, -0.0, 0, false},
      {1.0, 0.0, 0.0, 0.0, 0, false},
      {-1.0, 0.0, 0.0, kPiL, 0, false},
      {-1.0, -0.0, 0.0, -kPiL, 0, false},
      {0.0, 1.0, 0.0, kPiOver2L, 0, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {-kInf, kNaN, kInf, kNaN, 0, false},
      {kNaN, kInf, kInf, kNaN, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {1.0, kInf, kInf, kPiOver2L, 0, false},
      {-1.0, -kInf, kInf, -kPiOver2L, 0, false},
      {kInf, kInf, kInf, kPiOver4L, 0, false},
      {-kInf, -kInf, kInf, -k3PiOver4L, 0, false},
      {-kInf, kInf, kInf, k3PiOver4L, 0, false},
      {kInf, 1.0, kInf, 0.0, 0, false},
      {kInf, -1.0, kInf, -0.0, 0, false},
      {-kInf, 1.0, kInf, kPiL, 0, false},
      {-kInf, -1.0, kInf, -kPiL, 0, false},
      {1e-300, 0.0, -300.0, 0.0, 0, true},
  });
}

TEST(ComplexSpecialValues, Sqrt) {
  // The real part is never negative, and the imaginary part takes the sign of y, zeros included.
  // For (3, 4) the modulus is 5, so re = sqrt((5 + 3) / 2) = 2 and im = 4 / (2 * 2) = 1. An
  // infinite y gives infinity even beside a NaN. The last row needs a modulus of about 2^1024.5,
  // beyond double, although its root is near 2^512.
  RunSpecialCases("Sqrt", {
      {-4.0, 0.0, 0.0, 2.0, 0, false},
      {-4.0, -0.0, 0.0, -2.0, 0, false},
      {4.0, 0.0, 2.0, 0.0, 0, false},
      {4.0, -0.0, 2.0, -0.0, 0, false},
      {0.0, 2.0, 1.0, 1.0, 0, false},
      {-0.0, -2.0, 1.0, -1.0, 0, false},
      {0.0, 0.0, 0.0, 0.0, 0, false},
      {-0.0, 0.0, 0.0, 0.0, 0, false},
      {0.0, -0.0, 0.0, -0.0, 0, false},
      {-0.0, -0.0, 0.0, -0.0, 0, false},
      {3.0, 4.0, 2.0, 1.0, 0, false},
      {3.0, -4.0, 2.0, -1.0, 0, false},
      {-3.0, 4.0, 1.0, 2.0, 0, false},
      {-3.0, -4.0, 1.0, -2.0, 0, false},
      {-kInf, 1.0, 0.0, kInf, 0, false},
      {-kInf, -1.0, 0.0, -kInf, 0, false},
      {-kInf, -0.0, 0.0, -kInf, 0, false},
      {kInf, 1.0, kInf, 0.0, 0, false},
      {kInf, -1.0, kInf, -0.0, 0, false},
      {1.0, kInf, kInf, kInf, 0, false},
      {-kInf, kInf, kInf, kInf, 0, false},
      {kInf, -kInf, kInf, -kInf, 0, false},
      {kNaN, kInf, kInf, kInf, 0, false},
      {kNaN, -kInf, kInf, -kInf, 0, false},
      {-kInf, kNaN, kNaN, kInf, 0, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {0x1p-1074, 0.0, 0x1p-537, 0.0, 0, true},
      {-0x1p-1074, 0.0, 0.0, 0x1p-537, 0, true},
      {0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+1023, 0x1.19435caffa9f8p+512, 0x1.d203138f6c828p+510, 0, true},
  });
}

// Near the unit circle the real part of ln z is formed through log1p of
// x^2 + y^2 - 1, taken to beyond extended precision; each part within half
// a unit (and a little) of MPC's.
TEST(ComplexSpecialValues, LnNearTheUnitCircle) {
  // These points have a modulus at or close to 1, where x^2 + y^2 - 1 cancels. For (1, 1e-8) it is
  // 1e-16 and the logarithm 5e-17, but a sum rounded to double would be 1 and the logarithm 0.
  const std::vector<qmt64fc> points = {
      {0.6, 0.8}, {0.8, -0.6}, {-0.6, 0.8}, {1.0, 1e-8}, {0.9999999999999999, 0.0},
      {std::cos(1.0), std::sin(1.0)}, {std::cos(2.5), -std::sin(2.5)}, {0.7071067811865476, 0.7071067811865476},
      {1.0000000000000002, 1e-10}, {0.99, 0.17}};
  mpc_t z, r;
  mpc_init2(z, 256);
  mpc_init2(r, 256);
  for (const char* fn : {"Ln", "Log10"}) {
    for (const qmt64fc& p : points) {
      const qmt64fc got = Call64(fn, p);
      // The doubles go in exactly, so the reference is the logarithm of the stored point and not
      // of the decimal one: the double 0.6 is a little below 3/5.
      mpc_set_d_d(z, p.re, p.im, MPC_RNDNN);
      if (std::string(fn) == "Ln")
        mpc_log(r, z, MPC_RNDNN);
      else
        mpc_log10(r, z, MPC_RNDNN);
      // Correct rounding would stay within 0.5 units. The extra 0.001 allows for results whose
      // extended value falls very close to the midpoint of two doubles.
      EXPECT_LE(qmtvm::UlpError(got.re, mpc_realref(r), false), 0.501) << fn << " " << p.re << " " << p.im;
      EXPECT_LE(qmtvm::UlpError(got.im, mpc_imagref(r), false), 0.501) << fn << " " << p.re << " " << p.im;
    }
  }
  mpc_clear(z);
  mpc_clear(r);
}

// ---- the single adapter ----------------------------------------------------------

struct AdapterCase {
  const char* function;
  float x, y;
  float re, im;
  bool underflow;  // the complex single call raises underflow
  bool overflow;
};

TEST(ComplexSingleAdapter, NarrowingToInfinitySubnormalAndZero) {
  // All the arguments are ordinary in double, so overflow and underflow come from the step to
  // single. e^100 is about 2.7e43, above the largest float, 3.4e38. e^-100, about 3.7e-44, is a
  // subnormal float, and e^-200, about 1.4e-87, becomes zero. The root of 2^-149 is 2^-74.5, a
  // normal float, so a subnormal argument alone must not raise underflow.
  const std::vector<AdapterCase> cases = {
      {"Exp", 100.0f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f, false, true},
      {"Exp", 100.0f, 3.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), false, true},
      // e^-100 lands among the float subnormals (rounded).
      {"Exp", -100.0f, 0.0f, static_cast<float>(std::exp(-100.0)), 0.0f, true, false},
      // sin 2^-140 rounds to 2^-140: a subnormal float met exactly still
      // raises underflow.
      {"Exp", 0.0f, 0x1p-140f, 1.0f, 0x1p-140f, true, false},
      {"Ln", 1.0f, -0x1p-140f, 0.0f, -0x1p-140f, true, false},
      // Results below the float subnormals are stored as zeros.
      {"Exp", -200.0f, 0.0f, 0.0f, 0.0f, true, false},
      {"Exp", -200.0f, -0.0f, 0.0f, -0.0f, true, false},
      {"Sqrt", 0x1p-149f, 0.0f, 0x1.6a09e6p-75f, 0.0f, false, false},
      {"Exp", 1.0f, 0.0f, 2.71828183f, 0.0f, false, false},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    // The same rows run under three classes, since the value, the status and the two flags must
    // not depend on the class.
    for (const char* cls : {"A11", "A21", "A24"}) {
      // Cleared per call and not per row, or one class's flag would hide a missing one in the
      // next.
      ClearFlags();
      qmt32fc z{c.x, c.y}, r{};
      const int32_t status =
          qmtvm::Call(Export(std::string("qmts") + c.function + "_32fc_" + cls), &z, nullptr, &r, nullptr, nullptr, 1);
      const uint16_t flags = Flags();
      // Overflow and underflow show in the flags and the results only. The status stays 0.
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(SameFloat(r.re, c.re)) << cls << " re " << std::hexfloat << r.re;
      EXPECT_TRUE(SameFloat(r.im, c.im)) << cls << " im " << std::hexfloat << r.im;
      EXPECT_EQ((flags & kUE) != 0, c.underflow) << cls << ": " << FlagNames(flags);
      EXPECT_EQ((flags & kOE) != 0, c.overflow) << cls << ": " << FlagNames(flags);
    }
  }
  // A signalling NaN part is widened on the x87 unit: it comes back quiet,
  // with the invalid flag raised there; a quiet NaN raises nothing.
  for (const bool signalling : {true, false}) {
    // Bit 22 of a float NaN is the quiet bit: 0x7F800001 has it clear with a nonzero payload and
    // so signals, while 0x7FC00001 has it set.
    const float nan = qmt::FloatOf(signalling ? 0x7F800001u : 0x7FC00001u);
    for (const char* fn : {"Exp", "Ln", "Log10", "Sqrt"}) {
      ClearFlags();
      // Only the imaginary part is NaN, yet both parts of the result must be NaN for all four
      // functions.
      const qmt32fc r = Call32(fn, {1.0f, nan});
      EXPECT_TRUE(std::isnan(r.re) && std::isnan(r.im)) << fn;
      EXPECT_EQ((Flags() & kIE) != 0, signalling) << fn << ": " << FlagNames(Flags());
    }
  }
  // The complex double result of the exact case is normal: no underflow there.
  ClearFlags();
  const qmt64fc d = Call64("Exp", {0.0, 0x1p-140});
  EXPECT_EQ(d.im, 0x1p-140);
  EXPECT_EQ(Flags() & kUE, 0);
}

// ---- the kernels -------------------------------------------------------------------

std::vector<qmt64fc> MixedInputs(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::vector<double> special = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0, 0x1p-1074, 1e300, -1e-300};
  std::vector<qmt64fc> v(n);
  auto part = [&]() {
    switch (rng() % 4) {
      case 0: return special[rng() % special.size()];
      case 1: return std::ldexp(static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5, static_cast<int>(rng() % 40) - 20);
      case 2: return std::ldexp(static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5, static_cast<int>(rng() % 2000) - 1000);
      default: return (static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5) * 200;
    }
  };
  // A braced list is evaluated from left to right, so the real part always uses the earlier draws.
  for (auto& z : v) z = {part(), part()};
  return v;
}

// The pointers refer to the entries that Exports() gives out, so those must outlive the vector. An
// unknown function yields an empty vector and no error. The tests using it also look up a class by
// name through Export, which throws.
std::vector<const qmtvm::ExportInfo*> ComplexExports(const std::string& function) {
  std::vector<const qmtvm::ExportInfo*> v;
  for (const auto& e : qmtvm::Exports())
    if (e.complex() && function == e.function) v.push_back(&e);
  return v;
}

// These strings are pasted between "qmts" and the type suffix and compared with the function
// field, so they must match the registry's spelling. Each name needs both an A53 and an A50
// complex double export.
const char* const kFunctions[] = {"Exp", "Ln", "Log10", "Sqrt", "Cos", "Sin", "Tan", "Cosh", "Sinh", "Tanh",
                                  "Acos", "Asin", "Atan", "Acosh", "Asinh", "Atanh"};

// Every class of a type gives the same bits; every complex single result
// is the complex double result of the widened argument, each part rounded
// to single; in-place calls give the out-of-place results.
TEST(ComplexKernels, ClassesTypesAndInPlaceAgree) {
  const std::vector<qmt64fc> in64 = MixedInputs(4099, 77);
  std::vector<qmt32fc> in32(in64.size());
  std::vector<qmt64fc> wide(in64.size());
  for (size_t i = 0; i < in64.size(); ++i)
    in32[i] = {static_cast<float>(in64[i].re), static_cast<float>(in64[i].im)};
  // Widening is exact, so this array holds the same numbers as in32. Feeding it to the complex
  // double export gives the values that the single exports must round to.
  for (size_t i = 0; i < in64.size(); ++i) wide[i] = {in32[i].re, in32[i].im};
  const int32_t n = static_cast<int32_t>(in64.size());
  for (const char* fn : kFunctions) {
    SCOPED_TRACE(fn);
    std::vector<qmt64fc> ref64(n), fromWide(n);
    qmtvm::Call(Export(std::string("qmts") + fn + "_64fc_A53"), in64.data(), nullptr, ref64.data(), nullptr, nullptr, n);
    qmtvm::Call(Export(std::string("qmts") + fn + "_64fc_A53"), wide.data(), nullptr, fromWide.data(), nullptr, nullptr, n);
    // The reference is rounded to double first and then to float. Rounding the extended result
    // directly to float could differ in rare cases, so the two steps belong to the rule being
    // tested.
    std::vector<qmt32fc> ref32(n);
    for (int32_t i = 0; i < n; ++i)
      ref32[i] = {static_cast<float>(fromWide[i].re), static_cast<float>(fromWide[i].im)};
    for (const qmtvm::ExportInfo* e : ComplexExports(fn)) {
      SCOPED_TRACE(e->name);
      const bool single = e->single();
      const size_t bytes = static_cast<size_t>(n) * e->elementSize();
      const void* src = single ? static_cast<const void*>(in32.data()) : static_cast<const void*>(in64.data());
      const void* want = single ? static_cast<const void*>(ref32.data()) : static_cast<const void*>(ref64.data());
      std::vector<unsigned char> out(bytes), inPlace(bytes);
      EXPECT_EQ(qmtvm::Call(*e, src, nullptr, out.data(), nullptr, nullptr, n), 0);
      // The in-place run overwrites its input, so it works on a copy. The source arrays are still
      // needed for the remaining exports.
      std::memcpy(inPlace.data(), src, bytes);
      EXPECT_EQ(qmtvm::Call(*e, inPlace.data(), nullptr, inPlace.data(), nullptr, nullptr, n), 0);
      // This comparison is bytewise, so NaN payloads and the signs of zeros count here, unlike in
      // the comparison with the reference below.
      EXPECT_TRUE(out == inPlace) << "in-place results differ";
      // Compare part by part, NaNs as NaNs.
      int mismatches = 0;
      // Counts parts and not elements: even i is a real part, odd i an imaginary one, so i = 5 is
      // the imaginary part of element 2. The loop ends after five mismatches to keep the output
      // short.
      for (int32_t i = 0; i < 2 * n && mismatches < 5; ++i) {
        double g, w;
        bool same;
        if (single) {
          float gf, wf;
          std::memcpy(&gf, out.data() + 4 * i, 4);
          std::memcpy(&wf, static_cast<const unsigned char*>(want) + 4 * i, 4);
          same = SameFloat(gf, wf);
          g = gf;
          w = wf;
        } else {
          std::memcpy(&g, out.data() + 8 * i, 8);
          std::memcpy(&w, static_cast<const unsigned char*>(want) + 8 * i, 8);
          same = SameDouble(g, w);
        }
        if (!same) {
          ++mismatches;
          // The argument shown comes from in64, also for single exports, which were given its
          // value rounded to float.
          ADD_FAILURE() << "element " << i / 2 << " part " << i % 2 << ": (" << in64[i / 2].re << ", "
                        << in64[i / 2].im << ") got " << g << " want " << w;
        }
      }
    }
  }
}

// Argument errors write nothing; a caller with another precision and
// rounding gets the same results and its control word and MXCSR back.
TEST(ComplexKernels, ArgumentsAndCallerState) {
  for (const char* fn : kFunctions) {
    for (const qmtvm::ExportInfo* e : ComplexExports(fn)) {
      SCOPED_TRACE(e->name);
      // Room for four elements, with the destination filled with 0xAB so that any write by a
      // rejected call shows.
      std::vector<unsigned char> src(4 * e->elementSize(), 0), dst(4 * e->elementSize(), 0xAB);
      // Every pointer is null here as well, so -6 rather than -8 shows that the length is checked
      // first. A length of zero is an error, not an empty success.
      EXPECT_EQ(qmtvm::Call(*e, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -6);
      EXPECT_EQ(qmtvm::Call(*e, src.data(), nullptr, dst.data(), nullptr, nullptr, -1), -6);
      EXPECT_EQ(qmtvm::Call(*e, src.data(), nullptr, nullptr, nullptr, nullptr, 4), -8);
      EXPECT_EQ(qmtvm::Call(*e, nullptr, nullptr, dst.data(), nullptr, nullptr, 4), -8);
      EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](unsigned char b) { return b == 0xAB; }));
    }
  }
  const std::vector<qmt64fc> in = MixedInputs(257, 5);
  const int32_t n = static_cast<int32_t>(in.size());
  for (const char* fn : kFunctions) {
    SCOPED_TRACE(fn);
    const qmtvm::ExportInfo& e = Export(std::string("qmts") + fn + "_64fc_A50");
    std::vector<qmt64fc> normal(n), odd(n);
    qmtvm::Call(e, in.data(), nullptr, normal.data(), nullptr, nullptr, n);
    // The state is saved after the normal run and put back after the odd one, so each function
    // starts from the same settings.
    const uint16_t cw = qmt::ReadX87ControlWord();
    const uint32_t mxcsr = qmt::ReadMxcsr();
    // Bits 8-9 of the control word select precision and bits 10-11 rounding. 0x0E00 sets them to
    // binary 10 (53 bits) and 11 (toward zero), and the exception masks below are kept.
    const uint16_t callerCw = static_cast<uint16_t>((cw & ~0x0F00) | 0x0E00);  // 53 bits, toward zero
    qmt::WriteX87ControlWord(callerCw);
    // Bits 13-14 of MXCSR are its rounding field, and setting both means toward zero.
    qmt::WriteMxcsr(mxcsr | 0x6000);  // SSE toward zero
    qmtvm::Call(e, in.data(), nullptr, odd.data(), nullptr, nullptr, n);
    // The state is read before anything else can change it and restored before the checks, so the
    // test framework and the next function do not run with truncation.
    const uint16_t cwAfter = qmt::ReadX87ControlWord();
    const uint32_t mxcsrAfter = qmt::ReadMxcsr();
    qmt::WriteX87ControlWord(cw);
    qmt::WriteMxcsr(mxcsr);
    EXPECT_EQ(cwAfter, callerCw);
    // The low six bits are sticky exception flags, which the call may raise. The mask compares the
    // rest: rounding, exception masks, flush-to-zero and denormals-are-zero.
    EXPECT_EQ(mxcsrAfter & 0xFFC0, (mxcsr | 0x6000) & 0xFFC0);
    EXPECT_EQ(std::memcmp(normal.data(), odd.data(), n * sizeof(qmt64fc)), 0)
        << "results depend on the caller's control state";
  }
}

}  // namespace

// ---- the two-argument shapes ---------------------------------------------------------
// Pow and Powx will run on these kernels; a routine of the test's own
// (a b, computed in extended precision and rounded once per part) shows
// the argument checks, the exponent passed by value, in-place calls and the
// single adapter's rounding and underflow signal.
namespace twoargs {

// Passed to the kernels as a template argument. The intermediate sums stay in extended, so 1e300 *
// 1e10 = 1e310 is still finite there and turns into infinity only in RoundToDouble.
qmt64fc Product(qmt64fc a, qmt64fc b) {
  const ext re = static_cast<ext>(a.re) * b.re - static_cast<ext>(a.im) * b.im;
  const ext im = static_cast<ext>(a.re) * b.im + static_cast<ext>(a.im) * b.re;
  return {qmt::cx::RoundToDouble(re), qmt::cx::RoundToDouble(im)};
}

TEST(ComplexKernels, TwoArgumentShapes) {
  using qmt::cx::Kernel2_1;
  using qmt::cx::Kernel2_1_1;
  // The first pair gives (1.5 - 2i)(2 + 0.5i) = (3 + 1) + (0.75 - 4)i = 4 - 3.25i, exact in
  // double. The second is i * i = -1, and the third overflows double.
  const qmt64fc a[3] = {{1.5, -2.0}, {0.0, 1.0}, {1e300, 1e300}};
  const qmt64fc b[3] = {{2.0, 0.5}, {0.0, 1.0}, {1e10, 0.0}};
  qmt64fc d[3] = {};
  // Checks: the length, then the first source, the second, the destination.
  EXPECT_EQ(Kernel2_1<Product>(static_cast<const qmt64fc*>(nullptr), nullptr, nullptr, 0), -6);
  EXPECT_EQ(Kernel2_1<Product>(a, nullptr, d, 3), -8);
  EXPECT_EQ(Kernel2_1<Product>(a, b, nullptr, 3), -8);
  EXPECT_EQ(Kernel2_1_1<Product>(nullptr, b[0], d, 3), -8);
  EXPECT_EQ(Kernel2_1_1<Product>(a, b[0], nullptr, 3), -8);
  EXPECT_EQ(Kernel2_1_1<Product>(a, b[0], d, -1), -6);
  ASSERT_EQ(Kernel2_1<Product>(a, b, d, 3), 0);
  EXPECT_EQ(d[0].re, 4.0);
  EXPECT_EQ(d[0].im, -3.25);
  EXPECT_EQ(d[1].re, -1.0);
  EXPECT_EQ(d[2].re, kInf);  // overflow shows in the result only
  qmt64fc e[3] = {};
  ASSERT_EQ(Kernel2_1_1<Product>(a, b[0], e, 3), 0);  // every element times b[0]
  // The second element is i times b[0]: i(2 + 0.5i) = -0.5 + 2i. Kernel2_1 gave -1 for the same
  // element, so this shows that the single factor is used throughout.
  EXPECT_EQ(e[1].re, -0.5);
  EXPECT_EQ(e[1].im, 2.0);
  qmt64fc inPlace[3] = {a[0], a[1], a[2]};
  ASSERT_EQ(Kernel2_1<Product>(inPlace, b, inPlace, 3), 0);
  // The source is overwritten as the call proceeds, so both parts of an element must be read
  // before either is stored. Otherwise the imaginary part would use the new real part.
  EXPECT_EQ(std::memcmp(inPlace, d, sizeof d), 0);

  // Complex single: widened, multiplied, each part rounded to single; a
  // part that lands on a float subnormal raises underflow.
  const qmt32fc fa[2] = {{0x1p-70f, 3.0f}, {1.0f, 0.0f}};
  const qmt32fc fb = {0x1p-70f, 0.0f};
  qmt32fc fd[2] = {};
  ClearFlags();
  ASSERT_EQ(Kernel2_1_1<Product>(fa, fb, fd, 2), 0);
  EXPECT_EQ(fd[0].re, 0x1p-140f);  // exact, and subnormal
  EXPECT_EQ(fd[0].im, 3 * 0x1p-70f);
  EXPECT_EQ(fd[1].re, 0x1p-70f);
  EXPECT_TRUE(Flags() & kUE);
  qmt32fc fs[2] = {};
  ASSERT_EQ(Kernel2_1<Product>(fa, fa, fs, 2), 0);
  // Squaring 2^-70 + 3i gives 2^-140 - 9 and 2 * 3 * 2^-70. The first rounds to -9, since 2^-140
  // is far below the precision of any of the formats used.
  EXPECT_EQ(fs[0].re, static_cast<float>(0x1p-140 - 9.0));
  EXPECT_EQ(fs[0].im, static_cast<float>(2 * 3 * 0x1p-70));
}

}  // namespace twoargs
