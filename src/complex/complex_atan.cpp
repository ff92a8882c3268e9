// ComplexAtan: atan z = -i atanh(iz), and the Atan kernels. The rotations only
// move parts and flip signs (a NaN passes unchanged); the hyperbolic routine
// has rounded and signalled.
#include "complex/complex_inverse_routines.h"
#include "complex/complex_kernel.h"
#include "complex/complex_rotate.h"
#include "frame/kernels.h"

namespace qmt::cx {

qmt64fc ComplexAtan(qmt64fc z) { return TimesMinusI(ComplexAtanh(TimesI(z))); }

}  // namespace qmt::cx

namespace qmt::kernels {

Status Atan_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAtan>(src, dst, len);
}
Status Atan_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAtan>(src, dst, len);
}

}  // namespace qmt::kernels
