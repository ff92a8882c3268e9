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
// The product is formed only where its answer is not known beforehand.
// When every argument is a normal float, the product of the eight
// significands lies in [1, 256), so the product itself, each step rounded
// to 53 bits, lies in [2^S, 2^(S+8)] with S the sum of the unbiased
// exponents, at least -1008; unless S exceeds 1015 it is a normal double,
// and the block is ordinary. Only a block with a zero, subnormal, infinite
// or NaN argument, or with S above 1015 (every exponent field 0xFE), forms
// the product on the x87 unit. The same holds for the tail's (y x)^4 with
// S = 4 (e_y + e_x). (Where the product is not formed, the x87 precision
// flag that it would raise is not raised; the evaluation raises inexact
// in the SSE flags, so the flags a caller reads are the same.)
//
// An ordinary block, in packed single precision, with ay = |y| and ax = |x|:
//   ax >= ay:  t = q Q(q^2),         q = ay/ax;
//   ax < ay:   t = pi/2 + q Q(q^2),  q = -ax/ay;
// Q the degree-8 polynomial of inv_trig_common.h; then t = t sx + P with
// sx = -1 and P = pi for negative x (+1 and 0 otherwise), and the result
// t sy, sy = -1 or +1 by the sign of y. Where the processor has AVX2, two
// blocks known to be ordinary run as one of eight lanes (the same
// single-precision operations lane by lane); every other block as four
// SSE lanes or through the special path.
//
// Measured against MPFR (samples): 3.29 ulp; for example y = -0x1.36ee12p+9
// gives -0x1.91b162p-1 where -0x1.91b15cp-1 is right.
#include <emmintrin.h>
#include <immintrin.h>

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

// The exponent fields of the arguments: true when each is a normal float
// (field 1 to 0xFE) and their sum is at most `limit`, so that the product
// test has its answer (ordinary) without being formed.
constexpr int32_t kBlockFieldLimit = 1015 + 8 * 127;   // S <= 1015 for eight
constexpr int32_t kOneFieldLimit = 1015 / 4 + 2 * 127;  // 4 (e_y + e_x) <= 1015
inline bool KnownOrdinary(__m128i y, __m128i x, int32_t limit) {
  const __m128i mask = _mm_set1_epi32(0xFF);
  const __m128i fy = _mm_and_si128(_mm_srli_epi32(y, 23), mask);
  const __m128i fx = _mm_and_si128(_mm_srli_epi32(x, 23), mask);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(fy, zero), _mm_cmpeq_epi32(fy, mask)),
                                   _mm_or_si128(_mm_cmpeq_epi32(fx, zero), _mm_cmpeq_epi32(fx, mask)));
  if (_mm_movemask_epi8(bad) != 0) return false;
  __m128i sum = _mm_add_epi32(fy, fx);
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return _mm_cvtsi128_si32(sum) <= limit;
}
inline bool KnownOrdinaryOne(float y, float x) {
  const uint32_t fy = (BitsOf(y) >> 23) & 0xFF, fx = (BitsOf(x) >> 23) & 0xFF;
  return fy != 0 && fy != 0xFF && fx != 0 && fx != 0xFF &&
         static_cast<int32_t>(fy + fx) <= kOneFieldLimit;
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

// Evaluate on eight lanes (two blocks), the same operations lane by lane.
__attribute__((target("avx2"))) inline __m256 Evaluate(__m256 y, __m256 x) {
  const __m256 absMask = Lanes32x8(kAbsMask32), signMask = Lanes32x8(kSignMask32);
  const __m256 ay = _mm256_and_ps(y, absMask), ax = _mm256_and_ps(x, absMask);
  const __m256 swap = _mm256_cmp_ps(ax, ay, _CMP_LT_OS);
  const __m256 q = _mm256_xor_ps(_mm256_div_ps(_mm256_blendv_ps(ay, ax, swap), _mm256_blendv_ps(ax, ay, swap)),
                                 _mm256_and_ps(swap, signMask));
  const __m256 k = _mm256_and_ps(swap, Lanes32x8(kHalfPi32));
  __m256 t = _mm256_add_ps(k, _mm256_mul_ps(q, AtanQ(_mm256_mul_ps(q, q))));
  const __m256 xNegative = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(x), 31));
  const __m256 sx = _mm256_or_ps(Lanes32x8(kOne32), _mm256_and_ps(x, signMask));
  const __m256 sy = _mm256_or_ps(Lanes32x8(kOne32), _mm256_and_ps(y, signMask));
  t = _mm256_add_ps(_mm256_mul_ps(t, sx), _mm256_and_ps(xNegative, Lanes32x8(kPi32)));
  return _mm256_mul_ps(t, sy);
}

// Four elements from i: the ordinary evaluation, or none (false) for a
// special block.
QMT_INLINE bool TryBlock(const float* y, const float* x, float* dst, int32_t i) {
  const __m128 vy = _mm_loadu_ps(y + i), vx = _mm_loadu_ps(x + i);
  if (!KnownOrdinary(_mm_castps_si128(vy), _mm_castps_si128(vx), kBlockFieldLimit) &&
      SpecialBlock(y + i, x + i))
    return false;
  _mm_storeu_ps(dst + i, Evaluate(vy, vx));
  return true;
}
QMT_INLINE bool TryOne(const float* y, const float* x, float* dst, int32_t i) {
  if (!KnownOrdinaryOne(y[i], x[i]) && SpecialOne(y[i], x[i])) return false;
  _mm_store_ss(dst + i, Evaluate(_mm_load1_ps(y + i), _mm_load1_ps(x + i)));
  return true;
}
void Special(const float* y, const float* x, float* dst, int32_t i, int32_t n) {
  for (int l = 0; l < n; ++l) dst[i + l] = static_cast<float>(Atan2Special32(y[i + l], x[i + l]));
}

// The blocks of four in pairs: two blocks whose arguments are known to be
// ordinary run as eight AVX2 lanes, any other pair block by block as in
// the SSE walk (each block decided by its own product test, so every
// element takes the path it takes there).
__attribute__((target("avx2"))) void WalkAvx2(const float* y, const float* x, float* dst,
                                              int32_t len) {
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const __m256 vy = _mm256_loadu_ps(y + i), vx = _mm256_loadu_ps(x + i);
    const __m256i iy = _mm256_castps_si256(vy), ix = _mm256_castps_si256(vx);
    if (KnownOrdinary(_mm256_castsi256_si128(iy), _mm256_castsi256_si128(ix), kBlockFieldLimit) &&
        KnownOrdinary(_mm256_extracti128_si256(iy, 1), _mm256_extracti128_si256(ix, 1),
                      kBlockFieldLimit)) {
      _mm256_storeu_ps(dst + i, Evaluate(vy, vx));
      continue;
    }
    if (!TryBlock(y, x, dst, i)) Special(y, x, dst, i, 4);
    if (!TryBlock(y, x, dst, i + 4)) Special(y, x, dst, i + 4, 4);
  }
  for (; len - i >= 4; i += 4)
    if (!TryBlock(y, x, dst, i)) Special(y, x, dst, i, 4);
  for (; i < len; ++i)
    if (!TryOne(y, x, dst, i)) Special(y, x, dst, i, 1);
}

}  // namespace

Status Atan2_32f(const float* y, const float* x, float* dst, int32_t len) {
  return Frame2_1<Guard::X87_53>(y, x, dst, len, [&](Reporter<float>&) {
    if (UseAvx2()) {
      WalkAvx2(y, x, dst, len);
      return;
    }
    auto tryBlock = [&](int32_t i) { return TryBlock(y, x, dst, i); };
    auto tryOne = [&](int32_t i) { return TryOne(y, x, dst, i); };
    auto special = [&](int32_t i, int n) { Special(y, x, dst, i, n); };
    auto k = WholeBlockSteps(tryBlock, tryOne, special);
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
