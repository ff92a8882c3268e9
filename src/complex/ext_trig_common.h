// The reduction that SinExtended, CosExtended, SinCosExtended and
// TrigReduceExtended share.
#pragma once
#include "complex/ext.h"

namespace qmt::cx::trigparts {

// |x| = n pi/4 + hi + lo, hi the 11-bit head of the reduced argument.
struct Reduced {
  int32_t n;
  ext hi, lo;
};

// For |x| < 2^30: k = floor(|x| 4/pi), n = the even (parity 0) or odd
// (parity 1) integer nearest to |x| 4/pi, r = |x| - n pi/4 with pi/4 in
// three parts below 2^17 (45 + 46 + 51 bits; n has at most 17 bits there,
// so n p1 and n p2 are exact) and in five parts beyond (31, 32, 28, 32 and
// 48 bits; n < 2^31), each partial difference kept with its rounding error.
Reduced ReduceMedium(ext absX, int32_t parity);

// The split of a reduced argument into an 11-bit head and the rest.
Reduced Resplit(int32_t n, ext r, ext rest);

}  // namespace qmt::cx::trigparts
