// atan x for float arrays, classes A11 and A21 (one kernel for both).
//
// Method, in packed single precision, four elements per step, then one at a
// time with the same operations on one lane. With a = |x|:
//   a <= 1:  atan a = a Q(a^2);
//   a > 1:   atan a = pi/2 + u Q(u^2),  u = -1/a,
// where 1/a is rcpps refined by one Newton step, r = r0 (2 - a r0), and Q
// is the degree-8 polynomial of inv_trig_common.h. The sign bit of x is
// ORed into the result.
//
// The Newton step of an infinite a gives 0 * NaN: a block with an infinite
// element (a compared as a float equal to +inf; a NaN does not count) is
// computed whole, element by element, by AtanScalar32 on the x87 unit and
// rounded to single, and so is each infinite element of the tail:
//   a > 2.6875:  g = -1/a,                          atan a = pi/2 + atan g;
//   a > 1:       g = (a - 1.625)/(1.625 a + 1),     atan a = atan(1.625) + atan g;
//   a > 0.375:   g = (a - 0.5625)/(0.5625 a + 1),   atan a = atan(0.5625) + atan g;
//   otherwise    g = a,
// atan g ~ g + g h (q1 + h (q2 + h (q3 + h q4))), h = g^2, under the
// caller's x87 control word. atan(+-inf) = +-1.57079637.
//
// Measured over all floats against MPFR: 3.84 ulp (x = 1.02243578, got
// 0.796491385, want 0.79649116), just above 1 where the reciprocal's error
// is largest relative to the result.
#include <emmintrin.h>

#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

using namespace inv_trig;

struct AtanScalarConstants {
  double bound3, bound1, bound2;  // 2.6875, 0.375, 1
  double c1, c2;                  // centres 0.5625, 1.625
  double t[4];                    // 0, atan(0.5625), atan(1.625), pi/2
  double q1, q2, q3, q4;
  double minusOne, one;
};
const AtanScalarConstants kS = {
    2.6875, 0.375, 1.0,
    0.5625, 1.625,
    {0.0,
     0x1.0657e94db30d0p-1,   // atan(0.5625) 0.51238946031073773
     0x1.04e67277a01d7p+0,   // atan(1.625)  1.0191413442663497
     0x1.921fb54442d18p+0},  // pi/2         1.5707963267948966
    -0x1.5554d99939da6p-2,   // q1 -0.33333148954121794
    0x1.995576336ffc8p-3,    // q2 0.19987003654932622
    -0x1.1eaae8e4cef8fp-3,   // q3 -0.13997442196147999
    0x1.5c9f1c79aa128p-4,    // q4 0.085112677794886182
    -1.0, 1.0,
};

// atan x on the x87 unit, for the blocks with an infinite element.
long double AtanScalar32(uint32_t bits) {
  const long double a = x87::Fabs(FloatOf(bits));
  int j;
  long double g;
  if (a > kS.bound3) {
    j = 3;
    g = kS.minusOne / a;
  } else if (a > kS.bound2) {
    j = 2;
    g = (a - kS.c2) / (kS.c2 * a + kS.one);
  } else if (a > kS.bound1) {
    j = 1;
    g = (a - kS.c1) / (kS.c1 * a + kS.one);
  } else {
    j = 0;
    g = a;
  }
  const long double h = g * g;
  const long double poly = h * (h * (h * kS.q4 + kS.q3) + kS.q2) + kS.q1;
  const long double r = (g + g * h * poly) + kS.t[j];
  return r * ((bits >> 31) ? kS.minusOne : kS.one);
}

inline __m128 Evaluate(__m128 x) {
  const __m128 sign = SignBit(x);
  const __m128 a = Abs(x);
  const __m128 big = _mm_cmplt_ps(Lanes32(kOne32), a);
  const __m128 r0 = _mm_rcp_ps(a);
  const __m128 r = _mm_mul_ps(r0, _mm_sub_ps(Lanes32(kTwo32), _mm_mul_ps(a, r0)));
  const __m128 u = Select(big, _mm_or_ps(r, Lanes32(kSignMask32)), a);
  const __m128 k = _mm_and_ps(big, Lanes32(kHalfPi32));
  const __m128 t = _mm_add_ps(k, _mm_mul_ps(u, AtanQ(_mm_mul_ps(u, u))));
  return _mm_or_ps(t, sign);
}

inline bool AnyInfinite(__m128 x) {
  return _mm_movemask_ps(_mm_cmpeq_ps(Abs(x), Lanes32(kPlusInf32))) != 0;
}

}  // namespace

Status Atan_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>&) {
    auto tryBlock = [&](int32_t i) {
      const __m128 x = _mm_loadu_ps(src + i);
      if (AnyInfinite(x)) return false;
      _mm_storeu_ps(dst + i, Evaluate(x));
      return true;
    };
    auto tryOne = [&](int32_t i) {
      const __m128 x = _mm_load1_ps(src + i);
      if (AnyInfinite(x)) return false;
      _mm_store_ss(dst + i, Evaluate(x));
      return true;
    };
    auto special = [&](int32_t i, int n) {
      for (int l = 0; l < n; ++l)
        dst[i + l] = static_cast<float>(AtanScalar32(BitsOf(src[i + l])));
    };
    auto k = WholeBlockSteps(tryBlock, tryOne, special);
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
