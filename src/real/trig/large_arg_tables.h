// Tables and constants of the large-argument trigonometric evaluators.
#pragma once
#include <cstdint>

namespace qmt::trig {

// FourOverPiBits[k], k = 1..49: the k-th group of 25 bits of 4/pi, counted
// from its leading bit (weights 2^-(25k-25) down to 2^-(25k-1)), as a value
// scaled by 2^200:
//   2^200 (floor(4/pi 2^(25k-1)) - 2^25 floor(4/pi 2^(25k-26))) 2^-(25k-1).
// Each has at most 25 significant bits, so its product with a 27-bit half of
// an argument is exact. Elements 0, 50 and 51 are zero: the reduction reads
// nine consecutive elements from group j0 - 1 on.
extern const double FourOverPiBits[52];

// Entry j for a_j = j pi/32: cosShort + cosRest = cos a_j, sinHi + sinLo =
// sin a_j. cosShort is a signed power of two (0 where cos a_j = 0), so its
// product with a double is exact; sinLo has 24 significant bits.
struct SinCosPi32Entry {
  double cosRest;
  double sinHi;
  double sinLo;
  double cosShort;
};
extern const SinCosPi32Entry SinCosPi32Table[64];

// Entry j for a_j = j pi/32, j = 0..31 (one period of tan). coefK is the
// coefficient of h^K of the expansion about a_j of
//   tan(a_j + h)                          (tangent entries, j = 0..8, 24..31)
//   g(h) = tan(a_j + h) + 1/(a_j + h - pi/2)  (cotangent entries, j = 9..23).
// Tangent entries: constHi + constLo = tan a_j, slopeShort (1 or 2) +
// slopeRest = 1 + tan^2 a_j, recipWeight and the masks 0. Cotangent entries:
// constHi (40 bits) + constLo = g(0), slopeShort 0, slopeRest g'(0),
// recipWeight 1, recipMaskLo 0 and recipMaskHi 0xFFFFFFF8 (a reciprocal cut
// to 18 significant bits).
struct TanPi32Entry {
  double coef8, coef9, coef10, coef2, coef11, coef3, coef12, coef4, coef13, coef5, coef14,
      coef6, coef15, coef7;
  double constHi;
  double constLo;
  double slopeShort;
  double slopeRest;
  double recipWeight;
  uint32_t recipMaskLo;
  uint32_t recipMaskHi;
};
extern const TanPi32Entry TanPi32Table[32];

}  // namespace qmt::trig
