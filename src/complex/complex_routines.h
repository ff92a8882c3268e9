// The scalar complex routines behind the complex exports. Each takes its
// argument(s) by value, computes in the x87 extended format with the
// building blocks of ext.h (precision control at 64 bits, set by the
// kernels), rounds each part of its result to double once and raises the
// underflow signal when a rounded part is subnormal. Special values follow
// C99 Annex G; nothing is reported, exceptions show in the x87 flags only.
#pragma once
#include "qmtvm.h"

namespace qmt::cx {

qmt64fc ComplexExp(qmt64fc z);
qmt64fc ComplexLog(qmt64fc z);    // ln|z| + i arg z, arg in [-pi, pi]
qmt64fc ComplexLog10(qmt64fc z);  // log10(e) ComplexLog(z)
qmt64fc ComplexSqrt(qmt64fc z);   // the principal root, real part >= 0
// z^w; its parts are rounded without the underflow signal.
qmt64fc ComplexPow(qmt64fc z, qmt64fc w);

}  // namespace qmt::cx
