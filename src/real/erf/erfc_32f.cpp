// erfc(x) for float arrays (all three classes share this kernel).
//
// Each element is widened exactly to double and goes through the double
// method (erfc_tables.h, erfc_common.h) with the float thresholds: x <=
// -3.832506856900711 gives 2, x >= 10.054194928818097 (erfc below 2^-150)
// stores +0 and is reported with StatusUnderflow; below it the result may
// be a float subnormal, rounded once from the normal double result. Only
// rows 0..13 are reached. A NaN is stored as its quiet form.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erfc_common.h"

namespace qmt::kernels {

Status Erfc_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    for (int32_t i = 0; i < len; ++i) {
      bool underflow = false;
      // A float subnormal widens to a normal double below 2^-70, whose
      // result is 1 whatever it reads as: exact widening is all that counts.
      const double x = static_cast<double>(src[i]);
      dst[i] = static_cast<float>(erfc_detail::Erfc<erfc_detail::Single>(x, &underflow));
      if (__builtin_expect(underflow, 0)) rep.report(StatusUnderflow, i);
    }
  });
}

}  // namespace qmt::kernels
