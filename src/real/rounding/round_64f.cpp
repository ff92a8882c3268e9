// Round for double arrays: the nearest integer, halves away from zero.
//
// The class comes from the high word, d = |hi| - hi(1.0) (see Trunc).
// Middle: t, the pattern with its f = 1075 - e fraction bits cleared, moved
// one unit away from zero when the half bit f - 1 is set. The move, t +- 1.0,
// is made as the exact addition of 2^f to the pattern of t, so it is exact
// at any x87 precision setting too.
// Tiny: |x| >= 0.5 (d >= hi(0.5) - hi(1.0)) gives 1.0 with the sign of x,
// below it 0 with the sign of x. Integral finite elements are copied;
// infinities and NaNs are multiplied by 1.0, which quietens a NaN and keeps
// its sign and payload (copying rather than multiplying the finite ones keeps
// them whole on the x87 unit at a 24-bit precision setting).
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {

using namespace rounding;

Status Round_64f(const double* src, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const double one = OpaqueOne();
  for (int32_t i = 0; i < len; ++i) {
    const double x = src[i];
    const uint64_t b = BitsOf(x);
    const uint64_t sign = b & kSign64;
    const uint32_t d = (static_cast<uint32_t>(b >> 32) & 0x7FFFFFFFu) - kOneHigh64;
    if (d < kMiddleSpan64) {
      const uint32_t f = FractionBits64(Exponent64(b));
      // Half bit set: t +- 1.0, made as 2^f added to the pattern of t.
      const uint64_t half = (b >> (f - 1)) & 1;
      dst[i] = DoubleOf((b & (~0ull << f)) + (half << f));
    } else if (static_cast<int32_t>(d) < 0) {
      dst[i] = DoubleOf(static_cast<int32_t>(d) >= kHalfOffset64 ? sign | kOne64 : sign);
    } else {
      dst[i] = Exponent64(b) == kMaxExponent64 ? x * one : x;
    }
  }
  return StatusOk;
}

}  // namespace qmt::kernels
