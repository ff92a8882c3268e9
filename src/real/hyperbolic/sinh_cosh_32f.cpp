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

// The coefficients of each function: doubles, read from memory at each use
// (through a volatile read, which the compiler may not merge across the
// four evaluations of a block: merged, it would keep them as extended
// values and spill them as 80-bit stores and reloads).
template <Fn F>
struct Coefficients;
template <>
struct Coefficients<Fn::Cosh> {
  static constexpr double kB0 = kCoshB0, kB2 = kCoshB2, kD1 = kCoshD1, kD3 = 0;
  static constexpr uint32_t smallBits = kCoshSmallBits;
};
template <>
struct Coefficients<Fn::Sinh> {
  static constexpr double kB0 = kSinhB0, kB2 = kSinhB2, kD1 = kSinhD1, kD3 = kSinhD3;
  static constexpr uint32_t smallBits = kSinhSmallBits;
};
QMT_INLINE long double Read(const double& c) {
  return static_cast<long double>(*static_cast<const volatile double*>(&c));
}

// 2^(floor(p/64) - 1) as a double, p the shifted float's pattern (or its
// negation): the exponent field floor(n/64) - 1 + 1023 from the low bits.
inline long double HalfScale(uint32_t p) {
  return DoubleFromWords(((p + 0xFF80) & 0x1FFC0) << 14, 0);
}

template <Fn F>
QMT_INLINE float Evaluate(const float& x) {
  using C = Coefficients<F>;
  const long double u =
      static_cast<long double>(x) * Read(kLog2e) + FloatOf(kShifter32Bits);
  const float uf = static_cast<float>(u);
  const long double r = u - static_cast<long double>(uf);
  const uint32_t p = BitsOf(uf);
  const uint32_t j = p & 63;
  const long double ep = HalfScale(p) * static_cast<long double>(kT32[j]);
  const long double em = HalfScale(0u - p) * static_cast<long double>(kT32[64 - j]);
  const long double r2 = r * r;
  const long double b = Read(C::kB2) * r2 + Read(C::kB0);
  if constexpr (F == Fn::Cosh) {
    const long double d = Read(C::kD1) * r;
    return static_cast<float>(b * (ep + em) + d * (ep - em));
  } else {
    const long double d = (Read(C::kD3) * r2 + Read(C::kD1)) * r;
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
  using C = Coefficients<F>;
  const float* src;
  float* dst;
  Reporter<float>& rep;
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kAbsMask32)));
  const __m128 smallBound = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(C::smallBits)));
  const __m128 bound = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kOverflow32Bits)));
  const __m128 inf = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kInfBits32)));

  QMT_INLINE int flagged(int32_t i) const {
    const __m128 a = _mm_and_ps(_mm_loadu_ps(src + i), absMask);
    const __m128 small = _mm_cmplt_ps(a, smallBound);
    const __m128 over = _mm_and_ps(_mm_cmpnlt_ps(a, bound), _mm_cmple_ps(a, inf));
    return _mm_movemask_ps(_mm_or_ps(small, over));
  }
  // Each result is stored as soon as it is rounded: the four chains then
  // overlap in the processor without the compiler holding four sets of
  // extended values (the unit's eight registers would spill as 80-bit
  // stores). The block's arguments are read before any store (the frame
  // keeps a copy for the fix-ups), so a call in place stays correct.
  QMT_INLINE void block(int32_t i) {
    const float x0 = src[i], x1 = src[i + 1], x2 = src[i + 2], x3 = src[i + 3];
    dst[i] = Evaluate<F>(x0);
    dst[i + 1] = Evaluate<F>(x1);
    dst[i + 2] = Evaluate<F>(x2);
    dst[i + 3] = Evaluate<F>(x3);
  }
  QMT_INLINE bool flaggedOne(float x) const {
    const uint32_t mag = BitsOf(x) & kAbsMask32;
    return mag >= kOverflow32Bits || mag < C::smallBits;
  }
  QMT_INLINE void one(int32_t i) {
    if (!flaggedOne(src[i])) dst[i] = Evaluate<F>(src[i]);
  }
  // Small arguments: 1 (cosh) or x (sinh). Overflow: +inf (cosh) or inf
  // with the sign of x (sinh), a finite x reported. NaN (tail only): x + x.
  void fixUp(int32_t index, float x) {
    const uint32_t bits = BitsOf(x);
    const uint32_t mag = bits & kAbsMask32;
    if (mag < C::smallBits) {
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
    Steps<F> k{src, dst, rep};
    BlocksWithFixUps<4>(src, len, k);
  });
}

}  // namespace

Status Sinh_32f(const float* src, float* dst, int32_t len) { return Kernel<Fn::Sinh>(src, dst, len); }
Status Cosh_32f(const float* src, float* dst, int32_t len) { return Kernel<Fn::Cosh>(src, dst, len); }

}  // namespace qmt::kernels
