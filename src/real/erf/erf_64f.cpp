// erf(x) for double arrays (both classes share this kernel).
//
// One element per step; the method and its pieces are in erf_tables.h and
// erf_common.h. The ordinary arguments run in SSE double arithmetic with
// the bits of the x87 unit under a 53-bit significand; the tiny ones
// (|x| < 2^-40, zeros and subnormals included) on the x87 unit under that
// precision, so that a subnormal result is rounded exactly once (from
// 2^-1034 on) or as the 53-bit product stored to the subnormal format
// (below). Accuracy: the double-double evaluation leaves an error far
// below half an ulp; the measured maximum is in tests/data/ulp_max.txt.
// No element is reported: the status is StatusOk after the checks.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erf_common.h"

namespace qmt::kernels {

Status Erf_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<double>&) {
    for (int32_t i = 0; i < len; ++i) {
      const uint64_t bits = BitsOf(src[i]);
      const uint64_t absBits = bits & 0x7FFFFFFFFFFFFFFFull;
      if (__builtin_expect(static_cast<uint32_t>(absBits >> 32) < erf_tables::kTinyHigh, 0)) {
        dst[i] = erf_detail::ErfTiny(static_cast<long double>(src[i]), absBits);
        continue;
      }
      dst[i] = erf_detail::ErfOrdinary(DoubleOf(bits), bits);
    }
  });
}

}  // namespace qmt::kernels
