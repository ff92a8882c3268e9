// x^y for a float array and one float exponent, every class: the accurate
// float power (see pow_32f_common.h) with the exponent classified once per
// call. Reports as Pow A24; the bases array is passed twice in reports.
#include "fpenv.h"
#include "kernels.h"
#include "pow_32f_common.h"
#include "report.h"

namespace qmt::kernels {

Status Powx_32f(const float* a, float y, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, a, dst)) return s;
  X87Guard53 guard;
  Reporter<float> rep(a, a, dst, dst);
  const pow_common::ExponentClass cls = pow_common::Classify(y);
  for (int32_t i = 0; i < len; ++i) {
    float r;
    const bool domain = pow32::Power(a[i], y, cls, &r);
    dst[i] = r;
    if (domain) rep.report(StatusDomain, i);
  }
  return rep.status();
}

}  // namespace qmt::kernels
