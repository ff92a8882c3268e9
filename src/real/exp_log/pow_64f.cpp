// x^y for double arrays, class A53: the accurate double power (see
// pow_64f_common.h). Elements go in pairs through the ordinary path; a pair
// with any element off that path (a special value, a subnormal base, a
// negative base, |y log2 x| beyond the pair limits), and a last odd
// element, go through the one-element routine. Reports StatusDomain (19)
// only; overflow and underflow give infinities, zeros and subnormals
// without a report.
// Double arithmetic on the x87 unit (as on i386), under the 53-bit guard.
#pragma GCC target("fpmath=387")

#include "fpenv.h"
#include "kernels.h"
#include "pow_64f_common.h"
#include "report.h"

namespace qmt::kernels {

Status Pow_64f(const double* a, const double* b, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, a, b, dst)) return s;
  X87Guard53 guard;
  Reporter<double> rep(a, b, dst, dst);
  auto one = [&](int32_t i) {
    const double y = b[i];
    double r;
    const bool domain = pow64::OneElement(a[i], y, pow_common::Classify(y), &r);
    dst[i] = r;
    if (domain) rep.report(StatusDomain, i);
  };
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    double r0, r1;
    if (pow64::Ordinary(a[i], b[i], &r0) && pow64::Ordinary(a[i + 1], b[i + 1], &r1)) {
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
