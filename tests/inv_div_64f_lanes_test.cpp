// The double Inv and Div kernels with their AVX2 lanes against the x87
// steps alone: the same bits, statuses, reports and exception flags (x87
// status word and MXCSR apart) for the quotients the lanes must leave to
// the x87 steps (next to a rounding midpoint, next to a double, at the
// edges of the lanes' range, blocks whose product of divisors leaves the
// float range), for those they take, in every lane of a block, in place
// and not, and for the caller states that keep the lanes out.
#include "real/roots/inv_div_64f_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "frame/fpenv.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

double D(uint64_t b) {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

bool HasLanes() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// The x87 steps alone for the scope's lifetime.
struct X87Only {
  X87Only() { qmt::inv_div64::ForceX87ForTesting(true); }
  ~X87Only() { qmt::inv_div64::ForceX87ForTesting(false); }
};

struct Outcome {
  std::vector<uint64_t> y;
  int32_t status = 0;
  uint64_t flags = 0;  // x87 status word bits << 8 | MXCSR bits
  std::vector<std::pair<int32_t, int32_t>> reports;
};

enum class Dst { Separate, Divisors, Dividends };

// One call of a double Inv or Div export (a unused for Inv), with the
// flags cleared before it and MXCSR's flags then set to `mxcsrBefore`.
Outcome RunOnce(const char* name, bool x87, std::vector<double> a, std::vector<double> b,
                Dst dst = Dst::Separate, uint32_t mxcsrBefore = 0) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  EXPECT_NE(e, nullptr) << name;
  Outcome o;
  if (e == nullptr) return o;
  const bool div = e->sources() == 2;
  std::vector<double> y(b.size(), -7.0);
  double* out = dst == Dst::Divisors ? b.data() : dst == Dst::Dividends ? a.data() : y.data();
  ReportCapture capture;
  {
    X87Only* forced = x87 ? new X87Only : nullptr;
    qmtvm::fingerprint::ClearFlags();
    qmt::WriteMxcsr(qmt::ReadMxcsr() | mxcsrBefore);
    const int32_t len = static_cast<int32_t>(b.size());
    o.status = div ? qmtvm::Call(*e, a.data(), b.data(), out, nullptr, nullptr, len)
                   : qmtvm::Call(*e, b.data(), nullptr, out, nullptr, nullptr, len);
    o.flags = qmtvm::fingerprint::Flags();
    qmtvm::fingerprint::ClearFlags();
    delete forced;
  }
  for (size_t i = 0; i < b.size(); ++i) o.y.push_back(Bits(out[i]));
  for (const qmt::ErrorRecord& r : capture.records()) o.reports.push_back({r.code, r.index});
  return o;
}

void ExpectSame(const char* name, const std::vector<double>& a, const std::vector<double>& b,
                const std::string& what, Dst dst = Dst::Separate, uint32_t mxcsrBefore = 0) {
  const Outcome want = RunOnce(name, true, a, b, dst, mxcsrBefore);
  const Outcome got = RunOnce(name, false, a, b, dst, mxcsrBefore);
  for (size_t i = 0; i < want.y.size(); ++i)
    EXPECT_EQ(want.y[i], got.y[i])
        << name << " " << what << " element " << i << std::hex << ": a " << Bits(a[i]) << " b "
        << Bits(b[i]) << ", x87 " << want.y[i] << ", lanes " << got.y[i];
  EXPECT_EQ(want.status, got.status) << name << " " << what;
  EXPECT_EQ(want.flags, got.flags)
      << name << " " << what << std::hex << ": x87 " << want.flags << ", lanes " << got.flags;
  EXPECT_EQ(want.reports, got.reports) << name << " " << what;
}

const char* const kInv[] = {"qmtsInv_64f_A50", "qmtsInv_64f_A53"};
const char* const kDiv[] = {"qmtsDiv_64f_A50", "qmtsDiv_64f_A53"};

// Ordinary neighbours for the elements under test.
const double kContext[] = {1.25,   -3.5, 0.75, 1e10,  -2.0e-7, 6.5,
                           1.0e-3, -0.3, 17.0, 2.5e5, -1.5,    0.125};

struct ElementCase {
  const char* what;
  uint64_t a, b;  // a unused by Inv
};

// Each case as the element of every lane of the first two blocks and of
// the tail, among ordinary elements; separate destination and in place.
void ExpectSameInEveryLane(const ElementCase& c, bool div) {
  for (const char* name : div ? kDiv : kInv)
    for (int32_t at = 0; at < 10; ++at) {
      std::vector<double> a(10), b(10);
      for (int k = 0; k < 10; ++k) {
        a[k] = kContext[(k + 5) % 12];
        b[k] = kContext[k];
      }
      a[at] = D(c.a);
      b[at] = D(c.b);
      const std::string what = std::string(c.what) + " at " + std::to_string(at);
      ExpectSame(name, a, b, what);
      ExpectSame(name, a, b, what + " in place", Dst::Divisors);
      if (div) ExpectSame(name, a, b, what + " in place of the dividends", Dst::Dividends);
    }
}

TEST(InvDiv64Lanes, TheLanesRunOnThisProcessor) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA: the x87 steps alone";
  EXPECT_TRUE(qmt::inv_div64::LanesApply());
  X87Only forced;
  EXPECT_FALSE(qmt::inv_div64::LanesApply());
}

// Reciprocals whose exact value lies within 2^-10 ulp of a rounding
// midpoint (found by an exact integer search), of a double, or just below
// a power of two (where the boundary below lies a quarter ulp away).
TEST(InvDiv64Lanes, InvNearRoundingBoundaries) {
  const ElementCase cases[] = {
      {"1/b 2.3e-5 ulp above a midpoint", 0, 0x3FF055DC28F6D0A0},
      {"1/b 2.2e-5 ulp above a midpoint", 0, 0x3FFC7192C4BFC606},
      {"1/b 4.0e-4 ulp below a midpoint", 0, 0x400045EF38AC8FC9},
      {"1/b 1.7e-5 ulp below a midpoint", 0, 0x40074A6831EEB9AC},
      {"1/b 8.0e-4 ulp above a midpoint", 0, 0x3FF39F1DCFC3EE6F},
      {"1/b just below a double", 0, 0x4000AAD759B3F861},
      {"1/b 2.8e-4 ulp above a double", 0, 0x3FFE4876FDFCB328},
      {"1/b 1e-3 ulp below a double", 0, 0x3FF721CCDCEC350D},
      {"b = 1 + 2^-52", 0, 0x3FF0000000000001},
      {"b = 1 - 2^-53", 0, 0x3FEFFFFFFFFFFFFF},
      {"b = -(1 + 3 2^-52) 2^-500", 0, 0xA0B0000000000003},
      {"b a power of two", 0, 0xC010000000000000},
  };
  for (const ElementCase& c : cases) ExpectSameInEveryLane(c, false);
}

TEST(InvDiv64Lanes, DivNearRoundingBoundaries) {
  const ElementCase cases[] = {
      {"a/b 6.7e-4 ulp above a midpoint", 0x3FFB837576B1062F, 0x4004FE9A8F4218BE},
      {"a/b 1.5e-4 ulp below a midpoint", 0x3FF037FD5D425AC0, 0x3FF4ABB11B04BA54},
      {"a/b 2.0e-4 ulp above a midpoint", 0x3FF60D0648C90C35, 0x3FF19590C8DA09AA},
      {"a/b 1.7e-4 ulp above a midpoint", 0x3FF719E852AF287E, 0x4006EF503AA8C787},
      {"a/b 3.7e-4 ulp above a midpoint", 0x3FF60B333A811430, 0x4005FE08B16C95E6},
      {"a/b 2.9e-5 ulp above a double", 0x3FF10E3C66ADB513, 0x3FF7556F2D8EC119},
      {"a/b 5.6e-4 ulp above a double", 0x3FFAD4A4E371D129, 0x40017B93B4315F43},
      {"a/b 7.3e-4 ulp above a double", 0x3FFCFBB02D6B4DAF, 0x3FF0F9322ECE393E},
      {"a one ulp below b", 0x3FF7FFFFFFFFFFFF, 0x3FF8000000000000},
      {"6/3, a double", 0x4018000000000000, 0x4008000000000000},
      {"-15/5, a double", 0xC02E000000000000, 0x4014000000000000},
      {"0/3", 0x0000000000000000, 0x4008000000000000},
      {"-0/-3", 0x8000000000000000, 0xC008000000000000},
      {"0/inf", 0x0000000000000000, 0x7FF0000000000000},
      {"0/0, reported", 0x0000000000000000, 0x0000000000000000},
      {"0/subnormal", 0x0000000000000000, 0x000FFFFFFFFFFFFF},
      {"NaN/0, reported", 0x7FF8000000000000, 0x8000000000000000},
  };
  for (const ElementCase& c : cases) ExpectSameInEveryLane(c, true);
}

// Where the x87 block value and the correctly rounded quotient differ: the
// lanes must leave such a block (the x87 value is what the kernel stores).
TEST(InvDiv64Lanes, BlocksWhoseX87ValueIsNotTheNearestQuotientKeepIt) {
  const uint64_t divisors[] = {0x3FF055DC28F6D0A0, 0x3FFC7192C4BFC606, 0x400045EF38AC8FC9,
                               0x40074A6831EEB9AC};
  for (uint64_t d : divisors) {
    const std::vector<double> b = {D(d), 1.25, 1.75, 1.375};
    const Outcome x87 = RunOnce("qmtsInv_64f_A53", true, b, b);
    EXPECT_NE(x87.y[0], Bits(1.0 / D(d))) << std::hex << d;
    EXPECT_EQ(RunOnce("qmtsInv_64f_A53", false, b, b).y, x87.y) << std::hex << d;
  }
  const uint64_t pairs[][2] = {{0x3FFB837576B1062F, 0x4004FE9A8F4218BE},
                               {0x3FF037FD5D425AC0, 0x3FF4ABB11B04BA54},
                               {0x3FF60D0648C90C35, 0x3FF19590C8DA09AA},
                               {0x3FF719E852AF287E, 0x4006EF503AA8C787}};
  for (const auto& p : pairs) {
    const std::vector<double> a = {D(p[0]), 1.5, 1.5, 1.5}, b = {D(p[1]), 1.25, 1.75, 1.375};
    const Outcome x87 = RunOnce("qmtsDiv_64f_A53", true, a, b);
    EXPECT_NE(x87.y[0], Bits(D(p[0]) / D(p[1]))) << std::hex << p[0] << " " << p[1];
    EXPECT_EQ(RunOnce("qmtsDiv_64f_A53", false, a, b).y, x87.y) << std::hex << p[0];
  }
}

// The edges of the lanes' range and special operands.
TEST(InvDiv64Lanes, RangeEdgesAndSpecials) {
  const ElementCase cases[] = {
      {"b = 2^-1022 (1/b = 2^1022)", 0x3FF8000000000000, 0x0010000000000000},
      {"b just above 2^-1022", 0x3FF8000000000000, 0x0010000000000001},
      {"b = 2^-1021", 0x3FF8000000000000, 0x0020000000000000},
      {"b subnormal", 0x3FF8000000000000, 0x000FFFFFFFFFFFFF},
      {"b the smallest subnormal", 0x3FF8000000000000, 0x0000000000000001},
      {"b = 2^960 (1/b = 2^-960)", 0x3FF8000000000000, 0x7BF0000000000000},
      {"b just below 2^960", 0x3FF8000000000000, 0x7BEFFFFFFFFFFFFF},
      {"b = 1.5 2^960", 0x3FF8000000000000, 0x7BF8000000000000},
      {"b = 2^961", 0x3FF8000000000000, 0x7C00000000000000},
      {"b the largest double", 0x3FF8000000000000, 0x7FEFFFFFFFFFFFFF},
      {"b +0, reported", 0x3FF8000000000000, 0x0000000000000000},
      {"b -0, reported", 0x3FF8000000000000, 0x8000000000000000},
      {"b +inf", 0x3FF8000000000000, 0x7FF0000000000000},
      {"b -inf", 0x3FF8000000000000, 0xFFF0000000000000},
      {"b quiet NaN", 0x3FF8000000000000, 0x7FF8000000000000},
      {"b signalling NaN", 0x3FF8000000000000, 0x7FF0000000000001},
      {"a = 2^-958", 0x0410000000000000, 0x3FF8000000000000},
      {"a just below 2^-958", 0x040FFFFFFFFFFFFF, 0x3FF8000000000000},
      {"a = 2^-958 over 2^-3", 0x0410000000000000, 0x3FC0000000000000},
      {"a subnormal", 0x000FFFFFFFFFFFFF, 0x3FE0000000000000},
      {"a = 2^-1022", 0x0010000000000000, 0x3FE0000000000000},
      {"2^-1022 over 1.04 2^-880: a - q b is no double", 0x0010000000000000, 0x08F0B3FB49D4C98B},
      {"a/b = 2^-960", 0x0420000000000000, 0x4030000000000000},
      {"a/b just below 2^-960", 0x0427FFFFFFFFFFFF, 0x4038000000000000},
      {"a/b near 2^1022", 0x7FE0000000000000, 0x4000000000000001},
      {"a/b = 2^1022", 0x7FE0000000000000, 0x4010000000000000},
      {"a/b overflows", 0x7FE0000000000000, 0x3FE0000000000000},
      {"a/b underflows", 0x0100000000000000, 0x7FE0000000000000},
      {"a +inf", 0x7FF0000000000000, 0x3FF8000000000000},
      {"a quiet NaN", 0x7FF8000000000000, 0x3FF8000000000000},
      {"a signalling NaN", 0x7FF4000000000000, 0x3FF8000000000000},
      {"inf/inf", 0x7FF0000000000000, 0xFFF0000000000000},
  };
  for (const ElementCase& c : cases) {
    ExpectSameInEveryLane(c, true);
    ExpectSameInEveryLane(c, false);
  }
}

// Blocks by the sum e of their divisors' exponents (the product P of the
// four lies in [2^e, 2^(e+4)]): float-normal P (the block steps), P
// rounding to an infinite or a zero float (overflow or underflow with
// inexact from the conversion, then the one-element steps), and the sums
// between, whose P may round to a subnormal float or to the largest ones.
// Powers of two with exact quotients (no inexact flag at all), one
// divisor with a fraction, and four (P up to 5.1 2^e, past 2^128 for
// e = 126).
TEST(InvDiv64Lanes, BlocksInEveryClassOfTheirProduct) {
  for (int e = -170; e <= 140; ++e) {
    if (e > -110 && e < 110 && e % 10 != 0) continue;
    const int base = static_cast<int>(std::floor(e / 4.0)), extra = e - 4 * base;
    for (int fractions : {0, 1, 4})
      for (int lane = 0; lane < 4; ++lane) {
        std::vector<double> a(9), b(9);
        for (int k = 0; k < 9; ++k) {
          const int ek = base + ((k + lane) % 4 < extra ? 1 : 0);
          const double m = fractions == 4 ? 1.5 : fractions == 1 && k % 4 == lane ? 1.8125 : 1.0;
          b[k] = (k % 3 == 1 ? -1 : 1) * std::ldexp(m, ek);
          a[k] = (k % 2 == 0 ? 3.0 : -0.5) * std::ldexp(1.0, (k % 5) - 2);
        }
        const std::string what = "e = " + std::to_string(e) + " with " + std::to_string(fractions) +
                                 " fractions, lane " + std::to_string(lane);
        for (const char* name : kInv) ExpectSame(name, a, b, what);
        for (const char* name : kDiv) ExpectSame(name, a, b, what);
      }
  }
}

// Blocks whose product P of divisors lies next to the float boundaries the
// x87 conversion of P meets: a multiple of 2^-149 (exact as a subnormal
// float: no underflow) or not, 2^-150 (rounds to zero: the one-element
// steps), 2^-126 (below it tiny; just below, rounding up to 2^-126, not
// tiny after rounding), the largest float and the midpoint above it
// (rounds to infinity). Each in every rotation, with signs.
TEST(InvDiv64Lanes, ProductsAtTheFloatBoundaries) {
  const double blocks[][4] = {
      {0x1.8p-36, 0x1.8p-36, 0x1.8p-36, 0x1.8p-36},        // 81 2^-148
      {0x1.8p-37, 0x1.8p-36, 0x1.8p-36, 0x1.8p-36},        // 81 2^-149
      {0x1.8p-38, 0x1.8p-37, 0x1.8p-36, 0x1.8p-36},        // 81 2^-150
      {0x1.4p-37, 0x1.8p-36, 0x1.8p-36, 0x1.8p-36},        // 135 2^-150
      {0x1p-37, 0x1p-37, 0x1p-37, 0x1p-39},                // 2^-150
      {0x1p-37, 0x1p-37, 0x1p-37, 0x1.0000000000001p-39},  // just above 2^-150
      {0x1p-37, 0x1p-37, 0x1p-37, 0x1.fffffffffffffp-40},  // just below 2^-150
      {0x1p-31, 0x1p-31, 0x1p-32, 0x1p-32},                // 2^-126
      {0x1.fffffffffffffp-32, 0x1p-31, 0x1p-32, 0x1p-32},  // just below 2^-126
      {0x1.ffffffp-32, 0x1p-31, 0x1p-32, 0x1p-32},         // 2^-126 (1 - 2^-25)
      {0x1.fffffep-32, 0x1p-31, 0x1p-32, 0x1p-32},         // 2^-126 (1 - 2^-24), a tie
      {0x1.fffffcp-32, 0x1p-31, 0x1p-32, 0x1p-32},         // the largest subnormal float
      {0x1.fffffap-32, 0x1p-31, 0x1p-32, 0x1p-32},         // 2^-126 (1 - 1.5 2^-23)
      {0x1.fffff7p-32, 0x1.3p-31, 0x1p-32, 0x1p-32},       // 1.19 2^-126
      {0x1.0000000000001p-31, 0x1p-31, 0x1p-32, 0x1p-32},  // just above 2^-126
      {0x1.7p-33, 0x1.3p-34, 0x1.1p-35, 0x1.dp-36},        // 3.3 2^-138, fractions
      {0x1.fffffep31, 0x1p32, 0x1p32, 0x1p32},             // the largest float
      {0x1.ffffffp31, 0x1p32, 0x1p32, 0x1p32},             // the midpoint above it
      {0x1.fffffefffffffp31, 0x1p32, 0x1p32, 0x1p32},      // just below the midpoint
      {0x1.ffffff0000001p31, 0x1p32, 0x1p32, 0x1p32},      // just above it
      {0x1.8p31, 0x1.8p31, 0x1.8p31, 0x1.8p31},            // 5.06 2^124
      {0x1.fffffffffffffp31, 0x1.fffffffffffffp31, 0x1.fffffffffffffp31,
       0x1.fffffffffffffp31},  // 2^128 (1 - 2^-50) with e = 124: past the midpoint
      {0x1.fffffffffffffp31, 0x1.fffffffffffffp31, 0x1.fffffffffffffp31,
       0x1.fffffep31},  // 2^128 (1 - 2^-24) with e = 124: the largest float
  };
  for (const auto& blk : blocks)
    for (int rot = 0; rot < 4; ++rot)
      for (bool signs : {false, true}) {
        std::vector<double> a(9), b(9);
        for (int k = 0; k < 9; ++k) {
          b[k] = (signs && k % 3 == 0 ? -1 : 1) * blk[(k + rot) % 4];
          a[k] = k % 2 ? 3.0 : -0.75;
        }
        const std::string what =
            "product block " + std::to_string(blk[0]) + " rotated " + std::to_string(rot);
        for (const char* name : kInv) ExpectSame(name, a, b, what);
        for (const char* name : kDiv) ExpectSame(name, a, b, what);
      }
}

// Exact quotients: with divisors that are not powers of two the x87 block
// steps raise inexact (their reciprocals round), with powers of two
// nothing; the same mixed with inexact lanes.
TEST(InvDiv64Lanes, ExactQuotients) {
  const double blocks[][2][4] = {
      {{6, 9, 12, 15}, {3, 3, 3, 3}},         {{6, 9, 1, 15}, {3, 3, 3, 3}},
      {{6, 0.5, 12, 2}, {3, 0.25, 4, 8}},     {{1, 2, 4, 8}, {2, 4, 0.5, 0.125}},
      {{-6, 9, -12, 0}, {3, 3, 3, 5}},        {{0, -0.0, 0, 0}, {3, 2, 1e300, 1e-300}},
      {{0.75, 1.5, 3, 6}, {0.5, 2, 0.25, 8}},
  };
  for (const auto& blk : blocks)
    for (int rot = 0; rot < 4; ++rot) {
      std::vector<double> a(8), b(8);
      for (int k = 0; k < 8; ++k) {
        a[k] = blk[0][(k + rot) % 4];
        b[k] = blk[1][(k + rot) % 4];
      }
      for (const char* name : kDiv) ExpectSame(name, a, b, "exact block " + std::to_string(rot));
      for (const char* name : kInv) ExpectSame(name, a, b, "exact block " + std::to_string(rot));
    }
}

// Mixed calls of every length 1 to 17 at every offset, and MXCSR flags set
// or clear before the call (the lanes leave MXCSR as it was).
TEST(InvDiv64Lanes, MixedCallsAndMxcsrFlagsBefore) {
  const double specials[] = {0.0,      -0.0, INFINITY, -INFINITY, NAN,     4.9e-324, 0x1p-1022,
                             0x1p1023, 1.0,  3.0,      0x1p-958,  0x1p960, 0x1p40,   0x1p-40};
  std::mt19937_64 rng(29);
  auto value = [&]() {
    const int pick = static_cast<int>(rng() % 16);
    if (pick == 0) return specials[rng() % (sizeof specials / sizeof specials[0])];
    const int lo = pick < 9    ? -20
                   : pick < 13 ? -60
                               : -1074,
              hi = pick < 9    ? 20
                   : pick < 13 ? 60
                               : 1023;
    const double m = D(0x3FF0000000000000ull | (rng() >> 12));
    return ((rng() & 1) ? -1 : 1) * std::ldexp(m, lo + static_cast<int>(rng() % (hi - lo + 1)));
  };
  for (int t = 0; t < 300; ++t) {
    const size_t n = 1 + rng() % 17;
    std::vector<double> a(n), b(n);
    for (size_t k = 0; k < n; ++k) {
      a[k] = value();
      b[k] = value();
    }
    for (uint32_t before : {0u, 0x20u, 0x04u}) {
      const std::string what =
          "mixed call " + std::to_string(t) + " MXCSR flags " + std::to_string(before);
      ExpectSame(kInv[t % 2], a, b, what, Dst::Separate, before);
      ExpectSame(kDiv[t % 2], a, b, what, Dst::Separate, before);
    }
  }
}

// Callers whose MXCSR rounds otherwise or flushes keep the lanes out (the
// x87 steps' results do not depend on MXCSR); a destination overlapping a
// source one element on gives the x87 steps' order of loads and stores.
TEST(InvDiv64Lanes, CallerStatesAndOverlapKeepTheX87Steps) {
  const uint32_t saved = qmt::ReadMxcsr();
  for (uint32_t state : {0x6000u, 0x2000u, 0x8000u, 0x0040u}) {  // RC up/down, FZ, DAZ
    qmt::WriteMxcsr(saved | state);
    EXPECT_FALSE(qmt::inv_div64::LanesApply()) << std::hex << state;
    const std::vector<double> a = {1.5, -2.25, 7.0, 0.1, 3.0}, b = {3.0, 0.7, -1e-300, 1e300, 1.1};
    ExpectSame("qmtsInv_64f_A50", a, b, "MXCSR state " + std::to_string(state));
    ExpectSame("qmtsDiv_64f_A50", a, b, "MXCSR state " + std::to_string(state));
    qmt::WriteMxcsr(saved);
  }
  std::vector<double> buf(40);
  for (size_t k = 0; k < buf.size(); ++k)
    buf[k] = kContext[k % 12] * (1.0 + 0.01 * static_cast<double>(k));
  const qmtvm::ExportInfo* inv = qmtvm::FindExport("qmtsInv_64f_A53");
  const qmtvm::ExportInfo* div = qmtvm::FindExport("qmtsDiv_64f_A53");
  ASSERT_NE(inv, nullptr);
  ASSERT_NE(div, nullptr);
  for (int shift = 1; shift < 6; ++shift)
    for (bool isDiv : {false, true}) {
      std::vector<double> got[2];
      for (bool x87 : {true, false}) {
        std::vector<double> m = buf;
        X87Only* forced = x87 ? new X87Only : nullptr;
        if (isDiv)
          qmtvm::Call(*div, m.data(), m.data() + 2, m.data() + shift, nullptr, nullptr, 30);
        else
          qmtvm::Call(*inv, m.data(), nullptr, m.data() + shift, nullptr, nullptr, 30);
        delete forced;
        got[x87] = m;
      }
      for (size_t k = 0; k < buf.size(); ++k)
        EXPECT_EQ(Bits(got[0][k]), Bits(got[1][k]))
            << (isDiv ? "Div" : "Inv") << " shift " << shift << " element " << k;
    }
}

}  // namespace
