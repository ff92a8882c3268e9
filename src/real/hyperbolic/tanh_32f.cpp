// tanh x for float arrays (the three classes share this kernel).
//
// Method, in double precision (53-bit significands throughout):
//   |x| <= 1.17549435e-38: x (tanh x = x to far below the float's unit);
//   |x| < 0.001: x + x^3 (s3 + x^2 (s5 + x^2 s7)), the odd series;
//   |x| >= 10: +-1 (1 - tanh 10 < 2^-27); NaN: x + x;
//   otherwise, by the addition theorem with a = j/16 nearest |x|:
//     s = |x| + 2^19 (exact), u = s rounded to float (a multiple of 1/16,
//     j = the low 8 bits of its pattern), r = s - u (exact, |r| <= 1/32),
//     Even = e0 + e2 r^2, Odd = r (o1 + o3 r^2)   (tanh r = Odd/Even),
//     tanh |x| = (Odd + Even T32[j]) / (Even + Odd T32[j]),
//   rounded to float, with the sign of x put back on the pattern.
// One table read, two short polynomials and one division per element.
//
// Every intermediate value stays inside the normal double range, so each
// operation rounds to 53 bits exactly as an x87 unit set to a 53-bit
// significand would round it: the ordinary path runs on packed doubles,
// four floats per block, and a block with any other element goes through
// the one-element routine.
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/hyperbolic/tanh_tables.h"

namespace qmt::kernels {
namespace {

using namespace tanh_tables;

// tanh |x| for 0.001 <= |x| < 10, ax = |x|.
inline double Ordinary(double ax) {
  const double s = ax + kIndexShifter;
  const float u = static_cast<float>(s);
  const uint32_t j = BitsOf(u) & 0xFF;
  const double r = s - static_cast<double>(u);
  const double r2 = r * r;
  const double even = kE2 * r2 + kE0;
  const double odd = (kO3 * r2 + kO1) * r;
  const double t = kT32[j];
  return (even * t + odd) / (odd * t + even);
}

inline float OneElement(float x) {
  const uint32_t bits = BitsOf(x);
  const uint32_t a = bits & kAbsMask32;
  if (a <= kTinyBits32) return x;
  if (a < kSeriesBits32) {
    const double xd = x;
    const double x2 = xd * xd;
    double p = kS7 * x2 + kS5;
    p = p * x2 + kS3;
    p = p * x2;
    p = p * xd;
    return static_cast<float>(p + xd);
  }
  if (a >= kOneBits32) {
    if (a > kInfBits32) return x + x;  // quiet NaN
    return FloatOf(0x3F800000 | (bits & kSignMask32));
  }
  const float t = static_cast<float>(Ordinary(static_cast<double>(FloatOf(a))));
  return FloatOf(BitsOf(t) | (bits & kSignMask32));
}

// Ordinary() on two lanes at once.
inline __m128d OrdinaryPair(__m128d ax) {
  const __m128d s = _mm_add_pd(ax, _mm_set1_pd(kIndexShifter));
  const __m128 u = _mm_cvtpd_ps(s);
  const uint32_t j0 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(u))) & 0xFF;
  const uint32_t j1 =
      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(_mm_castps_si128(u), 32))) & 0xFF;
  const __m128d r = _mm_sub_pd(s, _mm_cvtps_pd(u));
  const __m128d r2 = _mm_mul_pd(r, r);
  const __m128d even = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kE2), r2), _mm_set1_pd(kE0));
  const __m128d odd =
      _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(kO3), r2), _mm_set1_pd(kO1)), r);
  const __m128d t = _mm_loadh_pd(_mm_load_sd(&kT32[j0]), &kT32[j1]);
  return _mm_div_pd(_mm_add_pd(_mm_mul_pd(even, t), odd), _mm_add_pd(_mm_mul_pd(odd, t), even));
}

// Four packed lanes when all four are ordinary (0.001 <= |x| < 10), else
// the block element by element; the tail element by element.
struct Steps {
  const float* src;
  float* dst;
  const __m128i absMask = _mm_set1_epi32(static_cast<int>(kAbsMask32));
  const __m128i lowBound = _mm_set1_epi32(static_cast<int>(kSeriesBits32 - 1));
  const __m128i highBound = _mm_set1_epi32(static_cast<int>(kOneBits32));

  QMT_INLINE bool tryBlock(int32_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a = _mm_and_si128(x, absMask);
    const __m128i ordinary =
        _mm_and_si128(_mm_cmpgt_epi32(a, lowBound), _mm_cmplt_epi32(a, highBound));
    if (_mm_movemask_ps(_mm_castsi128_ps(ordinary)) != 0xF) return false;
    const __m128 af = _mm_castsi128_ps(a);
    const __m128 lo = _mm_cvtpd_ps(OrdinaryPair(_mm_cvtps_pd(af)));
    const __m128 hi = _mm_cvtpd_ps(OrdinaryPair(_mm_cvtps_pd(_mm_movehl_ps(af, af))));
    const __m128 sign = _mm_castsi128_ps(_mm_andnot_si128(absMask, x));
    _mm_storeu_ps(dst + i, _mm_or_ps(_mm_movelh_ps(lo, hi), sign));
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(src[k]);
  }
};

}  // namespace

Status Tanh_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>&) {
    Steps k{src, dst};
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
