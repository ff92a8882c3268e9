// sqrt(x) for double arrays (both classes share this kernel): the quadratic
// estimate of 1/sqrt(x) and one Newton step, multiplied by x (method, bounds
// and special values in sqrt_64f_common.h).
#include "frame/kernels.h"
#include "real/roots/sqrt_64f_common.h"

namespace qmt::kernels {

Status Sqrt_64f(const double* src, double* dst, int32_t len) {
  return sqrt64::Roots<false>(src, dst, len);
}

}  // namespace qmt::kernels
