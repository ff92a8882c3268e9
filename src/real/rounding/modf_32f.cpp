// Modf for float arrays: x = integer part + fraction, both with the sign of x.
//
//   class      integer part            fraction
//   tiny       0 with the sign of x    x (copied; zeros give two copies)
//   middle     t                       x - t (exact), or 0 with the sign of
//                                      x when no fraction bit was set
//   integral   x (copied)              0 with the sign of x
//   NaN        x + x                   x + x
//
// t is the pattern with its f = 150 - e fraction bits cleared. The NaN sum
// runs on the x87 unit: a NaN comes back quiet with its sign and payload,
// and a signalling one raises the invalid flag there. Nothing else raises a
// flag.
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/x87.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {

using namespace rounding;

Status Modf_32f(const float* src, float* intPart, float* fracPart, int32_t len) {
  if (Status s = CheckArgs(len, src, intPart, fracPart)) return s;
  for (int32_t i = 0; i < len; ++i) {
    const float x = src[i];
    const uint32_t b = BitsOf(x);
    const uint32_t e = Exponent32(b);
    const uint32_t sign = b & kSign32;
    float whole, fraction;
    if (e < kFirstMiddle32) {
      whole = FloatOf(sign);
      fraction = x;
    } else if (e < kFirstIntegral32) {
      const uint32_t t = b & (~0u << FractionBits32(e));
      whole = FloatOf(t);
      fraction = t == b ? FloatOf(sign) : x - whole;
    } else if ((b & kAbs32) <= 0x7F800000u) {
      whole = x;
      fraction = FloatOf(sign);
    } else {
      const long double v = x87::Opaque(x);
      whole = fraction = static_cast<float>(v + v);
    }
    intPart[i] = whole;
    fracPart[i] = fraction;
  }
  return StatusOk;
}

}  // namespace qmt::kernels
