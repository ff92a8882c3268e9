// Complex Cos, Sin, Tan, Cosh, Sinh, Tanh and their inverses Acos, Asin,
// Atan, Acosh, Asinh, Atanh: the hyperbolic, tangent and real inverse
// blocks at their edges and against MPFR, the special values and branch
// cuts of the scalar routines through the exports of both types (C99
// Annex G, its 1999 text for tanh(x + i inf)), the overflow and underflow
// signals, and the circular functions as the rotated hyperbolic ones.
#include <gtest/gtest.h>
#include <mpc.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "complex/complex_trig_routines.h"
#include "complex/ext.h"
#include "complex/complex_inverse_routines.h"
#include "complex/ext_hyperbolic.h"
#include "complex/ext_inverse.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "registry.h"
#include "complex_checks.h"
#include "ext_ulps.h"

namespace {

using qmt::cx::ext;
using namespace qmtvm::complex_checks;

// ---- the blocks at their edges ------------------------------------------------

ext Sinh(ext x) { return qmt::cx::SinhExtended(x); }
ext Cosh(ext x) { return qmt::cx::CoshExtended(x); }
ext Tan(ext x) { return qmt::cx::TanExtended(x); }
// The pair routine writes both functions through its two pointers. This wrapper and the next each
// keep one of them, so the pair can go through the same cases and accuracy rows as the single
// functions.
ext PairSinh(ext x) { ext s, c; qmt::cx::SinhCoshExtended(x, &s, &c); return s; }
ext PairCosh(ext x) { ext s, c; qmt::cx::SinhCoshExtended(x, &s, &c); return c; }

TEST(ComplexTrigBlocks, EdgeValuesAndFlags) {
  const ext inf = qmt::cx::Infinity();
  // An exponent field of 0 scales the significand by 2^-16382, with the integer bit at bit 63. The
  // one bit set here is bit 61, so the value is 2^-2 times 2^-16382.
  const ext subnormal = qmt::cx::FromFields(0x0000, 0x2000000000000000ull);  // 2^-16384
  // The exponent field 0x400C is 16396, and less the bias of 16383 that is 13. The significand
  // over 2^63 is about 1.38638, and 1.38638 times 8192 gives 11357.2.
  const ext bound = qmt::cx::FromFields(0x400C, 0xB174DDC031AEC0E9ull);    // 11357.2165534747038942
  // The significand is one unit higher in its last place, so this is the very next extended
  // number. The two rows that use the pair pin the overflow to the step between these neighbours.
  const ext beyond = qmt::cx::FromFields(0x400C, 0xB174DDC031AEC0EAull);
  // The row for the last finite argument turns its result into 1 or 0, because what matters there
  // is that sinh is still finite, not its digits. Inexact without overflow is the flag half of the
  // same claim.
  const std::vector<BlockCase> cases = {
      {"sinh +0", [] { return Sinh(0.0L); }, 0.0L, 0},
      {"sinh -0", [] { return Sinh(-0.0L); }, -0.0L, 0},
      {"cosh -0", [] { return Cosh(-0.0L); }, 1.0L, 0},
      {"sinh +inf", [inf] { return Sinh(inf); }, kInf, 0},
      {"sinh -inf", [inf] { return Sinh(-inf); }, -kInf, 0},
      {"cosh -inf", [inf] { return Cosh(-inf); }, kInf, 0},
      {"sinh NaN", [] { return Sinh(kNaN); }, kNaN, 0},
      {"pair sinh at the last finite argument", [bound] { return std::isinf(PairSinh(bound)) ? 0.0L : 1.0L; },
       1.0L, kPE},
      {"pair cosh just beyond it", [beyond] { return PairCosh(beyond); }, kInf, kOE | kPE},
      {"sinh -beyond", [beyond] { return Sinh(-beyond); }, -kInf, kOE | kPE},
      {"cosh 2^-80", [] { return Cosh(0x1p-80L); }, 1.0L, kPE},
      // sinh of an extended subnormal: the move away from zero by 2^-75 is
      // below the last place, so x comes back, with inexact only.
      {"sinh 2^-16384", [subnormal] { return Sinh(subnormal); },
       qmt::cx::FromFields(0x0000, 0x2000000000000000ull), kPE},
      // A normal tiny x: x + tiny tiny, which signals underflow.
      {"sinh -2^-100", [] { return Sinh(-0x1p-100L); }, -0x1p-100L, kUE | kPE},
      {"cosh 2^-16384", [subnormal] { return Cosh(subnormal); }, 1.0L, kPE},
      {"tan +0", [] { return Tan(0.0L); }, 0.0L, 0},
      {"tan -0", [] { return Tan(-0.0L); }, -0.0L, 0},
      {"tan +inf", [inf] { return Tan(inf); }, kNaN, kIE},
      {"tan -inf", [inf] { return Tan(-inf); }, kNaN, kIE},
      {"tan NaN", [] { return Tan(kNaN); }, kNaN, 0},
      {"tan 2^-80", [] { return Tan(0x1p-80L); }, 0x1p-80L, kPE},
      {"tan -2^-16384", [subnormal] { return Tan(-subnormal); },
       -qmt::cx::FromFields(0x0000, 0x2000000000000000ull), kPE},
  };
  RunBlockCases(cases);
}

struct BlockAccuracy {
  const char* what;
  std::function<ext(ext)> f;
  std::function<int(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)> ref;
  long double lo, hi;  // magnitudes, log-uniform
  double bound;        // extended ulps
  // Acosh turns this off: its domain starts at 1, so a negated argument would have no real result
  // to compare.
  bool bothSigns = true;
};

// Each interval of the methods: the series (below 2^-5, below 0.5), the
// two halves (to 26.17), the single half (to the overflow), and for the
// tangent both table branches and the long reduction.
TEST(ComplexTrigBlocks, AccuracyAgainstMpfr) {
  // The rows named "near 1" draw the distance from the branch point instead of the argument, so
  // that the samples crowd towards 1. Their reference functions must then rebuild the argument
  // just as the tested side formed it.
  const std::vector<BlockAccuracy> rows = {
      {"sinh tiny to 0.5", Sinh, mpfr_sinh, 1e-25L, 0.5L, 0.51},
      {"sinh 0.5 to 26.17", Sinh, mpfr_sinh, 0.5L, 26.17L, 0.6},
      {"sinh to the overflow", Sinh, mpfr_sinh, 26.16L, 11357.2L, 0.6},
      {"cosh tiny to 0.5", Cosh, mpfr_cosh, 1e-25L, 0.5L, 0.52},
      {"cosh 0.5 to 26.17", Cosh, mpfr_cosh, 0.5L, 26.17L, 0.6},
      {"cosh to the overflow", Cosh, mpfr_cosh, 26.16L, 11357.2L, 0.6},
      {"pair sinh", PairSinh, mpfr_sinh, 1e-25L, 11357.2L, 0.6},
      {"pair cosh", PairCosh, mpfr_cosh, 1e-25L, 11357.2L, 0.6},
      {"tan tiny to 2^-10", Tan, mpfr_tan, 1e-25L, 0x1p-10L, 0.51},
      {"tan 2^-10 to 2^30", Tan, mpfr_tan, 0x1p-10L, 0x1p30L, 1.5},
      {"tan of large arguments", Tan, mpfr_tan, 0x1p30L, 1e4930L, 3.0},
      {"asin", qmt::cx::AsinExtended, mpfr_asin, 1e-30L, 1.0L, 1.0},
      {"asin near 1", [](ext x) { return qmt::cx::AsinExtended(x < 0 ? -1 - x : 1 - x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) {
         mpfr_t w;  // 1 - |x| rounded to 64 bits with the sign of x, as the argument was
         // 64 bits is the precision of an extended significand. With more bits here the reference
         // would see the exact 1 - |x|, and the rounding of the argument would count as an error
         // of asin.
         mpfr_init2(w, 64);
         mpfr_ui_sub(w, 1, x, MPFR_RNDN);
         // For a negative x the value from the line above is replaced. With x = -0.25 it was 1.25;
         // here w becomes 0.25, then 0.75, then -0.75, which equals the -1 - x passed to the
         // tested function.
         if (mpfr_sgn(x) < 0) { mpfr_neg(w, x, MPFR_RNDN); mpfr_ui_sub(w, 1, w, MPFR_RNDN); mpfr_neg(w, w, MPFR_RNDN); }
         const int t = mpfr_asin(r, w, MPFR_RNDN);
         mpfr_clear(w);
         return t;
       },
       1e-30L, 0.5L, 1.0},
      {"acos", qmt::cx::AcosExtended, mpfr_acos, 1e-30L, 1.0L, 1.0},
      {"atan", qmt::cx::AtanExtended, mpfr_atan, 1e-30L, 1e30L, 1.0},
      {"asinh", qmt::cx::AsinhExtended, mpfr_asinh, 1e-30L, 1e4930L, 1.0},
      {"acosh", qmt::cx::AcoshExtended, mpfr_acosh, 1.0L, 1e4930L, 1.0, false},
      {"acosh near 1", [](ext x) { return qmt::cx::AcoshExtended(1 + x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) {
         mpfr_t w;
         // The sum is rounded to 64 bits as 1 + x was. The lower end of this row, 1e-19, is above
         // 2^-64 (about 5.4e-20), half the spacing of extended numbers above 1, so the rounded
         // argument stays greater than 1.
         mpfr_init2(w, 64);
         mpfr_add_ui(w, x, 1, MPFR_RNDN);
         const int t = mpfr_acosh(r, w, MPFR_RNDN);
         mpfr_clear(w);
         return t;
       },
       1e-19L, 0.25L, 1.0, false},
      {"atanh", qmt::cx::AtanhExtended, mpfr_atanh, 1e-30L, 1.0L, 1.5},
  };
  // A fixed seed gives the same sequence of draws in each run, so a reported worst point can be
  // reproduced. Adding or reordering rows shifts the draws of the rows after the change.
  std::mt19937_64 rng(20261224);
  qmt::X87Guard64 guard;
  mpfr_t mx, r;
  // The variadic call reads pointers until it meets a null one, which is why the terminator is
  // cast to the pointer type that the call reads. The clearing call at the end needs the same.
  mpfr_inits2(256, mx, r, static_cast<mpfr_ptr>(nullptr));
  for (const BlockAccuracy& row : rows) {
    double worst = 0;
    ext worstX = 0;
    for (int i = 0; i < 3000; ++i) {
      // Dropping 11 bits leaves 53, so u lies in [0, 1). In the tangent row from 2^-10 to 2^30, u
      // = 0.5 gives 2^-10 times the square root of 2^40, which is 2^10.
      const long double u = static_cast<long double>(rng() >> 11) * 0x1p-53L;
      ext x = row.lo * std::pow(row.hi / row.lo, u);
      // A row with one sign skips the second draw altogether, so it uses one random number per
      // point where the others use two.
      if (row.bothSigns && (rng() & 1)) x = -x;
      // The conversion is exact, since 256 bits hold any 64-bit significand. The reference
      // therefore starts from the same argument as the tested function.
      mpfr_set_ld(mx, x, MPFR_RNDN);
      row.ref(r, mx, MPFR_RNDN);
      const double e = ExtUlps(row.f(x), r);
      if (e > worst) {
        worst = e;
        worstX = x;
      }
    }
    // The check stands after the loop over the points, so a row reports one failure at its worst
    // point and not up to 3000 of them.
    EXPECT_LE(worst, row.bound) << row.what << ": worst at x = " << static_cast<double>(worstX);
  }
  mpfr_clears(mx, r, static_cast<mpfr_ptr>(nullptr));
}

// Arguments next to the table points k pi/64 and to the poles, where the
// two quotient forms of the tangent and the -1/tan branch meet.
TEST(ComplexTrigBlocks, TanNearTablePointsAndPoles) {
  qmt::X87Guard64 guard;
  mpfr_t mx, r, pi;
  mpfr_inits2(256, mx, r, pi, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  double worst = 0;
  // The step is pi/128, half the table spacing. Even m land on the table points and odd m midway
  // between them; m = 64 and m = 192 give the poles pi/2 and 3 pi/2, and m = 128 the zero at pi.
  for (int m = 1; m < 200; ++m) {
    for (int side = -1; side <= 1; side += 2) {
      mpfr_mul_si(mx, pi, m, MPFR_RNDN);
      mpfr_div_si(mx, mx, 128, MPFR_RNDN);  // the edges between table intervals, and the poles
      // The multiple of pi is rounded to extended precision and then moved one number down or up,
      // so each multiple is approached by two close arguments.
      const ext x = std::nextafter(mpfr_get_ld(mx, MPFR_RNDN), side * kInf);
      // The reference must use x itself and not the multiple of pi it came from. Next to a pole
      // the distance to the pole is about as small as that last step, so the two tangents would
      // differ greatly.
      mpfr_set_ld(mx, x, MPFR_RNDN);
      mpfr_tan(r, mx, MPFR_RNDN);
      worst = std::max(worst, ExtUlps(Tan(x), r));
    }
  }
  EXPECT_LE(worst, 1.5);
  mpfr_clears(mx, r, pi, static_cast<mpfr_ptr>(nullptr));
}

// ---- special values through the exports -------------------------------------------

struct SpecialCase {
  double x, y;      // the argument
  double re, im;    // the result (NaN: any NaN)
  // The flags of the complex single call are not compared.
  uint16_t flags;   // invalid, divide-by-zero, overflow, underflow of the complex double call
  bool doubleOnly;  // the argument is not a float, or the float argument has another result
};

const qmtvm::ExportInfo& Export(const std::string& name) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  // An unknown name throws with the name in the message, so a misspelt function fails its test
  // there and no null pointer is dereferenced.
  if (!e) throw std::runtime_error("no export " + name);
  return *e;
}

// Each case goes through the double export and, unless it is marked doubleOnly, through the single
// one with the same numbers rounded to float. The function name is spliced into the export name,
// so it must be spelled with its capital, as in "Cosh".
void RunSpecialCases(const std::string& function, const std::vector<SpecialCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const SpecialCase& c = cases[i];
    // std::to_string prints six decimals, so an argument such as 1e-300 shows as 0.000000. The
    // index is what identifies the case.
    SCOPED_TRACE(function + " case " + std::to_string(i) + ": (" + std::to_string(c.x) + ", " +
                 std::to_string(c.y) + ")");
    qmt64fc z{c.x, c.y}, r{};
    // The flags are cleared after the operands are built and read straight after the call, before
    // the comparisons and the narrowing to float below, which could raise flags of their own.
    ClearFlags();
    qmtvm::Call(Export("qmts" + function + "_64fc_A53"), &z, nullptr, &r, nullptr, nullptr, 1);
    const uint16_t flags = Flags();
    EXPECT_TRUE(SameDouble(r.re, c.re)) << "64fc re " << std::hexfloat << r.re << " want " << c.re;
    EXPECT_TRUE(SameDouble(r.im, c.im)) << "64fc im " << std::hexfloat << r.im << " want " << c.im;
    // Both sides are masked, so a flag outside kChecked never decides a case.
    EXPECT_EQ(flags & kChecked, c.flags & kChecked) << "raised " << FlagNames(flags);
    if (c.doubleOnly) continue;
    qmt32fc zf{static_cast<float>(c.x), static_cast<float>(c.y)}, f{};
    qmtvm::Call(Export("qmts" + function + "_32fc_A11"), &zf, nullptr, &f, nullptr, nullptr, 1);
    // The expected double is rounded to float first, so one table row serves both types.
    EXPECT_TRUE(SameFloat(f.re, static_cast<float>(c.re))) << "32fc re " << std::hexfloat << f.re;
    EXPECT_TRUE(SameFloat(f.im, static_cast<float>(c.im))) << "32fc im " << std::hexfloat << f.im;
  }
}

// The tables need these mostly for their signs. An infinite real argument with y = 2 gives
// infinities whose signs are those of cos 2 and sin 2.
constexpr double kCos2 = -0.4161468365471424;  // cos 2 < 0
constexpr double kSin2 = 0.9092974268256817;   // sin 2 > 0

// The rows follow cosh(x + iy) = cosh x cos y + i sinh x sin y. For (-0, 0) the imaginary part is
// -0 times 0, which is -0. For x = 711, e^711 / 2 is about e^710.3, past the double limit near
// e^709.8. For (1e-300, 1e-10) the imaginary part is the product 1e-310, below the smallest normal
// double.
TEST(ComplexTrigSpecialValues, Cosh) {
  RunSpecialCases("Cosh", {
      {0.0, 0.0, 1.0, 0.0, 0, false},
      {-0.0, 0.0, 1.0, -0.0, 0, false},
      {-0.0, -0.0, 1.0, 0.0, 0, false},
      {2.0, -0.0, 3.7621956910836314, -0.0, 0, false},
      {0.0, kInf, kNaN, 0.0, kIE, false},
      {-0.0, kInf, kNaN, -0.0, kIE, false},
      {-0.0, -kInf, kNaN, 0.0, kIE, false},
      {0.0, kNaN, kNaN, 0.0, 0, false},
      {1.0, kInf, kNaN, kNaN, kIE, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {kInf, 0.0, kInf, 0.0, 0, false},
      {-kInf, 0.0, kInf, -0.0, 0, false},
      {kInf, 2.0, -kInf, kInf, 0, false},
      {kInf, 0.5, kInf, kInf, 0, false},
      {-kInf, 0.5, kInf, -kInf, 0, false},
      {kInf, kInf, kInf, kNaN, kIE, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {kNaN, -0.0, kNaN, -0.0, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {kNaN, kInf, kNaN, kNaN, kIE, false},
      // cosh x overflows the double range, then the extended one.
      {711.0, 0.0, kInf, 0.0, kOE, true},
      {3000.0, 1.0, kInf, kInf, kOE, true},
      {-3000.0, 2.0, -kInf, -kInf, kOE, true},
      // A subnormal imaginary part signals underflow.
      {1e-300, 1e-10, 1.0, 1e-310, kUE, true},
  });
}

// The rows follow sinh(x + iy) = sinh x cos y + i cosh x sin y. For (-0, 2) the real part is -0
// times a negative cosine, hence +0, which the product kCos2 * -0.0 yields. For (1e-310, 1) it is
// 1e-310 times 0.5403, a subnormal, so underflow is expected.
TEST(ComplexTrigSpecialValues, Sinh) {
  RunSpecialCases("Sinh", {
      {0.0, 0.0, 0.0, 0.0, 0, false},
      {-0.0, -0.0, -0.0, -0.0, 0, false},
      {1.0, 0.0, 1.1752011936438014, 0.0, 0, false},
      {-0.0, kInf, -0.0, kNaN, kIE, false},
      {0.0, kNaN, 0.0, kNaN, 0, false},
      {2.0, kInf, kNaN, kNaN, kIE, false},
      {2.0, kNaN, kNaN, kNaN, 0, false},
      {kInf, 0.0, kInf, 0.0, 0, false},
      {-kInf, -0.0, -kInf, -0.0, 0, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {-kInf, kInf, -kInf, kNaN, kIE, false},
      {kInf, 0.5, kInf, kInf, 0, false},
      {-kInf, 2.0, kInf, kInf, 0, false},  // -inf cos 2, inf sin 2
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {0.0, 0x1p-1074, 0.0, 0x1p-1074, kUE, true},
      {-0.0, 2.0, kCos2 * -0.0, kSin2, 0, false},
      {3000.0, 2.0, -kInf, kInf, kOE, true},
      {1e-310, 1.0, 5.403023058681398e-311, 0.8414709848078965, kUE, true},
  });
}

// For infinite x and finite nonzero y the imaginary part is a zero with the sign of sin 2y: y = -2
// gives sin(-4) > 0 and so +0, y = -0.5 gives sin(-1) < 0 and so -0. At x = 600 it is of the order
// of e^-1200, far below the smallest subnormal, and the row expects a signed zero without
// underflow. The double 1.5707963267948966 is about 6.12e-17 short of pi/2, and the inverse of
// that gap is the 1.63e16.
TEST(ComplexTrigSpecialValues, Tanh) {
  RunSpecialCases("Tanh", {
      {0.0, 0.0, 0.0, 0.0, 0, false},
      {-0.0, -0.0, -0.0, -0.0, 0, false},
      {0.0, kInf, kNaN, kNaN, kIE, false},
      {1.0, -kInf, kNaN, kNaN, kIE, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {kInf, 1.0, 1.0, 0.0, 0, false},
      {kInf, 2.0, 1.0, -0.0, 0, false},  // sin 4 < 0
      {-kInf, -2.0, -1.0, 0.0, 0, false},
      {kInf, -0.5, 1.0, -0.0, 0, false},
      {kInf, kInf, 1.0, 0.0, 0, false},
      {-kInf, -kInf, -1.0, -0.0, 0, false},
      {kInf, kNaN, 1.0, 0.0, 0, false},
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {kNaN, -0.0, kNaN, -0.0, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {kNaN, kNaN, kNaN, kNaN, 0, false},
      {600.0, 2.0, 1.0, -0.0, 0, false},
      {-600.0, 0x1p-1074, -1.0, 0.0, 0, true},
      {-600.0, -0.0, -1.0, -0.0, 0, false},
      {0.0, 1.5707963267948966, 0.0, 1.633123935319537e16, 0, true},
      {0.5, 0.0, 0.46211715726000974, 0.0, 0, false},
      {1e-310, 0.0, 1e-310, 0.0, kUE, true},
  });
}

// Cos z is cosh(iz) with iz = -y + ix. For z = (0, 0) that is cosh(-0 + 0i) = 1 - 0i, which
// explains the -0 in the first row. For tan at (1, inf), iz is (-inf, 1), tanh gives -1 + 0i, and
// multiplying by -i gives 0 + 1i.
TEST(ComplexTrigSpecialValues, CircularFromHyperbolic) {
  RunSpecialCases("Cos", {
      {0.0, 0.0, 1.0, -0.0, 0, false},
      {-0.0, 0.0, 1.0, 0.0, 0, false},
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {kInf, 0.0, kNaN, -0.0, kIE, false},
      {0.0, kInf, kInf, -0.0, 0, false},
      {2.0, kInf, -kInf, -kInf, 0, false},
      {0.0, 711.0, kInf, -0.0, kOE, true},
  });
  RunSpecialCases("Sin", {
      {0.0, 0.0, 0.0, 0.0, 0, false},
      {-0.0, -0.0, -0.0, -0.0, 0, false},
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {0.0, kNaN, 0.0, kNaN, 0, false},
      {kInf, 0.0, kNaN, 0.0, kIE, false},
      {0.0, kInf, 0.0, kInf, 0, false},
      {2.0, kInf, kInf, kCos2 < 0 ? -kInf : kInf, 0, false},
  });
  RunSpecialCases("Tan", {
      {1.0, kInf, 0.0, 1.0, 0, false},
      {-2.0, -kInf, 0.0, -1.0, 0, false},
      {0.0, 0.0, 0.0, 0.0, 0, false},
      {kInf, 0.0, kNaN, kNaN, kIE, false},
      // tanh(-0 + iNaN) is NaN + iNaN (a NaN y for any finite x).
      {kNaN, 0.0, kNaN, kNaN, 0, false},
      {0.0, kNaN, 0.0, kNaN, 0, false},
      {1.5707963267948966, 0.0, 1.633123935319537e16, 0.0, 0, true},
  });
}

constexpr double kPi = 3.141592653589793;
constexpr double kPiOver2 = 1.5707963267948966;
constexpr double kPiOver4 = 0.7853981633974483;
constexpr double k3PiOver4 = 2.356194490192345;
constexpr double kAcosh2 = 0x1.5124271980435p+0;  // acosh 2 = ln(2 + sqrt 3) = 1.31695789692481670863
// This is half of ln 3. It serves two arguments: atanh 0.5 is half of ln(1.5 / 0.5), and the real
// part of atanh 2 is half of ln(3 / 1).
constexpr double kAtanhHalf = 0.5493061443340549;  // ln 3/2 = Re atanh 2
// Asin 0.5, which is also the imaginary part of asinh(0.5i).
constexpr double kAsinHalf = 0.5235987755982989;   // pi/6

// The imaginary part takes the sign opposite to y, and on the real axis the sign of the zero
// stands in for it: acos(2 + 0i) has -acosh 2 and acos(2 - 0i) has +acosh 2. With both parts
// infinite the real part is the angle of the diagonal, pi/4 or 3 pi/4. The literal
// 1.0471975511965979 is pi/3.
TEST(ComplexInverseSpecialValues, Acos) {
  RunSpecialCases("Acos", {
      {0.0, 0.0, kPiOver2, -0.0, 0, false},
      {-0.0, -0.0, kPiOver2, 0.0, 0, false},
      {1.0, 0.0, 0.0, -0.0, 0, false},
      {-1.0, 0.0, kPi, -0.0, 0, false},
      {0.5, -0.0, 1.0471975511965979, 0.0, 0, false},
      // The cut outside [-1, 1]: the sign of the zero picks the side.
      {2.0, 0.0, 0.0, -kAcosh2, 0, false},
      {2.0, -0.0, 0.0, kAcosh2, 0, false},
      {-2.0, 0.0, kPi, -kAcosh2, 0, false},
      {kInf, 1.0, 0.0, -kInf, 0, false},
      {-kInf, 1.0, kPi, -kInf, 0, false},
      {-kInf, kInf, k3PiOver4, -kInf, 0, false},
      {kInf, -kInf, kPiOver4, kInf, 0, false},
      {kInf, kNaN, kNaN, kInf, 0, false},
      {kNaN, kInf, kNaN, -kInf, 0, false},
      {0.0, kNaN, kPiOver2, kNaN, 0, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {kNaN, kNaN, kNaN, kNaN, 0, false},
      {3.0, kInf, kPiOver2, -kInf, 0, false},
      {0.0, -kInf, kPiOver2, kInf, 0, false},
  });
}

// These are the acos values with the parts exchanged, the real part made non-negative and the
// imaginary part given the sign of y. Acos(-2 + 0i) = pi - i acosh 2 becomes acosh 2 + i pi here.
// For 2i the real part is ln(2 + sqrt 5) = 1.4436.
TEST(ComplexInverseSpecialValues, Acosh) {
  RunSpecialCases("Acosh", {
      {0.0, 0.0, 0.0, kPiOver2, 0, false},
      {0.0, -0.0, 0.0, -kPiOver2, 0, false},
      {-0.0, 0.0, 0.0, kPiOver2, 0, false},
      {1.0, 0.0, 0.0, 0.0, 0, false},
      {-2.0, 0.0, kAcosh2, kPi, 0, false},
      {-2.0, -0.0, kAcosh2, -kPi, 0, false},
      {0.5, -0.0, 0.0, -1.0471975511965979, 0, false},
      {0.0, 2.0, 1.4436354751788103, kPiOver2, 0, false},  // asinh 2
      {0.0, -kInf, kInf, -kPiOver2, 0, false},
      {kNaN, kInf, kInf, kNaN, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {-kInf, 1.0, kInf, kPi, 0, false},
      {kInf, -1.0, kInf, -0.0, 0, false},
      {-kInf, -kInf, kInf, -k3PiOver4, 0, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {2.0, kInf, kInf, kPiOver2, 0, false},
  });
}

// The cuts lie on the imaginary axis beyond i and -i, so here the sign of a zero x picks the side:
// (0, 2) gives +acosh 2 and (-0, 2) gives -acosh 2. Between the branch points the real part stays
// a zero, as at 0.5i. With a NaN x and an infinite y the infinite real part is expected to take
// the sign of y.
TEST(ComplexInverseSpecialValues, Asinh) {
  RunSpecialCases("Asinh", {
      {0.0, 0.0, 0.0, 0.0, 0, false},
      {-0.0, -0.0, -0.0, -0.0, 0, false},
      {0.0, 2.0, kAcosh2, kPiOver2, 0, false},
      {-0.0, 2.0, -kAcosh2, kPiOver2, 0, false},
      {0.0, -2.0, kAcosh2, -kPiOver2, 0, false},
      {-0.0, 0.5, -0.0, kAsinHalf, 0, false},
      {0.0, 1.0, 0.0, kPiOver2, 0, false},
      {kInf, kInf, kInf, kPiOver4, 0, false},
      {-kInf, -1.0, -kInf, -0.0, 0, false},
      {kInf, kNaN, kInf, kNaN, 0, false},
      {kNaN, kInf, kInf, kNaN, 0, false},
      {kNaN, -kInf, -kInf, kNaN, 0, false},
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {0.0, kNaN, kNaN, kNaN, 0, false},
      {-3.0, kInf, -kInf, kPiOver2, 0, false},
  });
}

// The poles at 1 and -1 raise divide-by-zero, and beyond them the sign of a zero y chooses between
// pi/2 and -pi/2. For tiny x the real part is close to x / (1 + y^2), so (1e-310, 1) gives 5e-311.
TEST(ComplexInverseSpecialValues, Atanh) {
  RunSpecialCases("Atanh", {
      {0.0, 0.0, 0.0, 0.0, 0, false},
      {-0.0, -0.0, -0.0, -0.0, 0, false},
      {1.0, 0.0, kInf, 0.0, kZE, false},
      {-1.0, -0.0, -kInf, -0.0, kZE, false},
      {2.0, 0.0, kAtanhHalf, kPiOver2, 0, false},
      {2.0, -0.0, kAtanhHalf, -kPiOver2, 0, false},
      {-2.0, 0.0, -kAtanhHalf, kPiOver2, 0, false},
      {0.0, kInf, 0.0, kPiOver2, 0, false},
      {-0.0, kNaN, -0.0, kNaN, 0, false},
      {kNaN, kInf, 0.0, kPiOver2, 0, false},
      {kNaN, -kInf, 0.0, -kPiOver2, 0, false},
      {kInf, 1.0, 0.0, kPiOver2, 0, false},
      {-kInf, -1.0, -0.0, -kPiOver2, 0, false},
      {-kInf, kNaN, -0.0, kNaN, 0, false},
      {3.0, kInf, 0.0, kPiOver2, 0, false},
      {-3.0, -kInf, -0.0, -kPiOver2, 0, false},
      {1.0, kNaN, kNaN, kNaN, 0, false},
      {kNaN, 1.0, kNaN, kNaN, 0, false},
      {kNaN, kNaN, kNaN, kNaN, 0, false},
      {0.5, 0.0, kAtanhHalf, 0.0, 0, false},
      // A subnormal real part signals underflow.
      {1e-310, 1.0, 5e-311, kPiOver4, kUE, true},
  });
}

// Asin z is -i asinh(iz). For z = (2, 0), iz is (-0, 2), asinh gives -acosh 2 + i pi/2, and the
// rotation makes that pi/2 + i acosh 2. In the same way atan(i) reaches the pole of atanh at -1,
// hence its divide-by-zero.
TEST(ComplexInverseSpecialValues, AsinAndAtanFromHyperbolic) {
  RunSpecialCases("Asin", {
      {2.0, 0.0, kPiOver2, kAcosh2, 0, false},
      {2.0, -0.0, kPiOver2, -kAcosh2, 0, false},
      {-2.0, 0.0, -kPiOver2, kAcosh2, 0, false},
      {0.0, 0.0, 0.0, 0.0, 0, false},
      // asinh(-0 + iNaN) is NaN + iNaN (a NaN y for any finite x).
      {kNaN, 0.0, kNaN, kNaN, 0, false},
      {0.0, kNaN, 0.0, kNaN, 0, false},
      {kInf, kInf, kPiOver4, kInf, 0, false},
  });
  RunSpecialCases("Atan", {
      {0.0, 2.0, kPiOver2, kAtanhHalf, 0, false},
      {-0.0, 2.0, -kPiOver2, kAtanhHalf, 0, false},
      {0.0, 1.0, 0.0, kInf, kZE, false},
      {kInf, kNaN, kPiOver2, -0.0, 0, false},  // from atanh(NaN + i inf) = +0 + i pi/2
      {kNaN, 0.0, kNaN, 0.0, 0, false},
      {0.0, 0.0, 0.0, 0.0, 0, false},
  });
}

// The inverse functions against MPC, each part in ulps of that part: the
// whole plane (log-uniform magnitudes), around the branch points, near 0,
// and the complex single exports. (MPC needs about a millisecond per
// element here, so these rows sample fewer points than the limits file.)
double UlpsOfPart(double got, mpfr_srcptr exact, bool single) {
  // Where MPC gives NaN, the result has to be NaN too; anything else returns infinity, which
  // exceeds every bound. This return comes before the MPFR variables are set up, so there is
  // nothing to clear.
  if (mpfr_nan_p(exact)) return std::isnan(got) ? 0 : kInf;
  mpfr_t w, d;
  mpfr_init2(w, single ? 24 : 53);
  mpfr_init2(d, 256);
  mpfr_set(w, exact, MPFR_RNDN);
  // A zero or an infinity has no exponent to measure ulps by, so the result must compare equal.
  // The comparison accepts either sign of zero.
  if (mpfr_inf_p(w) || mpfr_zero_p(w)) {
    const double want = mpfr_get_d(w, MPFR_RNDN);
    mpfr_clears(w, d, static_cast<mpfr_ptr>(nullptr));
    return got == want ? 0 : kInf;
  }
  // MPFR writes a value as a fraction in [0.5, 1) times 2^e, so one ulp is 2^(e-53) for double and
  // 2^(e-24) for single. The limits -1021 and -125 belong to the smallest normal numbers; below
  // them the spacing stays at 2^-1074 and 2^-149.
  const long e = std::max<long>(mpfr_get_exp(w), single ? -125 : -1021);
  mpfr_set_d(d, got, MPFR_RNDN);
  mpfr_sub(d, d, exact, MPFR_RNDN);
  // Multiplying by 2^(53-e) turns the error into ulps. For an exact value near 1.5, e is 1, and an
  // error of 2^-53 becomes 0.5.
  mpfr_mul_2si(d, d, (single ? 24 : 53) - e, MPFR_RNDN);
  const double u = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clears(w, d, static_cast<mpfr_ptr>(nullptr));
  return u;
}

struct InverseAccuracy {
  const char* function;
  int (*ref)(mpc_ptr, mpc_srcptr, mpc_rnd_t);
  double lo, hi;  // magnitudes of both parts, log-uniform, both signs
  // Selects the export, the rounding of the arguments and the size of the ulp.
  bool single;
  // A correctly rounded result is off by at most 0.5, so 0.502 leaves 0.002 ulp for the error made
  // before the final rounding.
  double bound;
};

TEST(ComplexInverseAccuracy, AgainstMpc) {
  const std::vector<InverseAccuracy> rows = {
      {"Acos", mpc_acos, 1e-300, 1e300, false, 0.502},   {"Acos", mpc_acos, 0.25, 4, false, 0.502},
      {"Acos", mpc_acos, 1e-20, 1e-5, false, 0.502},     {"Acos", mpc_acos, 1e-30, 1e30, true, 0.501},
      {"Asin", mpc_asin, 1e-300, 1e300, false, 0.502},   {"Asin", mpc_asin, 0.25, 4, false, 0.502},
      {"Asin", mpc_asin, 1e-20, 1e-5, false, 0.502},     {"Asin", mpc_asin, 1e-30, 1e30, true, 0.501},
      {"Atan", mpc_atan, 1e-300, 1e300, false, 0.502},   {"Atan", mpc_atan, 0.25, 4, false, 0.502},
      {"Atan", mpc_atan, 1e-20, 1e-5, false, 0.502},     {"Atan", mpc_atan, 1e-30, 1e30, true, 0.501},
      {"Acosh", mpc_acosh, 1e-300, 1e300, false, 0.502}, {"Acosh", mpc_acosh, 0.25, 4, false, 0.502},
      {"Acosh", mpc_acosh, 1e-20, 1e-5, false, 0.502},   {"Acosh", mpc_acosh, 1e-30, 1e30, true, 0.501},
      {"Asinh", mpc_asinh, 1e-300, 1e300, false, 0.502}, {"Asinh", mpc_asinh, 0.25, 4, false, 0.502},
      {"Asinh", mpc_asinh, 1e-20, 1e-5, false, 0.502},   {"Asinh", mpc_asinh, 1e-30, 1e30, true, 0.501},
      {"Atanh", mpc_atanh, 1e-300, 1e300, false, 0.502}, {"Atanh", mpc_atanh, 0.25, 4, false, 0.502},
      {"Atanh", mpc_atanh, 1e-20, 1e-5, false, 0.502},   {"Atanh", mpc_atanh, 1e-30, 1e30, true, 0.501},
  };
  std::mt19937_64 rng(1224);
  mpc_t m, r;
  mpc_init2(m, 256);
  mpc_init2(r, 256);
  for (const InverseAccuracy& row : rows) {
    const qmtvm::ExportInfo& e = Export(std::string("qmts") + row.function + (row.single ? "_32fc_A24" : "_64fc_A53"));
    double worst = 0;
    qmt64fc worstZ{};
    for (int i = 0; i < 1000; ++i) {
      auto part = [&]() {
        const double u = static_cast<double>(rng() >> 11) * 0x1p-53;
        double v = row.lo * std::pow(row.hi / row.lo, u);
        if (rng() & 1) v = -v;
        // Rounding to float here makes z exactly what the single export receives. MPC is given the
        // same z, so the conversion does not count as an error of the function.
        return row.single ? static_cast<double>(static_cast<float>(v)) : v;
      };
      // A braced list is evaluated from left to right, so the real part takes its draws first and
      // the sequence of points is well defined.
      const qmt64fc z{part(), part()};
      double re, im;
      if (row.single) {
        qmt32fc zf{static_cast<float>(z.re), static_cast<float>(z.im)}, f{};
        qmtvm::Call(e, &zf, nullptr, &f, nullptr, nullptr, 1);
        re = f.re;
        im = f.im;
      } else {
        qmt64fc w = z, d{};
        qmtvm::Call(e, &w, nullptr, &d, nullptr, nullptr, 1);
        re = d.re;
        im = d.im;
      }
      mpc_set_d_d(m, z.re, z.im, MPC_RNDNN);
      row.ref(r, m, MPC_RNDNN);
      // Each part is measured in its own ulps and the worse one counts, so an inaccurate small
      // part cannot hide beside a large accurate one.
      const double u = std::max(UlpsOfPart(re, mpc_realref(r), row.single), UlpsOfPart(im, mpc_imagref(r), row.single));
      if (u > worst) {
        worst = u;
        worstZ = z;
      }
    }
    EXPECT_LE(worst, row.bound) << row.function << (row.single ? " 32fc" : " 64fc") << " [" << row.lo << ", "
                                << row.hi << "]: worst at " << worstZ.re << " " << worstZ.im;
  }
  mpc_clear(m);
  mpc_clear(r);
}

// Near the unit circle the atanh parts come from the forms without the
// cancelling denominators: against MPC, points within 2^-20 of |z| = 1.
TEST(ComplexInverseSpecialValues, AtanhNearTheUnitCircle) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200; ++i) {
    const double t = static_cast<double>(rng() >> 11) * 0x1p-53 * 6.283185307179586;
    // The offset runs from -2^-21 up to 2^-21, so the points fall on both sides of the circle.
    const double rad = 1 + (static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5) * 0x1p-20;
    const qmt64fc z{rad * std::cos(t), rad * std::sin(t)};
    qmt::X87Guard64 guard;
    const qmt64fc got = qmt::cx::ComplexAtanh(z);
    mpc_t m, r;
    mpc_init2(m, 256);
    mpc_init2(r, 256);
    mpc_set_d_d(m, z.re, z.im, MPC_RNDNN);
    mpc_atanh(r, m, MPC_RNDNN);
    const double re = mpfr_get_d(mpc_realref(r), MPFR_RNDN), im = mpfr_get_d(mpc_imagref(r), MPFR_RNDN);
    // For a normal double, 2^-52 times its magnitude is between one and two ulps, so the allowance
    // varies with the significand. A reference of zero would allow no error.
    EXPECT_LE(std::fabs(got.re - re), std::fabs(re) * 0x1p-52) << z.re << " " << z.im;
    EXPECT_LE(std::fabs(got.im - im), std::fabs(im) * 0x1p-52) << z.re << " " << z.im;
    mpc_clear(m);
    mpc_clear(r);
  }
}

// The circular routines are the hyperbolic ones of iz, rotated back: the
// same bits part for part, signs and NaNs included.
TEST(ComplexTrigSpecialValues, RotationsAgreeBitForBit) {
  std::mt19937_64 rng(91);
  const std::vector<double> special = {0.0, -0.0, kInf, -kInf, kNaN, 0x1p-1074, -1e-300, 700.0, -3000.0};
  auto part = [&]() {
    // About a third of the draws come from the special list, so special parts meet both each other
    // and ordinary ones.
    if (rng() % 3 == 0) return special[rng() % special.size()];
    // The fraction lies in [-0.5, 0.5) and the exponent between -10 and 19, so ordinary parts stay
    // within 2^18 in magnitude.
    return std::ldexp(static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5, static_cast<int>(rng() % 30) - 10);
  };
  // A NaN passes through unchanged, because a negation would flip its sign bit. This helper serves
  // both the rotation of the argument and the rotation of the result.
  auto neg = [](double v) { return std::isnan(v) ? v : -v; };
  qmt::X87Guard64 guard;
  for (int i = 0; i < 2000; ++i) {
    const qmt64fc z{part(), part()};
    // Multiplying x + iy by i gives -y + ix.
    const qmt64fc iz{neg(z.im), z.re};
    const qmt64fc c = qmt::cx::ComplexCos(z), ch = qmt::cx::ComplexCosh(iz);
    const qmt64fc s = qmt::cx::ComplexSin(z), sh = qmt::cx::ComplexSinh(iz);
    const qmt64fc t = qmt::cx::ComplexTan(z), th = qmt::cx::ComplexTanh(iz);
    SCOPED_TRACE(std::to_string(z.re) + " " + std::to_string(z.im));
    EXPECT_TRUE(SameDouble(c.re, ch.re) && SameDouble(c.im, ch.im));
    // Multiplying a + ib by -i gives b - ia: the real part of the sine is the imaginary part of
    // sinh, and its imaginary part is the negated real part. Cosine, checked above, needs no
    // rotation back.
    EXPECT_TRUE(SameDouble(s.re, sh.im) && SameDouble(s.im, neg(sh.re)));
    EXPECT_TRUE(SameDouble(t.re, th.im) && SameDouble(t.im, neg(th.re)));
  }
}

}  // namespace
