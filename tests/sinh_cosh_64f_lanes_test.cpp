// The double Sinh and Cosh kernels with their AVX2 lanes against the same
// kernels held on the x87 steps: the same bits, statuses, reports and flags
// of both units, for the arguments the lanes must leave to the x87 steps
// (the x87 value and the exact value of the same steps rounding apart, x87
// values on a midpoint or on a double, products x log2 e on a 64-bit tie,
// t + S64 on the double rounding's edge, the range edges) in every lane
// position, mixed calls, in place and overlapping arrays, and callers whose
// state keeps the x87 steps.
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
#include "real/hyperbolic/sinh_cosh_64f_lanes.h"
#include "real/hyperbolic/sinh_cosh_tables.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

const char* const kExports[] = {"qmtsSinh_64f_A50", "qmtsSinh_64f_A53", "qmtsCosh_64f_A50",
                                "qmtsCosh_64f_A53"};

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
  qmtvm::lanes::ExpectSameOneCall(qmt::sinh_cosh64::ForceX87ForTesting, e, x, what, inPlace, shift);
}

// Arguments that must go to the x87 steps, with the reason.
struct LeftCase {
  double x;
  bool sinh;  // the function whose lanes must leave it
  const char* why;
};
const LeftCase kLeft[] = {
    // The x87 value v and the exact value of the same steps round to
    // different doubles (|v - v*| up to 0.0011 units in a search of 10^7).
    {0x1.d8bfb41baf394p+0, true, "v and v* apart"},
    {-0x1.1460c9a17872ep+0, true, "v and v* apart"},
    {0x1.e81b3c0c88432p+3, true, "v and v* apart"},
    {-0x1.c58e3e3d3abbcp+8, true, "v and v* apart (one half)"},
    {0x1.c49a792821df9p+7, true, "v and v* apart (one half)"},
    {-0x1.6a10b5d29bc8dp-7, false, "v and v* apart"},
    {-0x1.ba3d2fd4b8c71p+3, false, "v and v* apart"},
    {0x1.2fc28a32f793ep+6, false, "v and v* apart (one half)"},
    {0x1.31a0a8c4f8f9p-1, false, "v and v* apart"},
    {-0x1.a401cbe77f6bp-1, false, "v and v* apart"},
    // v exactly on a midpoint (the store rounds it to even).
    {-0x1.a1a810c3ea20ap-6, true, "v on a midpoint"},
    {-0x1.09bd6da4b9d35p+9, true, "v on a midpoint"},
    {-0x1.3cd0f129f2e8p-10, false, "v on a midpoint"},
    {0x1.4e6882ab199dp+3, false, "v on a midpoint"},
    // v exactly a double (its store raises no precision flag).
    {-0x1.57e45075d24fep+1, true, "v a double"},
    {0x1.910d300cfac2ap-5, true, "v a double"},
    {-0x1.4d9cbacf6544fp+9, false, "v a double (one half)"},
    {0x1.bfddd6bbd6e1p+0, false, "v a double"},
    // x log2 e exactly halfway between two 64-bit values (x = 9, 11 or
    // 14 times a power of two, log2 e being 4 times an odd integer).
    {1.125, true, "x log2 e on a 64-bit tie"},
    {-11.0, true, "x log2 e on a 64-bit tie"},
    {56.0, false, "x log2 e on a 64-bit tie (one half)"},
    {0.6875, false, "x log2 e on a 64-bit tie"},
    {-0.4375, false, "x log2 e on a 64-bit tie"},
    // t one half step from a multiple of 2^-14, where the two roundings of
    // t + S64 decide n.
    {0x1.049f9333fc28cp-10, true, "t + S64 at half a step"},
    {0x1.62dea45ee3e06p-2, true, "t + S64 at half a step"},
    {-0x1.62e16a2743bfbp-1, false, "t + S64 at half a step"},
    {0x1.7e73203ad1619p+4, false, "t + S64 at half a step (one half)"},
    {0x1.eac0ee9074616p+8, true, "t + S64 at half a step (one half)"},
    // x log2 e rounded to double a power of two (below it the 64-bit unit
    // halves): x = ln 2 / 2 and -ln 2.
    {0x1.62e42fefa39efp-2, true, "x log2 e next to a power of two"},
    {-0x1.62e42fefa39efp-1, false, "x log2 e next to a power of two"},
    // Outside the lanes' range.
    {0x1.f0000ffffffffp-11, true, "Sinh's series"},
    {0x1.fffffffffffffp-31, false, "Cosh below 2^-30"},
    {0x1.0000000000001p-30, false, "Cosh next to the double 1"},
    {707.0, true, "the extended scale"},
    {-707.0, false, "the extended scale"},
};

// Ordinary arguments the lanes store, around each boundary of their
// forms: the series bound, t near 1/2 (E+ - E- exact below, rounded
// above), t near -1 (the scale's step), the one-half form from 24 on, the double
// scale's end, Cosh near 2^-30.
struct StoredCase {
  double x;
  bool sinh, cosh;
};
const StoredCase kStored[] = {
    {0x1.f000100000001p-11, true, true}, {0x1.62e42p-2, true, true},
    {-0x1.62e44p-1, true, true},
    {0x1.62e5p-2, true, true},           {0x1.62e4p-2, true, true}, {0x1.7ffffffffffffp+4, true, true},
    {-24.0000000000001, true, true},     {706.99999999999989, true, true},
    {0x1.0000000000001p-28, false, true}, {-1.3, true, true},
    {2.7, true, true},
};

TEST(SinhCosh64Lanes, TableProductsAreTheUnitsForEveryIndex) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA";
  using namespace qmt::sinh_cosh_tables;
  for (uint32_t n = 0; n < 16384; n += 4) {
    const uint32_t idx[4] = {n, n + 1, n + 2, n + 3};
    double head[4], tail[4];
    qmt::sinh_cosh64::TableProductsForTesting(idx, head, tail);
    for (int k = 0; k < 4; ++k) {
      const uint32_t m = idx[k];
      long double e = qmt::Load(kT1[(m >> 4) & 31]) * qmt::Load(kT0[(m >> 9) & 31]);
      e = e * qmt::Load(kT2[m & 15]);
      const long double lanes = static_cast<long double>(head[k]) + static_cast<long double>(tail[k]);
      ASSERT_TRUE(lanes == e) << "n " << m;
    }
  }
}

// The lanes leave exactly these lanes, and store the ordinary ones.
TEST(SinhCosh64Lanes, LanesLeaveTheArgumentsTheyCannotDecide) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA";
  for (const LeftCase& c : kLeft)
    for (int lane = 0; lane < 4; ++lane) {
      double x[4] = {1.75e-2, -3.25, 100.5, 0.8}, y[4];
      x[lane] = c.x;
      uint8_t left = 0;
      const bool stored = c.sinh ? qmt::sinh_cosh64::SinhGroups(x, y, 1, &left)
                                 : qmt::sinh_cosh64::CoshGroups(x, y, 1, &left);
      EXPECT_TRUE(stored) << c.why << " " << c.x;
      EXPECT_EQ(left, 1u << lane) << c.why << " " << std::hexfloat << c.x << " lane " << lane;
    }
  for (const StoredCase& c : kStored)
    for (bool sinh : {true, false}) {
      if (!(sinh ? c.sinh : c.cosh)) continue;
      const double v = c.x;
      double x[4] = {v, v, v, v}, y[4];
      uint8_t left = 0xF;
      const bool stored = sinh ? qmt::sinh_cosh64::SinhGroups(x, y, 1, &left)
                               : qmt::sinh_cosh64::CoshGroups(x, y, 1, &left);
      EXPECT_TRUE(stored) << std::hexfloat << v << (sinh ? " Sinh" : " Cosh");
      EXPECT_EQ(left, 0u) << std::hexfloat << v;
    }
}

// Each argument of both tables in every position of calls of 1 to 11
// elements among ordinary ones: the lanes give the x87 steps' outcome.
TEST(SinhCosh64Lanes, EveryLanePositionGivesTheX87Outcome) {
  std::vector<double> args;
  for (const LeftCase& c : kLeft) args.push_back(c.x);
  for (const StoredCase& c : kStored) args.push_back(c.x);
  for (double v : {0.0, -0.0, 0x1p-1074, 710.47586007394386, 710.47586007394398, -711.0, 1e300,
                   HUGE_VAL, -HUGE_VAL, std::nan(""), 23.0, -300.25})
    args.push_back(v);
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (double a : args)
      for (int len = 1; len <= 11; ++len)
        for (int at = 0; at < len; ++at) {
          std::vector<double> x(len);
          for (int k = 0; k < len; ++k) x[k] = 0.3 + 1.7 * k * (k % 2 ? -1 : 1);
          x[at] = a;
          char what[64];
          std::snprintf(what, sizeof what, "%a at %d of %d", a, at, len);
          ExpectSame(*e, x, what);
        }
  }
}

// Long calls mixing all kinds of arguments, separate, in place, and with
// the destination one element after or before the source.
TEST(SinhCosh64Lanes, MixedCallsInPlaceAndOverlapping) {
  std::mt19937_64 rng(64);
  std::uniform_real_distribution<double> wide(-712.0, 712.0), mid(-26.0, 26.0), small(-0.02, 0.02);
  std::vector<double> x(3001);
  for (size_t i = 0; i < x.size(); ++i) {
    switch (rng() % 8) {
      case 0: x[i] = kLeft[rng() % (sizeof kLeft / sizeof kLeft[0])].x; break;
      case 1: {
        uint64_t b = rng();
        std::memcpy(&x[i], &b, 8);
        break;
      }
      case 2: case 3: x[i] = wide(rng); break;
      case 4: case 5: x[i] = mid(rng); break;
      default: x[i] = small(rng);
    }
  }
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    ExpectSame(*e, x, "separate");
    ExpectSame(*e, x, "in place", true, 0);
    ExpectSame(*e, x, "destination one after", true, 1);
    ExpectSame(*e, x, "destination one before", true, -1);
  }
}

// An ordinary call leaves the x87 precision flag and MXCSR's flags as
// they were before it, raised or not.
TEST(SinhCosh64Lanes, LanesLeaveTheX87StepsFlags) {
  const std::vector<double> x = {0.5, 1.5, -2.5, 3.5, 40.5, -50.5, 0.01, 7.5, 8.5};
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
TEST(SinhCosh64Lanes, CallersSseStateKeepsTheX87Steps) {
  std::vector<double> x(40);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.37 * static_cast<double>(i + 1) - 7.0;
  const uint32_t saved = qmt::ReadMxcsr();
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    std::vector<double> want(x.size()), got(x.size());
    qmtvm::Call(*e, x.data(), nullptr, want.data(), nullptr, nullptr, 40);
    // Toward zero, downward, flush to zero, denormals as zero, the
    // precision and the underflow exceptions unmasked.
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
