// Trunc for double arrays: the integer part toward zero.
//
// The class comes from the high word, d = |hi| - hi(1.0): d < 0x03400000
// (unsigned) is the middle class, whose pattern loses its f = 1075 - e
// fraction bits; d < 0 (signed) is tiny, giving 0 with the sign of x.
// Integral elements are multiplied by 1.0: the same value, and a NaN comes
// back quiet with its sign and payload (a signalling one raises invalid).
#include "kernels.h"
#include "report.h"
#include "rounding_common.h"

namespace qmt::kernels {

using namespace rounding;

Status Trunc_64f(const double* src, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const double one = OpaqueOne();
  for (int32_t i = 0; i < len; ++i) {
    const double x = src[i];
    const uint64_t b = BitsOf(x);
    const uint32_t d = (static_cast<uint32_t>(b >> 32) & 0x7FFFFFFFu) - kOneHigh64;
    if (d < kMiddleSpan64) {
      dst[i] = DoubleOf(b & (~0ull << FractionBits64(Exponent64(b))));  // t
    } else if (static_cast<int32_t>(d) < 0) {
      dst[i] = DoubleOf(b & kSign64);  // tiny: 0 with the sign of x
    } else {
      dst[i] = x * one;                // integral
    }
  }
  return StatusOk;
}

}  // namespace qmt::kernels
