// The blocks of the complex power: the argument in degrees, so that the
// multiples of 90 degrees of negative and imaginary bases and their
// products with integer and half-integer exponents stay exact, the
// cosine and sine of an angle in degrees, the real power and a reciprocal
// square root, all in the extended format (see ext.h).
#pragma once
#include "complex/ext.h"

namespace qmt::cx {

// The angle of the point (x, y) in degrees, in [-180, 180]; exact 0, 45,
// 90, 135 and 180 (with the sign of y) on the axes and the diagonals.
ext Atan2DegreesExtended(ext y, ext x);
// cos and sin of t degrees; exact 0 and +-1 at the multiples of 90.
ext CosDegreesExtended(ext t);
ext SinDegreesExtended(ext t);
// Both at once, with the same bits as the two above.
void SinCosDegreesExtended(ext t, ext* sine, ext* cosine);
// x^y with the special values of C99 pow (F.9.4.4); exact for integer
// powers of short significands.
ext PowRealExtended(ext x, ext y);
// 1/sqrt(x) for x > 0.
ext RecipSqrtExtended(ext x);

}  // namespace qmt::cx
