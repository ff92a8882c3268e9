// The quarter turns between the circular and the hyperbolic functions:
// w = -y + ix = iz and back, (p, q) -> (q, -p) = -iw. A negation flips the
// sign bit of a number and lets a NaN through unchanged.
#pragma once
#include "complex/ext.h"
#include "qmtvm.h"

namespace qmt::cx {

inline double NegateUnlessNaN(double v) { return IsNaN(v) ? v : DoubleOf(BitsOf(v) ^ 0x8000000000000000ull); }

// iz.
inline qmt64fc TimesI(qmt64fc z) { return {NegateUnlessNaN(z.im), z.re}; }
// -iz.
inline qmt64fc TimesMinusI(qmt64fc z) { return {z.im, NegateUnlessNaN(z.re)}; }

}  // namespace qmt::cx
