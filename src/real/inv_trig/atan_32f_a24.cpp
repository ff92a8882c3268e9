// atan x for float arrays, class A24.
//
// Method, in packed single precision, four elements per step, then one at a
// time with the same operations on one lane. With a = |x|, the argument is
// reduced around c = 0, 0.53125, 1 and infinity:
//   a <= 0.4375:          u = a,                              atan c = 0;
//   0.4375 < a <= 0.72:   u = (a - 0.53125)/(0.53125 a + 1),  atan c = hi + lo;
//   0.72 < a <= 2.29:     u = (a - 1)/(a + 1),                atan c = pi/4 as hi + lo;
//   otherwise:            u = -1/a,                           atan c = pi/2 as hi + lo
// (infinities and NaNs take the last line; atan(+-inf) = +-1.57079637), and
//   atan a = ((u P(u^2) + lo) + u) + hi,  P(z) = z (p1 + z (p2 + ... + z p5)),
// with the sign bit of x ORed in. hi has few significant bits, so the
// final sum carries lo to within an ulp. A block whose every element is
// finite and above 2.29 (or a NaN) takes the last line alone, with the sum
// in the order ((u P + u) + lo) + hi. An element of the tail is evaluated
// in all four lanes, so that this test sees that element alone.
//
// Measured over all floats against MPFR: 0.952 ulp (x = 1.54869115, got
// 0.997445226, want 0.99744528).
#include <emmintrin.h>

#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

using namespace inv_trig;

constexpr uint32_t kBound0 = 0x3EE00000;   // 0.4375
constexpr uint32_t kBound1 = 0x3F3851EC;   // 0.720000029
constexpr uint32_t kBound2 = 0x40128F5C;   // 2.28999996
constexpr uint32_t kLargest = 0x7F7FFFFF;  // 3.40282347e+38
constexpr uint32_t kCentre1 = 0x3F080000;  // 0.53125
constexpr uint32_t kHi1 = 0x3EF80000;      // 0.484375        atan(0.53125) = hi + lo
constexpr uint32_t kLo1 = 0x3B81BA17;      // 0.00395895122
constexpr uint32_t kHi2 = 0x3F400000;      // 0.75            atan(1) = hi + lo
constexpr uint32_t kLo2 = 0x3D10FDAA;      // 0.0353981629
constexpr uint32_t kHi3 = 0x3FC80000;      // 1.5625          pi/2 = hi + lo
constexpr uint32_t kLo3 = 0x3C07ED51;      // 0.00829632673
constexpr uint32_t kP[5] = {
    0xBEAAAAA1,  // p1 -0.333333045
    0x3E4CC6DC,  // p2 0.199977338
    0xBE11B5D2,  // p3 -0.142295152
    0x3DD6D79A,  // p4 0.104903415
    0xBD6E4E11,  // p5 -0.0581799187
};

// u P(u^2).
inline __m128 UP(__m128 u) {
  const __m128 z = _mm_mul_ps(u, u);
  __m128 p = _mm_add_ps(_mm_mul_ps(Lanes32(kP[4]), z), Lanes32(kP[3]));
  p = _mm_add_ps(_mm_mul_ps(p, z), Lanes32(kP[2]));
  p = _mm_add_ps(_mm_mul_ps(p, z), Lanes32(kP[1]));
  p = _mm_add_ps(_mm_mul_ps(p, z), Lanes32(kP[0]));
  return _mm_mul_ps(u, _mm_mul_ps(p, z));
}

// Lanes that are not (finite and above 2.29).
inline int NotLarge(__m128 a) {
  return _mm_movemask_ps(_mm_or_ps(_mm_cmple_ps(a, Lanes32(kBound2)),
                                   _mm_cmpgt_ps(a, Lanes32(kLargest))));
}

inline __m128 Evaluate(__m128 x) {
  const __m128 sign = SignBit(x);
  const __m128 a = Abs(x);
  __m128 r;
  if (NotLarge(a) == 0) {
    const __m128 u = _mm_div_ps(Lanes32(kMinusOne32), a);
    r = _mm_add_ps(_mm_add_ps(_mm_add_ps(UP(u), u), Lanes32(kLo3)), Lanes32(kHi3));
  } else {
    const __m128 s0 = _mm_cmple_ps(a, Lanes32(kBound0));
    const __m128 s1 = _mm_cmple_ps(a, Lanes32(kBound1));
    const __m128 s2 = _mm_cmple_ps(a, Lanes32(kBound2));
    const __m128 one = Lanes32(kOne32);
    const __m128 c1 = Lanes32(kCentre1);
    // u = num/den, one division for the four forms (a/1 = a exactly).
    __m128 num = Select(s2, _mm_sub_ps(a, one), Lanes32(kMinusOne32));
    __m128 den = Select(s2, _mm_add_ps(a, one), a);
    num = Select(s1, _mm_sub_ps(a, c1), num);
    den = Select(s1, _mm_add_ps(_mm_mul_ps(c1, a), one), den);
    num = Select(s0, a, num);
    den = Select(s0, one, den);
    const __m128 u = _mm_div_ps(num, den);
    __m128 hi = Select(s2, Lanes32(kHi2), Lanes32(kHi3));
    __m128 lo = Select(s2, Lanes32(kLo2), Lanes32(kLo3));
    hi = _mm_andnot_ps(s0, Select(s1, Lanes32(kHi1), hi));
    lo = _mm_andnot_ps(s0, Select(s1, Lanes32(kLo1), lo));
    r = _mm_add_ps(_mm_add_ps(_mm_add_ps(UP(u), lo), u), hi);
  }
  return _mm_or_ps(r, sign);
}

}  // namespace

Status Atan_32f_A24(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>&) {
    int32_t i = 0;
    for (; len - i >= 4; i += 4) _mm_storeu_ps(dst + i, Evaluate(_mm_loadu_ps(src + i)));
    for (; i < len; ++i) _mm_store_ss(dst + i, Evaluate(_mm_load1_ps(src + i)));
  });
}

}  // namespace qmt::kernels
