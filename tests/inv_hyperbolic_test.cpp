// Acosh, Asinh and Atanh: special values and reports, telling ordinary
// values against MPFR, special elements at every position of a block, a
// batch and the tail, the two paths of the float kernels, the float scalar
// path against the x87 unit, and agreement between classes and calls.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/x87.h"
#include "real/exp_log/log_tables.h"
#include "reference.h"
#include "registry.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::ReportCapture;
using qmtvm::test::RunBitCases;

const char* const kClasses32[] = {"A11", "A21", "A24"};
const char* const kClasses64[] = {"A50", "A53"};
const char* const kFunctions[] = {"Acosh", "Asinh", "Atanh"};

constexpr uint16_t kX87Invalid = 0x01, kX87ZeroDivide = 0x04;

uint32_t B32(float x) { return qmt::BitsOf(x); }
uint64_t B64(double x) { return qmt::BitsOf(x); }
float F(uint32_t b) { return qmt::FloatOf(b); }
double D(uint64_t b) { return qmt::DoubleOf(b); }

const qmtvm::ExportInfo& Export(const std::string& name) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  if (!e) throw std::runtime_error("no export " + name);
  return *e;
}

template <class T>
int32_t Call(const std::string& name, const std::vector<T>& x, std::vector<T>& y) {
  y.assign(x.size(), T(0));
  return qmtvm::Call(Export(name), x.data(), nullptr, y.data(), nullptr, nullptr,
                     static_cast<int32_t>(x.size()));
}

template <class T>
std::vector<T> Results(const std::string& name, const std::vector<T>& x) {
  std::vector<T> y;
  Call(name, x, y);
  return y;
}

template <class T>
uint64_t Bits(T v) {
  if constexpr (sizeof(T) == 4) return B32(v);
  else return B64(v);
}

std::string Name(const char* fn, bool single, const char* cls) {
  return std::string("qmts") + fn + (single ? "_32f_" : "_64f_") + cls;
}

uint64_t Next(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Floats uniform over the patterns of [lo, hi] (both positive), with a
// random sign when signed.
std::vector<float> FloatsIn(size_t n, float lo, float hi, bool randomSign, uint64_t seed) {
  std::vector<float> v(n);
  const uint32_t a = B32(lo), b = B32(hi);
  for (auto& x : v) {
    const uint64_t r = Next(seed);
    uint32_t p = a + static_cast<uint32_t>(r % (b - a + 1ull));
    if (randomSign && (r >> 63)) p |= 0x80000000u;
    x = F(p);
  }
  return v;
}

// ---- special values and reports ------------------------------------------

constexpr uint64_t kNaN64 = 0x7FFFFFFFFFFFFFFF;  // the domain NaN of the double kernels
constexpr uint64_t kInf64 = 0x7FF0000000000000;
constexpr uint64_t kSign64 = 0x8000000000000000;
constexpr uint64_t kQuiet64 = 0x7FF8000000000000;
constexpr uint64_t kMax64 = 0x7FEFFFFFFFFFFFFF;
constexpr uint64_t kMinSub64 = 0x0000000000000001;

TEST(InvHyperbolicSpecials, Double) {
  const std::vector<BitCase> acosh = {
      {B64(1.0), 0},
      {B64(0.5), kNaN64, 19, 19},
      {0, kNaN64, 19, 19},
      {kSign64, kNaN64, 19, 19},
      {kMinSub64, kNaN64, 19, 19},
      {B64(-1.0), kNaN64, 19, 19},
      {kSign64 | kMax64, kNaN64, 19, 19},
      {kSign64 | kInf64, kNaN64, 19, 19},
      {kInf64, kInf64},
      {kQuiet64 | 5, kQuiet64 | 5},
      {kInf64 | 1, kQuiet64 | 1},                     // signalling: comes out quiet
      {kSign64 | kQuiet64, kNaN64},                   // negative NaNs: the domain NaN,
      {kSign64 | kInf64 | 1, kNaN64},                 // without a report
  };
  const std::vector<BitCase> asinh = {
      {0, 0},
      {kSign64, kSign64},
      {kMinSub64, kMinSub64},
      {kSign64 | 0x000FFFFFFFFFFFFF, kSign64 | 0x000FFFFFFFFFFFFF},
      {B64(-1e-300), B64(-1e-300)},
      {kInf64, kInf64},
      {kSign64 | kInf64, kSign64 | kInf64},
      {kQuiet64 | 7, kQuiet64 | 7},
      {kSign64 | kInf64 | 3, kSign64 | kQuiet64 | 3},
  };
  const std::vector<BitCase> atanh = {
      {0, 0},
      {kSign64, kSign64},
      {kMinSub64, kMinSub64},
      {B64(1.0), kInf64, 18, 18},
      {B64(-1.0), kSign64 | kInf64, 18, 18},
      {B64(2.0), kNaN64, 19, 19},
      {B64(-2.0), kSign64 | kNaN64, 19, 19},
      {B64(1.0000000000000002), kNaN64, 19, 19},
      {kMax64, kNaN64, 19, 19},
      {kInf64, kNaN64, 19, 19},
      {kSign64 | kInf64, kSign64 | kNaN64, 19, 19},
      {kQuiet64, kNaN64},                             // NaNs: the same NaN with
      {kSign64 | kInf64 | 1, kSign64 | kNaN64},       // their sign, no report
  };
  for (const char* cls : kClasses64) {
    RunBitCases(Name("Acosh", false, cls), acosh);
    RunBitCases(Name("Asinh", false, cls), asinh);
    RunBitCases(Name("Atanh", false, cls), atanh);
  }
}

TEST(InvHyperbolicSpecials, Float) {
  // No ordinary value here may lie in the four-lane range: the cases run
  // alone (the tail) and together (scalar blocks), and the two paths may
  // differ in the last bit.
  const std::vector<BitCase> acosh = {
      {B32(1.0f), 0},
      {B32(0.5f), 0x7FFFFFFF, 19, 19},
      {0, 0x7FFFFFFF, 19, 19},
      {0x80000000, 0x7FFFFFFF, 19, 19},
      {B32(1e-30f), 0x7FFFFFFF, 19, 19},
      {B32(0.99999994f), 0x7FFFFFFF, 19, 19},
      {B32(-1.0f), 0x7FFFFFFF, 19, 19},
      {B32(-5.0f), 0x7FFFFFFF, 19, 19},
      {0xFF800000, 0x7FFFFFFF, 19, 19},
      {0x7F800000, 0x7F800000},
      {0x7FC00000, 0x7FC00000},
      {0x7F800001, 0x7FC00001},  // signalling: comes out quiet
      {0xFFC00000, 0xFFC00000},  // negative NaNs are kept
      {0xFF800005, 0xFFC00005},
  };
  const std::vector<BitCase> asinh = {
      {0, 0},
      {0x80000000, 0x80000000},
      {1, 1},
      {B32(-1e-9f), B32(-1e-9f)},
      {0x31FFFFFF, 0x31FFFFFF},  // the largest magnitude below 2^-27
      {0x7F800000, 0x7F800000},
      {0xFF800000, 0xFF800000},
      {0x7FC00001, 0x7FC00001},
      {0xFF800002, 0xFFC00002},
  };
  const std::vector<BitCase> atanh = {
      {0, 0},
      {0x80000000, 0x80000000},
      {0x807FFFFF, 0x807FFFFF},
      {0x317FFFFF, 0x317FFFFF},  // the largest magnitude below 2^-28
      {B32(1.0f), 0x7F800000, 18, 18},
      {B32(-1.0f), 0xFF800000, 18, 18},
      {B32(2.0f), 0x7FC00001, 19, 19},
      {B32(-2.0f), 0xFFC00001, 19, 19},
      {B32(1.00000012f), 0x7FC00001, 19, 19},
      {0x7F800000, 0x7FC00001, 19, 19},
      {0xFF800000, 0xFFC00001, 19, 19},
      {0x7FC00000, 0x7FC00000},
      {0xFF800003, 0xFFC00003},
  };
  for (const char* cls : kClasses32) {
    RunBitCases(Name("Acosh", true, cls), acosh);
    RunBitCases(Name("Asinh", true, cls), asinh);
    RunBitCases(Name("Atanh", true, cls), atanh);
  }
}

// Each reported code raises its exception in the x87 status flags, which
// stay raised after the call.
TEST(InvHyperbolicSpecials, ReportsRaiseTheirFlag) {
  struct Case {
    const char* fn;
    double x;
    uint16_t flag;
  };
  const Case cases[] = {{"Acosh", 0.5, kX87Invalid}, {"Atanh", 2.0, kX87Invalid},
                        {"Atanh", -1.0, kX87ZeroDivide}};
  for (const Case& c : cases) {
    for (bool single : {true, false}) {
      const std::string name = Name(c.fn, single, single ? "A24" : "A53");
      asm volatile("fnclex" ::: "memory");
      if (single) {
        Results(name, std::vector<float>{static_cast<float>(c.x)});
      } else {
        Results(name, std::vector<double>{c.x});
      }
      EXPECT_TRUE(qmt::ReadX87StatusWord() & c.flag) << name << " of " << c.x;
    }
  }
  asm volatile("fnclex" ::: "memory");
}

// With two reported elements the status is the code of the later one.
TEST(InvHyperbolicSpecials, StatusOfTheLastReport) {
  struct Case {
    std::vector<double> x;
    int32_t status;
  };
  const Case cases[] = {{{1, 2}, 19}, {{2, 1}, 18}, {{1, -2}, 19}, {{-2, 1}, 18},
                        {{0.5, 1, 2, 0.5, -1}, 18}, {{0.5, 1, 0.25, 0.5, 3}, 19}};
  for (const Case& c : cases) {
    for (const char* cls : kClasses64) {
      std::vector<double> y;
      EXPECT_EQ(Call(Name("Atanh", false, cls), c.x, y), c.status) << cls << " " << c.x[0];
    }
    std::vector<float> xf(c.x.begin(), c.x.end()), yf;
    for (const char* cls : kClasses32)
      EXPECT_EQ(Call(Name("Atanh", true, cls), xf, yf), c.status) << cls << " " << c.x[0];
  }
}

// ---- ordinary values against MPFR ------------------------------------------

double UlpOf(const std::string& fn, double got, double x, bool single) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_set_d(v, x, MPFR_RNDN);
  if (fn == "Acosh") mpfr_acosh(v, v, MPFR_RNDN);
  if (fn == "Asinh") mpfr_asinh(v, v, MPFR_RNDN);
  if (fn == "Atanh") mpfr_atanh(v, v, MPFR_RNDN);
  const double e = qmtvm::UlpError(got, v, single);
  mpfr_clear(v);
  return e;
}

// Each path switch from both sides, the ends of the ranges and the values
// where x x leaves the type's range.
TEST(InvHyperbolicValues, AtThePathSwitchesAndRangeEnds) {
  struct Case {
    const char* fn;
    double x;
    double maxUlp;
  };
  const Case doubles[] = {
      {"Acosh", 1.0004, 0.76},  // the series near one
      {"Acosh", std::nextafter(1.00048828125, 0.0), 0.76},
      {"Acosh", 1.00048828125, 0.6},
      {"Acosh", 2.0, 0.51},
      {"Acosh", 1e300, 0.51},  // x x formed in extended precision
      {"Acosh", DBL_MAX, 0.51},
      {"Asinh", 1.0, 0.51},
      {"Asinh", -1.0, 0.51},
      {"Asinh", std::nextafter(0x1p-9, 0.0), 0.53},
      {"Asinh", 0x1p-9, 0.68},
      {"Asinh", -3e-5, 0.51},
      {"Asinh", DBL_MAX, 0.51},
      {"Asinh", -DBL_MAX, 0.51},
      {"Atanh", -0.5, 0.51},
      {"Atanh", 0.0005, 0.51},  // the series
      {"Atanh", std::nextafter(0x1p-10, 0.0), 0.51},
      {"Atanh", 0x1p-10, 0.75},
      {"Atanh", std::nextafter(1.0, 0.0), 0.51},
      {"Atanh", -std::nextafter(1.0, 0.0), 0.51},
  };
  for (const Case& c : doubles) {
    for (const char* cls : kClasses64) {
      const double y = Results(Name(c.fn, false, cls), std::vector<double>{c.x})[0];
      EXPECT_LE(UlpOf(c.fn, y, c.x, false), c.maxUlp) << c.fn << " " << cls << " of " << c.x;
    }
  }
  const Case floats[] = {
      {"Acosh", 1.0000001, 0.51},
      {"Acosh", 4.0, 0.51},
      {"Acosh", 4.0000005, 0.9},
      {"Acosh", 9.99999998e18, 0.9},  // the huge bound: y = x, plus ln 2
      {"Acosh", 9.9999992e18, 0.9},
      {"Acosh", 2e19, 0.9},      // x x overflows the single range
      {"Acosh", FLT_MAX, 0.9},
      {"Asinh", 1.0, 0.51},
      {"Asinh", 0x1p-27, 0.51},
      {"Asinh", -0x1.000002p-27, 0.51},
      {"Asinh", -4.0, 0.51},
      {"Asinh", 4.0000005, 0.9},
      {"Asinh", 1e20, 0.9},
      {"Asinh", -FLT_MAX, 0.9},
      {"Atanh", 0x1p-28, 0.51},
      {"Atanh", -0x1.000002p-28, 0.51},
      {"Atanh", 0.5, 0.51},
      {"Atanh", 0.769999981, 0.51},
      {"Atanh", 0.77000004, 0.9},
      {"Atanh", 0.99999988, 0.9},
      {"Atanh", -0.99999994, 0.51},  // the upper bound is outside the four-lane range
  };
  for (const Case& c : floats) {
    for (const char* cls : kClasses32) {
      const float y = Results(Name(c.fn, true, cls), std::vector<float>{static_cast<float>(c.x)})[0];
      EXPECT_LE(UlpOf(c.fn, y, static_cast<float>(c.x), true), c.maxUlp)
          << c.fn << " " << cls << " of " << static_cast<float>(c.x);
    }
  }
}

// ---- special elements at every position ----------------------------------

// An ordinary element of each function that the float kernels never take
// through the four-lane path, and one special element per code (0: an
// unreported special value).
struct Placement {
  const char* fn;
  double ordinary[3];
  double special;
  int32_t code;
};
const Placement kPlacements[] = {
    {"Acosh", {1.5, 3.25, 1.0001}, -3.0, 19},
    {"Acosh", {1.5, 3.25, 1.0001}, NAN, 0},
    {"Asinh", {0.75, -2.5, 1e-3}, -INFINITY, 0},
    {"Atanh", {0.25, -0.5, 1e-4}, 1.0, 18},
    {"Atanh", {0.25, -0.5, 1e-4}, -7.0, 19},
};

// Every element of a call with one special element at position p gets the
// value it gets alone, the special element its own value and report, for
// every length up to a few blocks and, for double, across batch ends.
template <class T>
void CheckPlacements(bool single, const std::vector<int32_t>& lengths) {
  for (const Placement& pl : kPlacements) {
    const std::string name = Name(pl.fn, single, single ? "A21" : "A50");
    std::vector<T> alone(4);
    for (int k = 0; k < 3; ++k) alone[k] = Results(name, std::vector<T>{static_cast<T>(pl.ordinary[k])})[0];
    alone[3] = Results(name, std::vector<T>{static_cast<T>(pl.special)})[0];
    for (int32_t len : lengths) {
      for (int32_t p = 0; p < len; ++p) {
        if (len > 16 && p > 2 && p < len - 3 && (p % 64 > 2 && p % 64 < 62)) continue;
        std::vector<T> x(len);
        for (int32_t i = 0; i < len; ++i) x[i] = static_cast<T>(pl.ordinary[i % 3]);
        x[p] = static_cast<T>(pl.special);
        ReportCapture capture;
        std::vector<T> y;
        const int32_t status = Call(name, x, y);
        const auto records = capture.records();
        const std::string where = name + " length " + std::to_string(len) + " special at " +
                                  std::to_string(p);
        EXPECT_EQ(status, pl.code) << where;
        for (int32_t i = 0; i < len; ++i) {
          const T want = i == p ? alone[3] : alone[i % 3];
          EXPECT_EQ(Bits(y[i]), Bits(want)) << where << ", element " << i;
        }
        if (pl.code) {
          ASSERT_EQ(records.size(), 1u) << where;
          EXPECT_EQ(records[0].index, p) << where;
          EXPECT_EQ(records[0].code, pl.code) << where;
        } else {
          EXPECT_TRUE(records.empty()) << where;
        }
        // In place: the same bits.
        std::vector<T> z = x;
        qmtvm::Call(Export(name), z.data(), nullptr, z.data(), nullptr, nullptr, len);
        for (int32_t i = 0; i < len; ++i) EXPECT_EQ(Bits(z[i]), Bits(y[i])) << where << " in place, " << i;
      }
    }
  }
}

TEST(InvHyperbolicBlocks, FloatSpecialAtEveryPosition) {
  CheckPlacements<float>(true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13});
}

TEST(InvHyperbolicBlocks, DoubleSpecialAtEveryPositionOfPairBatchAndTail) {
  CheckPlacements<double>(false, {1, 2, 3, 4, 5, 7, 127, 128, 129, 130, 131, 255, 256, 257, 259});
}

// The reports of a batch come in index order during its first pass, before
// any ordinary result of the batch is stored: the record of a report names
// dst[0], which the report's own pair has not written yet.
TEST(InvHyperbolicBlocks, DoubleReportsPrecedeTheirBatchStores) {
  std::vector<double> x(300, 0.25);
  x[1] = 2.0;
  x[5] = 1.0;
  x[200] = -3.0;
  std::vector<double> y(300, 42.0);
  ReportCapture capture;
  const int32_t status = qmtvm::Call(Export("qmtsAtanh_64f_A53"), x.data(), nullptr, y.data(), nullptr,
                                     nullptr, 300);
  EXPECT_EQ(status, 19);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].index, 1);
  EXPECT_EQ(records[1].index, 5);
  EXPECT_EQ(records[2].index, 200);
  EXPECT_EQ(records[0].firstResult, 42.0);  // dst[0] not yet stored
  EXPECT_EQ(records[0].firstArg, 0.25);
  EXPECT_NE(y[0], 42.0);
}

// ---- the two paths of the float kernels ------------------------------------

// The float scalar path as the x87 unit computes it with a 53-bit
// significand, one operation after the other.
float X87Log(long double y) {
  unsigned char raw[16] = {};
  std::memcpy(raw, &y, 10);
  uint64_t sig;
  uint16_t se;
  std::memcpy(&sig, raw, 8);
  std::memcpy(&se, raw + 8, 2);
  const int32_t e = (se & 0x7FFF) - 16383;
  const qmt::Ext80 mBits{sig, 0x3FFF};
  const long double m = qmt::Load(mBits);
  const qmt::log_tables::CubicRow& row = qmt::log_tables::LogCubicTable[(sig >> 55) & 255];
  long double p = static_cast<long double>(row.a3) * m;
  p = p + row.a2;
  p = p * m;
  p = p + row.a1;
  p = p * m;
  p = p + row.a0;
  const long double ek = static_cast<long double>(e) * qmt::x87::Ln2();
  return static_cast<float>(p + ek);
}

float X87Scalar(const std::string& fn, float x) {
  qmt::X87Guard53 guard;
  const long double a = std::fabs(static_cast<long double>(x));
  float r;
  if (fn == "Acosh") {
    r = X87Log(a + qmt::x87::Fsqrt(a * a - 1.0L));
  } else if (fn == "Asinh") {
    r = X87Log(a + qmt::x87::Fsqrt(a * a + 1.0L));
  } else {
    r = X87Log((1.0L + a) / (1.0L - a)) * 0.5f;
  }
  return fn == "Acosh" ? r : std::copysign(r, x);
}

struct PathCase {
  const char* fn;
  float lo, hi;    // magnitudes of the scalar sample
  bool signs;
  float outside;   // an ordinary element that sends its block to the scalar path
};
const PathCase kPathCases[] = {
    {"Acosh", 1.0f, FLT_MAX, false, 2.0f},
    {"Asinh", 0x1p-27f, FLT_MAX, true, 2.0f},
    {"Atanh", 0x1p-28f, 0.99999994f, true, 0.5f},
};

// Packed double arithmetic gives the scalar path the bits of the x87 unit
// with a 53-bit significand, over the whole range of each function.
TEST(InvHyperbolicPaths, FloatScalarPathMatchesTheX87Unit) {
  for (const PathCase& c : kPathCases) {
    std::vector<float> x = FloatsIn(1 << 18, c.lo, c.hi, c.signs, B32(c.lo));
    for (size_t i = 3; i < x.size(); i += 4) x[i] = c.outside;
    const std::vector<float> y = Results(Name(c.fn, true, "A24"), x);
    int mismatches = 0;
    for (size_t i = 0; i < x.size() && mismatches < 10; ++i) {
      const float want = X87Scalar(c.fn, x[i]);
      if (B32(y[i]) != B32(want)) {
        ++mismatches;
        ADD_FAILURE() << c.fn << " of " << x[i] << " (0x" << std::hex << B32(x[i]) << "): got 0x"
                      << B32(y[i]) << " want 0x" << B32(want);
      }
    }
  }
}

// A block takes the four-lane path only when all four elements lie strictly
// inside its range; one element at or beyond a bound sends all four to the
// scalar path. A single element (the tail) takes the four-lane arithmetic
// exactly when it lies inside.
TEST(InvHyperbolicPaths, FloatBlockTestPicksThePath) {
  struct Case {
    const char* fn;
    std::vector<float> block;
    bool fourLane;
    int32_t status;
  };
  const Case cases[] = {
      {"Acosh", {5, 6, 7, 8}, true, 0},
      {"Acosh", {5, 6, 7, 4}, false, 0},  // 4 is not inside
      {"Acosh", {5, 6, 7, 0.5}, false, 19},
      {"Acosh", {5, 6, 7, INFINITY}, false, 0},
      {"Asinh", {5, -6, 7e30f, -8}, true, 0},
      {"Asinh", {5, -6, 7, -4}, false, 0},
      {"Asinh", {5, -6, 7, NAN}, false, 0},
      {"Atanh", {0.8f, 0.9f, -0.95f, 0.99f}, true, 0},
      {"Atanh", {0.8f, 0.9f, -0.95f, 0.5f}, false, 0},
      {"Atanh", {0.8f, 0.9f, -0.95f, 0.769999981f}, false, 0},
      {"Atanh", {0.8f, 0.9f, -0.95f, 0.99999994f}, false, 0},
      {"Atanh", {0.8f, 0.9f, -0.95f, -1.0f}, false, 18},
  };
  for (const Case& c : cases) {
    for (const char* cls : kClasses32) {
      const std::string name = Name(c.fn, true, cls);
      std::vector<float> y;
      EXPECT_EQ(Call(name, c.block, y), c.status) << name << " " << c.block[3];
      for (int l = 0; l < 3; ++l) {
        const float alone = Results(name, std::vector<float>{c.block[l]})[0];
        const float want = c.fourLane ? alone : X87Scalar(c.fn, c.block[l]);
        EXPECT_EQ(B32(y[l]), B32(want)) << name << " block ending " << c.block[3] << ", lane " << l;
        EXPECT_LE(UlpOf(c.fn, y[l], c.block[l], true), 0.9) << name << " lane " << l;
      }
    }
  }
}

// The two paths agree within their bounds wherever both apply, and do
// differ in the last bit for some arguments (so the test above tells them
// apart).
TEST(InvHyperbolicPaths, FourLaneAndScalarAgreeWithinAnUlp) {
  for (const PathCase& c : kPathCases) {
    const bool atanh = std::string(c.fn) == "Atanh";
    const std::vector<float> x =
        FloatsIn(1 << 16, atanh ? 0.77000004f : 4.0000005f, atanh ? 0.99999988f : 1e30f, c.signs, 77);
    const std::vector<float> fourLane = Results(Name(c.fn, true, "A11"), x);
    int differ = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const float s = X87Scalar(c.fn, x[i]);
      differ += B32(s) != B32(fourLane[i]);
      ASSERT_LE(UlpOf(c.fn, fourLane[i], x[i], true), 0.96) << c.fn << " of " << x[i];
    }
    EXPECT_GT(differ, 0) << c.fn;
  }
}

// ---- agreement -------------------------------------------------------------

// Every class of a type runs the same kernel: identical bits over a mix of
// every range, specials included.
TEST(InvHyperbolicAgreement, ClassesGiveIdenticalBits) {
  uint64_t s = 99;
  std::vector<float> xf(40000);
  std::vector<double> xd(40000);
  for (size_t i = 0; i < xf.size(); ++i) {
    const uint64_t r = Next(s);
    xf[i] = F(static_cast<uint32_t>(r));
    // Doubles: magnitudes from 2^-40 to 2^40 mostly, random patterns otherwise.
    xd[i] = (r & 3) ? std::ldexp(static_cast<double>(r >> 12) * 0x1p-52, static_cast<int>(r % 81) - 40) *
                          ((r >> 7) & 1 ? -1 : 1)
                    : D(r);
    if (i % 4 == 1) xf[i] = F((static_cast<uint32_t>(r >> 32) & 0x807FFFFF) | 0x3F000000);  // [0.5, 1)
  }
  for (const char* fn : kFunctions) {
    const std::vector<float> r32 = Results(Name(fn, true, "A24"), xf);
    for (const char* cls : {"A11", "A21"}) {
      const std::vector<float> r = Results(Name(fn, true, cls), xf);
      for (size_t i = 0; i < r.size(); ++i)
        ASSERT_EQ(B32(r[i]), B32(r32[i])) << fn << " " << cls << " element " << i;
    }
    const std::vector<double> r53 = Results(Name(fn, false, "A53"), xd);
    const std::vector<double> r50 = Results(Name(fn, false, "A50"), xd);
    for (size_t i = 0; i < r50.size(); ++i) ASSERT_EQ(B64(r50[i]), B64(r53[i])) << fn << " element " << i;
  }
}

// The float cubic rows that the scalar path uses keep ln m within 5.8e-11
// on their intervals; rows 0 and 255, the Taylor cubics about 1 and 2,
// within their remainder d^4/4 at the far end, 2^-34 = 5.82e-11.
TEST(InvHyperbolicTables, CubicRowsWithinTheirBound) {
  mpfr_t m, l, p;
  mpfr_inits2(200, m, l, p, static_cast<mpfr_ptr>(nullptr));
  for (int j = 0; j < 256; ++j) {
    double worst = 0;
    for (int i = 0; i <= 128; ++i) {
      mpfr_set_ui(m, 256 * 128 + j * 128 + i, MPFR_RNDN);
      mpfr_div_2ui(m, m, 15, MPFR_RNDN);
      mpfr_log(l, m, MPFR_RNDN);
      const auto& r = qmt::log_tables::LogCubicTable[j];
      mpfr_set_d(p, r.a3, MPFR_RNDN);
      for (double a : {r.a2, r.a1, r.a0}) {
        mpfr_mul(p, p, m, MPFR_RNDN);
        mpfr_add_d(p, p, a, MPFR_RNDN);
      }
      mpfr_sub(p, p, l, MPFR_RNDN);
      worst = std::fmax(worst, std::fabs(mpfr_get_d(p, MPFR_RNDN)));
    }
    EXPECT_LE(worst, j == 0 || j == 255 ? 0x1p-34 : 5.8e-11) << "row " << j;
  }
  mpfr_clears(m, l, p, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
