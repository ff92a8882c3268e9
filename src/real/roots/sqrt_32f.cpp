// sqrt(x) for float arrays (the three classes share this kernel), without a
// square-root or division instruction on the ordinary path.
//
// Method, packed single precision: r = rsqrt(x) truncated to 9 significant
// bits (AND 0xFFFF8000), |r sqrt(x) - 1| < 2^-8 + 2^-11; x = xh + xl with xh
// the top 9 significant bits of x, so that r^2 (18 bits), xh r (18 bits) and
// xl r (at most 24 bits) are exact;
//   e = r^2 xl + (xh r^2 - 1)            = r^2 x - 1, |e| < 2^-6,
//   p = e (c1 + e (c2 + e c3))           ~ (1 + e)^(-1/2) - 1,
//   sqrt(x) = x r (1 + e)^(-1/2)         ~ ((p r) x + xl r) + xh r,
// with c1 = -1/2, c2 = 3/8, c3 = -5/16, the series to the third power (its
// remainder 35/128 e^4 is below 2^-25 relative). The sign bit of x is OR-ed
// into the result, so -0 gives -0; r is 0 where x is +-0.
//
// Measured over all 2^32 floats: at most 0.889 ulp (x = 0x004D8558, got
// 0x1.8e734ep-64, want 8.4375161798621255e-20), 95.42% correctly rounded.
// The estimate's low bits depend on the processor; over every estimate
// within 2^-11 of 1/sqrt(x) the error stays below 0.984 ulp.
//
// Eight elements (two vectors) per step. A lane is special when |xh r| is
// above the largest float or a NaN: negative x (the estimate is a NaN), +inf
// (inf * 0), NaNs, and positive subnormals (the estimate treats them as zero
// and gives +inf). A group with a special lane stores none of its vector
// results: all eight go through the one-element step, and so do the last
// (length mod 8) elements. With AVX2 (inv_div_sqrt_32f_isa.h) a group is one
// eight-lane vector through the same steps. The one-element step gives
// ordinary elements the
// vector's bits; +-0 and +inf give themselves, NaNs come back quiet,
// negative nonzero x (-inf and negative subnormals too) give the NaN
// 0xFFC00000 and report code 19 (domain), positive subnormals are scaled by
// 2^26 and their root by 2^-13.
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/roots/inv_div_sqrt_32f_isa.h"

namespace qmt::kernels {
namespace {

constexpr uint32_t kPreScaleBits = 0x4C800000;   // 2^26, for a subnormal x
constexpr uint32_t kPostScaleBits = 0x39000000;  // 2^-13 = sqrt(2^-26)
constexpr uint32_t kRangeLimitBits = 0x7F7FFFFF; // 3.40282347e+38
constexpr uint32_t kAbsMaskBits = 0x7FFFFFFF;
constexpr uint32_t kTruncMaskBits = 0xFFFF8000;  // sign, exponent, top 8 fraction bits
constexpr uint32_t kC3Bits = 0xBEA00000;         // -0.3125
constexpr uint32_t kOneBits = 0x3F800000;        // 1
constexpr uint32_t kC2Bits = 0x3EC00000;         // 0.375
constexpr uint32_t kC1Bits = 0xBF000000;         // -0.5
constexpr uint32_t kSignMaskBits = 0x80000000;
constexpr uint32_t kDomainNaNBits = 0xFFC00000;

inline __m128 Splat(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }

struct Sqrt32Constants {
  __m128 rangeLimit = Splat(kRangeLimitBits);
  __m128 absMask = Splat(kAbsMaskBits);
  __m128 truncMask = Splat(kTruncMaskBits);
  __m128 c3 = Splat(kC3Bits);
  __m128 one = Splat(kOneBits);
  __m128 c2 = Splat(kC2Bits);
  __m128 c1 = Splat(kC1Bits);
  __m128 signMask = Splat(kSignMaskBits);
};

// The root of every lane, and in *special the lanes it does not hold.
inline __m128 Evaluate(const Sqrt32Constants& c, __m128 x, __m128* special) {
  const __m128 zeroLanes = _mm_cmpeq_ps(x, _mm_setzero_ps());
  const __m128 r = _mm_andnot_ps(zeroLanes, _mm_and_ps(_mm_rsqrt_ps(x), c.truncMask));
  const __m128 xh = _mm_and_ps(x, c.truncMask);
  const __m128 xl = _mm_sub_ps(x, xh);
  const __m128 r2 = _mm_mul_ps(r, r);
  const __m128 e = _mm_add_ps(_mm_mul_ps(r2, xl), _mm_sub_ps(_mm_mul_ps(xh, r2), c.one));
  __m128 p = _mm_add_ps(_mm_mul_ps(c.c3, e), c.c2);
  p = _mm_add_ps(_mm_mul_ps(p, e), c.c1);
  p = _mm_mul_ps(e, p);
  const __m128 hr = _mm_mul_ps(xh, r);
  __m128 y = _mm_mul_ps(_mm_mul_ps(p, r), x);
  y = _mm_add_ps(y, _mm_mul_ps(xl, r));
  y = _mm_add_ps(y, hr);
  *special = _mm_cmpnle_ps(_mm_and_ps(hr, c.absMask), c.rangeLimit);
  return _mm_or_ps(y, _mm_and_ps(x, c.signMask));
}

// The same steps on eight lanes (AVX2); special is the lanes' mask.
__attribute__((target("avx2"), always_inline)) inline __m256 Evaluate8(__m256 x, int* special) {
  const __m256 truncMask = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kTruncMaskBits)));
  const __m256 one = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kOneBits)));
  const __m256 zeroLanes = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ);
  const __m256 r = _mm256_andnot_ps(zeroLanes, _mm256_and_ps(_mm256_rsqrt_ps(x), truncMask));
  const __m256 xh = _mm256_and_ps(x, truncMask);
  const __m256 xl = _mm256_sub_ps(x, xh);
  const __m256 r2 = _mm256_mul_ps(r, r);
  const __m256 e = _mm256_add_ps(_mm256_mul_ps(r2, xl), _mm256_sub_ps(_mm256_mul_ps(xh, r2), one));
  __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kC3Bits))), e),
                           _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kC2Bits))));
  p = _mm256_add_ps(_mm256_mul_ps(p, e), _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kC1Bits))));
  p = _mm256_mul_ps(e, p);
  const __m256 hr = _mm256_mul_ps(xh, r);
  __m256 y = _mm256_mul_ps(_mm256_mul_ps(p, r), x);
  y = _mm256_add_ps(y, _mm256_mul_ps(xl, r));
  y = _mm256_add_ps(y, hr);
  const __m256 absHr = _mm256_and_ps(hr, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kAbsMaskBits))));
  *special = _mm256_movemask_ps(_mm256_cmp_ps(
      absHr, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kRangeLimitBits))), _CMP_NLE_UQ));
  return _mm256_or_ps(y, _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kSignMaskBits)))));
}

inline float EvaluateOne(const Sqrt32Constants& c, __m128 x) {
  __m128 special;
  return _mm_cvtss_f32(_mm_mul_ss(Evaluate(c, x, &special), c.one));
}

// One element, any value.
inline void OneElement(const Sqrt32Constants& c, const float* src, float* dst, int32_t i,
                       Reporter<float>& rep) {
  const __m128 x = _mm_load_ss(src + i);
  const uint32_t bits = BitsOf(_mm_cvtss_f32(x));
  const uint32_t mag = bits & kAbsMaskBits;
  if (static_cast<int32_t>(bits - 0x80800000u) <= -16777217) {
    dst[i] = EvaluateOne(c, x);  // positive, normal, finite
  } else if (mag == 0 || bits == 0x7F800000) {
    dst[i] = FloatOf(bits);  // +-0, +inf
  } else if (mag > 0x7F800000) {
    dst[i] = _mm_cvtss_f32(_mm_mul_ss(x, c.one));  // NaN, made quiet
  } else if (bits & kSignMaskBits) {
    dst[i] = FloatOf(kDomainNaNBits);
    rep.report(StatusDomain, i);
  } else {  // positive subnormal
    const float root = EvaluateOne(c, _mm_mul_ss(x, _mm_set_ss(FloatOf(kPreScaleBits))));
    dst[i] = _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(root), _mm_set_ss(FloatOf(kPostScaleBits))));
  }
}

// Groups of eight for the block rule: a group with a special lane stores
// nothing and goes element by element through OneElement, as do the last
// (length mod 8) elements.
struct Steps {
  const Sqrt32Constants& c;
  const float* src;
  float* dst;
  Reporter<float>& rep;

  QMT_INLINE bool tryBlock(int32_t i) const {
    __m128 s0, s1;
    const __m128 y0 = Evaluate(c, _mm_loadu_ps(src + i), &s0);
    const __m128 y1 = Evaluate(c, _mm_loadu_ps(src + i + 4), &s1);
    if (__builtin_expect(_mm_movemask_ps(_mm_or_ps(s0, s1)) != 0, 0)) return false;
    _mm_storeu_ps(dst + i, y0);
    _mm_storeu_ps(dst + i + 4, y1);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int n) const {
    for (int32_t k = i; k < i + n; ++k) OneElement(c, src, dst, k, rep);
  }
};

// The block rule of BlocksOrWhole<8> with one AVX2 vector per group,
// written out here: the skeleton's templates compile for the baseline
// processor, and AVX2 code cannot be inlined into them.
__attribute__((target("avx2"))) void RootsAvx2(const Steps& k, int32_t len) {
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    int special;
    const __m256 y = Evaluate8(_mm256_loadu_ps(k.src + i), &special);
    if (__builtin_expect(special != 0, 0)) {
      k.special(i, 8);
      continue;
    }
    _mm256_storeu_ps(k.dst + i, y);
  }
  if (i < len) k.special(i, len - i);
}

}  // namespace

Status Sqrt_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>& rep) {
    const Sqrt32Constants c;
    Steps k{c, src, dst, rep};
    if (div_sqrt32::UseAvx2())
      RootsAvx2(k, len);
    else
      BlocksOrWhole<8>(len, k);
  });
}

}  // namespace qmt::kernels
