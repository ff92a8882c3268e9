// atan2(y, x) for float arrays, classes A11 and A21 (one kernel for both).
//
// Method, four elements per step, then one at a time. A block goes whole to
// Atan2Special32 (on the x87 unit, rounded to single) when the product of
// its eight arguments y0 y1 y2 y3 x0 x1 x2 x3, formed on the x87 unit with
// a 53-bit significand and rounded to double, has the exponent field 0 (a
// zero argument, or a product below 2^-1022) or 0x7FF (an infinite or NaN
// argument); an element of the tail does so when (y x)^4 does. The
// special results are those of the C99 table (atan2(+-0, -0) = +-pi,
// atan2(+-inf, -inf) = +-3pi/4, ...).
//
// Otherwise, in packed single precision, with ay = |y| and ax = |x|:
//   ax >= ay:  t = q Q(q^2),         q = ay/ax;
//   ax < ay:   t = pi/2 + q Q(q^2),  q = -ax/ay;
// Q the degree-8 polynomial of inv_trig_common.h; then t = t sx + P with
// sx = -1 and P = pi for negative x (+1 and 0 otherwise), and the result
// t sy, sy = -1 or +1 by the sign of y.
//
// Measured against MPFR (samples): 3.29 ulp; for example y = -0x1.36ee12p+9
// gives -0x1.91b162p-1 where -0x1.91b15cp-1 is right.
#include <emmintrin.h>

#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

using namespace inv_trig;

// The exponent field of the product rounded to double is 0 or 0x7FF.
inline bool Special(long double product) {
  const uint32_t e = (HighWord(static_cast<double>(product)) >> 20) & 0x7FF;
  return e == 0 || e == 0x7FF;
}

inline bool SpecialBlock(const float* y, const float* x) {
  long double p = y[0];
  p = p * y[1];
  p = p * y[2];
  p = p * y[3];
  p = p * x[0];
  p = p * x[1];
  p = p * x[2];
  p = p * x[3];
  return Special(p);
}

inline bool SpecialOne(float y, float x) {
  long double p = y;
  p = p * x;
  p = p * p;
  p = p * p;
  return Special(p);
}

inline __m128 PlusMinusOne(__m128 v) { return _mm_or_ps(Lanes32(kOne32), SignBit(v)); }

inline __m128 Evaluate(__m128 y, __m128 x) {
  const __m128 ay = Abs(y), ax = Abs(x);
  const __m128 swap = _mm_cmplt_ps(ax, ay);
  const __m128 q = _mm_xor_ps(_mm_div_ps(Select(swap, ax, ay), Select(swap, ay, ax)),
                              _mm_and_ps(swap, Lanes32(kSignMask32)));
  const __m128 k = _mm_and_ps(swap, Lanes32(kHalfPi32));
  __m128 t = _mm_add_ps(k, _mm_mul_ps(q, AtanQ(_mm_mul_ps(q, q))));
  const __m128 xNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
  t = _mm_add_ps(_mm_mul_ps(t, PlusMinusOne(x)), _mm_and_ps(xNegative, Lanes32(kPi32)));
  return _mm_mul_ps(t, PlusMinusOne(y));
}

}  // namespace

Status Atan2_32f(const float* y, const float* x, float* dst, int32_t len) {
  return Frame2_1<Guard::X87_53>(y, x, dst, len, [&](Reporter<float>&) {
    auto tryBlock = [&](int32_t i) {
      if (SpecialBlock(y + i, x + i)) return false;
      _mm_storeu_ps(dst + i, Evaluate(_mm_loadu_ps(y + i), _mm_loadu_ps(x + i)));
      return true;
    };
    auto tryOne = [&](int32_t i) {
      if (SpecialOne(y[i], x[i])) return false;
      _mm_store_ss(dst + i, Evaluate(_mm_load1_ps(y + i), _mm_load1_ps(x + i)));
      return true;
    };
    auto special = [&](int32_t i, int n) {
      for (int l = 0; l < n; ++l)
        dst[i + l] = static_cast<float>(Atan2Special32(y[i + l], x[i + l]));
    };
    auto k = WholeBlockSteps(tryBlock, tryOne, special);
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
