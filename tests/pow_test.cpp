// Pow and Powx: special values, exact cases, reports, accuracy against
// MPFR, and agreement between block paths, short calls and long calls.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "real/exp_log/pow_32f_lanes.h"
#include "real/exp_log/pow_64f_lanes.h"
#include "real/exp_log/pow_fast_32f_lanes.h"
#include "real/exp_log/pow_tables.h"
#include "reference.h"
#include "registry.h"
#include "ulp_max.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::Bits32;
using qmtvm::test::Bits64;
using qmtvm::test::kAnyNaN;
using qmtvm::test::RunBitCases;

const char* const kPow32[] = {"qmtsPow_32f_A11", "qmtsPow_32f_A21", "qmtsPow_32f_A24"};
const char* const kPowx32[] = {"qmtsPowx_32f_A11", "qmtsPowx_32f_A21", "qmtsPowx_32f_A24"};
const char* const kPow64[] = {"qmtsPow_64f_A50", "qmtsPow_64f_A53"};
const char* const kPowx64[] = {"qmtsPowx_64f_A50", "qmtsPowx_64f_A53"};

constexpr float kInf32 = std::numeric_limits<float>::infinity();
constexpr double kInf64 = std::numeric_limits<double>::infinity();
constexpr int32_t kDom = 19;

// A case with the same code as status and report (0: neither).
BitCase Case32(float x, float y, uint64_t want, int32_t code = 0) {
  BitCase c{Bits32(x), want, code, code, Bits32(y), 0};
  return c;
}
BitCase Case32(float x, float y, float want, int32_t code = 0) {
  return Case32(x, y, Bits32(want), code);
}
BitCase Case64(double x, double y, uint64_t want, int32_t code = 0) {
  BitCase c{Bits64(x), want, code, code, Bits64(y), 0};
  return c;
}
BitCase Case64(double x, double y, double want, int32_t code = 0) {
  return Case64(x, y, Bits64(want), code);
}

// The special values of every float kernel (fast and accurate alike).
std::vector<BitCase> SpecialCases32() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = kInf32;
  const float sub = 1e-40f;  // subnormal
  const uint64_t domainNaN = 0xFFC00000u;
  return {
      // y = +-0 and x = +1 give 1, NaN included.
      Case32(nan, 0.0f, 1.0f), Case32(nan, -0.0f, 1.0f), Case32(-inf, 0.0f, 1.0f),
      Case32(-2.5f, -0.0f, 1.0f), Case32(0.0f, 0.0f, 1.0f), Case32(sub, -0.0f, 1.0f),
      Case32(1.0f, nan, 1.0f), Case32(1.0f, inf, 1.0f), Case32(1.0f, -inf, 1.0f),
      Case32(1.0f, 1e30f, 1.0f), Case32(1.0f, -3.5f, 1.0f),
      // NaN arguments.
      Case32(nan, 2.0f, kAnyNaN), Case32(2.0f, nan, kAnyNaN), Case32(-3.0f, nan, kAnyNaN),
      Case32(nan, nan, kAnyNaN), Case32(-1.0f, nan, kAnyNaN), Case32(0.0f, nan, kAnyNaN),
      Case32(inf, nan, kAnyNaN), Case32(nan, 1.0f, kAnyNaN), Case32(sub, nan, kAnyNaN),
      // Infinite exponents.
      Case32(-1.0f, inf, 1.0f), Case32(-1.0f, -inf, 1.0f), Case32(0.5f, -inf, inf),
      Case32(0.5f, inf, 0.0f), Case32(2.0f, -inf, 0.0f), Case32(2.0f, inf, inf),
      Case32(-0.5f, inf, 0.0f), Case32(-0.5f, -inf, inf), Case32(-2.0f, inf, inf),
      Case32(-2.0f, -inf, 0.0f), Case32(sub, inf, 0.0f), Case32(sub, -inf, inf),
      Case32(0.0f, -inf, inf, kDom), Case32(-0.0f, -inf, inf, kDom), Case32(0.0f, inf, 0.0f),
      Case32(-0.0f, inf, 0.0f),
      // Infinite bases.
      Case32(inf, 2.0f, inf), Case32(inf, -2.0f, 0.0f), Case32(inf, 0.5f, inf), Case32(inf, inf, inf),
      Case32(inf, -inf, 0.0f), Case32(-inf, 3.0f, -inf), Case32(-inf, 2.0f, inf),
      Case32(-inf, 0.5f, inf), Case32(-inf, -3.0f, -0.0f), Case32(-inf, -2.0f, 0.0f),
      Case32(-inf, -0.5f, 0.0f), Case32(-inf, inf, inf), Case32(-inf, -inf, 0.0f),
      Case32(-inf, 1.0f, -inf),
      // Zero bases: a negative exponent is a pole, reported as a domain error.
      Case32(0.0f, -2.0f, inf, kDom), Case32(0.0f, -0.5f, inf, kDom), Case32(0.0f, -1.0f, inf, kDom),
      Case32(0.0f, 3.0f, 0.0f), Case32(0.0f, 0.5f, 0.0f), Case32(-0.0f, -3.0f, -inf, kDom),
      Case32(-0.0f, -2.0f, inf, kDom), Case32(-0.0f, -0.5f, inf, kDom),
      Case32(-0.0f, -1.0f, -inf, kDom), Case32(-0.0f, 3.0f, -0.0f), Case32(-0.0f, 2.0f, 0.0f),
      Case32(-0.0f, 0.5f, 0.0f), Case32(-0.0f, 1.0f, -0.0f), Case32(0.0f, -1e30f, inf, kDom),
      // Negative finite bases with non-integer exponents.
      Case32(-8.0f, 1.0f / 3, domainNaN, kDom), Case32(-2.0f, 0.5f, domainNaN, kDom),
      Case32(-1.0f, 0.5f, domainNaN, kDom), Case32(-1.0f, -2.5f, domainNaN, kDom),
      Case32(-sub, 0.5f, domainNaN, kDom), Case32(-3.0f, 1e-10f, domainNaN, kDom),
      Case32(-1e30f, 1.5f, domainNaN, kDom),
      // Negative bases with integer exponents; |y| >= 2^24 is even.
      Case32(-1.0f, 3.0f, -1.0f), Case32(-1.0f, 2.0f, 1.0f), Case32(-1.0f, -1e30f, 1.0f),
      Case32(-1.0f, 16777217.0f, 1.0f), Case32(-1.0f, 16777215.0f, -1.0f),
      Case32(-2.0f, 3.0f, -8.0f), Case32(-2.0f, 2.0f, 4.0f), Case32(-2.0f, -1.0f, -0.5f),
      Case32(-3.0f, 3.0f, -27.0f), Case32(-2.0f, 1e30f, inf), Case32(-2.0f, -1e30f, 0.0f),
      Case32(-2.0f, 129.0f, -inf), Case32(-2.0f, -151.0f, -0.0f), Case32(-0.5f, 1.0f, -0.5f),
      // Odd exponents far beyond the range (|y log2 x| above 512): the sign
      // of the underflow to zero as of the overflow to infinity.
      Case32(-2.0f, -16777215.0f, -0.0f), Case32(-2.0f, 16777215.0f, -inf),
      Case32(-0.5f, 16777215.0f, -0.0f), Case32(-0.5f, -16777215.0f, -inf),
      Case32(-3.0f, -1001.0f, -0.0f), Case32(-2.0f, -513.0f, -0.0f), Case32(-2.0f, 513.0f, -inf),
      Case32(-2.0f, -16777214.0f, 0.0f), Case32(-1e-40f, 3.0f, -0.0f),
  };
}

// Exact results that every float kernel gives.
std::vector<BitCase> ExactCases32() {
  return {
      Case32(2.0f, 0.5f, uint64_t{0x3FB504F3}),  // the float nearest to sqrt(2)
      Case32(2.0f, -149.0f, uint64_t{0x00000001}), Case32(2.0f, -150.0f, 0.0f),
      Case32(2.0f, 127.0f, 0x1p127f), Case32(2.0f, 128.0f, kInf32), Case32(4.0f, 0.5f, 2.0f),
      Case32(0.25f, 0.5f, 0.5f), Case32(2.0f, 10.0f, 1024.0f), Case32(10.0f, 2.0f, 100.0f),
      Case32(3.0f, 3.0f, 27.0f), Case32(0.5f, -3.0f, 8.0f), Case32(1e-40f, 1.0f, 1e-40f),
      Case32(2.0f, 200.0f, kInf32), Case32(2.0f, -200.0f, 0.0f), Case32(2.0f, 600.0f, kInf32),
      Case32(2.0f, -600.0f, 0.0f), Case32(3e38f, 2.0f, kInf32), Case32(1e-30f, 2.0f, 0.0f),
      Case32(1.0000001f, 1e30f, kInf32), Case32(0.9999999f, 1e30f, 0.0f),
  };
}

std::vector<BitCase> SpecialCases64() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = kInf64;
  const double sub = 1e-310;
  const uint64_t domainNaN = 0xFFF8000000000000ull;
  return {
      Case64(nan, 0.0, 1.0), Case64(nan, -0.0, 1.0), Case64(-inf, 0.0, 1.0), Case64(-2.5, -0.0, 1.0),
      Case64(0.0, 0.0, 1.0), Case64(sub, -0.0, 1.0), Case64(1.0, nan, 1.0), Case64(1.0, inf, 1.0),
      Case64(1.0, -inf, 1.0), Case64(1.0, 1e300, 1.0), Case64(1.0, -3.5, 1.0),
      Case64(-1.0, inf, 1.0), Case64(-1.0, -inf, 1.0),
      Case64(nan, 2.0, kAnyNaN), Case64(2.0, nan, kAnyNaN), Case64(-3.0, nan, kAnyNaN),
      Case64(nan, nan, kAnyNaN), Case64(-1.0, nan, kAnyNaN), Case64(0.0, nan, kAnyNaN),
      Case64(inf, nan, kAnyNaN), Case64(nan, 1.0, kAnyNaN), Case64(sub, nan, kAnyNaN),
      Case64(0.0, -inf, inf, kDom), Case64(-0.0, -inf, inf, kDom),
      Case64(0.5, -inf, inf), Case64(0.5, inf, 0.0), Case64(2.0, -inf, 0.0), Case64(2.0, inf, inf),
      Case64(-0.5, inf, 0.0), Case64(-0.5, -inf, inf), Case64(-2.0, inf, inf), Case64(-2.0, -inf, 0.0),
      Case64(sub, inf, 0.0), Case64(sub, -inf, inf), Case64(0.0, inf, 0.0), Case64(-0.0, inf, 0.0),
      Case64(inf, 2.0, inf), Case64(inf, -2.0, 0.0), Case64(inf, 0.5, inf), Case64(inf, inf, inf),
      Case64(inf, -inf, 0.0), Case64(-inf, 3.0, -inf), Case64(-inf, 2.0, inf), Case64(-inf, 0.5, inf),
      Case64(-inf, -3.0, -0.0), Case64(-inf, -2.0, 0.0), Case64(-inf, -0.5, 0.0),
      Case64(-inf, inf, inf), Case64(-inf, -inf, 0.0), Case64(-inf, 1.0, -inf),
      Case64(0.0, -2.0, inf, kDom), Case64(0.0, -0.5, inf, kDom), Case64(0.0, -1.0, inf, kDom),
      Case64(0.0, 3.0, 0.0), Case64(0.0, 0.5, 0.0), Case64(-0.0, -3.0, -inf, kDom),
      Case64(-0.0, -2.0, inf, kDom), Case64(-0.0, -0.5, inf, kDom), Case64(-0.0, -1.0, -inf, kDom),
      Case64(-0.0, 3.0, -0.0), Case64(-0.0, 2.0, 0.0), Case64(-0.0, 0.5, 0.0), Case64(-0.0, 1.0, -0.0),
      Case64(0.0, -1e300, inf, kDom), Case64(0.0, 4e-320, 0.0),
      Case64(-8.0, 1.0 / 3, domainNaN, kDom), Case64(-2.0, 0.5, domainNaN, kDom),
      Case64(-1.0, 0.5, domainNaN, kDom), Case64(-1.0, -2.5, domainNaN, kDom),
      Case64(-sub, 0.5, domainNaN, kDom), Case64(-3.0, 1e-300, domainNaN, kDom),
      Case64(-1e300, 1.5, domainNaN, kDom), Case64(-2.0, 4e-320, domainNaN, kDom),
      Case64(-1.0, 3.0, -1.0), Case64(-1.0, 2.0, 1.0), Case64(-1.0, -1e300, 1.0),
      Case64(-1.0, 9007199254740993.0, 1.0), Case64(-1.0, 9007199254740991.0, -1.0),
      Case64(-2.0, 3.0, -8.0), Case64(-2.0, 2.0, 4.0), Case64(-2.0, -1.0, -0.5),
      Case64(-3.0, 3.0, -27.0), Case64(-2.0, 1e300, inf), Case64(-2.0, -1e300, 0.0),
      Case64(-2.0, 1025.0, -inf), Case64(-2.0, -1081.0, -0.0), Case64(-0.5, 1.0, -0.5),
      Case64(-2.0, -1073.0, -0x1p-1073), Case64(-sub, 1.0, -sub),
      // Odd exponents far beyond the range: negative zeros and infinities.
      Case64(-2.0, -9007199254740991.0, -0.0), Case64(-2.0, 9007199254740991.0, -inf),
      Case64(-0.5, 9007199254740991.0, -0.0), Case64(-2.0, -2049.0, -0.0),
      Case64(-2.0, 2049.0, -inf), Case64(-3.0, -1001.0, -0.0), Case64(-2.0, -2048.0, 0.0),
  };
}

std::vector<BitCase> ExactCases64() {
  return {
      Case64(2.0, 0.5, 1.4142135623730951), Case64(2.0, -1074.0, uint64_t{1}),
      Case64(2.0, -1075.0, 0.0), Case64(2.0, 1023.0, 0x1p1023), Case64(2.0, 1024.0, kInf64),
      Case64(2.0, -1080.0, 0.0), Case64(2.0, -1022.0, 0x1p-1022), Case64(4.0, 0.5, 2.0),
      Case64(0.25, 0.5, 0.5), Case64(2.0, 10.0, 1024.0), Case64(10.0, 2.0, 100.0),
      Case64(3.0, 3.0, 27.0), Case64(0.5, -3.0, 8.0), Case64(1e-310, 1.0, 1e-310),
      Case64(0x1p-1074, 1.0, uint64_t{1}), Case64(2.0, 5000.0, kInf64), Case64(2.0, -5000.0, 0.0),
      Case64(1e300, 2.0, kInf64), Case64(1e-300, 2.0, 0.0), Case64(1.0000000000000002, 1e300, kInf64),
      Case64(0.9999999999999999, 1e300, 0.0), Case64(9.0, 0.5, 3.0), Case64(0.125, 1.0 / 3, 0.5),
  };
}

TEST(PowSpecial, FloatTables) {
  for (const char* name : kPow32) {
    RunBitCases(name, SpecialCases32());
    RunBitCases(name, ExactCases32());
  }
  for (const char* name : kPowx32) {
    RunBitCases(name, SpecialCases32());
    RunBitCases(name, ExactCases32());
  }
}

TEST(PowSpecial, DoubleTables) {
  for (const char* name : kPow64) {
    RunBitCases(name, SpecialCases64());
    RunBitCases(name, ExactCases64());
  }
  for (const char* name : kPowx64) {
    RunBitCases(name, SpecialCases64());
    RunBitCases(name, ExactCases64());
  }
}

// The accurate float kernel: correctly rounded on these (the expected bits
// are MPFR's rounding of the exact power).
TEST(PowSpecial, AccurateFloatCases) {
  const std::vector<BitCase> cases = {
      Case32(2.0f, 0.5f, uint64_t{0x3FB504F3}), Case32(-1.5f, 3.0f, -3.375f),
      Case32(-0.1f, 3.0f, uint64_t{0xBA83126F}),  // -0.00100000005
  };
  RunBitCases("qmtsPow_32f_A24", cases);
  for (const char* name : kPowx32) RunBitCases(name, cases);
}

// Signalling NaNs come back quiet, with their payload and sign, exactly.
// A NaN base or exponent decides the result unless y = 0 or x = +1; when
// both are NaNs, the fast float kernel returns the exponent's, the accurate
// float kernel the sum of the two on the x87 unit (the quiet one of a quiet
// and a signalling NaN, otherwise the one with the larger significand), the
// double kernels the base's.
BitCase NaNCase(uint64_t x, uint64_t y, uint64_t want) { return BitCase{x, want, 0, 0, y, 0}; }

TEST(PowSpecial, SignallingNaNsComeBackQuiet) {
  const std::vector<BitCase> float32 = {
      NaNCase(0x7F800001, 0x40000000, 0x7FC00001), NaNCase(0xFF800001, 0x40000000, 0xFFC00001),
      NaNCase(0x40000000, 0x7F800001, 0x7FC00001), NaNCase(0xC0000000, 0xFF800001, 0xFFC00001),
      NaNCase(0x7F800001, 0x7FC00002, 0x7FC00002), NaNCase(0xBF800000, 0x7F800001, 0x7FC00001),
      NaNCase(0x00000000, 0x7F800001, 0x7FC00001), NaNCase(0x7F800001, 0x00000000, 0x3F800000),
      NaNCase(0x3F800000, 0x7F800001, 0x3F800000),
  };
  const std::vector<BitCase> fast32 = {
      NaNCase(0x7FC00002, 0x7F800001, 0x7FC00001), NaNCase(0x7FA00000, 0x7F900000, 0x7FD00000),
  };
  const std::vector<BitCase> accurate32 = {
      NaNCase(0x7FC00002, 0x7F800001, 0x7FC00002), NaNCase(0x7FA00000, 0x7F900000, 0x7FE00000),
  };
  for (const char* name : {"qmtsPow_32f_A11", "qmtsPow_32f_A21"}) {
    RunBitCases(name, float32);
    RunBitCases(name, fast32);
  }
  for (const char* name : {"qmtsPow_32f_A24", "qmtsPowx_32f_A11", "qmtsPowx_32f_A21", "qmtsPowx_32f_A24"}) {
    RunBitCases(name, float32);
    RunBitCases(name, accurate32);
  }
  const std::vector<BitCase> float64 = {
      NaNCase(0x7FF0000000000001, 0x4000000000000000, 0x7FF8000000000001),
      NaNCase(0xFFF0000000000001, 0x4000000000000000, 0xFFF8000000000001),
      NaNCase(0x4000000000000000, 0x7FF0000000000001, 0x7FF8000000000001),
      NaNCase(0xC000000000000000, 0xFFF0000000000001, 0xFFF8000000000001),
      NaNCase(0x7FF0000000000001, 0x7FF8000000000002, 0x7FF8000000000001),
      NaNCase(0x7FF8000000000002, 0x7FF0000000000001, 0x7FF8000000000002),
      NaNCase(0xBFF0000000000000, 0x7FF0000000000001, 0x7FF8000000000001),
      NaNCase(0x0000000000000000, 0x7FF0000000000001, 0x7FF8000000000001),
      NaNCase(0x7FF0000000000001, 0x0000000000000000, 0x3FF0000000000000),
      NaNCase(0x3FF0000000000000, 0x7FF0000000000001, 0x3FF0000000000000),
  };
  for (const char* name : kPow64) RunBitCases(name, float64);
  for (const char* name : kPowx64) RunBitCases(name, float64);
}

// Results just below the float overflow threshold are finite: t = y log2 x
// within 1/128 below 128 rounds to the scale 2^128, which must not
// overflow before the final product.
TEST(PowSpecial, FloatTopOfRangeIsFinite) {
  const float xs[] = {2.0f, 2.8963819621423762e-19f, 0x1p-64f, 4.0f};
  const float ys[] = {127.995f, -2.0784180164337158f, -1.99993f, 63.999f};
  for (const char* name : kPow32) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    for (int k = 0; k < 4; ++k) {
      float r = 0;
      EXPECT_EQ(qmtvm::Call(*e, &xs[k], &ys[k], &r, nullptr, nullptr, 1), 0);
      EXPECT_TRUE(std::isfinite(r) && r > 3.3e38f) << name << " x=" << xs[k] << " y=" << ys[k] << " got " << r;
    }
  }
}

// 1^y = 1 for every y, in every position of the groups, pairs and the last
// odd element, also for exponents so large that splitting them in halves
// leaves the double range (|y| near the largest double), beside ordinary
// elements and alone.
TEST(PowSpecial, BaseOneWithTheLargestExponents) {
  const double huge[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                         0x1.fffffffffffffp1023 / 2, 0x1p1023, 1e308, -1e300, 3.0, -0.5};
  const float hugef[] = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                         0x1p127f, -3.0f};
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if ((fn != "Pow" && fn != "Powx") || e.complex()) continue;
    const size_t ny = e.single() ? std::size(hugef) : std::size(huge);
    for (size_t k = 0; k < ny; ++k) {
      const double y = e.single() ? static_cast<double>(hugef[k]) : huge[k];
      for (int32_t len = 1; len <= 9; ++len) {
        for (int32_t ones = 0; ones < 2; ++ones) {  // every base 1, or 1 beside 1.5
          std::vector<double> x(len, ones ? 1.0 : 1.5), ys(len, y), out(len, -7.0);
          std::vector<float> xf(len), yf(len), of(len, -7.0f);
          for (int32_t i = 0; i < len; ++i) {
            if (!ones && i % 3 == 1) x[i] = 1.0;
            if (!ones && x[i] != 1.0) ys[i] = 2.0;  // ordinary neighbours (Pow only)
            if (e.shape == qmtvm::Shape::S2_1_1) ys[i] = y;
            xf[i] = static_cast<float>(x[i]);
            yf[i] = static_cast<float>(ys[i]);
          }
          const float yf1 = static_cast<float>(y);
          if (e.single())
            qmtvm::Call(e, xf.data(), yf.data(), of.data(), nullptr, &yf1, len);
          else
            qmtvm::Call(e, x.data(), ys.data(), out.data(), nullptr, &y, len);
          for (int32_t i = 0; i < len; ++i) {
            if (x[i] != 1.0) continue;
            const double r = e.single() ? static_cast<double>(of[i]) : out[i];
            EXPECT_EQ(Bits64(r), Bits64(1.0))
                << e.name << " y=" << y << " len=" << len << " index " << i << " got " << r;
          }
        }
      }
    }
  }
}

// Several reported elements: the status is the code of the last one, and
// every report carries its own index.
TEST(PowReports, MixedArrays) {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if ((fn != "Pow" && fn != "Powx") || e.complex()) continue;
    qmtvm::test::ReportCapture capture;
    const int32_t n = 11;
    // Zero bases with a negative exponent at 3 and 8, ordinary elements between.
    std::vector<double> x(n, 1.5), y(n, 2.0), out(n);
    x[3] = 0.0;
    x[8] = -0.0;
    const double ey = -2.0;
    std::vector<float> xf(n), yf(n), of(n);
    for (int i = 0; i < n; ++i) {
      if (e.shape == qmtvm::Shape::S2_1_1) y[i] = ey;
      if (e.shape == qmtvm::Shape::S2_1) y[3] = y[8] = ey;
      xf[i] = static_cast<float>(x[i]);
      yf[i] = static_cast<float>(y[i]);
    }
    const float eyf = static_cast<float>(ey);
    const int32_t status = e.single() ? qmtvm::Call(e, xf.data(), yf.data(), of.data(), nullptr, &eyf, n)
                                      : qmtvm::Call(e, x.data(), y.data(), out.data(), nullptr, &ey, n);
    EXPECT_EQ(status, kDom) << e.name;
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u) << e.name;
    EXPECT_EQ(records[0].index, 3) << e.name;
    EXPECT_EQ(records[1].index, 8) << e.name;
    for (const auto& r : records) EXPECT_EQ(r.code, kDom) << e.name;
    // The record names the arrays by their first elements.
    EXPECT_EQ(records[0].firstArg, 1.5) << e.name;
    EXPECT_EQ(records[0].secondArg, e.shape == qmtvm::Shape::S2_1_1 ? 1.5 : 2.0) << e.name;
    const double first = e.single() ? static_cast<double>(of[0]) : out[0];
    EXPECT_EQ(records[0].firstResult, first) << e.name;
    const double want = e.shape == qmtvm::Shape::S2_1_1 ? 1.0 / 2.25 : 2.25;
    EXPECT_EQ(first, e.single() ? static_cast<double>(static_cast<float>(want)) : want) << e.name;
  }
}

TEST(PowReports, ArgumentErrors) {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if ((fn != "Pow" && fn != "Powx") || e.complex()) continue;
    double buf[4] = {1, 2, 3, 4};
    double d[4];
    EXPECT_EQ(qmtvm::Call(e, buf, buf, d, nullptr, buf, 0), -6) << e.name;
    EXPECT_EQ(qmtvm::Call(e, nullptr, nullptr, nullptr, nullptr, buf, -1), -6) << e.name;
    EXPECT_EQ(qmtvm::Call(e, nullptr, buf, d, nullptr, buf, 1), -8) << e.name;
    EXPECT_EQ(qmtvm::Call(e, buf, buf, nullptr, nullptr, buf, 1), -8) << e.name;
    if (e.shape == qmtvm::Shape::S2_1) {
      EXPECT_EQ(qmtvm::Call(e, buf, nullptr, d, nullptr, buf, 1), -8) << e.name;
    }
  }
}

// --- tables: the rows fixed in advance, bit for bit ------------------------------
TEST(PowTables, FixedRows) {
  using namespace qmt::pow_tables;
  const Log2Cubic& r0 = kLog2Cubic[0];
  EXPECT_EQ(r0.t0, -2.6428321135673012);
  EXPECT_EQ(r0.t1, 4.3217618207810382);
  EXPECT_EQ(r0.t2, -2.157722341080857);
  EXPECT_EQ(r0.t3, 0.47879263386711995);
  const Log2Cubic& r128 = kLog2Cubic[128];
  EXPECT_EQ(r128.t0, -2.0581032118291467);
  EXPECT_EQ(r128.t1, 2.8816417205090339);
  EXPECT_EQ(r128.t2, -0.95929913919227816);
  EXPECT_EQ(r128.t3, 0.14193368739837228);
  const Log2Cubic& r255 = kLog2Cubic[255];
  EXPECT_EQ(r255.t0, -1.6459987063278971);
  EXPECT_EQ(r255.t1, 2.1656296461829347);
  EXPECT_EQ(r255.t2, -0.54180437668030224);
  EXPECT_EQ(r255.t3, 0.06024461508540456);
  EXPECT_EQ(kExp2Of64[1], 1.0108892860517005);
  EXPECT_EQ(kExp2Of64[0], 1.0);

  EXPECT_EQ(kR1[0], 1.0);
  EXPECT_EQ(kR1[1], 0.969696044921875);
  EXPECT_EQ(kR1[16], 0.666656494140625);
  EXPECT_EQ(kR1[31], 0.5079345703125);
  EXPECT_EQ(kR1[32], 0.5);
  EXPECT_EQ(kR2[0], 1.0);
  EXPECT_EQ(kR2[1], 0.998046875);
  EXPECT_EQ(kR2[8], 0.984619140625);
  EXPECT_EQ(kR2[16], 1.015869140625);
  EXPECT_EQ(kR2[24], 1.00787353515625);
  EXPECT_EQ(kR2[32], 1.0);
  const double g = qmt::DoubleOf(kGBits);
  EXPECT_EQ(g, 1.4426949024200439);
  EXPECT_EQ(kR3[0], g);
  EXPECT_EQ(kR3[1], 1.4426507949829102);
  EXPECT_EQ(kR3[64], 1.4441051483154297);
  EXPECT_EQ(kR3[128], g);
  EXPECT_EQ(kExp2Of128[64].hi, 1.4142135623730951);
  EXPECT_NEAR(kExp2Of128[64].lo, -9.67e-17, 0.005e-17);
  EXPECT_EQ(kExp2Of128[0].hi, 1.0);
  EXPECT_EQ(kExp2Of128[0].lo, 0.0);
  EXPECT_EQ(qmt::DoubleOf(kE0Bits), 0.99999999999104239);
  EXPECT_EQ(qmt::DoubleOf(kE1Bits), 0.69314972133943087);
  EXPECT_EQ(qmt::DoubleOf(kE2Bits), 0.2402272407649173);
  EXPECT_EQ(qmt::FloatOf(kFastShifterBits), 196608.0f);
  EXPECT_EQ(kShifter128, 1.5 * 0x1p45);
  EXPECT_EQ(qmt::exact::kSplitter, 0x1p27 + 1);

  EXPECT_EQ(kLog2Row[0].a, 0.0);
  EXPECT_EQ(kLog2Row[0].b, 0.0);
  EXPECT_EQ(kLog2Row[0].r, 1.0);
  EXPECT_EQ(kLog2Row[1].a, 0.0056245491938781067);
  EXPECT_EQ(kLog2Row[1].b, 2.5360350193112362e-19);
  EXPECT_EQ(kLog2Row[128].a, 0.58496250072115608);
  EXPECT_EQ(kLog2Row[128].b, 1.0579781240112554e-16);
  EXPECT_EQ(kLog2Row[128].r, 1.0 / 1.5);
  EXPECT_EQ(qmt::FloatOf(kExtShifterBits), 412316860416.0f);

  EXPECT_EQ(kR512[0], g);
  EXPECT_EQ(kR512[1], 1.4398825168609619);
  EXPECT_EQ(kR512[256], 0.96179664134979248);
  EXPECT_EQ(kR512[512], 0.72134745121002197);
  EXPECT_NEAR(kL512[1].hi, 0.00282, 0.000005);
  EXPECT_NEAR(kL512[256].hi, -0.415, 0.0001);
  EXPECT_EQ(kL512[0].hi + kL512[0].lo, 0.0);
  EXPECT_EQ(kL512[512].hi + kL512[512].lo, 0.0);
}

// The table rules that the kernels rely on: exact products, short high parts.
TEST(PowTables, Rules) {
  using namespace qmt::pow_tables;
  auto bits = [](double v) {  // significant bits of v
    if (v == 0) return 0;
    int e;
    double m = std::frexp(std::fabs(v), &e);
    int n = 0;
    while (m != 0) {
      m = m * 2 - std::floor(m * 2);
      ++n;
    }
    return n;
  };
  for (int i = 0; i <= 32; ++i) {
    EXPECT_LE(bits(kR1[i]), 15) << i;
    EXPECT_LE(bits(kR2[i]), 15) << i;
  }
  for (int i = 0; i <= 128; ++i) EXPECT_LE(bits(kR3[i]), 23) << i;
  for (int i = 0; i <= 512; ++i) EXPECT_LE(bits(kR512[i]), 24) << i;
  auto shortHi = [](double v) { return std::ldexp(v, 42) == std::floor(std::ldexp(v, 42)); };
  for (int i = 0; i <= 32; ++i) EXPECT_TRUE(shortHi(kL1[i].hi) && shortHi(kL2[i].hi)) << i;
  for (int i = 0; i <= 128; ++i) EXPECT_TRUE(shortHi(kL3[i].hi)) << i;
  for (int i = 0; i <= 512; ++i) EXPECT_TRUE(shortHi(kL512[i].hi)) << i;
}

// --- accuracy against MPFR --------------------------------------------------

uint64_t Next(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
double Uniform(uint64_t& s, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(Next(s) >> 11) * 0x1p-53);
}

struct Worst {
  double ulp = 0, x = 0, y = 0, got = 0;
  uint64_t count = 0;
};

// One region of the (x, y) plane: for each sample, a target t = y log2 x
// in [tlo, thi]; half the samples fix x (log-uniform in [2^elo, 2^ehi]) and
// solve for y, half fix y and solve for x. With negative set the base is
// negated and the exponent made an integer.
struct Region {
  const char* what;
  double tlo, thi;
  double elo, ehi;
  bool negative;
};

void Measure(const qmtvm::ExportInfo& e, const Region& r, int count, uint64_t seed, Worst* w) {
  const bool single = e.single();
  const bool powx = e.shape == qmtvm::Shape::S2_1_1;
  const int batch = 64;
  std::vector<double> x(batch), y(batch), out(batch);
  std::vector<float> xf(batch), yf(batch), of(batch);
  uint64_t s = seed;
  mpfr_t mx, my, mr;
  mpfr_inits2(256, mx, my, mr, static_cast<mpfr_ptr>(nullptr));
  auto round = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
  for (int done = 0; done < count; done += batch) {
    double yFixed = 0;
    for (int i = 0; i < batch; ++i) {
      const double t = Uniform(s, r.tlo, r.thi);
      double xv, yv;
      if (powx || (Next(s) & 1)) {
        if (i == 0 || !powx) {
          // An exponent whose range allows the target from a base in range.
          const double lo = std::max(std::fabs(r.tlo), std::fabs(r.thi)) / std::max(std::fabs(r.elo), std::fabs(r.ehi));
          double mag = std::exp2(Uniform(s, std::log2(std::max(lo, 1e-6)), std::log2(std::max(lo, 1e-6)) + 12));
          if (r.negative) mag = std::max(1.0, std::nearbyint(std::fmod(mag, 64.0)));
          yFixed = round((Next(s) & 1) ? mag : -mag);
        }
        yv = yFixed;
        xv = round(std::exp2(std::min(std::max(t / yv, r.elo), r.ehi)));
      } else {
        xv = round(std::exp2(Uniform(s, r.elo, r.ehi)));
        const double l = std::log2(xv);
        yv = l == 0 ? 1.0 : round(t / l);
        if (r.negative) yv = std::nearbyint(std::fmod(yv, 64.0));
      }
      if (r.negative) xv = -xv;
      x[i] = xv;
      y[i] = yv;
      xf[i] = static_cast<float>(xv);
      yf[i] = static_cast<float>(yv);
    }
    const float yxf = static_cast<float>(y[0]);
    if (powx)
      for (int i = 0; i < batch; ++i) y[i] = y[0], yf[i] = yxf;
    if (single)
      qmtvm::Call(e, xf.data(), yf.data(), of.data(), nullptr, &yxf, batch);
    else
      qmtvm::Call(e, x.data(), y.data(), out.data(), nullptr, &y[0], batch);
    for (int i = 0; i < batch; ++i) {
      mpfr_set_d(mx, x[i], MPFR_RNDN);
      mpfr_set_d(my, y[i], MPFR_RNDN);
      mpfr_pow(mr, mx, my, MPFR_RNDN);
      const double got = single ? static_cast<double>(of[i]) : out[i];
      double err = qmtvm::UlpError(got, mr, single);
      // An infinity where the exact value rounds to the largest finite
      // number is one unit beyond it, not an infinite error.
      const double largest = single ? static_cast<double>(std::numeric_limits<float>::max())
                                    : std::numeric_limits<double>::max();
      if (std::isinf(got) && std::fabs(qmtvm::RoundTo(mr, single)) == largest)
        err = 1 + qmtvm::UlpError(std::copysign(largest, got), mr, single);
      ++w->count;
      if (err > w->ulp || std::isnan(err)) {
        w->ulp = std::isnan(err) ? kInf64 : err;
        w->x = x[i];
        w->y = y[i];
        w->got = got;
      }
    }
  }
  mpfr_clears(mx, my, mr, static_cast<mpfr_ptr>(nullptr));
}

void CheckAccuracy(const char* const* names, size_t n, const std::vector<Region>& regions, int count) {
  for (size_t k = 0; k < n; ++k) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(names[k]);
    ASSERT_NE(e, nullptr) << names[k];
    Worst w;
    uint64_t seed = 0xC0FFEE;
    for (const Region& r : regions) {
      Worst rw;
      Measure(*e, r, count, seed++, &rw);
      std::printf("%-18s %-28s max %.3f ulp at x=%a y=%a (got %a)\n", names[k], r.what, rw.ulp, rw.x, rw.y,
                  rw.got);
      if (rw.ulp >= w.ulp) w = rw;
    }
    // The regions reach beyond any one recorded interval: the largest limit
    // recorded for the export bounds them.
    const double recorded = qmtvm::test::LargestUlpLimit(names[k]);
    std::printf("%-18s overall max %.3f ulp (recorded %.3f)\n", names[k], w.ulp, recorded);
    EXPECT_GT(recorded, 0) << names[k] << " has no line in tests/data/ulp_max.txt";
    EXPECT_LE(w.ulp, recorded) << names[k] << " at x=" << w.x << " y=" << w.y << " got " << w.got;
  }
}

TEST(PowAccuracy, Float) {
  const std::vector<Region> regions = {
      {"whole range", -150, 128, -126, 127, false},
      {"moderate", -30, 30, -10, 10, false},
      {"near 1", -5, 5, -0.01, 0.01, false},
      {"near overflow", 120, 128.5, -126, 127, false},
      {"near underflow", -151, -120, -126, 127, false},
      {"negative base", -140, 120, -20, 20, true},
      {"subnormal base", -150, 128, -149, -126, false},
  };
  CheckAccuracy(kPow32, 3, regions, 20000);
  CheckAccuracy(kPowx32, 3, regions, 20000);
}

TEST(PowAccuracy, Double) {
  const std::vector<Region> regions = {
      {"whole range", -1075, 1024, -1022, 1023, false},
      {"moderate", -30, 30, -10, 10, false},
      {"near 1", -5, 5, -0.01, 0.01, false},
      {"near overflow", 1000, 1024.5, -1022, 1023, false},
      {"near underflow", -1080, -1000, -1022, 1023, false},
      {"negative base", -1000, 1000, -60, 60, true},
      {"subnormal base", -1075, 1024, -1074, -1022, false},
  };
  CheckAccuracy(kPow64, 2, regions, 20000);
  CheckAccuracy(kPowx64, 2, regions, 20000);
}

template <class T>
void FillMixed(std::vector<T>& x, std::vector<T>& y, uint64_t seed) {
  uint64_t s = seed;
  const T specials[] = {0, -0.0, 1, -1, 2, -2, std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN(),
                        static_cast<T>(0.5), static_cast<T>(1e-40), static_cast<T>(3)};
  for (size_t i = 0; i < x.size(); ++i) {
    const uint64_t r = Next(s);
    x[i] = (r & 7) == 0 ? specials[(r >> 8) % 12] : static_cast<T>(Uniform(s, -4, 40));
    y[i] = (r & 0x70) == 0 ? specials[(r >> 16) % 12] : static_cast<T>(Uniform(s, -30, 30));
    if ((r & 0x300) == 0) y[i] = std::nearbyint(y[i]);
  }
}

// The caller's control state does not leak into the results: rounding
// toward zero with a 24-bit x87 significand, and flush-to-zero,
// denormals-are-zero and rounding down in MXCSR, give the bits of the
// default state, and both registers come back as they were.
template <class T>
void CheckUnderForeignControl(const qmtvm::ExportInfo& e) {
  const size_t n = 4000;
  std::vector<T> x(n), y(n), want(n), got(n);
  FillMixed(x, y, 99);
  for (size_t i = 0; i < n; i += 7) x[i] = static_cast<T>(x[i] * static_cast<T>(1e-300));  // subnormals
  const T ex = static_cast<T>(-1.5);
  qmtvm::Call(e, x.data(), y.data(), want.data(), nullptr, &ex, static_cast<int32_t>(n));
  const uint16_t cw = qmt::ReadX87ControlWord();
  const uint32_t mxcsr = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(static_cast<uint16_t>((cw & ~0x0F00) | 0x0C00));
  qmt::WriteMxcsr(mxcsr | 0xA040 | 0x2000);
  qmtvm::Call(e, x.data(), y.data(), got.data(), nullptr, &ex, static_cast<int32_t>(n));
  const uint16_t cwAfter = qmt::ReadX87ControlWord();
  const uint32_t mxcsrAfter = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(cw);
  qmt::WriteMxcsr(mxcsr);
  EXPECT_EQ(cwAfter, static_cast<uint16_t>((cw & ~0x0F00) | 0x0C00)) << e.name;
  EXPECT_EQ(mxcsrAfter & ~0x3Fu, (mxcsr | 0xA040 | 0x2000) & ~0x3Fu) << e.name;
  for (size_t k = 0; k < n; ++k)
    if (std::memcmp(&want[k], &got[k], sizeof(T)) != 0) {
      ADD_FAILURE() << e.name << " element " << k << " x=" << x[k] << " y=" << (e.shape == qmtvm::Shape::S2_1 ? y[k] : ex) << " differs under a foreign control state: " << got[k] << " vs " << want[k];
      break;
    }
}

TEST(PowGuard, ForeignControlState) {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if ((fn != "Pow" && fn != "Powx") || e.complex()) continue;
    if (e.single())
      CheckUnderForeignControl<float>(e);
    else
      CheckUnderForeignControl<double>(e);
  }
}

// The shared checker over the reference's default interval (bases and
// exponents in [0, 16] or [0, 64]; Powx takes one exponent per batch).
TEST(PowAccuracy, DefaultIntervalThroughTheSharedChecker) {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if ((fn != "Pow" && fn != "Powx") || e.complex()) continue;
    qmtvm::CheckOptions options;
    options.count = 20000;
    qmtvm::CheckResult result;
    ASSERT_TRUE(qmtvm::CheckExport(e, options, &result)) << e.name;
    const double limit = qmtvm::test::DefaultUlpLimit(e.name);
    ASSERT_GE(limit, 0) << e.name << " has no default-range line in tests/data/ulp_max.txt";
    EXPECT_LE(result.maxUlp, limit)
        << e.name << " at x=" << result.worstX1 << " y=" << result.worstX2 << " got " << result.worstGot;
  }
}

// --- variants agree bit for bit -----------------------------------------------
template <class T>
void CheckShortAndLong(const qmtvm::ExportInfo& e) {
  const bool powx = e.shape == qmtvm::Shape::S2_1_1;
  const size_t n = 300000;  // long enough to be split across threads
  std::vector<T> x(n), y(n), whole(n), part(n);
  FillMixed(x, y, 77);
  const T ex = static_cast<T>(2.5);
  const T* yp = powx ? nullptr : y.data();
  qmtvm::Call(e, x.data(), yp, whole.data(), nullptr, &ex, static_cast<int32_t>(n));
  // Calls of 1..9 elements, one after the other, give the same bits.
  size_t i = 0;
  for (int32_t len = 1; i < n; len = len % 9 + 1) {
    const int32_t l = static_cast<int32_t>(std::min<size_t>(len, n - i));
    qmtvm::Call(e, x.data() + i, powx ? nullptr : y.data() + i, part.data() + i, nullptr, &ex, l);
    i += static_cast<size_t>(l);
  }
  EXPECT_EQ(std::memcmp(whole.data(), part.data(), n * sizeof(T)), 0) << e.name;
  for (size_t k = 0; k < n; ++k)
    if (std::memcmp(&whole[k], &part[k], sizeof(T)) != 0) {
      ADD_FAILURE() << e.name << " element " << k << " x=" << x[k] << " y=" << (powx ? ex : y[k]);
      break;
    }
}

TEST(PowVariants, ShortCallsEqualLongCalls) {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if ((fn != "Pow" && fn != "Powx") || e.complex()) continue;
    if (e.single())
      CheckShortAndLong<float>(e);
    else
      CheckShortAndLong<double>(e);
  }
}

TEST(PowVariants, FloatClassesThatShareAKernelAgree) {
  const size_t n = 20000;
  std::vector<float> xf(n), yf(n), fa(n), fb(n), fc(n);
  FillMixed(xf, yf, 6);
  qmtvm::Call(*qmtvm::FindExport("qmtsPow_32f_A11"), xf.data(), yf.data(), fa.data(), nullptr, nullptr, n);
  qmtvm::Call(*qmtvm::FindExport("qmtsPow_32f_A21"), xf.data(), yf.data(), fb.data(), nullptr, nullptr, n);
  EXPECT_EQ(std::memcmp(fa.data(), fb.data(), n * sizeof(float)), 0) << "Pow 32f A11, A21";
  for (const float ex : {3.0f, -2.5f, 0.5f, 40.0f}) {
    qmtvm::Call(*qmtvm::FindExport("qmtsPowx_32f_A11"), xf.data(), nullptr, fa.data(), nullptr, &ex, n);
    qmtvm::Call(*qmtvm::FindExport("qmtsPowx_32f_A21"), xf.data(), nullptr, fb.data(), nullptr, &ex, n);
    qmtvm::Call(*qmtvm::FindExport("qmtsPowx_32f_A24"), xf.data(), nullptr, fc.data(), nullptr, &ex, n);
    EXPECT_EQ(std::memcmp(fa.data(), fb.data(), n * sizeof(float)), 0) << "Powx 32f, y = " << ex;
    EXPECT_EQ(std::memcmp(fa.data(), fc.data(), n * sizeof(float)), 0) << "Powx 32f, y = " << ex;
    // Powx gives the bits of Pow A24 with the exponent repeated.
    std::vector<float> ey(n, ex);
    qmtvm::Call(*qmtvm::FindExport("qmtsPow_32f_A24"), xf.data(), ey.data(), fb.data(), nullptr, nullptr, n);
    EXPECT_EQ(std::memcmp(fa.data(), fb.data(), n * sizeof(float)), 0) << "Powx, Pow A24, y = " << ex;
  }
}

// The accurate float kernel's groups run in AVX2 lanes with FMA, AVX2
// lanes, SSE2 lanes or on the x87 unit (the latter when MXCSR treats
// subnormal operands as zero, which the x87 groups ignore): the same bits
// and the same exception flags in each, on mixed arrays and on rows at the
// edges of the lanes' argument: subnormal bases and exponents, odd and even
// integer exponents of negative bases, results near the float overflow and
// underflow, |y log2 x| beyond 1000 (the clamped scale) and at the huge and
// tiny bounds, and exact results (whose groups the FMA form leaves to the
// AVX2 steps: there Dekker's splits may raise the inexact flag alone).
using LaneForm = qmt::pow32::LaneForm;
struct FloatLaneRun {
  std::vector<float> out;
  uint16_t x87Flags;
  uint32_t sseFlags;
};
// The kernels themselves, on this thread (the flags are this thread's):
// the given form, or the x87 groups.
FloatLaneRun RunFloatLanes(const float* x, const float* y, const float* ey, size_t n, LaneForm form,
                           bool x87, float* dst = nullptr) {
  FloatLaneRun result{std::vector<float>(n), 0, 0};
  float* out = dst ? dst : result.out.data();
  qmt::pow32::ForceFormForTesting(form);
  const uint32_t mxcsr = qmt::ReadMxcsr();
  if (x87) qmt::WriteMxcsr(mxcsr | 0x40);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (ey)
    qmt::kernels::Powx_32f(x, *ey, out, static_cast<int32_t>(n));
  else
    qmt::kernels::Pow_32f(x, y, out, static_cast<int32_t>(n));
  result.x87Flags = qmt::ReadX87StatusWord() & FE_ALL_EXCEPT;
  result.sseFlags = qmt::ReadMxcsr() & FE_ALL_EXCEPT;
  qmt::WriteMxcsr(mxcsr);
  qmt::pow32::ForceFormForTesting(LaneForm::kAuto);
  if (dst) std::memcpy(result.out.data(), dst, n * sizeof(float));
  return result;
}
const char* FormName(LaneForm form) {
  return form == LaneForm::kAvx2Fma ? " AVX2+FMA" : form == LaneForm::kAvx2 ? " AVX2" : " SSE2";
}
void ExpectSameRuns(const FloatLaneRun& lanes, const FloatLaneRun& groups, const std::string& what,
                    const float* x, const float* y, const float* ey) {
  EXPECT_EQ(lanes.x87Flags, groups.x87Flags) << what;
  EXPECT_EQ(lanes.sseFlags, groups.sseFlags) << what;
  for (size_t k = 0; k < groups.out.size(); ++k)
    if (std::memcmp(&lanes.out[k], &groups.out[k], sizeof(float)) != 0) {
      ADD_FAILURE() << what << " element " << k << " x=" << x[k] << " y=" << (ey ? *ey : y[k]) << ": "
                    << lanes.out[k] << " vs the x87 groups' " << groups.out[k];
      break;
    }
}

TEST(PowVariants, FloatLanesGiveTheBitsOfTheX87Groups) {
  const size_t n = 4000;
  std::vector<float> x(n), y(n);
  FillMixed(x, y, 31);
  const float rows[][2] = {
      {1e-40f, 0.5f},     {1e-45f, -0.25f},   {2.0f, 1e-45f},        {-3.0f, 3.0f},
      {-3.0f, 4.0f},      {-0.75f, -7.0f},    {2.0f, 127.99f},       {2.0f, 128.0f},
      {2.0f, -149.0f},    {2.0f, -150.0f},    {2.0f, -149.5f},       {0.5f, 126.5f},
      {0.5f, 1100.0f},    {3e38f, 30.0f},     {1.0000001f, 1e-30f},  {1.0000001f, 1e-10f},
      {0.9999999f, 3e5f}, {1.5f, 5000.0f},    {1.5f, -5000.0f},      {-1e-40f, 3.0f},
      {7.0f, -0.3f},      {0.1f, 0.1f},       {1.4846f, 2.0f},       {1.4843f, 2.0f},
      {2.0f, 3.0f},       {4.0f, 0.5f},       {0.25f, -3.0f},        {-2.0f, 5.0f},
      {3.0f, 2.0f},       {16.0f, 0.25f},     {0x1p-100f, 1.5f},     {5.0f, 3.0f}};
  static_assert(sizeof rows / sizeof rows[0] * 8 <= 4000, "rows fit");
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    // Each row in every lane of a group whose other lanes are ordinary.
    for (size_t lane = 0; lane < 4; ++lane) {
      x[8 * r + lane] = rows[r][0];
      y[8 * r + lane] = rows[r][1];
    }
    x[8 * r + 4 + r % 4] = rows[r][0];
    y[8 * r + 4 + r % 4] = rows[r][1];
  }
  // Each row alone in a call of 16 (Pow), among ordinary elements: flags
  // that another element of a long call would raise anyway count here.
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    float xr[16], yr[16];
    for (size_t i = 0; i < 16; ++i) {
      const bool row = i < 4 || i == 4 + r % 4;
      xr[i] = row ? rows[r][0] : 1.5f + static_cast<float>(i) * 0.125f;
      yr[i] = row ? rows[r][1] : 2.25f;
    }
    const FloatLaneRun groups = RunFloatLanes(xr, yr, nullptr, 16, LaneForm::kSse2, true);
    for (const LaneForm form : {LaneForm::kAvx2Fma, LaneForm::kAvx2, LaneForm::kSse2})
      ExpectSameRuns(RunFloatLanes(xr, yr, nullptr, 16, form, false), groups,
                     "row " + std::to_string(r) + FormName(form), xr, yr, nullptr);
  }
  const float ex = -1.5f, ex3 = 3.0f, ex2 = 2.0f;
  for (const char* name : {"qmtsPow_32f_A24", "qmtsPowx_32f_A24"}) {
    for (const float* ey : {static_cast<const float*>(nullptr), &ex, &ex3, &ex2}) {
      const bool powx = std::string(name) == "qmtsPowx_32f_A24";
      if (powx == (ey == nullptr)) continue;
      const FloatLaneRun groups = RunFloatLanes(x.data(), y.data(), ey, n, LaneForm::kSse2, true);
      for (const LaneForm form : {LaneForm::kAvx2Fma, LaneForm::kAvx2, LaneForm::kSse2})
        ExpectSameRuns(RunFloatLanes(x.data(), y.data(), ey, n, form, false), groups,
                       name + std::string(FormName(form)), x.data(), y.data(), ey);
    }
  }
}

// Calls of every length to 64 and of 1024 elements (the blocks of the FMA
// form, the pairs of the AVX2 form and the single groups at a call's end),
// with and without exact results among ordinary and special elements: each
// form gives the bits and flags of the x87 groups.
TEST(PowVariants, FloatLaneFormsAgreeAtEveryLength) {
  const size_t most = 1024;
  std::vector<float> x(most + 64), y(most + 64), xe(most + 64), ye(most + 64);
  FillMixed(x, y, 41);
  for (size_t i = 0; i < xe.size(); ++i) {
    // Ordinary elements only, with exact results in some runs of four.
    xe[i] = 0.75f + static_cast<float>(i % 29) * 0.0625f;
    ye[i] = static_cast<float>(static_cast<int>(i % 7) - 3) + 0.375f;
    if ((i / 4) % 3 == 1) {
      xe[i] = 2.0f;
      ye[i] = static_cast<float>(static_cast<int>(i % 11) - 5);
    }
  }
  const float ex = 0.5f;
  std::vector<size_t> lengths;
  for (size_t len = 1; len <= 64; ++len) lengths.push_back(len);
  lengths.push_back(most);
  for (const std::vector<float>* xs : {&x, &xe}) {
    const std::vector<float>& ys = xs == &x ? y : ye;
    for (const size_t len : lengths) {
      // Starting at an odd element too, so that the groups fall elsewhere.
      for (const size_t from : {size_t{0}, size_t{3}}) {
        const float* xp = xs->data() + from;
        const float* yp = ys.data() + from;
        for (const float* ey : {static_cast<const float*>(nullptr), &ex}) {
          const FloatLaneRun groups = RunFloatLanes(xp, yp, ey, len, LaneForm::kSse2, true);
          for (const LaneForm form : {LaneForm::kAvx2Fma, LaneForm::kAvx2, LaneForm::kSse2})
            ExpectSameRuns(RunFloatLanes(xp, yp, ey, len, form, false), groups,
                           std::string(ey ? "Powx" : "Pow") + FormName(form) + " length " +
                               std::to_string(len) + " from " + std::to_string(from),
                           xp, yp, ey);
        }
      }
    }
  }
}

// A destination inside the bases after their first element: later groups
// read earlier results, in the order of the AVX2 form's pairs, which the
// FMA form keeps for such calls (its blocks would read more before
// writing). In place, every form reads a group before writing it.
TEST(PowVariants, FloatLanesKeepTheOrderOfTheAvx2FormForOverlappingArrays) {
  const size_t n = 300;
  std::vector<float> x(n), y(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = 1.25f + static_cast<float>(i % 17) * 0.125f;
    y[i] = 0.5f + static_cast<float>(i % 5) * 0.25f;
  }
  const float ex = 1.25f;
  for (const size_t shift : {size_t{0}, size_t{1}, size_t{5}, size_t{8}, size_t{12}}) {
    for (const float* ey : {static_cast<const float*>(nullptr), &ex}) {
      FloatLaneRun runs[2];
      const LaneForm forms[2] = {LaneForm::kAuto, LaneForm::kAvx2};
      for (int f = 0; f < 2; ++f) {
        std::vector<float> buf(n + 16);
        std::memcpy(buf.data(), x.data(), n * sizeof(float));
        const size_t len = n - 16;
        runs[f] = RunFloatLanes(buf.data(), y.data(), ey, len, forms[f], false, buf.data() + shift);
      }
      ExpectSameRuns(runs[0], runs[1], std::string(ey ? "Powx" : "Pow") + " shift " + std::to_string(shift),
                     x.data(), y.data(), ey);
    }
  }
}

// The fast float kernel's ordinary groups run in AVX2 lanes or on the x87
// unit: the same bits and flags, on mixed arrays and on rows at the edges
// of the groups: x = 1 (log2 x is 0, not the cubic's value), y zero, signed
// zero and subnormal, |t| at the 512 bound, t just below 128 (the scale of
// 2^128 that stays unrounded, with a finite result), t where the scale is a
// subnormal float or zero, results that overflow or underflow; in calls of
// every length to 64 and of 1024, and with a destination inside the bases
// (where the x87 groups' order decides the results).
struct FastRun {
  std::vector<float> out;
  uint16_t x87Flags;
  uint32_t sseFlags;
};
FastRun RunFast(const float* x, const float* y, size_t n, bool x87, float* dst = nullptr) {
  FastRun result{std::vector<float>(n), 0, 0};
  float* out = dst ? dst : result.out.data();
  qmt::pow_fast32::ForceX87ForTesting(x87);
  std::feclearexcept(FE_ALL_EXCEPT);
  qmt::kernels::PowFast_32f(x, y, out, static_cast<int32_t>(n));
  result.x87Flags = qmt::ReadX87StatusWord() & FE_ALL_EXCEPT;
  result.sseFlags = qmt::ReadMxcsr() & FE_ALL_EXCEPT;
  qmt::pow_fast32::ForceX87ForTesting(false);
  if (dst) std::memcpy(result.out.data(), dst, n * sizeof(float));
  return result;
}
void ExpectSameFast(const FastRun& lanes, const FastRun& groups, const std::string& what,
                    const float* x, const float* y) {
  EXPECT_EQ(lanes.x87Flags, groups.x87Flags) << what;
  EXPECT_EQ(lanes.sseFlags, groups.sseFlags) << what;
  for (size_t k = 0; k < groups.out.size(); ++k)
    if (std::memcmp(&lanes.out[k], &groups.out[k], sizeof(float)) != 0) {
      ADD_FAILURE() << what << " element " << k << " x=" << x[k] << " y=" << y[k] << ": "
                    << lanes.out[k] << " vs the x87 groups' " << groups.out[k];
      break;
    }
}

TEST(PowVariants, FastFloatLanesGiveTheBitsOfTheX87Groups) {
  const size_t n = 4000;
  std::vector<float> x(n), y(n);
  FillMixed(x, y, 51);
  const float rows[][2] = {
      {1.0f, 3.5f},         {1.0f, -7.0f},        {2.5f, 0.0f},        {2.5f, -0.0f},
      {3.0f, 1e-45f},       {3.0f, -1e-40f},      {2.0f, 512.0f},      {2.0f, 512.01f},
      {0.5f, 511.9f},       {2.0f, -512.0f},      {2.0f, 127.99f},     {2.0f, 127.999f},
      {1.999f, 128.0f},     {2.0f, 128.0f},       {2.0f, 127.995f},    {2.0f, -148.7f},
      {2.0f, -130.5f},      {0.5f, 127.996f},
      {2.0f, -149.9f},      {2.0f, -151.0f},      {0.3f, 100.0f},      {1.2e-38f, 1.0f},
      {3.4e38f, 1.0f},      {3.4e38f, -1.0f},     {1.0000001f, 1e-20f}, {7.5f, -0.25f}};
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    for (size_t lane = 0; lane < 4; ++lane) {
      x[8 * r + lane] = rows[r][0];
      y[8 * r + lane] = rows[r][1];
    }
    x[8 * r + 4 + r % 4] = rows[r][0];
    y[8 * r + 4 + r % 4] = rows[r][1];
  }
  ExpectSameFast(RunFast(x.data(), y.data(), n, false), RunFast(x.data(), y.data(), n, true),
                 "mixed", x.data(), y.data());
  // Each row alone in a call of 16, among ordinary elements: flags that
  // another element of a long call would raise anyway count here.
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    float xr[16], yr[16];
    for (size_t i = 0; i < 16; ++i) {
      const bool row = i < 4 || i == 4 + r % 4;
      xr[i] = row ? rows[r][0] : 1.5f + static_cast<float>(i) * 0.125f;
      yr[i] = row ? rows[r][1] : 2.25f;
    }
    ExpectSameFast(RunFast(xr, yr, 16, false), RunFast(xr, yr, 16, true), "row " + std::to_string(r), xr, yr);
  }
  // Ordinary elements only (every block whole), then each length.
  std::vector<float> xo(1100), yo(1100);
  for (size_t i = 0; i < xo.size(); ++i) {
    xo[i] = 0.25f + static_cast<float>(i % 37) * 0.21875f;
    yo[i] = static_cast<float>(static_cast<int>(i % 23) - 11) * 1.375f;
  }
  for (const std::vector<float>* xs : {&x, &xo}) {
    const std::vector<float>& ys = xs == &x ? y : yo;
    for (size_t len = 1; len <= 1024; len = len < 64 ? len + 1 : 1024) {
      for (const size_t from : {size_t{0}, size_t{3}}) {
        const float* xp = xs->data() + from;
        const float* yp = ys.data() + from;
        ExpectSameFast(RunFast(xp, yp, len, false), RunFast(xp, yp, len, true),
                       "length " + std::to_string(len) + " from " + std::to_string(from), xp, yp);
      }
      if (len == 1024) break;
    }
  }
  // In place and with the destination inside the bases.
  for (const size_t shift : {size_t{0}, size_t{1}, size_t{4}, size_t{9}}) {
    FastRun runs[2];
    for (int f = 0; f < 2; ++f) {
      std::vector<float> buf(xo.begin(), xo.begin() + 300);
      runs[f] = RunFast(buf.data(), yo.data(), 280, f == 1, buf.data() + shift);
    }
    ExpectSameFast(runs[0], runs[1], "shift " + std::to_string(shift), xo.data(), yo.data());
  }
}

// A group whose bases include a signalling NaN and whose exponents are 0:
// every result is 1 and no element raises a flag, but Pow's groups raise
// the invalid flag (as their first x87 form did, which read the bases on the
// x87 unit); the same flags in the lanes and on the x87 unit.
TEST(PowVariants, FloatLanesRaiseTheFlagsOfTheX87GroupsForSignallingBases) {
  const float xs[4] = {qmt::FloatOf(0x7FA00000), 1.5f, 3.0f, 0.7f};
  const float ys[4] = {0.0f, 0.0f, -0.0f, 0.0f};
  for (const bool powx : {false, true}) {
    uint16_t flags[4];
    // x87 groups, then the lane forms.
    const LaneForm forms[4] = {LaneForm::kSse2, LaneForm::kAvx2Fma, LaneForm::kAvx2, LaneForm::kSse2};
    for (int mode = 0; mode < 4; ++mode) {
      qmt::pow32::ForceFormForTesting(forms[mode]);
      const uint32_t mxcsr = qmt::ReadMxcsr();
      if (mode == 0) qmt::WriteMxcsr(mxcsr | 0x40);
      float r[4];
      std::feclearexcept(FE_ALL_EXCEPT);
      if (powx)
        qmt::kernels::Powx_32f(xs, 0.0f, r, 4);
      else
        qmt::kernels::Pow_32f(xs, ys, r, 4);
      flags[mode] = qmt::ReadX87StatusWord() & FE_ALL_EXCEPT;
      qmt::WriteMxcsr(mxcsr);
      qmt::pow32::ForceFormForTesting(LaneForm::kAuto);
      for (const float v : r) EXPECT_EQ(v, 1.0f);
    }
    for (int mode = 1; mode < 4; ++mode)
      EXPECT_EQ(flags[mode], flags[0]) << (powx ? "Powx" : "Pow") << FormName(forms[mode]);
    // (Powx's x87 groups read the bases through the x87 unit too where the
    // compiler keeps floats there, as on i386.)
    if (!powx) {
      EXPECT_NE(flags[0] & FE_INVALID, 0) << "Pow";
    }
  }
}

// The same for the accurate double kernel, whose lanes also leave to the
// x87 groups the groups outside their own bounds: exponents near 2^-800,
// r = 0 (integer t), n at the pair loop's limits -963 and 1022, the huge
// bound on |y log2 x|, bases next to 1.
TEST(PowVariants, DoubleLanesGiveTheBitsOfTheX87Groups) {
  const size_t n = 4000;
  std::vector<double> x(n), y(n);
  FillMixed(x, y, 32);
  const double rows[][2] = {
      {2.0, 3.0},           {2.0, 0.5},           {3.0, 1e-3},          {2.0, 1022.5},
      {2.0, 1023.0},        {2.0, -963.0},        {2.0, -963.5},        {2.0, -964.0},
      {2.0, -1074.0},       {0.5, 1023.0},        {7.0, 0x1p-799},      {7.0, 0x1p-801},
      {7.0, -0x1p-800},     {7.0, 1e-300},        {1.0000000000000002, 1e15},
      {0.9999999999999999, -3e15}, {1.0000000000000002, 0x1p60}, {2.0, 4095.0},
      {2.0, 4097.0},        {1.5, -2000.0},       {1e-300, 3.4},        {1e300, -3.3},
      {0.7, 0.3},           {1.4990234375, 2.0},  {1.4990234374999998, 2.0}};
  for (size_t r = 0; r < sizeof rows / sizeof rows[0]; ++r) {
    for (size_t lane = 0; lane < 4; ++lane) {
      x[8 * r + lane] = rows[r][0];
      y[8 * r + lane] = rows[r][1];
    }
    x[8 * r + 4 + r % 4] = rows[r][0];
    y[8 * r + 4 + r % 4] = rows[r][1];
  }
  struct Run {
    std::vector<double> out;
    uint16_t x87Flags;
    uint32_t sseFlags;
  };
  // The kernels themselves, on this thread: the flags are this thread's.
  auto run = [&](const double* ey, bool forceSse, bool x87) {
    Run result{std::vector<double>(n), 0, 0};
    qmt::pow64::ForceSseForTesting(forceSse);
    const uint32_t mxcsr = qmt::ReadMxcsr();
    if (x87) qmt::WriteMxcsr(mxcsr | 0x40);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (ey)
      qmt::kernels::Powx_64f(x.data(), *ey, result.out.data(), static_cast<int32_t>(n));
    else
      qmt::kernels::Pow_64f(x.data(), y.data(), result.out.data(), static_cast<int32_t>(n));
    result.x87Flags = qmt::ReadX87StatusWord() & FE_ALL_EXCEPT;
    result.sseFlags = qmt::ReadMxcsr() & FE_ALL_EXCEPT;
    qmt::WriteMxcsr(mxcsr);
    qmt::pow64::ForceSseForTesting(false);
    return result;
  };
  const double ex[] = {-1.5, 3.0, 0x1p-801, 1023.5};
  std::vector<const double*> exponents = {nullptr};
  for (const double& e : ex) exponents.push_back(&e);
  for (const double* ey : exponents) {
    const char* name = ey ? "Powx 64f" : "Pow 64f A53";
    const Run groups = run(ey, false, true);
    for (const bool forceSse : {false, true}) {
      const Run lanes = run(ey, forceSse, false);
      EXPECT_EQ(lanes.x87Flags, groups.x87Flags) << name << (forceSse ? " SSE2" : "");
      EXPECT_EQ(lanes.sseFlags, groups.sseFlags) << name << (forceSse ? " SSE2" : "");
      for (size_t k = 0; k < n; ++k)
        if (std::memcmp(&lanes.out[k], &groups.out[k], sizeof(double)) != 0) {
          ADD_FAILURE() << name << (forceSse ? " SSE2" : "") << " element " << k << " x=" << x[k]
                        << " y=" << (ey ? *ey : y[k]) << ": " << lanes.out[k] << " vs the x87 groups' "
                        << groups.out[k];
          break;
        }
    }
  }
}

TEST(PowVariants, DoubleClassesThatShareAKernelAgree) {
  const size_t n = 20000;
  std::vector<double> x(n), y(n), a(n), b(n);
  FillMixed(x, y, 5);
  for (const double ex : {3.0, -2.5, 0.5, 1e-3, 700.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
    qmtvm::Call(*qmtvm::FindExport("qmtsPowx_64f_A50"), x.data(), nullptr, a.data(), nullptr, &ex, n);
    qmtvm::Call(*qmtvm::FindExport("qmtsPowx_64f_A53"), x.data(), nullptr, b.data(), nullptr, &ex, n);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(double)), 0) << "Powx 64f, y = " << ex;
  }
  for (const double ex : {3.0, -2.5, 0.5, 700.0}) {
    std::vector<double> ey(n, ex);
    qmtvm::Call(*qmtvm::FindExport("qmtsPowx_64f_A53"), x.data(), nullptr, a.data(), nullptr, &ex, n);
    qmtvm::Call(*qmtvm::FindExport("qmtsPow_64f_A53"), x.data(), ey.data(), b.data(), nullptr, nullptr, n);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(double)), 0) << "Powx, Pow A53, y = " << ex;
  }
}

}  // namespace
