// erfc(x) for double arrays (both classes share this kernel).
//
// One element per step; the method is in erfc_tables.h and erfc_common.h.
// x >= 27.226017111108366 (where erfc falls below half the smallest
// subnormal) stores +0 and is reported with StatusUnderflow; from
// 26.543258454250982 on the result is subnormal and rounded once (from
// 26.699372268345602 on, once from its 53-bit scaled value). x <=
// -5.8635847487551676 gives 2. Accuracy: the double-double evaluation leaves
// an error far below half an ulp outside the subnormal range; the measured
// maximum is in tests/data/ulp_max.txt.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erfc_common.h"

namespace qmt::kernels {

Status Erfc_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<double>& rep) {
    for (int32_t i = 0; i < len; ++i) {
      bool underflow = false;
      dst[i] = erfc_detail::Erfc<erfc_detail::Double>(src[i], &underflow);
      if (__builtin_expect(underflow, 0)) rep.report(StatusUnderflow, i);
    }
  });
}

}  // namespace qmt::kernels
