// Rint and NearbyInt for float arrays (one kernel under both names): the
// integer nearest x in the caller's rounding direction.
//
// The direction comes from RoundingDirectionProbe at the start of every call
// (before the length is looked at; its additions raise the inexact flag, the
// only flag these functions raise). Elements are then rounded by integer
// operations, one loop per direction:
//
//   direction    tiny, not zero                     middle: t, or t moved one
//                                                   unit away from zero when
//   nearest      |x| <= 0.5: 0 with the sign of x;  half bit set and (a lower
//                0.5 < |x| < 1: 1.0 with the sign   bit set or units bit set)
//   downward     +0.0 / -1.0                        x < 0, fraction nonzero
//   upward       +1.0 / -0.0                        x > 0, fraction nonzero
//   toward zero  0 with the sign of x               never
//
// The move, t +- 1.0, is made as the exact addition of 2^f to the pattern
// of t (bit f weighs one; a carry into the exponent lands on the next
// power of two). Zeros and integral elements (NaNs too, signalling or not)
// are copied bit for bit.
//
// A null pointer with a positive length is rejected with
// StatusNullPointerError; a length below 1 returns StatusOk untouched.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

// Tiny results by sign, per direction (nearest: above one half).
constexpr uint32_t kNearestTiny32[2] = {kOne32, kMinusOne32};
constexpr uint32_t kDownwardTiny32[2] = {0x00000000u, kMinusOne32};
constexpr uint32_t kUpwardTiny32[2] = {kOne32, kSign32};

template <RoundingDirection D>
inline float RintElement(uint32_t b) {
  const uint32_t e = Exponent32(b);
  const uint32_t sign = b >> 31;
  if (e < kFirstMiddle32) {
    if ((b & kAbs32) == 0) return FloatOf(b);
    switch (D) {
      case RoundingDirection::kToNearest:
        return FloatOf((b & kAbs32) <= kHalf32 ? b & kSign32 : kNearestTiny32[sign]);
      case RoundingDirection::kDownward: return FloatOf(kDownwardTiny32[sign]);
      case RoundingDirection::kUpward: return FloatOf(kUpwardTiny32[sign]);
      case RoundingDirection::kTowardZero: return FloatOf(b & kSign32);
    }
  }
  if (e >= kFirstIntegral32) return FloatOf(b);
  const uint32_t f = FractionBits32(e);
  const uint32_t mask = ~0u << f;
  const uint32_t fraction = b & ~mask;
  const uint32_t any = fraction != 0;
  uint32_t away = 0;  // 0 or 1, computed without branches
  switch (D) {
    case RoundingDirection::kToNearest: {
      // Above one half, or exactly one half with an odd units bit: exactly
      // when fraction + (half - 1) + units reaches 2^f.
      const uint32_t units = (b >> f) & 1;
      away = (fraction + (~mask >> 1) + units) >> f;
      break;
    }
    case RoundingDirection::kDownward: away = sign & any; break;
    case RoundingDirection::kUpward: away = (sign ^ 1) & any; break;
    case RoundingDirection::kTowardZero: break;
  }
  // t moved one unit away from zero: 2^f added to its pattern is t +- 1.0.
  return FloatOf((b & mask) + (away << f));
}

template <RoundingDirection D>
void RintLoop(const float* src, float* dst, int32_t len) {
  for (int32_t i = 0; i < len; ++i) dst[i] = RintElement<D>(BitsOf(src[i]));
}

}  // namespace

Status Rint_32f(const float* src, float* dst, int32_t len) {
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
