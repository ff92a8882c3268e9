// Modf for double arrays: x = integer part + fraction, both with the sign of x.
//
//   class      integer part            fraction
//   tiny       0 with the sign of x    x (copied; zeros give two copies)
//   middle     t                       x - t (exact), or 0 with the sign of
//                                      x when no fraction bit was set
//   integral   x (copied)              0 with the sign of x
//   NaN        x + x                   x + x
//
// t is the pattern with its f = 1075 - e fraction bits cleared. x + x
// quietens a NaN, keeping its sign and payload (a signalling one raises
// invalid). Nothing else raises a flag.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {

using namespace rounding;

Status Modf_64f(const double* src, double* intPart, double* fracPart, int32_t len) {
  if (Status s = CheckArgs(len, src, intPart, fracPart)) return s;
  for (int32_t i = 0; i < len; ++i) {
    const double x = src[i];
    const uint64_t b = BitsOf(x);
    const uint32_t e = Exponent64(b);
    const uint64_t sign = b & kSign64;
    double whole, fraction;
    if (e < kFirstMiddle64) {
      whole = DoubleOf(sign);
      fraction = x;
    } else if (e < kFirstIntegral64) {
      const uint64_t t = b & (~0ull << FractionBits64(e));
      whole = DoubleOf(t);
      fraction = t == b ? DoubleOf(sign) : x - whole;
    } else if ((b & kAbs64) <= 0x7FF0000000000000ull) {
      whole = x;
      fraction = DoubleOf(sign);
    } else {
      whole = fraction = x + x;
    }
    intPart[i] = whole;
    fracPart[i] = fraction;
  }
  return StatusOk;
}

}  // namespace qmt::kernels
