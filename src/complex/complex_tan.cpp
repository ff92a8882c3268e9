// ComplexTan: tan z = -i tanh(iz), and the Tan kernels. The rotations only move
// parts and flip signs (a NaN passes unchanged); the hyperbolic routine has
// rounded and signalled.
#include "complex/complex_kernel.h"
#include "complex/complex_rotate.h"
#include "complex/complex_trig_routines.h"
#include "frame/kernels.h"

namespace qmt::cx {

qmt64fc ComplexTan(qmt64fc z) {
  return TimesMinusI(ComplexTanh(TimesI(z)));
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Tan_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexTan>(src, dst, len);
}
Status Tan_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexTan>(src, dst, len);
}

}  // namespace qmt::kernels
