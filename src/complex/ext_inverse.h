// Extended-precision real inverse blocks of the complex inverse functions
// (conventions as in ext.h).
#pragma once
#include "complex/ext.h"

namespace qmt::cx {

ext AsinExtended(ext x);   // in [-pi/2, pi/2]; |x| > 1 the NaN of an invalid operation
ext AcosExtended(ext x);   // in [0, pi]
ext AtanExtended(ext x);   // in [-pi/2, pi/2]
ext AsinhExtended(ext x);
ext AcoshExtended(ext x);  // x < 1: invalid
ext AtanhExtended(ext x);  // +-1: +-inf with divide-by-zero; |x| > 1: invalid

namespace invparts {

// Horner's scheme over an extended table, from the constant term up.
template <int N>
inline ext Horner(const Ext80 (&c)[N], ext u) {
  ext p = Load(c[N - 1]);
  for (int k = N - 2; k >= 0; --k) p = p * u + Load(c[k]);
  return p;
}

// ln(hi + lo) for hi >= 1/2 finite, |lo| <= 2^-60 hi: the table method of
// LogExtended on the pair.
ext LogOfPair(ext hi, ext lo);

// x moved by a relative 2^-75 toward zero (away = false) or away from it:
// (2^75 x -+ x) 2^-75, inexact; the value for |x| < 2^-75.
inline ext Nudge(ext x, bool away) {
  return away ? (Pow2(75) * x + x) * Pow2(-75) : (Pow2(75) * x - x) * Pow2(-75);
}

}  // namespace invparts
}  // namespace qmt::cx
