// sinh x and cosh x for float arrays (the three classes of each share a
// kernel).
//
// Method, on the x87 unit with a 64-bit significand, four elements per
// block with their evaluations interleaved:
//   u = x log2 e + S32, S32 = 1.5 * 2^17; u rounded to float is
//   S32 + n/64 with n = round(64 x log2 e) in its pattern p; r = u - that
//   float (|r| <= 1/128), j = n & 63;
//   E+ = 2^(floor(n/64) - 1) T32[j], E- = 2^(floor(-n/64) - 1) T32[64 - j],
//   each power a double whose high word is ((p + 0xFF80) & 0x1FFC0) << 14
//   (for E-, of -p), so 2^(+-n/64)/2 = E+-;
//   2^+-r = B +- D, the polynomials of each function;
//   cosh x = B (E+ + E-) + D (E+ - E-),  sinh x = B (E+ - E-) + D (E+ + E-),
//   rounded to float once.
//
// Special elements, found per block by two packed compares and repaired
// after the block is stored: cosh x = 1 below the smallest normal and
// sinh x = x below 3e-4; from |x| = 89.4159927 on, +inf (cosh) or inf with
// the sign of x (sinh), a finite x reported with status 12. A NaN keeps the
// NaN the formula made (x + x in the one-at-a-time tail).
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/hyperbolic/sinh_cosh_tables.h"

namespace qmt::kernels {
namespace {

using namespace sinh_cosh_tables;

enum class Fn { Sinh, Cosh };

template <Fn F>
struct Constants {
  long double log2e = kLog2e;
  long double shifter = FloatOf(kShifter32Bits);
  long double b0 = F == Fn::Cosh ? kCoshB0 : kSinhB0;
  long double b2 = F == Fn::Cosh ? kCoshB2 : kSinhB2;
  long double d1 = F == Fn::Cosh ? kCoshD1 : kSinhD1;
  long double d3 = kSinhD3;  // Sinh only
  uint32_t smallBits = F == Fn::Cosh ? kCoshSmallBits : kSinhSmallBits;
};

// 2^(floor(p/64) - 1) as a double, p the shifted float's pattern (or its
// negation): the exponent field floor(n/64) - 1 + 1023 from the low bits.
inline long double HalfScale(uint32_t p) {
  return DoubleFromWords(((p + 0xFF80) & 0x1FFC0) << 14, 0);
}

template <Fn F>
inline float Evaluate(const Constants<F>& c, const float& x) {
  const long double u = static_cast<long double>(x) * c.log2e + c.shifter;
  const float uf = static_cast<float>(u);
  const long double r = u - static_cast<long double>(uf);
  const uint32_t p = BitsOf(uf);
  const uint32_t j = p & 63;
  const long double ep = HalfScale(p) * static_cast<long double>(kT32[j]);
  const long double em = HalfScale(0u - p) * static_cast<long double>(kT32[64 - j]);
  const long double r2 = r * r;
  const long double b = c.b2 * r2 + c.b0;
  if constexpr (F == Fn::Cosh) {
    const long double d = c.d1 * r;
    return static_cast<float>(b * (ep + em) + d * (ep - em));
  } else {
    const long double d = (c.d3 * r2 + c.d1) * r;
    return static_cast<float>(b * (ep - em) + d * (ep + em));
  }
}

// The steps of the block rule. A block's lanes are flagged by two packed
// compares: below the small-argument bound, or not below the overflow
// bound (unordered included) and at most +inf, which leaves NaN lanes with
// the NaN the formula made. A tail element is flagged by the same bounds
// and also when it is a NaN, and only an unflagged one meets the formula.
template <Fn F>
struct Steps {
  const Constants<F> c;
  const float* src;
  float* dst;
  Reporter<float>& rep;
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kAbsMask32)));
  const __m128 smallBound = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(c.smallBits)));
  const __m128 bound = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kOverflow32Bits)));
  const __m128 inf = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kInfBits32)));

  QMT_INLINE int flagged(int32_t i) const {
    const __m128 a = _mm_and_ps(_mm_loadu_ps(src + i), absMask);
    const __m128 small = _mm_cmplt_ps(a, smallBound);
    const __m128 over = _mm_and_ps(_mm_cmpnlt_ps(a, bound), _mm_cmple_ps(a, inf));
    return _mm_movemask_ps(_mm_or_ps(small, over));
  }
  QMT_INLINE void block(int32_t i) {
    const float r0 = Evaluate(c, src[i]);
    const float r1 = Evaluate(c, src[i + 1]);
    const float r2 = Evaluate(c, src[i + 2]);
    const float r3 = Evaluate(c, src[i + 3]);
    dst[i] = r0;
    dst[i + 1] = r1;
    dst[i + 2] = r2;
    dst[i + 3] = r3;
  }
  QMT_INLINE bool flaggedOne(float x) const {
    const uint32_t mag = BitsOf(x) & kAbsMask32;
    return mag >= kOverflow32Bits || mag < c.smallBits;
  }
  QMT_INLINE void one(int32_t i) {
    if (!flaggedOne(src[i])) dst[i] = Evaluate(c, src[i]);
  }
  // Small arguments: 1 (cosh) or x (sinh). Overflow: +inf (cosh) or inf
  // with the sign of x (sinh), a finite x reported. NaN (tail only): x + x.
  void fixUp(int32_t index, float x) {
    const uint32_t bits = BitsOf(x);
    const uint32_t mag = bits & kAbsMask32;
    if (mag < c.smallBits) {
      dst[index] = F == Fn::Cosh ? 1.0f : x;
    } else if (mag > kInfBits32) {
      dst[index] = x + x;  // quiet NaN
    } else {
      dst[index] = FloatOf(kInfBits32 | (F == Fn::Sinh ? bits & ~kAbsMask32 : 0));
      if (mag != kInfBits32) rep.report(StatusOverflow, index);
    }
  }
};

template <Fn F>
Status Kernel(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_64>(src, dst, len, [&](Reporter<float>& rep) {
    Steps<F> k{Constants<F>{}, src, dst, rep};
    BlocksWithFixUps<4>(src, len, k);
  });
}

}  // namespace

Status Sinh_32f(const float* src, float* dst, int32_t len) { return Kernel<Fn::Sinh>(src, dst, len); }
Status Cosh_32f(const float* src, float* dst, int32_t len) { return Kernel<Fn::Cosh>(src, dst, len); }

}  // namespace qmt::kernels
