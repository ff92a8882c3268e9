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
#include <vector>

#include "bits.h"
#include "directed.h"
#include "fpenv.h"
#include "qmtvm.h"
#include "large_arg.h"
#include "reference.h"
#include "registry.h"
#include "trig_poly_tables.h"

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
      if (!tan || true) {
        if (std::string(fn) != "Cos") cases.push_back({0x8000000000000000ull, 0x8000000000000000ull});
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

std::map<std::string, double> RecordedUlps() {
  std::map<std::string, double> out;
  std::ifstream in(std::string(QMTVM_SOURCE_DIR) + "/tests/data/ulp_max.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string name;
    double v;
    if (ls >> name >> v) out[name] = v;
  }
  return out;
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
  const auto recorded = RecordedUlps();
  const auto it = recorded.find(e->name);
  double worstAll = 0;
  for (const Set& set : sets) {
    const Worst w = MaxUlp(*e, set.xs);
    worstAll = std::max(worstAll, w.ulp);
    std::printf("%-22s %-24s max %.4f ulp at x = %.17g (got %.17g)\n", e->name, set.what, w.ulp,
                w.x, w.got);
  }
  ASSERT_NE(it, recorded.end()) << e->name << " has no line in tests/data/ulp_max.txt";
  EXPECT_LE(worstAll, it->second) << e->name;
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
