// RoundingDirectionProbe: the caller's rounding direction, read from the
// arithmetic itself (see rounding_common.h for the three sums and their
// values in each direction). It reads the direction of the unit that does
// double arithmetic: MXCSR on x86-64, the x87 control word on an x87 build.
//
// Every intermediate is forced through a double in memory, so each sum is
// rounded to double exactly once in the current direction whether the
// compiler computes on SSE or on the x87 unit at any precision setting (in
// 64-bit x87 arithmetic 1.25 + 2^52 and the other sums are exact, and the
// store then rounds them once). The operands are opaque too, so nothing is
// folded at compile time or rewritten as if rounding were to nearest
// (-0.5 - M is not -(0.5 + M) when rounding downward).
#include "real/rounding/rounding_common.h"

namespace qmt::rounding {
namespace {

constexpr uint64_t kTwoTo52Bits = 0x4330000000000000ull;  // 4503599627370496.0

inline double RoundedToDouble(double v) {
  asm volatile("" : "+m"(v));
  return v;
}

}  // namespace

RoundingDirection RoundingDirectionProbe() {
  const double m = RoundedToDouble(DoubleOf(kTwoTo52Bits));
  const double a = RoundedToDouble(1.25), b = RoundedToDouble(-0.5), c = RoundedToDouble(-0.75);
  const double p = RoundedToDouble(RoundedToDouble(a + m) - m);
  const double q = RoundedToDouble(RoundedToDouble(b - m) + m);
  const double r = RoundedToDouble(m + RoundedToDouble(c - m));
  const double s = p + q + r;  // small integers: exact
  const int32_t k = static_cast<int32_t>(s);
  return static_cast<RoundingDirection>(static_cast<uint32_t>(-k) & 3u);
}

}  // namespace qmt::rounding
