// erf(x) for float arrays (all three classes share this kernel).
//
// Each element is widened exactly to double and goes through the double
// method (erf_tables.h, erf_common.h); the double result is rounded to
// float when stored. A float argument below 2^-40 (subnormals included)
// is normal as a double and takes the scaled double-double product on the
// x87 unit: (2/sqrt(pi)) x rounded to double, then to float. +-0 is stored
// as it came, a NaN as its quiet form. No element is reported.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erf_common.h"

namespace qmt::kernels {

Status Erf_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>&) {
    for (int32_t i = 0; i < len; ++i) {
      const uint32_t fbits = BitsOf(src[i]);
      if (__builtin_expect((fbits & 0x7FFFFFFF) < 0x2B800000, 0)) {  // 2^-40
        if ((fbits & 0x7FFFFFFF) == 0) {
          dst[i] = src[i];
          continue;
        }
        const long double x = src[i];  // flds: exact, subnormals included
        const double wide = static_cast<double>(x);
        dst[i] = static_cast<float>(erf_detail::ErfTiny(x, BitsOf(wide) & 0x7FFFFFFFFFFFFFFFull));
        continue;
      }
      const double x = static_cast<double>(src[i]);
      dst[i] = static_cast<float>(erf_detail::ErfOrdinary(x, BitsOf(x)));
    }
  });
}

}  // namespace qmt::kernels
