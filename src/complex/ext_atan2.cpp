// Atan2Extended: the angle of the point (x, y), in [-pi, pi].
//
// With Y = |y|, X = |x| (both scaled by 2^+-8192 first when both are far
// out, so that the splits below neither overflow nor underflow) the angle
// of (X, Y) is found from the smaller ratio s = min/max <= 1:
//   s < 2^-75 (exponents 75 apart): the angle is 0 or pi/2 to within half
//     a unit of the last place;
//   s < 2^-11 (exponents 12 apart): atan s = s + s^3 A(s^2) directly;
//   otherwise: g = k/128 nearest to s, atan s = T[k] + atan(d) with
//     d = (small - g large)/(large + g small), |d| < 2^-8, numerator and
//     denominator formed from 15-bit heads so that the products with g
//     (8 bits) are exact.
// A(t) = -1/3 + 0.2 t - 0.142857 t^2 + 0.111094 t^3 (degree 9 in s; the
// first dropped term, s^11/11, is below 2^-91 for |d| < 2^-8). Quadrants:
// pi/2 -+ atan(X/Y) when Y >= X, atan(Y/X) or pi - atan(Y/X) when Y < X;
// the table rows 256 -+ k and 512 - k hold pi/2 -+ atan g and pi - atan g.
// The sign of y is attached at the end.
#include "complex/ext.h"
#include "complex/ext_tables.h"

namespace qmt::cx {
namespace {

constexpr ext kPi = 3.14159265358979323851L;
constexpr ext kPiOver2 = 1.57079632679489661926L;
constexpr ext kPiOver4 = 0.785398163397448309628L;
constexpr ext k3PiOver4 = 2.35619449019234492885L;
// pi and pi/2 as hi (31 bits) + lo.
constexpr ext kPiHi = 3.1415926534682512, kPiLo = 1.2154201013012384e-10;
constexpr ext kPiOver2Hi = 1.5707963267341256, kPiOver2Lo = 6.077100506506192e-11;

constexpr ext kA1 = -0.333333333333333333342L;  // -1/3
constexpr ext kA2 = 0.19999999999995635;
constexpr ext kA3 = -0.14285714159394206;
constexpr ext kA4 = 0.11109377332754728;

constexpr ext kHead48 = 422212465065984.0L;          // 1.5 2^48: 15-bit heads

inline ext AtanSeries(ext s) {
  const ext s2 = s * s;
  return s + s * s2 * (kA1 + s2 * (kA2 + s2 * (kA3 + s2 * kA4)));
}

// T[base + sign k] + sign atan((small - g large)/(large + g small)), with
// g = k/128 nearest to small/large and sign = +-1: the angle of the rows
// moves with k the way the remainder's angle does.
ext TableAngle(ext small, ext large, int32_t base, int32_t sign) {
  // k = the integer nearest to 128 s, as adding and subtracting 1.5 2^63
  // rounds it.
  const int32_t k = x87::Fistp((small / large) * 128);
  const ext g = static_cast<ext>(k) * 0.0078125L;
  const ext largeHi = RelativeHead(large, kHead48);
  const ext smallHi = RelativeHead(small, kHead48);
  const ext num = (small - g * largeHi) - g * (large - largeHi);
  const ext den = (large + g * smallHi) + g * (small - smallHi);
  const ext a = AtanSeries(CorrectedQuotient(num, den));
  const tables::DoublePair& e = tables::kAtanT[base + sign * k];
  return static_cast<ext>(e.hi) + (sign > 0 ? static_cast<ext>(e.lo) + a : static_cast<ext>(e.lo) - a);
}

// A NaN, a zero or an infinity in either argument.
[[gnu::noinline]] ext Atan2Special(ext y, ext x) {
  if (IsNaNExtended(y) || IsNaNExtended(x)) return y * x;
  const bool yNeg = SignBit(y), xNeg = SignBit(x);
  if (y == 0) return xNeg ? WithSignOf(Inexact(kPi), yNeg) : y;
  if (x == 0) return WithSignOf(Inexact(kPiOver2), yNeg);
  if (ExponentField(y) == 0x7FFF) {
    if (ExponentField(x) == 0x7FFF) return WithSignOf(Inexact(xNeg ? k3PiOver4 : kPiOver4), yNeg);
    return WithSignOf(Inexact(kPiOver2), yNeg);
  }
  return xNeg ? WithSignOf(Inexact(kPi), yNeg) : WithSignOf(0.0L, yNeg);  // x infinite
}

}  // namespace

ext Atan2Extended(ext y, ext x) {
  ext yy = x87::Fabs(y), xx = x87::Fabs(x);
  // Both finite and nonzero (NaNs fail the comparisons).
  if (!(__builtin_isgreater(yy, 0.0L) && __builtin_isless(yy, kInfinity) &&
        __builtin_isgreater(xx, 0.0L) && __builtin_isless(xx, kInfinity)))
    return Atan2Special(y, x);
  const bool xNeg = x < 0, yNeg = y < 0;
  // Both exponent fields below 0x2000, or both above 0x5FFE.
  if (yy < 0x1p-8191L && xx < 0x1p-8191L) {
    yy = yy * Pow2(8192);
    xx = xx * Pow2(8192);
  } else if (yy >= 0x1p8192L && xx >= 0x1p8192L) {
    yy = yy * Pow2(-8192);
    xx = xx * Pow2(-8192);
  }
  // The exponents compared below are those of the fields: fxtract gives the
  // same for normal values, and a subnormal one (whose field is 0) is met
  // here only beside a value at least 2^8191 larger, where either gives the
  // same branch.
  ext m, ey, ex;
  x87::Fxtract(yy, &m, &ey);
  x87::Fxtract(xx, &m, &ex);
  ext angle;
  if (yy >= xx) {
    if (ey > ex + 75) {
      angle = Inexact(kPiOver2);
    } else if (ey > ex + 12) {
      const ext a = AtanSeries(xx / yy);
      angle = kPiOver2Hi + (xNeg ? kPiOver2Lo + a : kPiOver2Lo - a);
    } else {
      // pi/2 - atan(X/Y) from row 256 - k (x >= 0), pi/2 + atan(X/Y) from
      // row 256 + k (x < 0).
      angle = TableAngle(xx, yy, 256, xNeg ? 1 : -1);
    }
  } else {
    if (ex > ey + 75) {
      angle = xNeg ? Inexact(kPi) : yy / xx;
    } else if (ex > ey + 12) {
      const ext a = AtanSeries(CorrectedQuotient(yy, xx));
      angle = xNeg ? kPiHi + (kPiLo - a) : a;
    } else {
      // atan(Y/X) from row k (x > 0), pi - atan(Y/X) from row 512 - k.
      angle = xNeg ? TableAngle(yy, xx, 512, -1) : TableAngle(yy, xx, 0, 1);
    }
  }
  return yNeg ? -angle : angle;
}

}  // namespace qmt::cx
