// x^y for a float array and one float exponent, every class: the accurate
// float power (see pow_32f_common.h) with the exponent classified once per
// call, in groups of elements as Pow A24. Reports as Pow A24; the bases
// array is passed twice in reports.
// Double arithmetic on the x87 unit (as on i386), under the 53-bit guard;
// the groups run in packed SSE2 or AVX2 double lanes with the same bits
// where the caller's SSE state allows (pow_32f_lanes.h).
#pragma GCC target("fpmath=387")

#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/exp_log/pow_32f_common.h"
#include "real/exp_log/pow_32f_lanes.h"

namespace qmt::kernels {

Status Powx_32f(const float* a, float y, float* dst, int32_t len) {
  return Frame2_1_1<Guard::X87_53>(a, dst, len, [&](Reporter<float>& rep) {
    const pow_common::ExponentClass cls = pow_common::Classify(y);
    auto one = [&](int32_t i) {
      // Read the exponent afresh for each element: hoisting its products out
      // of the loop only crowds the eight x87 registers.
      float ye = y;
      asm("" : "+m"(ye));
      float r;
      const bool domain = pow32::Power(a[i], ye, cls, &r);
      dst[i] = r;
      if (domain) rep.report(StatusDomain, i);
    };
    // Groups of elements through the general case together, as Pow A24, in
    // packed lanes when the SSE state allows.
    constexpr int N = pow32::kGroup;
    auto special = [&](int32_t i, int n) {
      for (int k = 0; k < n; ++k) one(i + k);
    };
    if (pow32::LanesApply()) {
      auto runs = RunSteps([&](int32_t i) {
                             const SseFlagsToX87 flags;  // not around the special path's
                             return pow32::PowxGroups(a, y, cls, dst, i, len);
                           },
                           [](int32_t) { return false; }, special);
      BlocksOrWhole<N, Walk::Runs>(len, runs);
      return;
    }
    pow_common::ExponentClass classes[N];
    float ys[N];
    for (int k = 0; k < N; ++k) {
      classes[k] = cls;
      ys[k] = y;
    }
    auto steps = WholeBlockSteps(
        [&](int32_t i) {
          float x[N];
          for (int k = 0; k < N; ++k) x[k] = a[i + k];
          return pow32::OrdinaryGroup<N>(x, ys, classes, dst + i);
        },
        [](int32_t) { return false; }, special);
    BlocksOrWhole<N>(len, steps);
  });
}

}  // namespace qmt::kernels
