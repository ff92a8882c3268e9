// The scalar complex inverse trigonometric and hyperbolic routines
// (conventions as in complex_routines.h): principal values with the branch
// cuts of C99 Annex G (on the real axis outside [-1, 1] for acos, asin,
// atanh; on the imaginary axis outside [-i, i] for asinh, atan; on the real
// axis below 1 for acosh), the sign of a zero part choosing the side.
#pragma once
#include "qmtvm.h"

namespace qmt::cx {

qmt64fc ComplexAcos(qmt64fc z);
qmt64fc ComplexAsin(qmt64fc z);   // -i asinh(iz)
qmt64fc ComplexAtan(qmt64fc z);   // -i atanh(iz)
qmt64fc ComplexAcosh(qmt64fc z);
qmt64fc ComplexAsinh(qmt64fc z);
qmt64fc ComplexAtanh(qmt64fc z);

}  // namespace qmt::cx
