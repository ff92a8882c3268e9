// x^y for float arrays, class A24: the accurate float power (see
// pow_32f_common.h), one element at a time, the exponent classified per
// element. Reports StatusDomain (19) for a zero base with a negative
// exponent and a negative finite base with a non-integer exponent; overflow
// and underflow give infinities and zeros without a report.
// Double arithmetic on the x87 unit (as on i386), under the 53-bit guard.
#pragma GCC target("fpmath=387")

#include "fpenv.h"
#include "kernels.h"
#include "pow_32f_common.h"
#include "report.h"

namespace qmt::kernels {

Status Pow_32f(const float* a, const float* b, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, a, b, dst)) return s;
  X87Guard53 guard;
  Reporter<float> rep(a, b, dst, dst);
  for (int32_t i = 0; i < len; ++i) {
    const float y = b[i];
    float r;
    const bool domain = pow32::Power(a[i], y, pow_common::Classify(y), &r);
    dst[i] = r;
    if (domain) rep.report(StatusDomain, i);
  }
  return rep.status();
}

}  // namespace qmt::kernels
