// x^y for double arrays, class A53: the accurate double power (see
// pow_64f_common.h). Elements go in groups of four through the ordinary
// path, evaluated together; a group with any element off that path goes in
// pairs: a pair through the ordinary path, or, with any element off it (a
// special value, a base of 1, a subnormal base, a negative base, |y log2 x|
// beyond the pair limits), through the one-element routine, as does a last
// odd element. Reports StatusDomain (19) only; overflow and underflow give
// infinities, zeros and subnormals without a report.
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

static_assert(pow64::kGroup == pow64::kLaneGroup, "the lanes take the groups of the x87 unit");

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
    auto group = [&](int32_t i) {
      double x[N], ys[N];
      for (int k = 0; k < N; ++k) {
        x[k] = a[i + k];
        ys[k] = b[i + k];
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
    int32_t i = 0;
    for (;;) {
      int32_t end = len;
      if (lanes) {
        {
          const SseFlagsToX87 flags;  // not around the x87 walk's
          i = pow64::PowGroups(a, b, dst, i, len);
        }
        if (len - i >= N) end = i + N;
      }
      BlocksOrWholeFrom<N, Walk::CallFreeRuns>(i, end, steps);
      if (end == len) break;
      i = end;
    }
  });
}

}  // namespace qmt::kernels
