// x^y for float arrays, class A24: the accurate float power (see
// pow_32f_common.h), in groups of elements, the exponent classified per
// element. Reports StatusDomain (19) for a zero base with a negative
// exponent and a negative finite base with a non-integer exponent; overflow
// and underflow give infinities and zeros without a report.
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

static_assert(pow32::kGroup == pow32::kLaneGroup, "the lanes take the groups of the x87 unit");

Status Pow_32f(const float* a, const float* b, float* dst, int32_t len) {
  return Frame2_1<Guard::X87_53>(a, b, dst, len, [&](Reporter<float>& rep) {
    auto one = [&](int32_t i) {
      const float y = b[i];
      float r;
      const bool domain = pow32::Power(a[i], y, pow_common::Classify(y), &r);
      dst[i] = r;
      if (domain) rep.report(StatusDomain, i);
    };
    // Groups of elements through the general case together; a group with any
    // other element goes one element at a time. The exponent's class only
    // matters for a negative base. The groups run in packed SSE2 or AVX2
    // lanes (pow_32f_lanes.h) when the SSE state gives them the x87 bits,
    // else on the x87 unit.
    constexpr int N = pow32::kGroup;
    auto special = [&](int32_t i, int n) {
      for (int k = 0; k < n; ++k) one(i + k);
    };
    if (pow32::LanesApply()) {
      auto runs = RunSteps([&](int32_t i) {
                             const SseFlagsToX87 flags;  // not around the special path's
                             return pow32::PowGroups(a, b, dst, i, len);
                           },
                           [](int32_t) { return false; }, special);
      BlocksOrWhole<N, Walk::Runs>(len, runs);
      return;
    }
    auto steps = WholeBlockSteps(
        [&](int32_t i) {
          if (__builtin_expect(pow32::SignallingNaNIn(a + i, N), 0)) RaiseX87Flags(0x01);
          float x[N], y[N];
          pow_common::ExponentClass cls[N];
          for (int k = 0; k < N; ++k) {
            x[k] = a[i + k];
            y[k] = b[i + k];
            cls[k] = (BitsOf(x[k]) >> 31) ? pow_common::Classify(y[k]) : pow_common::kEven;
          }
          return pow32::OrdinaryGroup<N>(x, y, cls, dst + i);
        },
        [](int32_t) { return false; }, special);
    BlocksOrWhole<N>(len, steps);
  });
}

}  // namespace qmt::kernels
