// 1/sqrt(x) for float arrays (the three classes share this kernel), without
// a square-root or division instruction on the ordinary path.
//
// Method, packed single precision: r = rsqrt(x) truncated to 9 significant
// bits (AND 0xFFFF8000), so that r^2 is exact;
//   e = x r^2 - 1,                       |e| < 2^-6,
//   p = e (c1 + e (c2 + e c3))           ~ (1 + e)^(-1/2) - 1,
//   1/sqrt(x) = r (1 + e)^(-1/2)         ~ p r + r,
// with c1 = -1/2, c2 = 3/8, c3 = -5/16 (remainder 35/128 e^4 < 2^-25).
//
// Measured over all 2^32 floats: at most 0.978 ulp (x = 0x008AA1D6, got
// 0x1.ebf994p+62, want 8.8626316294922752e18), 90.88% correctly rounded;
// over every estimate within 2^-11 of 1/sqrt(x) below 0.992 ulp.
//
// Eight elements (two vectors) per step. A lane is special when x is below
// the smallest normal float (ordered compare: +-0, subnormals, negative x,
// -inf) or not below +inf (+inf, NaNs). A group with a special lane goes by
// blocks of four: the special lanes take 1/sqrt(x) from the x87 unit (a
// square root, then 1 divided by it, under the caller's x87 control word),
// rounded to float, the ordinary lanes keep the polynomial's result; then
// every +-0 lane of the block is reported with code 18 (singularity: +-inf
// stored), in lane order, and after them every negative lane (ordered, so
// neither -0 nor a NaN) with code 19 (domain: the x87 default NaN,
// 0xFFC00000 as a float). The last (length mod 8) elements take the same two paths one at a
// time. With AVX2 (inv_div_sqrt_32f_isa.h) a group is one eight-lane vector
// through the same steps. +inf gives +0 and NaNs a quiet NaN, without a report.
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/roots/inv_div_sqrt_32f_isa.h"

namespace qmt::kernels {
namespace {

constexpr uint32_t kMinNormalBits = 0x00800000;  // 1.17549435e-38
constexpr uint32_t kInfBits = 0x7F800000;
constexpr uint32_t kTruncMaskBits = 0xFFFF8000;  // sign, exponent, top 8 fraction bits
constexpr uint32_t kC3Bits = 0xBEA00000;         // -0.3125
constexpr uint32_t kOneBits = 0x3F800000;        // 1
constexpr uint32_t kC2Bits = 0x3EC00000;         // 0.375
constexpr uint32_t kC1Bits = 0xBF000000;         // -0.5

inline __m128 Splat(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }

struct InvSqrt32Constants {
  __m128 minNormal = Splat(kMinNormalBits);
  __m128 inf = Splat(kInfBits);
  __m128 truncMask = Splat(kTruncMaskBits);
  __m128 c3 = Splat(kC3Bits);
  __m128 one = Splat(kOneBits);
  __m128 c2 = Splat(kC2Bits);
  __m128 c1 = Splat(kC1Bits);
};

inline __m128 SpecialLanes(const InvSqrt32Constants& c, __m128 x) {
  return _mm_or_ps(_mm_cmplt_ps(x, c.minNormal), _mm_cmpnlt_ps(x, c.inf));
}

inline __m128 Evaluate(const InvSqrt32Constants& c, __m128 x) {
  const __m128 r = _mm_and_ps(_mm_rsqrt_ps(x), c.truncMask);
  const __m128 e = _mm_sub_ps(_mm_mul_ps(x, _mm_mul_ps(r, r)), c.one);
  __m128 p = _mm_add_ps(_mm_mul_ps(c.c3, e), c.c2);
  p = _mm_add_ps(_mm_mul_ps(p, e), c.c1);
  p = _mm_mul_ps(p, e);
  return _mm_add_ps(_mm_mul_ps(p, r), r);
}

// The same steps on eight lanes (AVX2); special is the lanes' mask.
__attribute__((target("avx2"), always_inline)) inline __m256 Splat8(uint32_t bits) {
  return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(bits)));
}
__attribute__((target("avx2"), always_inline)) inline __m256 Evaluate8(__m256 x, int* special) {
  *special = _mm256_movemask_ps(_mm256_or_ps(_mm256_cmp_ps(x, Splat8(kMinNormalBits), _CMP_LT_OS),
                                             _mm256_cmp_ps(x, Splat8(kInfBits), _CMP_NLT_US)));
  const __m256 r = _mm256_and_ps(_mm256_rsqrt_ps(x), Splat8(kTruncMaskBits));
  const __m256 e = _mm256_sub_ps(_mm256_mul_ps(x, _mm256_mul_ps(r, r)), Splat8(kOneBits));
  __m256 p = _mm256_add_ps(_mm256_mul_ps(Splat8(kC3Bits), e), Splat8(kC2Bits));
  p = _mm256_add_ps(_mm256_mul_ps(p, e), Splat8(kC1Bits));
  p = _mm256_mul_ps(p, e);
  return _mm256_add_ps(_mm256_mul_ps(p, r), r);
}

// 1/sqrt(x) on the x87 unit, rounded to float.
inline float X87InvSqrt(float x) { return static_cast<float>(1.0L / x87::Fsqrt(x)); }

inline bool IsZero(uint32_t bits) { return (bits & 0x7FFFFFFF) == 0; }
// x < 0 in an ordered comparison: -0 and NaNs are not below zero.
inline bool IsNegative(uint32_t bits) {
  return (bits >> 31) && !IsZero(bits) && (bits & 0x7FFFFFFF) <= kInfBits;
}

// Groups of eight for the block rule; the last (length mod 8) elements one
// at a time, each by the path of its own lane.
struct Steps {
  const InvSqrt32Constants& c;
  const float* src;
  float* dst;
  Reporter<float>& rep;

  QMT_INLINE bool tryBlock(int32_t i) const {
    const __m128 x0 = _mm_loadu_ps(src + i);
    const __m128 x1 = _mm_loadu_ps(src + i + 4);
    const __m128 special = _mm_or_ps(SpecialLanes(c, x0), SpecialLanes(c, x1));
    if (__builtin_expect(_mm_movemask_ps(special) != 0, 0)) return false;
    _mm_storeu_ps(dst + i, Evaluate(c, x0));
    _mm_storeu_ps(dst + i + 4, Evaluate(c, x1));
    return true;
  }
  QMT_INLINE bool tryOne(int32_t i) const {
    const __m128 x = _mm_load_ss(src + i);
    if (_mm_movemask_ps(SpecialLanes(c, x)) & 1) return false;
    _mm_store_ss(dst + i, Evaluate(c, x));
    return true;
  }

  // A group (or last element) with a special lane, by blocks of four: each
  // ordinary element keeps the polynomial's result and each special one
  // takes the x87 unit's; then the block's zero lanes are reported, then
  // its negative ones. Blocks of four, not the group of eight, so that an
  // element's result and the order of the reports are the same in a call
  // split into chunks (which start at multiples of four) as in one call,
  // and an ordinary element's result never depends on its neighbours or on
  // the caller's x87 control word.
  void special(int32_t i, int n) const {
    for (int b = 0; b < n; b += 4) {
      const int m = n - b < 4 ? n - b : 4;
      float x[4];  // the arguments: with dst == src they are overwritten
      for (int k = 0; k < m; ++k) x[k] = src[i + b + k];
      for (int k = 0; k < m; ++k) {
        const __m128 v = _mm_set_ss(x[k]);
        dst[i + b + k] = (_mm_movemask_ps(SpecialLanes(c, v)) & 1)
                             ? X87InvSqrt(x[k])
                             : _mm_cvtss_f32(Evaluate(c, v));
      }
      for (int k = 0; k < m; ++k)
        if (IsZero(BitsOf(x[k]))) rep.report(StatusSingularity, i + b + k);
      for (int k = 0; k < m; ++k)
        if (IsNegative(BitsOf(x[k]))) rep.report(StatusDomain, i + b + k);
    }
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
  for (; i < len; ++i)
    if (!k.tryOne(i)) k.special(i, 1);
}

}  // namespace

Status InvSqrt_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>& rep) {
    const InvSqrt32Constants c;
    Steps k{c, src, dst, rep};
    if (div_sqrt32::UseAvx2())
      RootsAvx2(k, len);
    else
      BlocksOrWhole<8>(len, k);
  });
}

}  // namespace qmt::kernels
