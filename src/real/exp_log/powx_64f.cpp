// x^y for a double array and one double exponent, classes A50 and A53: the
// accurate double power (see pow_64f_common.h) with the exponent
// classified once per call, in pairs as Pow A53. The bases array is passed
// twice in reports.
// Double arithmetic on the x87 unit (as on i386), under the 53-bit guard.
#pragma GCC target("fpmath=387")

#include "fpenv.h"
#include "kernels.h"
#include "pow_64f_common.h"
#include "report.h"

namespace qmt::kernels {

Status Powx_64f(const double* a, double y, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, a, dst)) return s;
  X87Guard53 guard;
  Reporter<double> rep(a, a, dst, dst);
  const pow_common::ExponentClass cls = pow_common::Classify(y);
  auto one = [&](int32_t i) {
    double r;
    const bool domain = pow64::OneElement(a[i], y, cls, &r);
    dst[i] = r;
    if (domain) rep.report(StatusDomain, i);
  };
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    double r0, r1;
    if (pow64::Ordinary(a[i], y, &r0) && pow64::Ordinary(a[i + 1], y, &r1)) {
      dst[i] = r0;
      dst[i + 1] = r1;
    } else {
      one(i);
      one(i + 1);
    }
  }
  if (i < len) one(i);
  return rep.status();
}

}  // namespace qmt::kernels
