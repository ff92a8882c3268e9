// AtanExtended: atan x in the extended format.
//
// 2^-7 <= |x| < 1024 by the angle table of Atan2Extended: for |x| < 1,
// g = k/128 the nearest multiple of 1/128 and
//   atan |x| = atan g + atan((|x| - g)/(1 + g |x|)),
// for |x| >= 1, g = m/128 nearest to 1/|x| and
//   atan |x| = (pi/2 - atan g) - atan((1 - g |x|)/(|x| + g)),
// the remainder below 1/256 in magnitude and its arc tangent by the Taylor
// series through d^9 (the next term is below 2^-88 of it). The cancelling
// difference is exact: |x| - g by Sterbenz, g |x| from a 15-bit head of |x|
// (exact product, exact difference from 1) and the rest.
// 1024 <= |x| < 2^65: pi/2 + t - t^3/3 + t^5/5 with t = -1/|x|; beyond,
// pi/2 rounded (inexact). Below 2^-7 the series around 0.
#include "complex/ext_inverse.h"
#include "complex/ext_tables.h"

namespace qmt::cx {
namespace {

constexpr ext kPiOver2Hi = 1.5707963267341256;      // 33 bits
constexpr ext kPiOver2Lo = 6.077100506506192e-11;   // pi/2 - hi
constexpr ext kPiOver2 = 1.57079632679489661926L;
constexpr ext kHead15 = 422212465065984.0L;          // 1.5 2^48: keeps about 15 bits

inline ext AtanSeries(ext d) {
  const ext z = d * d;
  return d + d * z * (-1.0L / 3 + z * (1.0L / 5 + z * (-1.0L / 7 + z * (1.0L / 9))));
}

ext AtanOfAbs(ext a) {
  if (a < 0x1p-7L) {
    const ext z = a * a;
    if (a >= 0x1p-12L)
      return a + a * z * (-1.0L / 3 + z * (1.0L / 5 + z * (-1.0L / 7 + z * (1.0L / 9 + z * (-1.0L / 11 + z * (1.0L / 13))))));
    if (a >= 0x1p-19L) return a + a * z * (-1.0L / 3 + z * (1.0L / 5));
    return a + a * z * (-1.0L / 3);
  }
  if (a >= 0x1p65L) return Inexact(kPiOver2);  // infinities included
  const ext ah = RelativeHead(a, kHead15), al = a - ah;
  if (a < 1) {
    const int32_t k = x87::Fistp(a * 128);
    const ext g = static_cast<ext>(k) * (1.0L / 128);
    const ext d = (a - g) / ((1 + g * ah) + g * al);
    const tables::DoublePair& t = tables::kAtanT[k];
    return static_cast<ext>(t.hi) + (static_cast<ext>(t.lo) + AtanSeries(d));
  }
  if (a < 1024) {
    const int32_t m = x87::Fistp(128 / a);
    const ext g = static_cast<ext>(m) * (1.0L / 128);
    const ext d = ((1 - g * ah) - g * al) / (a + g);
    const tables::DoublePair& t = tables::kAtanT[256 - m];
    return static_cast<ext>(t.hi) + (static_cast<ext>(t.lo) - AtanSeries(d));
  }
  const ext t = -1 / a;
  const ext z = t * t;
  return kPiOver2Hi + (t + (kPiOver2Lo + t * z * (-1.0L / 3 + z * (1.0L / 5))));
}

}  // namespace

ext AtanExtended(ext x) {
  if (IsNaNExtended(x)) return Quiet(x);
  const ext a = x87::Fabs(x);
  if (a < 0x1p-75L) {
    if (a == 0) return x;
    return invparts::Nudge(x, false);
  }
  const ext r = AtanOfAbs(a);
  return SignBit(x) ? -r : r;
}

}  // namespace qmt::cx
