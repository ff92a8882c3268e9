// x^y for a double array and one double exponent, classes A50 and A53: the
// accurate double power (see pow_64f_common.h) with the exponent
// classified once per call, in groups and pairs as Pow A53. The bases array
// is passed twice in reports.
// Double arithmetic on the x87 unit (as on i386), under the 53-bit guard;
// the groups run in packed SSE2 or AVX2 double lanes with the same bits
// where the caller's SSE state allows (pow_64f_lanes.h).
#pragma GCC target("fpmath=387")

#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/exp_log/pow_64f_common.h"
#include "real/exp_log/pow_64f_lanes.h"

namespace qmt::kernels {

Status Powx_64f(const double* a, double y, double* dst, int32_t len) {
  return Frame2_1_1<Guard::X87_53>(a, dst, len, [&](Reporter<double>& rep) {
    const pow_common::ExponentClass cls = pow_common::Classify(y);
    // Out of line, as the compiler also chose before the lanes: the same
    // x87 code (it never loads y, so a signalling NaN raises nothing).
    auto one = [&](int32_t i) __attribute__((noinline)) {
      double r;
      const bool domain = pow64::OneElement(a[i], y, cls, &r);
      dst[i] = r;
      if (domain) rep.report(StatusDomain, i);
    };
    // Groups of elements through the ordinary path together; a group that
    // does not qualify goes by pairs, each pair through the ordinary path or
    // the one-element routine.
    auto pair = [&](int32_t j) {
      double r0, r1;
      if (pow64::Ordinary(a[j], y, &r0) && pow64::Ordinary(a[j + 1], y, &r1)) {
        dst[j] = r0;
        dst[j + 1] = r1;
      } else {
        one(j);
        one(j + 1);
      }
    };
    constexpr int N = pow64::kGroup;
    auto group = [&](int32_t i) {
      double x[N], ys[N];
      for (int k = 0; k < N; ++k) {
        x[k] = a[i + k];
        ys[k] = y;
      }
      return pow64::OrdinaryGroup<N>(x, ys, dst + i);
    };
    auto special = [&](int32_t i, int n) {
      if (n == N) {
        for (int k = 0; k < N; k += 2) pair(i + k);
      } else {
        one(i);
      }
    };
    auto steps = WholeBlockSteps(group, [](int32_t) { return false; }, special);
    // The groups run in packed SSE2 or AVX2 lanes (pow_64f_lanes.h) when the
    // SSE state gives them the x87 bits: the lanes take runs of groups, and
    // each group that they leave, and the last elements, go to the x87 walk
    // one group at a time (one copy of the walk, as it runs without the
    // lanes, so that its x87 code and what it spills are the same).
    const bool lanes = pow64::LanesApply();
    const uint64_t yBits = BitsOf(y);
    int32_t i = 0;
    for (;;) {
      int32_t end = len;
      if (lanes) {
        {
          const SseFlagsToX87 flags;  // not around the x87 walk's
          i = pow64::PowxGroups(a, yBits, dst, i, len);
        }
        if (len - i >= N) end = i + N;
      }
      BlocksOrWholeFrom<N, Walk::Plain>(i, end, steps);
      if (end == len) break;
      i = end;
    }
  });
}

}  // namespace qmt::kernels
