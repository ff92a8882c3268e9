// Round for float arrays: the nearest integer, halves away from zero.
//
// Classification as in Trunc (d = |bits| - bits(1.0)). Middle: t, the
// pattern with its f fraction bits cleared; when the half bit (bit f - 1) is
// set the fraction is at least 1/2 and t moves one unit away from zero by
// the exact addition t +- 1.0. Only the half bit is looked at, so exact
// halves go away from zero. Tiny: |x| >= 0.5 (d >= bits(0.5) - bits(1.0))
// gives 1.0 with the sign of x, below it 0 with the sign of x. Integral
// elements, NaNs included, are copied bit for bit.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {

using namespace rounding;

Status Round_32f(const float* src, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  for (int32_t i = 0; i < len; ++i) {
    const uint32_t b = BitsOf(src[i]);
    const uint32_t sign = b & kSign32;
    const uint32_t d = (b & kAbs32) - kOne32;
    if (d < kMiddleSpan32) {
      const uint32_t f = FractionBits32(Exponent32(b));
      const float t = FloatOf(b & (~0u << f));
      dst[i] = t + UnitStep32((b >> (f - 1)) & 1, sign);  // half bit set: t +- 1.0
    } else if (static_cast<int32_t>(d) < 0) {
      dst[i] = FloatOf(static_cast<int32_t>(d) >= kHalfOffset32 ? sign | kOne32 : sign);
    } else {
      dst[i] = FloatOf(b);
    }
  }
  return StatusOk;
}

}  // namespace qmt::kernels
