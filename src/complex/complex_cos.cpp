// ComplexCos: cos z = cosh(iz), and the Cos kernels. The rotations only move
// parts and flip signs (a NaN passes unchanged); the hyperbolic routine has
// rounded and signalled.
#include "complex/complex_kernel.h"
#include "complex/complex_rotate.h"
#include "complex/complex_trig_routines.h"
#include "frame/kernels.h"

namespace qmt::cx {

qmt64fc ComplexCos(qmt64fc z) {
  return ComplexCosh(TimesI(z));
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Cos_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexCos>(src, dst, len);
}
Status Cos_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexCos>(src, dst, len);
}

}  // namespace qmt::kernels
