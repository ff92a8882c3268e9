// The double Acosh and Asinh kernels with their AVX2 lanes against the
// same kernels held on the x87 steps: the same bits, statuses, reports (and
// their order) and flags of both units, for the arguments the lanes must
// leave to the x87 steps (the x87 value and the exact value of the same
// steps rounding apart, x87 values on a midpoint or on a double, the range
// edges) in every lane position, batches of every shape with reported
// elements, in place and overlapping arrays, and callers whose state keeps
// the x87 steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "lanes_outcome.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/x87.h"
#include "real/hyperbolic/inv_hyperbolic_64f_lanes.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

const char* const kExports[] = {"qmtsAcosh_64f_A50", "qmtsAcosh_64f_A53", "qmtsAsinh_64f_A50",
                                "qmtsAsinh_64f_A53"};

// The lanes exist in the x86-64 build only (the i386 one keeps the x87 steps).
bool HasLanes() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// The call with the lanes allowed leaves what it leaves on the x87 steps.
void ExpectSame(const qmtvm::ExportInfo& e, const std::vector<double>& x, const std::string& what,
                bool inPlace = false, int shift = 0) {
  qmtvm::lanes::ExpectSameOneCall(qmt::inv_hyperbolic64::ForceX87ForTesting, e, x, what, inPlace, shift);
}

// Arguments that must go to the x87 steps, with the reason.
struct LeftCase {
  double x;
  bool asinh;  // the function whose lanes must leave it
  const char* why;
};
const LeftCase kLeft[] = {
    // The x87 value v and the exact value of the same steps (from the same
    // y) round to different doubles (|v - v*| up to 0.0007 units in a
    // search of 10^7).
    {0x1.08710395aeecfp+41, false, "v and v* apart"},
    {0x1.022909605830dp+0, false, "v and v* apart"},
    {0x1.05c59302bab05p+27, false, "v and v* apart"},
    {0x1.091e92569c722p+3, false, "v and v* apart"},
    {0x1.00e69fa1c3d3p+0, false, "v and v* apart"},
    {0x1.1c2ffa2fe29f2p+35, true, "v and v* apart"},
    {-0x1.15e67ac86fe6fp+44, true, "v and v* apart"},
    {0x1.d7a6ab4033585p-1, true, "v and v* apart"},
    {-0x1.aea3347ef638cp-3, true, "v and v* apart"},
    {0x1.23de3f9f858a6p+3, true, "v and v* apart"},
    // v exactly on a midpoint (the store rounds it to even).
    {0x1.12e3e9a1b40aep+31, false, "v on a midpoint"},
    {0x1.fdfcbc41189d5p+1, false, "v on a midpoint"},
    {0x1.e0c83579b67ccp+2, true, "v on a midpoint"},
    {-0x1.2dcda6745a9d5p+35, true, "v on a midpoint"},
    // v exactly a double (its store raises no precision flag).
    {0x1.d94dfcf009ebfp+3, false, "v a double"},
    {0x1.00a59314af0b3p+0, false, "v a double"},
    {0x1.653a3e62dd8fep-8, true, "v a double"},
    {-0x1.2fd69c564ca2cp-9, true, "v a double"},
    // Outside the lanes' range.
    {0x1.001ffffffffffp+0, false, "Acosh's series"},
    {0x1p+500, false, "2^500"},
    {0x1.fffffffffffffp-10, true, "Asinh's series"},
    {-0x1p+500, true, "2^500"},
    {0.5, false, "Acosh's domain"},
};

// Ordinary arguments the lanes decide, at the edges of their range and of
// the forms of y: Acosh from 1 + 2^-11, Asinh from 2^-9 and at 1 (x x + 1
// is 2), both up to 2^500, y on either side of 2 (e = 0 and 1).
struct StoredCase {
  double x;
  bool acosh, asinh;
};
const StoredCase kStored[] = {
    {0x1.0020000000001p+0, true, false}, {0x1.0000000000001p-9, false, true},
    {1.0, false, true},                  {0x1.ffffffffffffdp+499, true, true},
    {1.25, true, true},                  {-3.0, false, true},
    {0x1.0cp+0, true, false},            {0x1.0cp-1, false, true},
};

// The lanes leave exactly these lanes, and decide the ordinary ones.
TEST(InvHyperbolic64Lanes, LanesLeaveTheArgumentsTheyCannotDecide) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA";
  for (const LeftCase& c : kLeft)
    for (int lane = 0; lane < 4; ++lane) {
      double x[4] = {2.7, 1.85, 5.5, 3.15}, y[4];
      x[lane] = c.x;
      uint8_t left = 0;
      const bool decided = c.asinh ? qmt::inv_hyperbolic64::AsinhGroups(x, y, 1, &left)
                                   : qmt::inv_hyperbolic64::AcoshGroups(x, y, 1, &left);
      EXPECT_TRUE(decided) << c.why << " " << c.x;
      EXPECT_EQ(left, 1u << lane) << c.why << " " << std::hexfloat << c.x << " lane " << lane;
    }
  for (const StoredCase& c : kStored)
    for (bool asinh : {true, false}) {
      if (!(asinh ? c.asinh : c.acosh)) continue;
      double x[4] = {c.x, c.x, c.x, c.x}, y[4];
      uint8_t left = 0xF;
      const bool decided = asinh ? qmt::inv_hyperbolic64::AsinhGroups(x, y, 1, &left)
                                 : qmt::inv_hyperbolic64::AcoshGroups(x, y, 1, &left);
      EXPECT_TRUE(decided) << std::hexfloat << c.x << (asinh ? " Asinh" : " Acosh");
      EXPECT_EQ(left, 0u) << std::hexfloat << c.x;
    }
}

// y = x + sqrt(x x -+ 1) as the lanes form it against the unit (64-bit
// significand, rounding to nearest): every lane the lanes keep has the
// unit's significand and exponent, over the lanes' whole range (near its
// ends, around powers of two, up to 2^500, and x x +- 1 near powers of two).
TEST(InvHyperbolic64Lanes, YIsTheUnitsForEveryKeptLane) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA";
  std::mt19937_64 rng(66);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int kept = 0;
  for (bool asinh : {false, true})
    for (int n = 0; n < 40000; ++n) {
      double x[4];
      for (double& v : x) {
        const double m = unit(rng);
        switch (rng() % 5) {
          case 0: v = asinh ? 0x1p-9 * (1 + m * 0x1p-20) : 1.00048828125 * (1 + m * 0x1p-20); break;
          case 1: v = std::ldexp(1 + m * 0x1p-30, static_cast<int>(rng() % 500)); break;
          case 2: v = std::sqrt(std::ldexp(1.0, static_cast<int>(rng() % 60)) + (asinh ? -1.0 : 1.0)) * (1 + (m - 0.5) * 0x1p-45); break;
          case 3: v = std::exp(m * 345.0); break;
          default: v = 1.0 + m * 9.0;
        }
        if (!asinh && v < 1.00048828125) v = 1.5;
      }
      uint64_t sig[4];
      uint32_t ebits[4];
      uint8_t left = 0;
      qmt::inv_hyperbolic64::YForTesting(asinh, x, sig, ebits, &left);
      for (int k = 0; k < 4; ++k) {
        if ((left >> k) & 1) continue;
        ++kept;
        const long double a = x[k] < 0 ? -static_cast<long double>(x[k]) : static_cast<long double>(x[k]);
        const long double y = a + qmt::x87::Fsqrt(asinh ? a * a + 1.0L : a * a - 1.0L);
        const qmt::Ext80 e = qmt::Ext80Of(y);
        ASSERT_EQ(sig[k], e.significand) << std::hexfloat << x[k] << (asinh ? " Asinh" : " Acosh");
        ASSERT_EQ(static_cast<int>(ebits[k]) - 1023, static_cast<int>(e.signExponent & 0x7FFF) - 16383)
            << std::hexfloat << x[k];
      }
    }
  EXPECT_GT(kept, 300000);
}

// Each argument of both tables, and special ones, in every position of
// calls of 1 to 13 elements among ordinary ones.
TEST(InvHyperbolic64Lanes, EveryLanePositionGivesTheX87Outcome) {
  std::vector<double> args;
  for (const LeftCase& c : kLeft) args.push_back(c.x);
  for (const StoredCase& c : kStored) args.push_back(c.x);
  for (double v : {0.0, -0.0, 0x1p-1074, -1.0, 1.0004, 0x1.fffffffffffffp+1023, HUGE_VAL, -HUGE_VAL,
                   std::nan(""), -std::nan("")})
    args.push_back(v);
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (double a : args)
      for (int len = 1; len <= 13; ++len)
        for (int at = 0; at < len; ++at) {
          std::vector<double> x(len);
          for (int k = 0; k < len; ++k) x[k] = 1.3 + 1.7 * k;
          x[at] = a;
          char what[64];
          std::snprintf(what, sizeof what, "%a at %d of %d", a, at, len);
          ExpectSame(*e, x, what);
        }
  }
}

// Long calls (batches of 128 elements and a last one of every shape) with
// all kinds of arguments, Acosh's reported ones among them: separate, in
// place, and with the destination one element after or before the source.
TEST(InvHyperbolic64Lanes, BatchesInPlaceAndOverlapping) {
  std::mt19937_64 rng(65);
  std::uniform_real_distribution<double> one(1.0, 1.01), wide(-20.0, 20.0), huge(-300.0, 300.0);
  std::vector<double> x(1000);
  for (size_t i = 0; i < x.size(); ++i) {
    switch (rng() % 8) {
      case 0: x[i] = kLeft[rng() % (sizeof kLeft / sizeof kLeft[0])].x; break;
      case 1: {
        uint64_t b = rng();
        std::memcpy(&x[i], &b, 8);
        break;
      }
      case 2: x[i] = one(rng); break;
      case 3: x[i] = std::exp(huge(rng)); break;
      default: x[i] = wide(rng);
    }
  }
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (size_t len : {size_t{4}, size_t{130}, size_t{256}, size_t{258}, size_t{385}, x.size()}) {
      const std::vector<double> part(x.begin(), x.begin() + len);
      const std::string n = std::to_string(len);
      ExpectSame(*e, part, "separate, " + n);
      ExpectSame(*e, part, "in place, " + n, true, 0);
      ExpectSame(*e, part, "destination one after, " + n, true, 1);
      ExpectSame(*e, part, "destination one before, " + n, true, -1);
    }
  }
}

// An ordinary call leaves the x87 precision flag and MXCSR's flags as
// they were before it, raised or not.
TEST(InvHyperbolic64Lanes, LanesLeaveTheX87StepsFlags) {
  const std::vector<double> x = {1.5, 2.5, 3.5, 40.5, 1e10, 7.25, 1.01, 8.5, 9.5};
  std::vector<double> y(x.size());
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (uint32_t before : {0x00u, 0x20u, 0x3Fu}) {
      qmtvm::fingerprint::ClearFlags();
      qmt::WriteMxcsr(qmt::ReadMxcsr() | before);
      qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, static_cast<int32_t>(x.size()));
      const uint64_t flags = qmtvm::fingerprint::Flags();
      qmtvm::fingerprint::ClearFlags();
      EXPECT_EQ(flags, (uint64_t{0x20} << 8) | before) << name << std::hex << " flags " << flags;
    }
  }
}

// A caller whose MXCSR rounds otherwise, flushes, reads denormals as zero
// or unmasks an exception keeps the x87 steps: the same results and its
// MXCSR back as it was.
TEST(InvHyperbolic64Lanes, CallersSseStateKeepsTheX87Steps) {
  std::vector<double> x(40);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 1.0 + 0.37 * static_cast<double>(i + 1);
  const uint32_t saved = qmt::ReadMxcsr();
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    std::vector<double> want(x.size()), got(x.size());
    qmtvm::Call(*e, x.data(), nullptr, want.data(), nullptr, nullptr, 40);
    for (uint32_t caller : {(saved & ~0xE03Fu) | 0x6000u, (saved & ~0xE03Fu) | 0x2000u,
                            (saved & ~0xE03Fu) | 0x8000u, (saved & ~0x003Fu) | 0x0040u,
                            saved & ~0x103Fu, saved & ~0x083Fu}) {
      qmt::WriteMxcsr(caller);
      qmtvm::Call(*e, x.data(), nullptr, got.data(), nullptr, nullptr, 40);
      const uint32_t after = qmt::ReadMxcsr();
      qmt::WriteMxcsr(saved);
      EXPECT_EQ(after, caller) << name << std::hex << " MXCSR " << caller;
      for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(Bits(got[i]), Bits(want[i])) << name << std::hex << " MXCSR " << caller << " element " << i;
    }
  }
}

}  // namespace
