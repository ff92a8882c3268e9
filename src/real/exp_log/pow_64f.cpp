// x^y for double arrays, class A53: the accurate double power (see
// pow_64f_common.h). Elements go in groups of four through the ordinary
// path, evaluated together; a group with any element off that path goes in
// pairs: a pair through the ordinary path, or, with any element off it (a
// special value, a base of 1, a subnormal base, a negative base, |y log2 x|
// beyond the pair limits), through the one-element routine, as does a last
// odd element. Reports StatusDomain (19) only; overflow and underflow give
// infinities, zeros and subnormals without a report.
// Double arithmetic on the x87 unit (as on i386), under the 53-bit guard.
#pragma GCC target("fpmath=387")

#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/exp_log/pow_64f_common.h"

namespace qmt::kernels {

Status Pow_64f(const double* a, const double* b, double* dst, int32_t len) {
  return Frame2_1<Guard::X87_53>(a, b, dst, len, [&](Reporter<double>& rep) {
    auto one = [&](int32_t i) {
      const double y = b[i];
      double r;
      const bool domain = pow64::OneElement(a[i], y, pow_common::Classify(y), &r);
      dst[i] = r;
      if (domain) rep.report(StatusDomain, i);
    };
    // Groups of elements through the ordinary path together; a group that
    // does not qualify goes by pairs, each pair through the ordinary path or
    // the one-element routine.
    auto pair = [&](int32_t j) {
      double r0, r1;
      if (pow64::Ordinary(a[j], b[j], &r0) && pow64::Ordinary(a[j + 1], b[j + 1], &r1)) {
        dst[j] = r0;
        dst[j + 1] = r1;
      } else {
        one(j);
        one(j + 1);
      }
    };
    constexpr int N = pow64::kGroup;
    auto steps = WholeBlockSteps(
        [&](int32_t i) {
          double x[N], ys[N];
          for (int k = 0; k < N; ++k) {
            x[k] = a[i + k];
            ys[k] = b[i + k];
          }
          return pow64::OrdinaryGroup<N>(x, ys, dst + i);
        },
        [](int32_t) { return false; },
        [&](int32_t i, int n) {
          if (n == N) {
            for (int k = 0; k < N; k += 2) pair(i + k);
          } else {
            one(i);
          }
        });
    BlocksOrWhole<N, Walk::CallFreeRuns>(len, steps);
  });
}

}  // namespace qmt::kernels
