// atan2(y, x) of two floats on the x87 unit, for the blocks of the float
// Atan2 kernels that hold a zero, an infinity or a NaN (or whose product
// test fails for other reasons). Under the kernels' 53-bit setting; the
// caller rounds the result to single.
//
// In this order: a NaN argument gives x + y (a quiet NaN); y = +-0 gives
// +-pi for x < 0 or x = -0 and y itself otherwise; an infinite x gives
// +-pi/4 or +-3pi/4 for an infinite y and +-0 or +-pi for a finite one; a
// finite x gives +-pi/2 for an infinite y; x = +-0 gives +-pi/2 (the sign
// always that of y). Otherwise, with q = min(|x|, |y|) / max(|x|, |y|) and
// m = q^2,
//   base = q (c0 + m (c1 + ... + m c8)),
// then pi/2 - base when |y| > |x|, pi - that when x < 0, and the sign of y
// last. The constants pi, pi/2, pi/4 and 3pi/4 are the single-precision
// values, so that the special results round to the floats nearest them.
#include "frame/bits.h"
#include "frame/x87.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::inv_trig {
namespace {

struct Special32Constants {
  double c[9];
  double pi, halfPi, quarterPi, threeQuarterPi;
};
const Special32Constants kC = {
    {0x1.ffffff7d2397ap-1,    // c0 0.9999999847657783
     -0x1.5554a6dbb1614p-2,   // c1 -0.33333073345087993
     0x1.9972e7842a425p-3,    // c2 0.19992619392476843
     -0x1.22e400e7f97e8p-3,   // c3 -0.14203644473963029
     0x1.b3da47dc4bc7ap-4,    // c4 0.10640934057731669
     -0x1.33603b7747c3cp-4,   // c5 -0.07504294613725987
     0x1.5dba9b6416141p-5,    // c6 0.04269152021214718
     -0x1.0744b79fa4c68p-6,   // c7 -0.01606862956994029
     0x1.758a6ece26a15p-9},   // c8 0.002849889780077728
    0x1.921fb6p+1,            // 3.1415927410125732 (pi as a single)
    0x1.921fb6p+0,            // 1.5707963705062866
    0x1.921fb6p-1,            // 0.78539818525314331
    0x1.2d97c8p+1,            // 2.3561944961547852
};

}  // namespace

long double Atan2Special32(float y, float x) {
  const uint32_t yb = BitsOf(y), xb = BitsOf(x);
  const uint32_t ya = yb & kAbsMask32, xa = xb & kAbsMask32;
  const bool yNegative = yb >> 31, xNegative = xb >> 31;
  auto signOfY = [&](double v) -> long double { return yNegative ? -v : v; };
  if (ya > kPlusInf32 || xa > kPlusInf32) return static_cast<long double>(x) + y;
  if (ya == 0) return xNegative ? signOfY(kC.pi) : static_cast<long double>(y);
  if (xa != 0) {
    if (xa == kPlusInf32) {
      if (ya == kPlusInf32) return signOfY(xNegative ? kC.threeQuarterPi : kC.quarterPi);
      return xNegative ? signOfY(kC.pi) : signOfY(0.0);
    }
    if (ya == kPlusInf32) return signOfY(kC.halfPi);
    const long double ax = x87::Fabs(x), ay = x87::Fabs(y);
    const bool yAbove = ay > ax;
    const long double q = yAbove ? ax / ay : ay / ax;
    const long double m = q * q;
    long double p = m * kC.c[8] + kC.c[7];
    for (int k = 6; k >= 0; --k) p = p * m + kC.c[k];
    long double base = q * p;
    if (yAbove) base = kC.halfPi - base;
    if (xNegative) base = kC.pi - base;
    return yNegative ? -base : base;
  }
  return signOfY(kC.halfPi);
}

}  // namespace qmt::inv_trig
