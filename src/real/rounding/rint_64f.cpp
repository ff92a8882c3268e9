// Rint and NearbyInt for double arrays (one kernel under both names): the
// integer nearest x in the caller's rounding direction.
//
// As for float (rint_32f.cpp): the direction from RoundingDirectionProbe at
// the start of every call (which raises the inexact flag), then per element
//
//   direction    tiny, not zero                     middle: t, or t moved one
//                                                   unit away from zero when
//   nearest      |x| <= 0.5: 0 with the sign of x;  half bit set and (a lower
//                0.5 < |x| < 1: 1.0 with the sign   bit set or units bit set)
//   downward     +0.0 / -1.0                        x < 0, fraction nonzero
//   upward       +1.0 / -0.0                        x > 0, fraction nonzero
//   toward zero  0 with the sign of x               never
//
// with t the pattern less its f = 1075 - e fraction bits and the move
// t +- 1.0 made as the exact addition of 2^f to the pattern of t. Zeros are
// copied, and so are integral finite elements; infinities and NaNs are
// multiplied by 1.0, which quietens a NaN (sign and payload kept; a
// signalling one raises invalid). Multiplying the finite ones too would give
// the same values in SSE arithmetic, but on the x87 unit at a 24-bit
// precision setting it would round them.
//
// A null pointer with a positive length is rejected with
// StatusNullPointerError; a length below 1 returns StatusOk untouched.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

constexpr uint64_t kNearestTiny64[2] = {kOne64, kMinusOne64};
constexpr uint64_t kDownwardTiny64[2] = {0x0000000000000000ull, kMinusOne64};
constexpr uint64_t kUpwardTiny64[2] = {kOne64, kSign64};

template <RoundingDirection D>
inline double RintElement(double x, double one) {
  const uint64_t b = BitsOf(x);
  const uint32_t e = Exponent64(b);
  const uint32_t sign = SignOf64(b);
  if (e < kFirstMiddle64) {
    if ((b & kAbs64) == 0) return x;
    switch (D) {
      case RoundingDirection::kToNearest:
        return DoubleOf((b & kAbs64) <= kHalf64 ? b & kSign64 : kNearestTiny64[sign]);
      case RoundingDirection::kDownward: return DoubleOf(kDownwardTiny64[sign]);
      case RoundingDirection::kUpward: return DoubleOf(kUpwardTiny64[sign]);
      case RoundingDirection::kTowardZero: return DoubleOf(b & kSign64);
    }
  }
  if (e >= kFirstIntegral64) return e == kMaxExponent64 ? x * one : x;
  const uint32_t f = FractionBits64(e);
  const uint64_t mask = ~0ull << f;
  const uint64_t fraction = b & ~mask;
  const uint64_t any = fraction != 0;
  uint64_t away = 0;  // 0 or 1, computed without branches
  switch (D) {
    case RoundingDirection::kToNearest: {
      // Above one half, or exactly one half with an odd units bit: exactly
      // when fraction + (half - 1) + units reaches 2^f.
      const uint64_t units = (b >> f) & 1;
      away = (fraction + (~mask >> 1) + units) >> f;
      break;
    }
    case RoundingDirection::kDownward: away = sign & any; break;
    case RoundingDirection::kUpward: away = (sign ^ 1) & any; break;
    case RoundingDirection::kTowardZero: break;
  }
  // t moved one unit away from zero: 2^f added to its pattern is t +- 1.0.
  return DoubleOf((b & mask) + (away << f));
}

template <RoundingDirection D>
void RintLoop(const double* src, double* dst, int32_t len) {
  const double one = OpaqueOne();
  for (int32_t i = 0; i < len; ++i) dst[i] = RintElement<D>(src[i], one);
}

}  // namespace

Status Rint_64f(const double* src, double* dst, int32_t len) {
  const RoundingDirection direction = RoundingDirectionProbe();
  if (len < 1) return StatusOk;
  if (Status s = CheckArgs(len, src, dst)) return s;
  switch (direction) {
    case RoundingDirection::kToNearest: RintLoop<RoundingDirection::kToNearest>(src, dst, len); break;
    case RoundingDirection::kDownward: RintLoop<RoundingDirection::kDownward>(src, dst, len); break;
    case RoundingDirection::kUpward: RintLoop<RoundingDirection::kUpward>(src, dst, len); break;
    case RoundingDirection::kTowardZero: RintLoop<RoundingDirection::kTowardZero>(src, dst, len); break;
  }
  return StatusOk;
}

}  // namespace qmt::kernels
