// The two evaluations that LogExtended and Log1pExtended share.
#pragma once
#include "complex/ext.h"

namespace qmt::cx::logparts {

// ln(2^e (hi + lo)), hi + lo about in [1, 2) and j the 8 bits after the
// integer bit of hi + lo. With R = R[j] ~ 1/(1 + (j + 1/2)/256) (11 bits)
// and hi of at most 53 bits, u = hi R - 1 is exact (the product has at most
// 64 bits, the difference is exact by Sterbenz), v = u + lo R, |v| < 2^-8,
//   ln = e ln2_hi + L_hi + u + (e ln2_lo + L_lo + lo R + v^2 P(v)),
// e ln2_hi (29 bits times 15) + L_hi (40 bits) is exact.
ext LogTable(ext e, ext hi, ext lo, uint32_t j);

// The table method on a positive, finite, nonzero w: w = 2^e m by fxtract,
// j the 8 bits of m after the integer bit, m_hi = m rounded to a multiple
// of 2^-31.
ext LogOfPositive(ext w);

// The 8 bits after the integer bit of m in [1, 2): floor(256 (m - 1)).
inline uint32_t RowOf(ext m) {
  const ext v = (m - 1) * 256;
  int32_t j = x87::Fistp(v);
  if (static_cast<ext>(j) > v) --j;
  return static_cast<uint32_t>(j);
}

// ln(1 + r) for |r| <= 2^-4 + 2^-15 (r exact): r + r^2 (-1/2 + h3 r) with
// h3 = 0.333251953125 (11 bits) evaluated exactly on the 11-bit head of r,
// its change for the tail of r, and the rest of the series, (1/3 - h3) r^3 -
// r^4/4 + ... + r^16/16 (the dropped r^17/17 is below 2^-68 of the result).
ext Log1pNearZero(ext r);

}  // namespace qmt::cx::logparts
