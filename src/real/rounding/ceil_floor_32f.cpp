// Ceil and Floor for float arrays.
//
// Tiny elements (|x| < 1): zeros are copied, any other gives the pair of its
// sign: Ceil +1.0 / -0.0, Floor +0.0 / -1.0.
//
// Middle elements, by a magic-number rounding:
//  - 2^22 <= |x| < 2^23 (e = 149): the only possible fraction is 1/2, present
//    when the lowest pattern bit is set; then x + 0.5 (Ceil) or x - 0.5
//    (Floor) is the exact result, otherwise x is copied.
//  - 1 <= |x| < 2^22: s = x + 1.5 * 2^23 rounded to float in the caller's
//    direction, then d = s - 1.5 * 2^23, an integer within one of x (exact).
//    Ceil stores d + 1 when x > d, else d; Floor d - 1 when x < d, else d.
//    The compare makes the result independent of the rounding direction
//    (and, where the sum is formed on the x87 unit, of its precision
//    control: the exact sum is rounded once, by the store to float).
//    |x| < 2^22 keeps s below 2^24, where floats are still one apart. The
//    rounding of s raises the inexact flag for a non-integral x; nothing
//    else is inexact.
//
// Integral elements (|x| >= 2^23, infinities, NaNs) are copied bit for bit;
// a NaN is also loaded onto the x87 unit, so a signalling one raises the
// invalid flag there while its bits are stored unchanged.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

constexpr uint32_t kMagic32Bits = 0x4B400000u;  // 12582912.0 = 1.5 * 2^23
constexpr uint32_t kHalfOnly32 = 149;           // e of 2^22: fraction 0 or 1/2

constexpr uint32_t kCeilTiny32[2] = {kOne32, kSign32};           // +1.0, -0.0
constexpr uint32_t kFloorTiny32[2] = {0x00000000u, kMinusOne32};  // +0.0, -1.0

// A float sum rounded to float: SSE arithmetic rounds every operation, x87
// arithmetic keeps excess precision until a store, so force one there.
inline float RoundedToFloat(float v) {
#if !defined(__SSE_MATH__)
  asm("" : "+m"(v));
#endif
  return v;
}

template <bool kCeil>
Status CeilFloor32(const float* src, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const float magic = FloatOf(kMagic32Bits);
  const uint32_t stepBits = kCeil ? kOne32 : kMinusOne32;
  const uint32_t* tiny = kCeil ? kCeilTiny32 : kFloorTiny32;
  const float half = kCeil ? 0.5f : -0.5f;
  for (int32_t i = 0; i < len; ++i) {
    const uint32_t b = BitsOf(src[i]);
    const uint32_t e = Exponent32(b);
    if (e < kFirstMiddle32) {
      dst[i] = FloatOf((b & kAbs32) == 0 ? b : tiny[b >> 31]);
    } else if (e < kHalfOnly32) {
      const float x = src[i];
      const float s = RoundedToFloat(x + magic);
      const float d = s - magic;
      const uint32_t adjust = kCeil ? x > d : x < d;
      dst[i] = d + FloatOf((0u - adjust) & stepBits);  // d + 0 is d: |d| >= 1
    } else if (e == kHalfOnly32) {
      dst[i] = b & 1 ? src[i] + half : FloatOf(b);
    } else {
      if (e == kMaxExponent32) LoadOntoX87(src + i);
      dst[i] = FloatOf(b);
    }
  }
  return StatusOk;
}

}  // namespace

Status Ceil_32f(const float* src, float* dst, int32_t len) { return CeilFloor32<true>(src, dst, len); }
Status Floor_32f(const float* src, float* dst, int32_t len) { return CeilFloor32<false>(src, dst, len); }

}  // namespace qmt::kernels
