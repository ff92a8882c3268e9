// The table method of ExpExtended, shared with the hyperbolic blocks: the
// reduction constants, the polynomial of e^r - 1 - r and the split of
// 2^(j/256) e^r into a head and the rest (see ext_exp.cpp).
#pragma once
#include "complex/ext.h"

namespace qmt::cx::expparts {

inline constexpr ext kInvLn2x256 = 369.3299304675746;        // 256/ln 2 (double)
inline constexpr ext kC1 = 0.0027076061742263846;            // ln 2/256, 29 bits
inline constexpr ext kC2 = -1.6409824502660487e-13;          // ln 2/256 - c1
inline constexpr ext kShifter32 = 6442450944.0L;             // 1.5 2^32: rounds to 2^-31
inline constexpr ext kA3 = 0.16666666666665733;
inline constexpr ext kA4 = 0.041666666666664499;
inline constexpr ext kA5 = 0.0083333358788653042;
inline constexpr ext kA6 = 0.0013888892980155269;

struct TableParts {
  ext big;    // T_hi + T_hi r_hi
  ext small;  // the rest of T e^r
  int32_t k;  // round(x 256/ln 2)
  int32_t n;  // the scale's exponent
};

// 2^-n e^(x + xTail) = big + small, for 2^-5 <= |x| < 11400.2 and |xTail|
// below 2^-30 |x| (the tail of an argument carried in two parts; it goes
// into the reduced argument).
TableParts TableMethod(ext x, ext xTail = 0);

}  // namespace qmt::cx::expparts
