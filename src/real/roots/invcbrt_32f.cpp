// 1/cbrt x for float arrays (all three classes share this kernel).
//
// Method (see cbrt_32f_common.h): a quadratic for m^(-1/3) from 64
// intervals, the exponent divided by 3 with integer arithmetic and a factor
// 2^(i/3), in double precision, one rounding to float. No refinement.
//
// Pairs of elements; a pair with an element that is not normal and finite
// goes element by element through the one-element routine:
//   +-0        +-inf, status 18 (reported);
//   +-inf      +-0;
//   NaN        x + x (quiet);
//   subnormal  the scaled computation.
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/roots/cbrt_32f_common.h"

namespace qmt::kernels {
namespace {

using cbrt32::InvCbrtForm;
using cbrt32::NormalFinite;

// T: the arithmetic of the ordinary computation (see cbrt_32f_common.h);
// kPacked: pairs in packed SSE2 operations.
template <class T, bool kPacked>
struct Steps {
  const float* src;
  float* dst;
  Reporter<float>& rep;

  QMT_INLINE bool tryBlock(int32_t i) {
    const float x0 = src[i], x1 = src[i + 1];
    if (!NormalFinite(BitsOf(x0)) || !NormalFinite(BitsOf(x1))) return false;
    if (kPacked) {
      cbrt32::OrdinaryPair<InvCbrtForm>(src + i, dst + i);
    } else {
      dst[i] = cbrt32::Ordinary<T, InvCbrtForm>(x0);
      dst[i + 1] = cbrt32::Ordinary<T, InvCbrtForm>(x1);
    }
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) OneElement(k);
  }

  void OneElement(int32_t i) {
    const float x = src[i];
    const uint32_t bits = BitsOf(x);
    const uint32_t sign = bits & 0x80000000;
    const uint32_t mag = bits ^ sign;
    if (NormalFinite(bits)) {
      dst[i] = cbrt32::Ordinary<T, InvCbrtForm>(x);
    } else if (mag > 0x7F800000) {
      const long double lx = x87::Opaque(x);  // x + x on the x87 unit
      dst[i] = static_cast<float>(lx + lx);
    } else if (mag == 0x7F800000) {
      dst[i] = FloatOf(sign);
    } else if (mag == 0) {
      dst[i] = FloatOf(sign | 0x7F800000);
      rep.report(StatusSingularity, i);
    } else {
      dst[i] = cbrt32::Scaled<T, InvCbrtForm>(x);
    }
  }
};

}  // namespace

Status InvCbrt_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    if (cbrt32::SseMatchesX87(ReadMxcsr())) {
      Steps<double, true> k{src, dst, rep};
      BlocksOrWhole<2>(len, k);
    } else {
      Steps<long double, false> k{src, dst, rep};
      BlocksOrWhole<2>(len, k);
    }
  });
}

}  // namespace qmt::kernels
