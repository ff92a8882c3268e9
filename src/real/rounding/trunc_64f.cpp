// Trunc for double arrays: the integer part toward zero.
//
// The class comes from the high word, d = |hi| - hi(1.0): d < 0x03400000
// (unsigned) is the middle class, whose pattern loses its f = 1075 - e
// fraction bits; d < 0 (signed) is tiny, giving 0 with the sign of x.
// Integral finite elements are copied; infinities and NaNs are multiplied
// by 1.0, so a NaN comes back quiet with its sign and payload (a signalling
// one raises invalid). Multiplying the finite ones too would give the same
// values in SSE arithmetic, but on the x87 unit at a 24-bit precision
// setting it would round them.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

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
      dst[i] = Exponent64(b) == kMaxExponent64 ? x * one : x;  // integral
    }
  }
  return StatusOk;
}

}  // namespace qmt::kernels
