// The scalar complex trigonometric and hyperbolic routines (conventions as
// in complex_routines.h). The circular functions are the hyperbolic ones
// of w = -y + ix: cos z = cosh(iz), sin z = -i sinh(iz), tan z = -i tanh(iz).
#pragma once
#include "qmtvm.h"

namespace qmt::cx {

qmt64fc ComplexCosh(qmt64fc z);
qmt64fc ComplexSinh(qmt64fc z);
qmt64fc ComplexTanh(qmt64fc z);
qmt64fc ComplexCos(qmt64fc z);
qmt64fc ComplexSin(qmt64fc z);
qmt64fc ComplexTan(qmt64fc z);

}  // namespace qmt::cx
