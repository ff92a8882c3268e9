// Sin, Cos, SinCos and Tan kernels: special values, the hand-over rule and
// its boundaries, the x87 reinitialisation, accuracy against MPFR.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "qmtvm.h"
#include "real/trig/large_arg.h"
#include "real/trig/trig_poly_tables.h"
#include "reference.h"
#include "registry.h"
#include "ulp_max.h"

namespace {

using qmtvm::ExportInfo;
using qmtvm::FindExport;
using qmtvm::test::BitCase;
using qmtvm::test::kAnyNaN;
using qmtvm::test::RunBitCases;

const char* const kSingleClasses[] = {"A11", "A21", "A24"};
const char* const kDoubleClasses[] = {"A50", "A53"};

std::string Name(const char* fn, const char* type, const char* cls) {
  return std::string("qmts") + fn + "_" + type + "_" + cls;
}

// ---- special values ----------------------------------------------------------

constexpr uint64_t kNaN32Default = 0xFFC00000;
constexpr uint64_t kNaN64Default = 0xFFF8000000000000ull;

// Cases whose results are the same on the kernel's path and on the
// large-argument path (the runner also puts them all in one long call, where
// every block holds an infinity or a NaN).
TEST(TrigSpecial, Single) {
  for (const char* cls : kSingleClasses) {
    for (const char* fn : {"Sin", "Cos", "Tan"}) {
      std::vector<BitCase> cases = {
          {0x7F800000, kNaN32Default, 19, 19},  // +inf: default NaN, domain report
          {0xFF800000, kNaN32Default, 19, 19},  // -inf
          {0x7FC12345, 0x7FC12345},             // quiet NaN: payload kept, no report
          {0xFFC00001, 0xFFC00001},
          {0x7F812345, 0x7FC12345},             // signalling NaN comes back quiet
          {0x7F7FFFFF, 0, 0, 0},                // largest float (value set below)
      };
      // Largest float: sin, cos, tan of 3.40282347e38.
      const uint64_t big = std::string(fn) == "Sin" ? 0xBF0599B3   // -0.521876523
                           : std::string(fn) == "Cos" ? 0x3F5A5F96 // 0.85302104
                                                      : 0xBF1C9ECA; // -0.61179795
      cases.back().want = big;
      if (std::string(fn) != "Cos") {
        cases.push_back({0x80000000, 0x80000000});  // sin(-0) = tan(-0) = -0
      }
      if (std::string(fn) == "Tan") cases.push_back({0x00000000, 0x00000000});
      SCOPED_TRACE(Name(fn, "32f", cls));
      RunBitCases(Name(fn, "32f", cls), cases);
    }
    // SinCos: both destinations.
    const std::vector<BitCase> sc = {
        {0x7F800000, kNaN32Default, 19, 19, 0, kNaN32Default},
        {0xFF800000, kNaN32Default, 19, 19, 0, kNaN32Default},
        {0x7FC12345, 0x7FC12345, 0, 0, 0, 0x7FC12345},
        {0x80000000, 0x80000000, 0, 0, 0, 0x3F800000},  // -0: sine -0, cosine 1
        {0x00000000, 0x00000000, 0, 0, 0, 0x3F800000},
    };
    RunBitCases(Name("SinCos", "32f", cls), sc);
  }
}

TEST(TrigSpecial, Double) {
  for (const char* cls : kDoubleClasses) {
    for (const char* fn : {"Sin", "Cos", "Tan"}) {
      const bool tan = std::string(fn) == "Tan";
      // A NaN of the double Tan sets the status to 19 without a report.
      const int32_t nanStatus = tan ? 19 : 0;
      std::vector<BitCase> cases = {
          {0x7FF0000000000000ull, kNaN64Default, 19, 19},
          {0xFFF0000000000000ull, kNaN64Default, 19, 19},
          {0x7FF8000000012345ull, kNaN64Default, nanStatus, 0},  // default NaN stored
          {0xFFF8000000000000ull, kNaN64Default, nanStatus, 0},
          {0x7FF4000000000000ull, kNaN64Default, nanStatus, 0},
          // A NaN whose high word is 0x7FF00000 counts as an infinity.
          {0x7FF0000000000001ull, kNaN64Default, 19, 19},
      };
      // A zero of either sign: sin and tan keep it, cos gives 1.
      if (std::string(fn) == "Cos") {
        cases.push_back({0x8000000000000000ull, 0x3FF0000000000000ull});
        cases.push_back({0x0000000000000000ull, 0x3FF0000000000000ull});
      } else {
        cases.push_back({0x8000000000000000ull, 0x8000000000000000ull});
        cases.push_back({0x0000000000000000ull, 0x0000000000000000ull});
      }
      SCOPED_TRACE(Name(fn, "64f", cls));
      RunBitCases(Name(fn, "64f", cls), cases);
    }
    const std::vector<BitCase> sc = {
        {0x7FF0000000000000ull, kNaN64Default, 19, 19, 0, kNaN64Default},
        {0xFFF0000000000000ull, kNaN64Default, 19, 19, 0, kNaN64Default},
        {0x7FF8000000012345ull, kNaN64Default, 0, 0, 0, kNaN64Default},
        {0x7FF0000000000001ull, kNaN64Default, 19, 19, 0, kNaN64Default},
        {0x8000000000000000ull, 0x8000000000000000ull, 0, 0, 0, 0x3FF0000000000000ull},
        {0x0000000000000000ull, 0x0000000000000000ull, 0, 0, 0, 0x3FF0000000000000ull},
    };
    RunBitCases(Name("SinCos", "64f", cls), sc);
  }
}

// Values of the kernels' own paths (no element is handed over here).
TEST(TrigSpecial, KernelPathValues) {
  // cos(+-0): N = 0, r = pi/2; the single A11/A21 polynomial gives 1.00000012.
  for (const char* cls : {"A11", "A21"}) {
    RunBitCases(Name("Cos", "32f", cls), {{0x00000000, 0x3F800001}, {0x80000000, 0x3F800001}});
    // tan of the float nearest pi/4 on the fast path (r = x).
    RunBitCases(Name("Tan", "32f", cls), {{0x3F490FDB, 0x3F800001}});
  }
  RunBitCases("qmtsCos_32f_A24", {{0x00000000, 0x3F800000}, {0x80000000, 0x3F800000}});
  for (const char* cls : kDoubleClasses) {
    RunBitCases(Name("Cos", "64f", cls), {{0x0000000000000000ull, 0x3FF0000000000000ull},
                                          {0x8000000000000000ull, 0x3FF0000000000000ull}});
    // Zeros stay on the double Tan kernel's path and come back unchanged.
    RunBitCases(Name("Tan", "64f", cls), {{0x0000000000000000ull, 0x0000000000000000ull},
                                          {0x8000000000000000ull, 0x8000000000000000ull},
                                          {0x0000000000000001ull, 0x0000000000000001ull},
                                          {0x8000000000000001ull, 0x8000000000000001ull}});
    RunBitCases(Name("Sin", "64f", cls), {{0x0000000000000001ull, 0x0000000000000001ull},
                                          {0x8000000000000001ull, 0x8000000000000001ull}});
  }
  for (const char* cls : kSingleClasses) {
    RunBitCases(Name("Sin", "32f", cls), {{0x80000000, 0x80000000}, {0x00000000, 0x00000000},
                                          {0x80000001, 0x80000001}});
  }
}

}  // namespace

namespace {

// ---- the x87 reinitialisation of the double kernels -------------------------

uint16_t X87Flags() { return qmt::ReadX87StatusWord() & 0x3F; }

void RaiseX87Invalid() {
  long double z = 0;
  asm volatile("fld %%st(0)\n\tfdivp\n\tfstp %%st(0)" : "+t"(z));
}

// Flags raised before a double kernel that hands something over are cleared
// by the reinitialisation; without a hand-over they stay.
TEST(TrigReinit, FlagsAndControlWord) {
  const double mixed[4] = {1.0, 2.0, 3.0, 1e300};
  const double plain[4] = {1.0, 2.0, 3.0, 4.0};
  double out[4], out2[4];
  const uint16_t cw = qmt::ReadX87ControlWord();
  RaiseX87Invalid();
  ASSERT_TRUE(X87Flags() & 1);
  EXPECT_EQ(qmtsSin_64f_A50(plain, out, 4), 0);
  EXPECT_TRUE(X87Flags() & 1) << "no hand-over: the caller's flags stay";
  EXPECT_EQ(qmtsSin_64f_A50(mixed, out, 4), 0);
  EXPECT_FALSE(X87Flags() & 1) << "the hand-over reinitialises the unit";
  // An infinity's report raises the invalid flag after the reinitialisation.
  const double inf[4] = {1.0, 2.0, 3.0, INFINITY};
  EXPECT_EQ(qmtsTan_64f_A53(inf, out, 4), 19);
  EXPECT_TRUE(X87Flags() & 1);
  asm volatile("fnclex");

  // A caller whose control word selects the kernels' precision and rounding
  // but differs elsewhere (bit 12 set) gets it back unchanged.
  const uint16_t odd = 0x137F;
  qmt::WriteX87ControlWord(odd);
  const uint16_t oddRead = qmt::ReadX87ControlWord();
  for (const char* name : {"qmtsSin_64f_A50", "qmtsCos_64f_A53", "qmtsSinCos_64f_A53",
                           "qmtsTan_64f_A50", "qmtsTan_64f_A53"}) {
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    qmtvm::Call(*e, mixed, nullptr, out, out2, nullptr, 4);
    EXPECT_EQ(qmt::ReadX87ControlWord(), oddRead) << name;
    qmt::WriteX87ControlWord(oddRead);
  }
  qmt::WriteX87ControlWord(cw);
}

}  // namespace

namespace {

// ---- accuracy against MPFR ------------------------------------------------------

struct Worst {
  double ulp = 0;
  double x = 0;
  double got = 0;
};

// The largest error of any destination of the export over the inputs.
Worst MaxUlp(const ExportInfo& e, const std::vector<double>& xs) {
  const qmtvm::Reference* ref = qmtvm::FindReference(e.function);
  EXPECT_NE(ref, nullptr) << e.name;
  if (!ref) return {};
  const bool single = e.single();
  const size_t n = xs.size();
  std::vector<float> f(n), g1(n), g2(n);
  std::vector<double> y1(n), y2(n);
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<float>(xs[i]);
  if (single)
    qmtvm::Call(e, f.data(), nullptr, g1.data(), g2.data(), nullptr, static_cast<int32_t>(n));
  else
    qmtvm::Call(e, xs.data(), nullptr, y1.data(), y2.data(), nullptr, static_cast<int32_t>(n));
  mpfr_t x, r1, r2;
  mpfr_inits2(256, x, r1, r2, static_cast<mpfr_ptr>(nullptr));
  Worst worst;
  for (size_t i = 0; i < n; ++i) {
    mpfr_set_d(x, single ? static_cast<double>(f[i]) : xs[i], MPFR_RNDN);
    ref->eval(r1, r2, x, x);
    for (int out = 0; out < e.destinations(); ++out) {
      const double got = single ? (out ? g2[i] : g1[i]) : (out ? y2[i] : y1[i]);
      const double err = qmtvm::UlpError(got, out ? r2 : r1, single);
      if (err > worst.ulp) worst = {err, xs[i], got};
    }
  }
  mpfr_clears(x, r1, r2, static_cast<mpfr_ptr>(nullptr));
  return worst;
}

double RoundToType(double v, bool single) { return single ? static_cast<float>(v) : v; }

// Arguments at and next to multiples of pi/2 up to |x| <= hi: the nearest
// representable numbers and a few neighbours on each side.
std::vector<double> NearHalfPiMultiples(bool single, double hi, int count, uint64_t seed) {
  std::vector<double> xs;
  uint64_t s = seed;
  mpfr_t m;
  mpfr_init2(m, 256);
  const double kmax = hi / 1.5707963267948966;
  for (int c = 0; c < count; ++c) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // Multiples spread on a log scale from 1 to kmax.
    const double u = static_cast<double>(s >> 11) * 0x1p-53;
    const long k = static_cast<long>(std::exp(u * std::log(kmax)));
    mpfr_const_pi(m, MPFR_RNDN);
    mpfr_mul_si(m, m, (s >> 63) ? -k : k, MPFR_RNDN);
    mpfr_div_2ui(m, m, 1, MPFR_RNDN);
    double x = single ? static_cast<double>(mpfr_get_flt(m, MPFR_RNDN)) : mpfr_get_d(m, MPFR_RNDN);
    for (int d = -2; d <= 2; ++d) {
      double y = x;
      for (int j = 0; j < std::abs(d); ++j)
        y = single ? std::nextafter(static_cast<float>(y), d < 0 ? -INFINITY : INFINITY)
                   : std::nextafter(y, d < 0 ? -INFINITY : INFINITY);
      xs.push_back(y);
    }
  }
  mpfr_clear(m);
  return xs;
}

std::vector<double> Sampled(bool single, double lo, double hi, int count, uint64_t seed) {
  std::vector<double> xs(count);
  uint64_t s = seed;
  for (double& x : xs) x = RoundToType(qmtvm::SampleInput(s, lo, hi, single), single);
  return xs;
}


class TrigAccuracy : public ::testing::TestWithParam<std::string> {};

TEST_P(TrigAccuracy, AgainstMpfr) {
  const ExportInfo* e = FindExport(GetParam());
  ASSERT_NE(e, nullptr);
  const bool single = e->single();
  const double top = single ? 3.4028234663852886e38 : 1.7976931348623157e308;
  struct Set {
    const char* what;
    std::vector<double> xs;
  };
  const Set sets[] = {
      {"[-2^20, 2^20]", Sampled(single, -0x1p20, 0x1p20, 20000, 0x7121)},
      {"near multiples of pi/2", NearHalfPiMultiples(single, 0x1p20, 3000, 0x7122)},
      {"whole finite range", Sampled(single, -top, top, 20000, 0x7123)},
  };
  // The sets reach beyond any one interval of the recorded lines: the
  // largest limit recorded for the export bounds them.
  const double limit = qmtvm::test::LargestUlpLimit(e->name);
  double worstAll = 0;
  for (const Set& set : sets) {
    const Worst w = MaxUlp(*e, set.xs);
    worstAll = std::max(worstAll, w.ulp);
    std::printf("%-22s %-24s max %.4f ulp at x = %.17g (got %.17g)\n", e->name, set.what, w.ulp,
                w.x, w.got);
  }
  ASSERT_GE(limit, 0) << e->name << " has no line in tests/data/ulp_max.txt";
  EXPECT_LE(worstAll, limit) << e->name;
}

std::vector<std::string> TrigExports() {
  std::vector<std::string> out;
  for (const char* fn : {"Sin", "Cos", "SinCos", "Tan"}) {
    for (const char* cls : kSingleClasses) out.push_back(Name(fn, "32f", cls));
    for (const char* cls : kDoubleClasses) out.push_back(Name(fn, "64f", cls));
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Exports, TrigAccuracy, ::testing::ValuesIn(TrigExports()),
                         [](const auto& info) { return info.param; });

}  // namespace

namespace {

// ---- the hand-over rule ----------------------------------------------------------

// The large-argument evaluator's results for x (sine, cosine or tangent in
// the first, the cosine of SinCos in the second), rounded to the type.
std::pair<uint64_t, uint64_t> EvaluatorBits(const ExportInfo& e, double x) {
  qmt::X87Guard53 guard;
  const std::string fn = e.function;
  double a = 0, b = 0;
  if (fn == "Sin") a = qmt::trig::LargeSin(x);
  if (fn == "Cos") a = qmt::trig::LargeCos(x);
  if (fn == "Tan") a = qmt::trig::LargeTan(x);
  if (fn == "SinCos") qmt::trig::LargeSinCos(x, &a, &b);
  if (e.single()) return {qmtvm::test::Bits32(static_cast<float>(a)), qmtvm::test::Bits32(static_cast<float>(b))};
  return {qmtvm::test::Bits64(a), qmtvm::test::Bits64(b)};
}

// Calls the export on the arguments (bits of the export's type) and returns
// the bits of both destinations.
struct Results {
  std::vector<uint64_t> d1, d2;
};
Results Call(const ExportInfo& e, const std::vector<uint64_t>& xs) {
  const size_t n = xs.size();
  Results out{std::vector<uint64_t>(n), std::vector<uint64_t>(n)};
  if (e.single()) {
    std::vector<uint32_t> a(n), r1(n), r2(n);
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint32_t>(xs[i]);
    qmtvm::Call(e, a.data(), nullptr, r1.data(), r2.data(), nullptr, static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) out.d1[i] = r1[i], out.d2[i] = r2[i];
  } else {
    std::vector<uint64_t> r1(n), r2(n);
    qmtvm::Call(e, xs.data(), nullptr, r1.data(), r2.data(), nullptr, static_cast<int32_t>(n));
    out.d1 = r1;
    out.d2 = r2;
  }
  return out;
}

double ValueOf(const ExportInfo& e, uint64_t bits) {
  return e.single() ? static_cast<double>(qmt::FloatOf(static_cast<uint32_t>(bits)))
                    : qmt::DoubleOf(bits);
}

uint64_t BitsOfValue(const ExportInfo& e, double v) {
  return e.single() ? qmtvm::test::Bits32(static_cast<float>(v)) : qmtvm::test::Bits64(v);
}

// An ordinary argument whose result on the kernel's path (a block of four
// copies) differs from the evaluator's, so that the two paths can be told
// apart.
uint64_t Companion(const ExportInfo& e) {
  for (int j = 0; j < 4000; ++j) {
    const uint64_t c = BitsOfValue(e, 0.1 + 0.37 * j);
    const Results k = Call(e, {c, c, c, c});
    const auto v = EvaluatorBits(e, ValueOf(e, c));
    if (k.d1[0] != v.first || (e.destinations() == 2 && k.d2[0] != v.second)) return c;
  }
  ADD_FAILURE() << e.name << ": no argument tells the two paths apart";
  return 0;
}

struct Boundary {
  const char* exportName;
  uint64_t stays;  // largest argument the kernel computes itself
  uint64_t goes;   // the next one up: handed over
};

// The thresholds of every kernel, and the arguments next to them.
const Boundary kBoundaries[] = {
    {"qmtsSin_32f_A11", 0x49742400, 0x49742401},  // 1000000.0 and 1000000.0625
    {"qmtsSin_32f_A21", 0x49742400, 0x49742401},
    {"qmtsSin_32f_A24", 0x48F42400, 0x48F42401},  // 500000.0
    {"qmtsCos_32f_A11", 0x461D0000, 0x461D0001},  // 10048.0
    {"qmtsCos_32f_A21", 0x461D0000, 0x461D0001},
    {"qmtsCos_32f_A24", 0x48F42400, 0x48F42401},
    {"qmtsSinCos_32f_A11", 0x49742400, 0x49742401},
    {"qmtsSinCos_32f_A21", 0x49742400, 0x49742401},
    {"qmtsSinCos_32f_A24", 0x49000000, 0x49000001},  // 524288.0 = 2^19
    {"qmtsTan_32f_A11", 0x48F42400, 0x48F42401},  // 500000.0
    {"qmtsTan_32f_A21", 0x48F42400, 0x48F42401},
    {"qmtsTan_32f_A24", 0x47FA0000, 0x47FA0001},  // 128000.0
    // Doubles: the largest double below 128000.0 stays, 128000.0 goes.
    {"qmtsSin_64f_A50", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
    {"qmtsSin_64f_A53", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
    {"qmtsCos_64f_A50", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
    {"qmtsCos_64f_A53", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
    {"qmtsSinCos_64f_A50", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
    {"qmtsSinCos_64f_A53", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
    {"qmtsTan_64f_A50", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
    {"qmtsTan_64f_A53", 0x40FF3FFFFFFFFFFFull, 0x40FF400000000000ull},
};

// A block with one argument above the threshold goes whole to the
// evaluator, in every lane; at the threshold the block stays on the kernel's
// path. In the one-element tail only the element itself is tested.
TEST(TrigHandOver, Boundaries) {
  for (const Boundary& b : kBoundaries) {
    const ExportInfo* e = FindExport(b.exportName);
    ASSERT_NE(e, nullptr) << b.exportName;
    const uint64_t c = Companion(*e);
    const Results kernelC = Call(*e, {c, c, c, c});
    const auto evalC = EvaluatorBits(*e, ValueOf(*e, c));
    const uint64_t sign = e->single() ? 0x80000000ull : 0x8000000000000000ull;
    // Both signs; a far larger argument (1e30) behaves as the next one up.
    const uint64_t huge = BitsOfValue(*e, 1e30);
    for (const uint64_t s : {uint64_t{0}, sign}) {
      for (const auto& [x, goes] : {std::pair{b.stays, false}, std::pair{b.goes, true},
                                    std::pair{huge, true}}) {
        for (int lane = 0; lane < 4; ++lane) {
          std::vector<uint64_t> xs = {c, c, c, c};
          xs[lane] = x | s;
          const Results got = Call(*e, xs);
          const std::string where = std::string(b.exportName) + " lane " + std::to_string(lane) +
                                    " x=" + std::to_string(ValueOf(*e, x | s));
          for (int l = 0; l < 4; ++l) {
            if (l == lane) continue;
            EXPECT_EQ(got.d1[l], goes ? evalC.first : kernelC.d1[0]) << where << " companion " << l;
            if (e->destinations() == 2) {
              EXPECT_EQ(got.d2[l], goes ? evalC.second : kernelC.d2[0]) << where;
            }
          }
          if (goes) {
            const auto evalX = EvaluatorBits(*e, ValueOf(*e, x | s));
            EXPECT_EQ(got.d1[lane], evalX.first) << where;
            if (e->destinations() == 2) {
              EXPECT_EQ(got.d2[lane], evalX.second) << where;
            }
          }
        }
        // The tail: the companions ahead stay on the kernel's path.
        const Results tail = Call(*e, {c, c, c, c, x | s});
        for (int l = 0; l < 4; ++l) EXPECT_EQ(tail.d1[l], kernelC.d1[0]) << b.exportName;
        if (goes) {
          EXPECT_EQ(tail.d1[4], EvaluatorBits(*e, ValueOf(*e, x | s)).first) << b.exportName;
        }
      }
    }
  }
}

// Negative zero sends a block of the single SinCos kernels to the evaluator;
// any zero does so in the single Tan kernels. A positive zero keeps the
// SinCos block on the kernel's path.
TEST(TrigHandOver, Zeros) {
  struct ZeroCase {
    const char* exportName;
    uint64_t zero;
    bool goes;
  };
  const ZeroCase cases[] = {
      {"qmtsSinCos_32f_A11", 0x80000000, true}, {"qmtsSinCos_32f_A21", 0x80000000, true},
      {"qmtsSinCos_32f_A24", 0x80000000, true}, {"qmtsSinCos_32f_A11", 0x00000000, false},
      {"qmtsSinCos_32f_A24", 0x00000000, false}, {"qmtsTan_32f_A11", 0x00000000, true},
      {"qmtsTan_32f_A21", 0x80000000, true},     {"qmtsTan_32f_A24", 0x00000000, true},
      {"qmtsTan_32f_A24", 0x80000000, true},     {"qmtsTan_64f_A50", 0x8000000000000000ull, false},
      {"qmtsTan_64f_A53", 0x0000000000000000ull, false},
  };
  for (const ZeroCase& z : cases) {
    const ExportInfo* e = FindExport(z.exportName);
    ASSERT_NE(e, nullptr);
    const uint64_t c = Companion(*e);
    const Results kernelC = Call(*e, {c, c, c, c});
    const auto evalC = EvaluatorBits(*e, ValueOf(*e, c));
    const Results got = Call(*e, {c, z.zero, c, c});
    EXPECT_EQ(got.d1[1], z.zero) << z.exportName << ": the zero comes back with its sign";
    EXPECT_EQ(got.d1[0], z.goes ? evalC.first : kernelC.d1[0]) << z.exportName;
    if (e->destinations() == 2) {
      EXPECT_EQ(got.d2[1], 0x3F800000u) << z.exportName;
    }
  }
}

// The A11/A21 fast path (all four |x| <= pi/4 in single) and the reduction
// give the same r for small arguments; one larger lane makes the block reduce.
TEST(TrigHandOver, TanNearPole) {
  for (const char* cls : kSingleClasses) {
    const ExportInfo* e = FindExport(Name("Tan", "32f", cls));
    ASSERT_NE(e, nullptr);
    // 1.5707963 and 1.5707964 lie on either side of pi/2.
    const Results r = Call(*e, {qmtvm::test::Bits32(1.5707963f), qmtvm::test::Bits32(1.5707964f)});
    const float below = qmt::FloatOf(static_cast<uint32_t>(r.d1[0]));
    const float above = qmt::FloatOf(static_cast<uint32_t>(r.d1[1]));
    EXPECT_GT(below, 1e6f) << e->name;
    EXPECT_LT(above, -1e6f) << e->name;
  }
  for (const char* cls : kDoubleClasses) {
    const ExportInfo* e = FindExport(Name("Tan", "64f", cls));
    const double h = 1.5707963267948966;  // just below pi/2
    const Results r = Call(*e, {qmtvm::test::Bits64(h), qmtvm::test::Bits64(std::nextafter(h, 2.0)),
                               qmtvm::test::Bits64(-h), qmtvm::test::Bits64(3.1415926535897931)});
    EXPECT_GT(qmt::DoubleOf(r.d1[0]), 1e16) << e->name;
    EXPECT_LT(qmt::DoubleOf(r.d1[1]), -1e15) << e->name;
    EXPECT_LT(qmt::DoubleOf(r.d1[2]), -1e16) << e->name;
    // tan of the double nearest pi: -1.2246467991473532e-16, near zero, negative.
    EXPECT_LT(qmt::DoubleOf(r.d1[3]), 0.0) << e->name;
    EXPECT_GT(qmt::DoubleOf(r.d1[3]), -1e-15) << e->name;
  }
}

// Classes that share a kernel give identical results.
TEST(TrigClasses, SharedKernelsAgree) {
  std::vector<double> xs = Sampled(true, -2e6, 2e6, 4001, 0x7124);
  xs.push_back(INFINITY);
  xs.push_back(NAN);
  for (const char* fn : {"Sin", "Cos", "SinCos", "Tan"}) {
    for (const auto& [a, b, single] : {std::tuple{"A11", "A21", true}, std::tuple{"A50", "A53", false}}) {
      const ExportInfo* ea = FindExport(Name(fn, single ? "32f" : "64f", a));
      const ExportInfo* eb = FindExport(Name(fn, single ? "32f" : "64f", b));
      std::vector<uint64_t> bits;
      for (double x : xs) bits.push_back(BitsOfValue(*ea, x));
      const Results ra = Call(*ea, bits), rb = Call(*eb, bits);
      EXPECT_EQ(ra.d1, rb.d1) << ea->name;
      EXPECT_EQ(ra.d2, rb.d2) << ea->name;
    }
  }
}

// ---- the polynomial tables ------------------------------------------------------

TEST(TrigTables, QuotedRows) {
  const qmt::trig::SinPoly64& s = qmt::trig::kSinPoly64Table;
  const double sinRows[3][5] = {
      {-0.16666666666666666, 0.0083333333333333332, -0.00019841269841269836,
       2.7557319222101858e-06, -2.5051823200351557e-08},
      {-0.16666666665016244, 0.0083333332035437739, -0.00019841229006976559,
       2.7550892450660037e-06, -2.4545655619387472e-08},
      {-0.16666665171049472, 0.0083333034209353962, -0.00019838874022732182,
       2.7461144259669618e-06, -2.3110163778536015e-08},
  };
  const int sinK[3] = {0, 32, 64};
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(qmtvm::test::Bits64(s.c[j][sinK[r]]), qmtvm::test::Bits64(sinRows[r][j]))
          << "SinPoly64Table row " << sinK[r] << " c" << j;
  for (int j = 0; j < 5; ++j) EXPECT_EQ(qmtvm::test::Bits64(s.c[j][65]), 0u);

  const qmt::trig::SinCosPoly64& sc = qmt::trig::kSinCosPoly64Table;
  const double scRows[2][8] = {
      {0.041666666666666664, -0.001388888888888887, 2.4801587296847332e-05,
       -2.7556803528674288e-07, -0.16666666666666666, 0.0083333333333333332,
       -0.00019841269841265301, 2.7557301060236224e-06},
      {0.041666666360105874, -0.0013888869130238956, 2.4796809001564332e-05,
       -2.7043012539470475e-07, -0.16666666299640584, 0.0083333096739955266,
       -0.00019835546822276657, 2.6941031115421021e-06},
  };
  const int scK[2] = {0, 144};
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 8; ++j)
      EXPECT_EQ(qmtvm::test::Bits64(sc.c[j][scK[r]]), qmtvm::test::Bits64(scRows[r][j]))
          << "SinCosPoly64Table row " << scK[r] << " coefficient " << j;
  for (int j = 0; j < 8; ++j) EXPECT_EQ(qmtvm::test::Bits64(sc.c[j][145]), 0u);
}

// Every fitted row reproduces sin r (and cos r) on its interval to well
// within an ulp of double, evaluated exactly (MPFR) from the stored
// coefficients (relative errors in units of 2^-53).
TEST(TrigTables, RowsFitTheirIntervals) {
  mpfr_t r, w, p, f, t;
  mpfr_inits2(200, r, w, p, f, t, static_cast<mpfr_ptr>(nullptr));
  auto relErr = [&](bool cosine) {  // |p - f| / |f| in units of 2^-53
    mpfr_sub(t, p, f, MPFR_RNDN);
    mpfr_div(t, t, f, MPFR_RNDN);
    (void)cosine;
    return std::fabs(mpfr_get_d(t, MPFR_RNDN)) * 0x1p53;
  };
  double worstSin = 0, worstSc = 0, worstU = 0, worstQuoted = 0;
  int worstK = 0, worstPart = 0;
  for (int k = 0; k <= 64; ++k) {
    for (int i = 0; i <= 16; ++i) {
      const double u = (k == 0 ? 0.5 : k - 0.5) + (k == 0 ? 0.5 : 1.0) * i / 16.0;
      mpfr_const_pi(r, MPFR_RNDN);
      mpfr_mul_d(r, r, u / 127.0, MPFR_RNDN);
      mpfr_sqr(w, r, MPFR_RNDN);
      mpfr_set_d(p, qmt::trig::kSinPoly64Table.c[4][k], MPFR_RNDN);
      for (int j = 3; j >= 0; --j) {
        mpfr_mul(p, p, w, MPFR_RNDN);
        mpfr_add_d(p, p, qmt::trig::kSinPoly64Table.c[j][k], MPFR_RNDN);
      }
      mpfr_mul(p, p, w, MPFR_RNDN);
      mpfr_mul(p, p, r, MPFR_RNDN);
      mpfr_add(p, p, r, MPFR_RNDN);
      mpfr_sin(f, r, MPFR_RNDN);
      const double e = relErr(false);
      if (k == 0 || k == 32 || k == 64)
        worstQuoted = std::max(worstQuoted, e);
      else
        worstSin = std::max(worstSin, e);
    }
  }
  const qmt::trig::SinCosPoly64& sc = qmt::trig::kSinCosPoly64Table;
  for (int k = 0; k <= 144; ++k) {
    for (int i = 0; i <= 16; ++i) {
      const double u = (k == 0 ? 0.5 : k - 0.5) + (k == 0 ? 0.5 : 1.0) * i / 16.0;
      mpfr_const_pi(r, MPFR_RNDN);
      mpfr_mul_d(r, r, u / 576.0, MPFR_RNDN);
      mpfr_sqr(w, r, MPFR_RNDN);
      for (int part = 0; part < 2; ++part) {
        const int base = part == 0 ? 0 : 4;
        mpfr_set_d(p, sc.c[base + 3][k], MPFR_RNDN);
        for (int j = 2; j >= 0; --j) {
          mpfr_mul(p, p, w, MPFR_RNDN);
          mpfr_add_d(p, p, sc.c[base + j][k], MPFR_RNDN);
        }
        if (part == 0) {  // 1 + w (-1/2 + w D)
          mpfr_mul(p, p, w, MPFR_RNDN);
          mpfr_sub_d(p, p, 0.5, MPFR_RNDN);
          mpfr_mul(p, p, w, MPFR_RNDN);
          mpfr_add_ui(p, p, 1, MPFR_RNDN);
          mpfr_cos(f, r, MPFR_RNDN);
        } else {  // r + r w E
          mpfr_mul(p, p, w, MPFR_RNDN);
          mpfr_mul(p, p, r, MPFR_RNDN);
          mpfr_add(p, p, r, MPFR_RNDN);
          mpfr_sin(f, r, MPFR_RNDN);
        }
        const double e = relErr(part == 0);
        if (k == 0 || k == 144) {
          worstQuoted = std::max(worstQuoted, e);
          continue;
        }
        if (e > worstSc) worstK = k, worstPart = part, worstU = u;
        worstSc = std::max(worstSc, e);
      }
    }
  }
  mpfr_clears(r, w, p, f, t, static_cast<mpfr_ptr>(nullptr));
  std::printf("table fit: SinPoly64 %.4f, SinCosPoly64 %.4f (row %d, %s, |r| = %g pi/576)\n",
              worstSin, worstSc, worstK, worstPart ? "sine" : "cosine", worstU);
  std::printf("fixed rows: %.4f\n", worstQuoted);
  EXPECT_LT(worstSin, 0.1);
  EXPECT_LT(worstSc, 0.1);
  // The fixed rows (0, 32, 64; 0, 144) come from fits of their own: row 144
  // of SinCosPoly64Table reaches 0.57 at the low end of its interval.
  EXPECT_LT(worstQuoted, 0.6);
}

}  // namespace

namespace {

// A caller's control state never changes the results: x87 rounding toward
// zero with a 24-bit significand, MXCSR rounding toward zero with flush to
// zero; and both come back as they were.
TEST(TrigGuards, CallerStateDoesNotMatter) {
  std::vector<double> xs = Sampled(true, -2e6, 2e6, 1003, 0x7125);
  xs.push_back(1e-40);  // a subnormal float: no flushing
  xs.push_back(INFINITY);
  for (const std::string& name : TrigExports()) {
    const ExportInfo* e = FindExport(name);
    std::vector<uint64_t> bits;
    for (double x : xs) bits.push_back(BitsOfValue(*e, x));
    const Results plain = Call(*e, bits);
    const uint16_t cw = qmt::ReadX87ControlWord();
    const uint32_t mxcsr = qmt::ReadMxcsr();
    const uint16_t oddCw = static_cast<uint16_t>((cw & ~0x0F00) | 0x0C00);  // RC toward zero, PC 24
    const uint32_t oddMxcsr = (mxcsr & ~0x3Fu) | 0xE000;                 // RC toward zero, FTZ
    qmt::WriteX87ControlWord(oddCw);
    qmt::WriteMxcsr(oddMxcsr);
    const Results odd = Call(*e, bits);
    const uint16_t cwAfter = qmt::ReadX87ControlWord();
    const uint32_t mxcsrAfter = qmt::ReadMxcsr();
    qmt::WriteX87ControlWord(cw);
    qmt::WriteMxcsr(mxcsr);
    EXPECT_EQ(cwAfter, oddCw) << name;
    EXPECT_EQ(mxcsrAfter, oddMxcsr) << name;
    EXPECT_EQ(plain.d1, odd.d1) << name;
    EXPECT_EQ(plain.d2, odd.d2) << name;
  }
}

}  // namespace

namespace {

// The reductions round N symmetrically and the polynomials are odd or even,
// so sin(-x) = -sin(x), tan(-x) = -tan(x) and cos(-x) = cos(x) (SinCos) hold
// bit for bit on the kernels' paths and on the large-argument path alike.
// (Cos alone is not symmetric: it rounds (x + pi/2)/pi.)
TEST(TrigSymmetry, OddAndEven) {
  for (const std::string& name : TrigExports()) {
    const ExportInfo* e = FindExport(name);
    if (std::string(e->function) == "Cos") continue;
    std::vector<double> xs = Sampled(e->single(), 0, 2e6, 2000, 0x7126);
    const std::vector<double> big = Sampled(e->single(), 0, e->single() ? 3e38 : 1e300, 500, 0x7127);
    xs.insert(xs.end(), big.begin(), big.end());
    std::vector<uint64_t> pos, neg;
    for (double x : xs) {
      pos.push_back(BitsOfValue(*e, x));
      neg.push_back(BitsOfValue(*e, -x));
    }
    const Results rp = Call(*e, pos), rn = Call(*e, neg);
    const uint64_t sign = e->single() ? 0x80000000ull : 0x8000000000000000ull;
    for (size_t i = 0; i < xs.size(); ++i) {
      EXPECT_EQ(rn.d1[i], rp.d1[i] ^ sign) << name << " x=" << ValueOf(*e, pos[i]);
      if (e->destinations() == 2) {
        EXPECT_EQ(rn.d2[i], rp.d2[i]) << name << " x=" << ValueOf(*e, pos[i]);
      }
    }
  }
}

}  // namespace

namespace {

// A domain report from the large-argument path names the kernel's arrays:
// the tag letter of the single or double routines, the first elements of the
// source and of the destination(s).
TEST(TrigSpecial, ReportRecords) {
  for (const std::string& name : TrigExports()) {
    const ExportInfo* e = FindExport(name);
    const std::vector<uint64_t> xs = {BitsOfValue(*e, 0.5), BitsOfValue(*e, 1.0),
                                      BitsOfValue(*e, -INFINITY), BitsOfValue(*e, 2.0),
                                      BitsOfValue(*e, 3.0)};
    qmtvm::test::ReportCapture capture;
    const Results r = Call(*e, xs);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u) << name;
    const qmt::ErrorRecord& rec = records[0];
    EXPECT_EQ(rec.code, 19) << name;
    EXPECT_EQ(rec.index, 2) << name;
    EXPECT_EQ(rec.kernelTag, e->single() ? 's' : 'd') << name;
    EXPECT_EQ(rec.firstArg, 0.5) << name;
    EXPECT_EQ(rec.secondArg, 0.5) << name;
    EXPECT_EQ(rec.firstResult, ValueOf(*e, r.d1[0])) << name;
    EXPECT_EQ(rec.secondResult, ValueOf(*e, e->destinations() == 2 ? r.d2[0] : r.d1[0])) << name;
  }
}

// The double Tan kernel shares one division among a block of four; alone,
// an element takes the one-element scheme. Both agree to within an ulp.
TEST(TrigHandOver, TanDivisionSchemes) {
  const std::vector<double> xs = Sampled(false, -1e5, 1e5, 4000, 0x7128);
  for (const char* cls : kDoubleClasses) {
    const ExportInfo* e = FindExport(Name("Tan", "64f", cls));
    std::vector<uint64_t> bits;
    for (double x : xs) bits.push_back(qmtvm::test::Bits64(x));
    const Results block = Call(*e, bits);
    int differ = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      const Results alone = Call(*e, {bits[i]});
      const int64_t d = static_cast<int64_t>(alone.d1[0] - block.d1[i]);
      EXPECT_LE(std::abs(d), 1) << e->name << " x=" << xs[i];
      differ += d != 0;
    }
    std::printf("%s: %d of %zu differ between the division schemes\n", e->name, differ, xs.size());
    EXPECT_LT(differ, 400) << e->name;  // rounding differences only
  }
}

}  // namespace

namespace {

// Ordinary arguments next to the evaluators' switch points (12800 for Tan;
// 2^17, 2^23, 2^30 for sin and cos), sent through the large-argument path by
// a huge neighbour in their block, stay within the export's recorded bound.
TEST(TrigHandOver, SwitchPointsThroughTheEvaluators) {
  for (const std::string& name : TrigExports()) {
    const ExportInfo* e = FindExport(name);
    const bool single = e->single();
    const bool tan = std::string(e->function) == "Tan";
    std::vector<double> points = tan ? std::vector<double>{12800.0, 0x1p17, 0x1p23}
                                     : std::vector<double>{0x1p17, 0x1p23, 0x1p30};
    std::vector<double> xs;
    for (double p : points) {
      for (double s : {1.0, -1.0}) {
        double y = p;
        for (int d = 0; d < 3; ++d)  // p and two neighbours below it
          y = single ? std::nextafter(static_cast<float>(y), 0.0f) : std::nextafter(y, 0.0);
        for (int d = 0; d < 6; ++d) {
          xs.push_back(s * y);
          xs.push_back(1e30);
          xs.push_back(1e30);
          xs.push_back(1e30);
          y = single ? std::nextafter(static_cast<float>(y), INFINITY) : std::nextafter(y, INFINITY);
        }
      }
    }
    const Worst w = MaxUlp(*e, xs);
    const double limit = qmtvm::test::LargestUlpLimit(name);
    ASSERT_GE(limit, 0) << name << " has no line in tests/data/ulp_max.txt";
    EXPECT_LE(w.ulp, limit) << name << " x=" << w.x << " got " << w.got;
  }
}

}  // namespace
