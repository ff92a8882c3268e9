// Trunc for float arrays: the integer part toward zero, by masks alone.
//
// d = |bits| - bits(1.0) sorts the element in one unsigned and one signed
// comparison: middle elements keep their pattern with the f fraction bits
// cleared; tiny ones become 0 with their sign; integral ones (NaNs too,
// signalling or not) are copied. No floating-point operation is made, so
// no flag is ever raised.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {

using namespace rounding;

Status Trunc_32f(const float* src, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  for (int32_t i = 0; i < len; ++i) {
    const uint32_t b = BitsOf(src[i]);
    const uint32_t d = (b & kAbs32) - kOne32;
    uint32_t r = b;                                     // integral: copied
    if (d < kMiddleSpan32) {
      r = b & (~0u << FractionBits32(Exponent32(b)));   // t
    } else if (static_cast<int32_t>(d) < 0) {
      r = b & kSign32;                                  // tiny: 0 with the sign of x
    }
    dst[i] = FloatOf(r);
  }
  return StatusOk;
}

}  // namespace qmt::kernels
