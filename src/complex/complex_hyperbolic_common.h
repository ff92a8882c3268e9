// What ComplexCosh, ComplexSinh and ComplexTanh share.
#pragma once
#include <cfloat>

#include "complex/ext.h"

namespace qmt::cx::hyp {

// +inf as the largest double squared and rounded to double: the overflow
// flag of a result beyond the double range.
inline ext OverflowedDouble() { return RoundToDouble(x87::Opaque(static_cast<ext>(DBL_MAX)) * DBL_MAX); }

inline ext SignedZero(bool negative) { return negative ? -0.0L : 0.0L; }

// |v| < 1 for a double (exponent field below that of 1).
inline bool BelowOne(double v) { return (HighWord(v) & 0x7FF00000u) < 0x3FF00000u; }

}  // namespace qmt::cx::hyp
