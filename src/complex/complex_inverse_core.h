// The first-quadrant core of the complex arc sine and arc cosine family
// (Hull, Fairgrieve and Tang, in the extended format, where no double
// square or quotient overflows or underflows, so that no scaling is
// needed). For p, q >= 0, with R = |(p + 1) + iq| and S = |(p - 1) + iq|,
// A = (R + S)/2 >= 1 and
//   acos((p + iq)) = theta - i v,  asin((p + iq)) = theta' + i v,
// theta = acos(p/A) or asin(p/A) when p/A is below the crossover (the
// derivative is bounded there), else an arc tangent of p and
// D = sqrt(A^2 - p^2) formed without cancellation; v = ln(A + sqrt(A^2 - 1))
// above A = 3/2, else log1p of A - 1 formed without cancellation.
#pragma once
#include "complex/ext.h"

namespace qmt::cx::inverse {

struct Angles {
  ext theta;  // the real-part angle, in [0, pi/2]
  ext v;      // the imaginary-part magnitude
};

// cosine: the arc cosine family (theta = acos), else the arc sine family.
// inclusive: the crossover test is p <= Bcross A (else p < Bcross A).
Angles Core(double p, ext q, ext bcross, bool cosine, bool inclusive);

}  // namespace qmt::cx::inverse
