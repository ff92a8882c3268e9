// cbrt x for float arrays (all three classes share this kernel).
//
// Method (see cbrt_32f_common.h): a quadratic for m^(1/3) from 64
// intervals, the exponent divided by 3 with integer arithmetic and a factor
// 2^(i/3), in double precision, one rounding to float. No refinement.
//
// Pairs of elements; a pair with an element that is not normal and finite
// goes element by element through the one-element routine: +-0 gives x,
// +-inf and NaNs 1 + x (infinities keep their sign, a NaN comes back
// quiet), a subnormal the scaled computation. Nothing is reported.
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/roots/cbrt_32f_common.h"

namespace qmt::kernels {
namespace {

using cbrt32::CbrtForm;
using cbrt32::NormalFinite;

// T: the arithmetic of the ordinary computation (see cbrt_32f_common.h);
// kPacked: pairs in packed SSE2 operations.
template <class T, bool kPacked>
struct Steps {
  const float* src;
  float* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    const float x0 = src[i], x1 = src[i + 1];
    if (!NormalFinite(BitsOf(x0)) || !NormalFinite(BitsOf(x1))) return false;
    if (kPacked) {
      cbrt32::OrdinaryPair<CbrtForm>(src + i, dst + i);
    } else {
      dst[i] = cbrt32::Ordinary<T, CbrtForm>(x0);
      dst[i + 1] = cbrt32::Ordinary<T, CbrtForm>(x1);
    }
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(src[k]);
  }

  static float OneElement(float x) {
    const uint32_t bits = BitsOf(x);
    if (NormalFinite(bits)) return cbrt32::Ordinary<T, CbrtForm>(x);
    const uint32_t mag = bits & 0x7FFFFFFF;
    // On the x87 unit (the compiler would narrow 1 + x to an SSE float
    // addition, whose flags land in the MXCSR).
    if (mag >= 0x7F800000) return static_cast<float>(1.0L + x87::Opaque(x));
    if (mag == 0) return x;
    return cbrt32::Scaled<T, CbrtForm>(x);
  }
};

}  // namespace

Status Cbrt_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>&) {
    if (cbrt32::SseMatchesX87(ReadMxcsr())) {
      Steps<double, true> k{src, dst};
      BlocksOrWhole<2>(len, k);
    } else {
      Steps<long double, false> k{src, dst};
      BlocksOrWhole<2>(len, k);
    }
  });
}

}  // namespace qmt::kernels
