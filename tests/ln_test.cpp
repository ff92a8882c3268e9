// Ln and Log10: tables, special values, reports, the pair rule, exact
// cases, accuracy against MPFR and agreement between calls.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/fpenv.h"
#include "real/exp_log/log_tables.h"
#include "reference.h"
#include "registry.h"
#include "ulp_max.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::kAnyNaN;
using qmtvm::test::ReportCapture;
using qmtvm::test::RunBitCases;
namespace lt = qmt::log_tables;

const char* const kExports32[] = {"qmtsLn_32f_A11", "qmtsLn_32f_A21", "qmtsLn_32f_A24",
                                  "qmtsLog10_32f_A11", "qmtsLog10_32f_A21", "qmtsLog10_32f_A24"};
const char* const kExports64[] = {"qmtsLn_64f_A50", "qmtsLn_64f_A53", "qmtsLog10_64f_A50",
                                  "qmtsLog10_64f_A53"};

uint64_t Bits(double x) { uint64_t u; std::memcpy(&u, &x, 8); return u; }
uint32_t Bits(float x) { uint32_t u; std::memcpy(&u, &x, 4); return u; }
double D(uint64_t u) { double x; std::memcpy(&x, &u, 8); return x; }
float F(uint32_t u) { float x; std::memcpy(&x, &u, 4); return x; }

const qmtvm::ExportInfo& Export(const std::string& name) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  if (!e) throw std::runtime_error("no export " + name);
  return *e;
}

template <class T>
int32_t Run(const std::string& name, const std::vector<T>& x, std::vector<T>& y) {
  y.assign(x.size(), T(0));
  return qmtvm::Call(Export(name), x.data(), nullptr, y.data(), nullptr, nullptr,
                     static_cast<int32_t>(x.size()));
}

template <class T>
std::vector<T> Results(const std::string& name, const std::vector<T>& x) {
  std::vector<T> y;
  Run(name, x, y);
  return y;
}

// log x (ln, or log10 when decimal) correctly rounded to float or double.
double Correct(double x, bool decimal, bool single) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_set_d(v, x, MPFR_RNDN);
  if (decimal) {
    mpfr_log10(v, v, MPFR_RNDN);
  } else {
    mpfr_log(v, v, MPFR_RNDN);
  }
  const double r = qmtvm::RoundTo(v, single);
  mpfr_clear(v);
  return r;
}

// Random ordinary inputs: positive normal floats (or doubles) over the
// whole exponent range, uniform in their bits.
std::vector<float> OrdinaryFloats(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t s = seed;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = F(0x00800000u + (s >> 1) % (0x7F800000u - 0x00800000u));
  }
  return v;
}
std::vector<double> OrdinaryDoubles(size_t n, uint64_t seed) {
  std::vector<double> v(n);
  uint64_t s = seed;
  for (auto& x : v) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    x = D(0x0010000000000000ull + (s >> 1) % (0x7FF0000000000000ull - 0x0010000000000000ull));
  }
  return v;
}

// --- tables -----------------------------------------------------------------

struct CubicCase {
  const lt::CubicRow* table;
  int row;
  double a0, a1, a2, a3;
};

TEST(LogTables, QuotedCubicRowsAreReproducedBitForBit) {
  const CubicCase cases[] = {
      {lt::LogCubicTable, 0, -1.8333333333333333, 3, -1.5, 0.33333333333333331},
      {lt::LogCubicTable, 1, -1.8275761931406556, 2.9827772605822109, -1.4828257624682419,
       0.32762469526931781},
      {lt::LogCubicTable, 128, -1.4265684385807409, 1.9974018339547466, -0.66493549364471016,
       0.098380935246658391},
      {lt::LogCubicTable, 254, -1.1431208415467478, 1.5044083785186462, -0.37720736791778431,
       0.042035092094637308},
      {lt::LogCubicTable, 255, -1.1401861527733881, 1.5, -0.375, 0.041666666666666664},
      {lt::Log10CubicTable, 0, -0.79620655015596165, 1.3028834457097553, -0.65144172285487767,
       0.14476482730108392},
  };
  for (const CubicCase& c : cases) {
    const lt::CubicRow& r = c.table[c.row];
    EXPECT_EQ(Bits(r.a0), Bits(c.a0)) << "row " << c.row;
    EXPECT_EQ(Bits(r.a1), Bits(c.a1)) << "row " << c.row;
    EXPECT_EQ(Bits(r.a2), Bits(c.a2)) << "row " << c.row;
    EXPECT_EQ(Bits(r.a3), Bits(c.a3)) << "row " << c.row;
  }
}

TEST(LogTables, QuotedDoubleRowsAreReproducedBitForBit) {
  struct Case {
    const lt::LogRow* table;
    int row;
    double a, b, r;
  };
  const Case cases[] = {
      {lt::LogTable256, 0, 0, 0, 1},
      {lt::LogTable256, 1, 0.0038986404156573229, 1.2541659038304966e-19, 0.99610894941634243},
      {lt::LogTable256, 128, 0.40546510810816433, 5.2630013205295183e-17, 0.66666666666666663},
      {lt::LogTable256, 255, 0.69119214572414189, 6.5733502297481578e-17, 0.50097847358121328},
      {lt::Log10Table256, 128, 0.17609125905568124, 4.7036338290870839e-18, 0.66666666666666663},
  };
  for (const Case& c : cases) {
    const lt::LogRow& r = c.table[c.row];
    EXPECT_EQ(Bits(r.a), Bits(c.a)) << "row " << c.row;
    EXPECT_EQ(Bits(r.b), Bits(c.b)) << "row " << c.row;
    EXPECT_EQ(Bits(r.r), Bits(c.r)) << "row " << c.row;
  }
  EXPECT_EQ(lt::kLnQ[1], 0xBFDFFFFFFFFFFFAFull);
}

TEST(LogTables, PolynomialCoefficientsAreTheGivenDoubles) {
  const double lnQ[6] = {1, -0.4999999999999955, 0.33333333331983062, -0.24999998524219055,
                         0.19999270610222492, -0.16500333306925632};
  const double log10Q[6] = {0.43429448190325182, -0.21714724095162394, 0.14476482729521981,
                            -0.10857361406657776, 0.086855728681095076, -0.071660037047622374};
  const double lnS[6] = {1, -0.5, 0.33333333333333331, -0.25, 0.20000000000000001,
                         -0.16666666666666666};
  const double log10S[6] = {0.43429448190325182, -0.21714724095162591, 0.14476482730108395,
                            -0.10857362047581295, 0.086858896380650363, -0.072382413650541974};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(lt::kLnQ[k], Bits(lnQ[k])) << "q" << k;
    EXPECT_EQ(lt::kLog10Q[k], Bits(log10Q[k])) << "log10 q" << k;
    EXPECT_EQ(lt::kLnS[k], Bits(lnS[k])) << "s" << k;
    EXPECT_EQ(lt::kLog10S[k], Bits(log10S[k])) << "log10 s" << k;
  }
}

// Every cubic row approximates log m within its bound on its interval, and
// every double row holds log c_j as A + B to far beyond double precision.
TEST(LogTables, RowsMeetTheirBounds) {
  mpfr_t m, l, p, t, ln10;
  mpfr_inits2(256, m, l, p, t, ln10, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(ln10, 10, MPFR_RNDN);
  mpfr_log(ln10, ln10, MPFR_RNDN);
  for (int decimal = 0; decimal < 2; ++decimal) {
    const lt::CubicRow* cubic = decimal ? lt::Log10CubicTable : lt::LogCubicTable;
    const lt::LogRow* rows = decimal ? lt::Log10Table256 : lt::LogTable256;
    const double bound = decimal ? 6e-11 / std::log(10.0) : 6e-11;
    for (int j = 0; j < 256; ++j) {
      double worst = 0;
      for (int i = 0; i <= 64; ++i) {
        mpfr_set_ui(m, 256 * 64 + j * 64 + i, MPFR_RNDN);
        mpfr_div_2ui(m, m, 14, MPFR_RNDN);
        mpfr_log(l, m, MPFR_RNDN);
        if (decimal) mpfr_div(l, l, ln10, MPFR_RNDN);
        const double a[4] = {cubic[j].a0, cubic[j].a1, cubic[j].a2, cubic[j].a3};
        mpfr_set_d(p, a[3], MPFR_RNDN);
        for (int k = 2; k >= 0; --k) {
          mpfr_mul(p, p, m, MPFR_RNDN);
          mpfr_add_d(p, p, a[k], MPFR_RNDN);
        }
        mpfr_sub(p, p, l, MPFR_RNDN);
        worst = std::fmax(worst, std::fabs(mpfr_get_d(p, MPFR_RNDN)));
      }
      EXPECT_LT(worst, bound) << (decimal ? "log10" : "ln") << " cubic row " << j;

      mpfr_set_ui(m, 256 + j, MPFR_RNDN);
      mpfr_div_2ui(m, m, 8, MPFR_RNDN);
      mpfr_log(l, m, MPFR_RNDN);
      if (decimal) mpfr_div(l, l, ln10, MPFR_RNDN);
      mpfr_set_d(t, rows[j].a, MPFR_RNDN);
      mpfr_add_d(t, t, rows[j].b, MPFR_RNDN);
      mpfr_sub(t, t, l, MPFR_RNDN);
      EXPECT_LE(std::fabs(mpfr_get_d(t, MPFR_RNDN)), 0x1p-105 * std::fabs(mpfr_get_d(l, MPFR_RNDN)))
          << "A + B of row " << j;
      EXPECT_LE(std::fabs(rows[j].b), std::fabs(rows[j].a) * 0x1p-52) << "B of row " << j;
      mpfr_ui_div(t, 1, m, MPFR_RNDN);
      EXPECT_EQ(Bits(rows[j].r), Bits(mpfr_get_d(t, MPFR_RNDN))) << "R of row " << j;
    }
  }
  mpfr_clears(m, l, p, t, ln10, static_cast<mpfr_ptr>(nullptr));
}

// --- special values -----------------------------------------------------------

std::vector<BitCase> SpecialCases32(bool decimal) {
  auto correct = [&](uint32_t bits) {
    return static_cast<uint64_t>(Bits(static_cast<float>(Correct(F(bits), decimal, true))));
  };
  return {
      {0x3F800000, 0x00000000},                  // +1 -> +0
      {0x00000000, 0xFF800000, 18, 18},          // +0 -> -inf
      {0x80000000, 0xFF800000, 18, 18},          // -0 -> -inf
      {0xBF800000, 0xFFC00000, 19, 19},          // -1 -> default NaN
      {0x80000001, 0xFFC00000, 19, 19},          // negative subnormal
      {0xFF7FFFFF, 0xFFC00000, 19, 19},          // -max
      {0xFF800000, 0xFFC00000, 19, 19},          // -inf
      {0x7F800000, 0x7F800000},                  // +inf
      {0x7FC00001, 0x7FC00001},                  // quiet NaN kept
      {0x7F800001, 0x7FC00001},                  // signalling NaN quieted
      {0xFFC12345, 0xFFC12345},                  // negative NaN: no report
      {0x00000001, correct(0x00000001)},         // subnormals: the x87 logarithm
      {0x007FFFFF, correct(0x007FFFFF)},
      {0x00400000, correct(0x00400000)},
      {0x40000000, correct(0x40000000)},         // 2
      {0x00800000, correct(0x00800000)},         // smallest normal, 2^-126
      {0x7F000000, correct(0x7F000000)},         // 2^127
      {0x7F7FFFFF, correct(0x7F7FFFFF)},         // largest float
  };
}

std::vector<BitCase> SpecialCases64(bool decimal) {
  auto correct = [&](uint64_t bits) { return Bits(Correct(D(bits), decimal, false)); };
  return {
      {0x3FF0000000000000, 0x0000000000000000},                // +1 -> +0
      {0x0000000000000000, 0xFFF0000000000000, 18, 18},        // +0
      {0x8000000000000000, 0xFFF0000000000000, 18, 18},        // -0
      {0xBFF0000000000000, 0xFFF8000000000000, 19, 19},        // -1
      {0x8000000000000001, 0xFFF8000000000000, 19, 19},        // negative subnormal
      {0x8000000100000000, 0xFFF8000000000000, 19, 19},        // zero low word, not zero
      {0x8010000000000000, 0xFFF8000000000000, 19, 19},        // -smallest normal
      {0xFFF0000000000000, 0xFFF8000000000000, 19, 19},        // -inf
      {0x7FF0000000000000, 0x7FF0000000000000},                // +inf
      {0x7FF8000000000001, 0x7FF8000000000001},                // quiet NaN kept
      {0x7FF0000000000001, 0x7FF8000000000001},                // signalling NaN quieted
      {0xFFF8000000000123, 0xFFF8000000000123},                // negative NaN: no report
      {0x0000000000000001, correct(0x0000000000000001)},       // subnormals
      {0x000FFFFFFFFFFFFF, correct(0x000FFFFFFFFFFFFF)},
      {0x0000000100000000, correct(0x0000000100000000)},
      {0x4000000000000000, correct(0x4000000000000000)},       // 2
      {0x0010000000000000, correct(0x0010000000000000)},       // 2^-1022
      {0x7FEFFFFFFFFFFFFF, correct(0x7FEFFFFFFFFFFFFF)},       // largest double
  };
}

TEST(LnSpecialValues, Float) {
  for (const char* name : kExports32) {
    SCOPED_TRACE(name);
    RunBitCases(name, SpecialCases32(std::strstr(name, "Log10") != nullptr));
  }
}

TEST(LnSpecialValues, Double) {
  for (const char* name : kExports64) {
    SCOPED_TRACE(name);
    RunBitCases(name, SpecialCases64(std::strstr(name, "Log10") != nullptr));
  }
}

// The status is the code of the last reported element; every special element
// is reported, in order.
TEST(LnReports, LastReportedCodeWins) {
  for (const auto& e : qmtvm::Exports()) {
    if (e.complex() || (std::string(e.function) != "Ln" && std::string(e.function) != "Log10"))
      continue;
    SCOPED_TRACE(e.name);
    for (int order = 0; order < 2; ++order) {
      // 0 then -1 gives 19, -1 then 0 gives 18; with ordinary elements around.
      const double first = order ? -1.0 : 0.0, second = order ? 0.0 : -1.0;
      const std::vector<double> x = {3.0, first, 5.0, 7.0, second, 1.5, 2.5};
      std::vector<double> y(x.size());
      std::vector<float> xf(x.begin(), x.end()), yf(x.size());
      ReportCapture capture;
      const int32_t status =
          e.single() ? qmtvm::Call(e, xf.data(), nullptr, yf.data(), nullptr, nullptr, 7)
                     : qmtvm::Call(e, x.data(), nullptr, y.data(), nullptr, nullptr, 7);
      EXPECT_EQ(status, order ? 18 : 19);
      const auto records = capture.records();
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[0].index, 1);
      EXPECT_EQ(records[0].code, order ? 19 : 18);
      EXPECT_EQ(records[1].index, 4);
      EXPECT_EQ(records[1].code, order ? 18 : 19);
      // The records carry the arrays' first elements.
      EXPECT_EQ(records[0].firstArg, 3.0);
      EXPECT_EQ(records[0].secondArg, 3.0);
    }
  }
}

// A reported element's result is stored before the report: a call whose
// first element is special shows that result in the record.
TEST(LnReports, ResultIsStoredBeforeTheReport) {
  for (const auto& e : qmtvm::Exports()) {
    if (e.complex() || (std::string(e.function) != "Ln" && std::string(e.function) != "Log10"))
      continue;
    SCOPED_TRACE(e.name);
    for (const double x : {0.0, -3.0}) {
      double y = 0;
      float xf = static_cast<float>(x), yf = 0;
      ReportCapture capture;
      if (e.single()) {
        qmtvm::Call(e, &xf, nullptr, &yf, nullptr, nullptr, 1);
      } else {
        qmtvm::Call(e, &x, nullptr, &y, nullptr, nullptr, 1);
      }
      const auto records = capture.records();
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].firstArg, x);
      if (x == 0) {
        EXPECT_EQ(records[0].firstResult, -INFINITY);
        EXPECT_EQ(records[0].secondResult, -INFINITY);
      } else {
        EXPECT_TRUE(std::isnan(records[0].firstResult));
      }
      EXPECT_EQ(records[0].kernelTag, 0);
    }
  }
}

TEST(LnReports, FlagsAreRaised) {
  for (const auto& e : qmtvm::Exports()) {
    if (e.complex() || (std::string(e.function) != "Ln" && std::string(e.function) != "Log10"))
      continue;
    SCOPED_TRACE(e.name);
    for (const double x : {0.0, -2.0}) {
      asm volatile("fnclex");
      double y = 0;
      float xf = static_cast<float>(x), yf = 0;
      if (e.single()) {
        qmtvm::Call(e, &xf, nullptr, &yf, nullptr, nullptr, 1);
      } else {
        qmtvm::Call(e, &x, nullptr, &y, nullptr, nullptr, 1);
      }
      const uint16_t sw = qmt::ReadX87StatusWord();
      EXPECT_TRUE(sw & (x == 0 ? 0x04 : 0x01)) << "x87 status word " << std::hex << sw;
    }
  }
}

// --- the pair rule (single precision) -----------------------------------------

// An ordinary element beside a zero (or any other special element) takes the
// x87 logarithm, which is the correctly rounded result on these inputs; in a
// pair of ordinary elements, or alone at the end, it takes the table value.
TEST(LnPairRule, OrdinaryPartnerOfASpecialElementTakesTheX87Logarithm) {
  for (const char* name : {"qmtsLn_32f_A24", "qmtsLog10_32f_A24"}) {
    SCOPED_TRACE(name);
    const bool decimal = std::strstr(name, "Log10") != nullptr;
    // Ordinary elements from the whole range, and from [1, 1.125) where the
    // result is small and the cubic's absolute error shows in its last bit.
    std::vector<float> xs = OrdinaryFloats(4000, 7);
    for (size_t i = 0; i < xs.size(); i += 2) xs[i] = F(0x3F800000u + (Bits(xs[i]) & 0xFFFFF));
    int differing = 0;
    for (const float x : xs) {
      const float want = static_cast<float>(Correct(x, decimal, true));
      const float table = Results<float>(name, {x})[0];
      // Beside a zero, on either side.
      const auto a = Results<float>(name, {x, 0.0f});
      const auto b = Results<float>(name, {-1.0f, x});
      EXPECT_EQ(Bits(a[0]), Bits(want)) << "x = " << x;
      EXPECT_EQ(Bits(b[1]), Bits(want)) << "x = " << x;
      // Beside an ordinary element, and the odd last element of three.
      EXPECT_EQ(Bits(Results<float>(name, {x, 2.0f})[0]), Bits(table));
      EXPECT_EQ(Bits(Results<float>(name, {2.0f, x})[1]), Bits(table));
      EXPECT_EQ(Bits(Results<float>(name, {0.0f, 2.0f, x})[2]), Bits(table));
      differing += Bits(table) != Bits(want);
    }
    // The rule is visible: some table values differ from the x87 ones.
    EXPECT_GT(differing, 0);
  }
}

// --- exact cases ----------------------------------------------------------------

TEST(LnExact, PowersOfTwo) {
  // ln 2^e and log10 2^e, e * K with K from the unit, are e log 2 rounded:
  // the table row 0 contributes exactly 0 at m = 1.
  for (const char* name : kExports32) {
    const bool decimal = std::strstr(name, "Log10") != nullptr;
    std::vector<float> x;
    for (int e = -126; e <= 127; ++e) x.push_back(std::ldexp(1.0f, e));
    const auto y = Results<float>(name, x);
    for (size_t i = 0; i < x.size(); ++i)
      EXPECT_EQ(Bits(y[i]), Bits(static_cast<float>(Correct(x[i], decimal, true))))
          << name << " x = 2^" << static_cast<int>(i) - 126;
  }
  for (const char* name : kExports64) {
    const bool decimal = std::strstr(name, "Log10") != nullptr;
    std::vector<double> x;
    for (int e = -1022; e <= 1023; ++e) x.push_back(std::ldexp(1.0, e));
    const auto y = Results<double>(name, x);
    for (size_t i = 0; i < x.size(); ++i)
      EXPECT_EQ(Bits(y[i]), Bits(Correct(x[i], decimal, false)))
          << name << " x = 2^" << static_cast<int>(i) - 1022;
  }
}

TEST(LnExact, LnOfOneIsZeroAndLog10OfPowersOfTenIsTheExponent) {
  for (const auto& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if (e.complex() || (fn != "Ln" && fn != "Log10")) continue;
    SCOPED_TRACE(e.name);
    // Powers of ten that the type holds exactly: 10^0..10^10 as floats,
    // 10^0..10^22 as doubles.
    const int top = e.single() ? 10 : 22;
    std::vector<double> x;
    for (int k = 0; k <= top; ++k) x.push_back(std::pow(10.0, k));
    std::vector<double> y(x.size());
    std::vector<float> xf(x.begin(), x.end()), yf(x.size());
    const int32_t n = static_cast<int32_t>(x.size());
    if (e.single()) {
      qmtvm::Call(e, xf.data(), nullptr, yf.data(), nullptr, nullptr, n);
      y.assign(yf.begin(), yf.end());
    } else {
      qmtvm::Call(e, x.data(), nullptr, y.data(), nullptr, nullptr, n);
    }
    EXPECT_EQ(Bits(y[0]), 0u) << "log 1 is +0";
    if (fn == "Log10") {
      for (int k = 0; k <= top; ++k) EXPECT_EQ(y[k], k) << "log10 1e" << k;
    }
  }
}

// The double kernel's near-one path: for 0.998046875 <= x < 1 the result
// is the small ln x itself, which the table path (row 255 one octave down,
// -ln 2 + ln(1.99609375) + a polynomial) would give only to an absolute
// 2^-64, thousands of ulps of a result near 1e-16. The Taylor polynomial in
// y = x - 1 gives it within the export's recorded limit (below one ulp);
// so do the table rows for the other arguments here (row 0 right above 1,
// where r = x - 1 exactly). Every result is checked against MPFR.
TEST(LnExact, DoubleNearOneTakesTheTaylorPolynomial) {
  std::vector<double> nearOne = {0.998046875, 0.9999999999999999};
  std::vector<double> table = {1.0000000000000002, 0.99804687499999989, 1.00390625, 1.5,
                               0.75, 1e300, 3e-300};
  for (int i = 0; i < 64; ++i) nearOne.push_back(0.998046875 + (i + 0.37) * 0x1p-15);
  mpfr_t v;
  mpfr_init2(v, 256);
  for (const char* name : kExports64) {
    SCOPED_TRACE(name);
    const qmtvm::Reference* ref = qmtvm::FindReference(qmtvm::FindExport(name)->function);
    ASSERT_NE(ref, nullptr);
    const double limit = qmtvm::test::LargestUlpLimit(name);
    ASSERT_GT(limit, 0) << "no line in tests/data/ulp_max.txt";
    ASSERT_LT(limit, 1) << "a limit of an ulp or more would not tell the paths apart";
    for (const std::vector<double>* xs : {&nearOne, &table}) {
      const auto y = Results<double>(name, *xs);
      for (size_t i = 0; i < xs->size(); ++i) {
        const double x = (*xs)[i];
        if (xs == &nearOne) {
          ASSERT_TRUE(x >= 0.998046875 && x < 1);
        }
        mpfr_set_d(v, x, MPFR_RNDN);
        ref->eval(v, nullptr, v, nullptr);
        EXPECT_LE(qmtvm::UlpError(y[i], v, false), limit) << "x = " << x;
      }
    }
  }
  mpfr_clear(v);
}

// --- agreement ------------------------------------------------------------------

std::vector<float> MixedFloats(size_t n) {
  std::vector<float> v = OrdinaryFloats(n, 99);
  const uint32_t specials[] = {0, 0x80000000, 0xBF800000, 0xFF800000, 0x7F800000,
                               0x7FC00000, 0x00000003, 0x3F800000};
  for (size_t i = 5; i < n; i += 37) v[i] = F(specials[(i / 37) % 8]);
  return v;
}
std::vector<double> MixedDoubles(size_t n) {
  std::vector<double> v = OrdinaryDoubles(n, 99);
  const uint64_t specials[] = {0, 0x8000000000000000, 0xBFF0000000000000, 0xFFF0000000000000,
                               0x7FF0000000000000, 0x7FF8000000000000, 0x0000000000000003,
                               0x3FEFF12345678901};
  for (size_t i = 5; i < n; i += 37) v[i] = D(specials[(i / 37) % 8]);
  for (size_t i = 11; i < n; i += 23) v[i] = D(0x3FEFF00000000000 + (Bits(v[i]) & 0xFFFFFFFFFFF));
  return v;
}

TEST(LnAgreement, ClassesOfATypeGiveIdenticalBits) {
  const std::vector<float> xf = MixedFloats(4099);
  const std::vector<double> xd = MixedDoubles(4099);
  for (const char* fn : {"Ln", "Log10"}) {
    const std::string f = std::string("qmts") + fn;
    const auto a = Results<float>(f + "_32f_A24", xf);
    const auto a21 = Results<float>(f + "_32f_A21", xf);
    EXPECT_EQ(std::memcmp(a21.data(), a.data(), a.size() * 4), 0) << fn;
    const auto a11 = Results<float>(f + "_32f_A11", xf);
    EXPECT_EQ(std::memcmp(a11.data(), a.data(), a.size() * 4), 0) << fn;
    const auto d = Results<double>(f + "_64f_A53", xd);
    const auto d50 = Results<double>(f + "_64f_A50", xd);
    EXPECT_EQ(std::memcmp(d50.data(), d.data(), d.size() * 8), 0) << fn;
  }
}

// Short calls (lengths 1..9, at every offset) agree with the same elements of
// one long call. Single precision pairs elements from the start of the call,
// so its short calls start at even offsets and hold ordinary elements only
// (elsewhere the pair rule may decide the last bit); double precision gives
// every element the same value however it is paired.
TEST(LnAgreement, ShortCallsEqualLongCalls) {
  const size_t n = 2048;
  for (const char* fn : {"Ln", "Log10"}) {
    const std::string f = std::string("qmts") + fn;
    const std::vector<float> xf = OrdinaryFloats(n, 5);
    const std::vector<float> lf = Results<float>(f + "_32f_A24", xf);
    const std::vector<double> xd = MixedDoubles(n);
    const std::vector<double> ld = Results<double>(f + "_64f_A53", xd);
    for (int len = 1; len <= 9; ++len)
      for (size_t off = 0; off + len <= 200; ++off) {
        if (off % 2 == 0) {
          std::vector<float> s(xf.begin() + off, xf.begin() + off + len);
          const auto r = Results<float>(f + "_32f_A24", s);
          EXPECT_EQ(std::memcmp(r.data(), lf.data() + off, len * 4), 0) << fn << " " << len << " at " << off;
        }
        std::vector<double> s(xd.begin() + off, xd.begin() + off + len);
        const auto r = Results<double>(f + "_64f_A53", s);
        EXPECT_EQ(std::memcmp(r.data(), ld.data() + off, len * 8), 0) << fn << " " << len << " at " << off;
      }
    // A call long enough to be split across threads agrees with calls of
    // 1000 elements.
    const size_t big = 400000;
    const std::vector<float> bf = OrdinaryFloats(big, 11);
    const std::vector<double> bd = MixedDoubles(big);
    const auto rf = Results<float>(f + "_32f_A24", bf);
    const auto rd = Results<double>(f + "_64f_A53", bd);
    for (size_t off = 0; off < big; off += 1000) {
      std::vector<float> s(bf.begin() + off, bf.begin() + off + 1000);
      std::vector<double> t(bd.begin() + off, bd.begin() + off + 1000);
      EXPECT_EQ(std::memcmp(Results<float>(f + "_32f_A24", s).data(), rf.data() + off, 4000), 0);
      EXPECT_EQ(std::memcmp(Results<double>(f + "_64f_A53", t).data(), rd.data() + off, 8000), 0);
    }
  }
}

TEST(LnAgreement, InPlaceAndCallerControlWord) {
  const std::vector<float> xf = MixedFloats(1001);
  const std::vector<double> xd = MixedDoubles(1001);
  for (const char* name : {"qmtsLn_32f_A24", "qmtsLog10_32f_A11", "qmtsLn_64f_A53", "qmtsLog10_64f_A50"}) {
    SCOPED_TRACE(name);
    const qmtvm::ExportInfo& e = Export(name);
    const bool single = e.single();
    const auto wantF = single ? Results<float>(name, xf) : std::vector<float>();
    const auto wantD = single ? std::vector<double>() : Results<double>(name, xd);
    // In place.
    std::vector<float> pf = xf;
    std::vector<double> pd = xd;
    if (single) {
      qmtvm::Call(e, pf.data(), nullptr, pf.data(), nullptr, nullptr, 1001);
      EXPECT_EQ(std::memcmp(pf.data(), wantF.data(), 1001 * 4), 0);
    } else {
      qmtvm::Call(e, pd.data(), nullptr, pd.data(), nullptr, nullptr, 1001);
      EXPECT_EQ(std::memcmp(pd.data(), wantD.data(), 1001 * 8), 0);
    }
    // A caller rounding toward zero at 24 bits gets the same results and its
    // control word back.
    const uint16_t saved = qmt::ReadX87ControlWord();
    const uint16_t odd = static_cast<uint16_t>((saved & ~0x0F00) | 0x0C00);
    qmt::WriteX87ControlWord(odd);
    std::vector<float> yf(1001);
    std::vector<double> yd(1001);
    if (single) {
      qmtvm::Call(e, xf.data(), nullptr, yf.data(), nullptr, nullptr, 1001);
    } else {
      qmtvm::Call(e, xd.data(), nullptr, yd.data(), nullptr, nullptr, 1001);
    }
    const uint16_t after = qmt::ReadX87ControlWord();
    qmt::WriteX87ControlWord(saved);
    EXPECT_EQ(after, odd);
    if (single) {
      EXPECT_EQ(std::memcmp(yf.data(), wantF.data(), 1001 * 4), 0);
    } else {
      EXPECT_EQ(std::memcmp(yd.data(), wantD.data(), 1001 * 8), 0);
    }
  }
}

TEST(LnArguments, SizeAndNullPointer) {
  for (const auto& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if (e.complex() || (fn != "Ln" && fn != "Log10")) continue;
    double x = 2, y = 7;
    EXPECT_EQ(qmtvm::Call(e, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -6) << e.name;
    EXPECT_EQ(qmtvm::Call(e, &x, nullptr, &y, nullptr, nullptr, -1), -6) << e.name;
    EXPECT_EQ(qmtvm::Call(e, nullptr, nullptr, &y, nullptr, nullptr, 1), -8) << e.name;
    EXPECT_EQ(qmtvm::Call(e, &x, nullptr, nullptr, nullptr, nullptr, 1), -8) << e.name;
    EXPECT_EQ(y, 7) << e.name;
  }
}

// --- accuracy against MPFR --------------------------------------------------------

// One test per export, so that the runner spreads them.
class LnAccuracy : public ::testing::TestWithParam<std::string> {};

TEST_P(LnAccuracy, AgainstMpfr) {
  const qmtvm::ExportInfo* found = qmtvm::FindExport(GetParam());
  ASSERT_NE(found, nullptr) << GetParam();
  const qmtvm::ExportInfo& e = *found;
  const std::string fn = e.function;
  struct Range {
    double lo, hi;
    uint64_t count;
  };
  // The whole positive range (the reference's default), around 1, just
  // below 1 where the double kernel takes its near-one polynomial, and the
  // rows next to 1 where a small result meets the table's largest r (the
  // double kernel's worst errors: r carries the rounding of R_j).
  const Range ranges[] = {{0, 0, 60000},           {0.9, 1.1, 30000},
                          {0.998046875, 1.0, 20000}, {1.0, 1.0078125, 20000},
                          {0.99590, 0.99609375, 40000}, {0.5, 4.0, 20000}};
  double worst = 0;
  std::string where;
  for (const Range& r : ranges) {
    qmtvm::CheckOptions o;
    o.count = r.count;
    o.lo = r.lo;
    o.hi = r.hi;
    qmtvm::CheckResult res;
    ASSERT_TRUE(qmtvm::CheckExport(e, o, &res));
    if (res.maxUlp > worst) {
      worst = res.maxUlp;
      std::ostringstream s;
      s.precision(17);
      s << "x = " << res.worstX1 << " got " << res.worstGot << " want " << res.worstWant;
      where = s.str();
    }
  }
  if (e.single()) {
    // Every float of rows 254 and 255 below 1 and rows 0 and 1 above it,
    // where the cubic's absolute error weighs most against a small result.
    std::vector<float> x;
    for (uint32_t b = 0x3F7F0000; b < 0x3F810000; ++b) x.push_back(F(b));
    const auto y = Results<float>(e.name, x);
    mpfr_t v;
    mpfr_init2(v, 256);
    for (size_t i = 0; i < x.size(); ++i) {
      mpfr_set_flt(v, x[i], MPFR_RNDN);
      qmtvm::FindReference(fn)->eval(v, nullptr, v, nullptr);
      const double err = qmtvm::UlpError(y[i], v, true);
      if (err > worst) {
        worst = err;
        std::ostringstream s;
        s.precision(9);
        s << "x = " << x[i] << " got " << y[i] << " (every float near 1)";
        where = s.str();
      }
    }
    mpfr_clear(v);
  }
  // The ranges reach beyond any one recorded interval: the largest limit
  // recorded for the export bounds them.
  const double limit = qmtvm::test::LargestUlpLimit(e.name);
  ASSERT_GE(limit, 0) << e.name << " has no line in tests/data/ulp_max.txt";
  std::printf("%s max %.5f ulp (%s)\n", e.name, worst, where.c_str());
  EXPECT_LE(worst, limit) << where;
}

std::vector<std::string> LnExports() {
  std::vector<std::string> names;
  for (const auto& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if ((fn == "Ln" || fn == "Log10") && !e.complex()) names.push_back(e.name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryExport, LnAccuracy, ::testing::ValuesIn(LnExports()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
