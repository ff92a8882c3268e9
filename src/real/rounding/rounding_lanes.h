// Lanes for the rounding kernels: AVX2 registers of eight floats or four
// doubles, classified and masked by the integer steps of rounding_common.h,
// and SSE4.1 registers of four floats or two doubles.
//
// Every helper is compiled for its instruction set and inlined into a
// kernel's block loop, which carries the same target attribute; the rest of
// the library stays baseline code, and a kernel reaches a block loop only
// where LanesInUse() names its instruction set.
//
// The variable shifts (vpsllvd, vpsrlvd, vpsllvq, vpsrlvq) give 0 for a
// count at or above the lane width, and a negative count is such a count:
// the lanes outside the middle class get a mask of 0 or a partial one, which
// no kernel uses for them.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "frame/fpenv.h"
#include "real/rounding/rounding_common.h"

#define QMT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define QMT_SSE41_INLINE __attribute__((target("sse4.1"), always_inline)) inline

namespace qmt::rounding {

// ---- the rounding instructions -----------------------------------------------
//
// roundps and roundpd (and their AVX forms) give the integer of x in a fixed direction (or in
// the MXCSR one) as an exact result: for every finite x and infinity it is
// the pattern the integer steps build, signed zeros included (ceil(-0.3) is
// -0.0, trunc(0.7) is +0.0), and with the precision exception suppressed it
// raises no flag. A NaN is quietened, a signalling one raising invalid, so
// blocks with NaNs keep to the one-element steps. With MXCSR's
// denormals-are-zero bit set a subnormal x would be read as 0 (ceil of the
// smallest subnormal is 1.0, not +0.0): those calls take the AVX2 integer
// lanes, or go one element at a time.
constexpr int kUpward = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
constexpr int kDownward = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
constexpr int kToNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
inline bool DenormalsAreZero() { return (ReadMxcsr() & kMxcsrDenormalsAreZero) != 0; }

// The immediate of a rounding direction (precision exception suppressed).
constexpr int RoundingImmediate(RoundingDirection d) {
  return d == RoundingDirection::kToNearest  ? kToNearest
         : d == RoundingDirection::kDownward ? kDownward
         : d == RoundingDirection::kUpward   ? kUpward
                                             : kTowardZero;
}

namespace avx2 {

QMT_AVX2_INLINE __m256i Splat32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
QMT_AVX2_INLINE __m256i Splat64(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }

QMT_AVX2_INLINE __m256i Load8(const float* p) { return _mm256_castps_si256(_mm256_loadu_ps(p)); }
QMT_AVX2_INLINE void Store8(float* p, __m256i v) { _mm256_storeu_ps(p, _mm256_castsi256_ps(v)); }
QMT_AVX2_INLINE __m256i Load4(const double* p) { return _mm256_castpd_si256(_mm256_loadu_pd(p)); }
QMT_AVX2_INLINE void Store4(double* p, __m256i v) { _mm256_storeu_pd(p, _mm256_castsi256_pd(v)); }

QMT_AVX2_INLINE __m256 AsFloats(__m256i v) { return _mm256_castsi256_ps(v); }
QMT_AVX2_INLINE __m256d AsDoubles(__m256i v) { return _mm256_castsi256_pd(v); }
QMT_AVX2_INLINE __m256i AsBits(__m256 v) { return _mm256_castps_si256(v); }
QMT_AVX2_INLINE __m256i AsBits(__m256d v) { return _mm256_castpd_si256(v); }

// Per lane: where (all ones) ? a : b.
QMT_AVX2_INLINE __m256i Select(__m256i where, __m256i a, __m256i b) {
  return _mm256_blendv_epi8(b, a, where);
}
// Per lane: where ? v : 0.
QMT_AVX2_INLINE __m256i Keep(__m256i where, __m256i v) { return _mm256_and_si256(where, v); }
// Per lane: 1 for all ones, 0 for zero.
QMT_AVX2_INLINE __m256i Lsb32(__m256i where) { return _mm256_srli_epi32(where, 31); }
QMT_AVX2_INLINE __m256i Lsb64(__m256i where) { return _mm256_srli_epi64(where, 63); }

// The classes of eight floats, and the fraction mask of the middle ones.
struct Floats8 {
  __m256i b;         // the patterns
  __m256i sign;      // b & sign bit
  __m256i abs;       // b without its sign
  __m256i tiny;      // |x| < 1: abs < bits(1.0)
  __m256i integral;  // |x| >= 2^23, infinities, NaNs: abs >= bits(2^23)
  __m256i middle;    // neither
  __m256i f;         // 150 - e: the fraction bits of a middle lane
  __m256i mask;      // all ones << f
};

QMT_AVX2_INLINE Floats8 Classify8(__m256i b) {
  Floats8 c;
  c.b = b;
  c.sign = _mm256_and_si256(b, Splat32(kSign32));
  c.abs = _mm256_and_si256(b, Splat32(kAbs32));
  c.tiny = _mm256_cmpgt_epi32(Splat32(kOne32), c.abs);
  c.integral = _mm256_cmpgt_epi32(c.abs, Splat32((kFirstIntegral32 << 23) - 1));
  c.middle = _mm256_xor_si256(_mm256_or_si256(c.tiny, c.integral), Splat32(~0u));
  c.f = _mm256_sub_epi32(Splat32(kFirstIntegral32), _mm256_srli_epi32(c.abs, 23));
  c.mask = _mm256_sllv_epi32(Splat32(~0u), c.f);
  return c;
}

// Lanes that are NaNs.
QMT_AVX2_INLINE int NanLanes8(const Floats8& c) {
  return _mm256_movemask_ps(AsFloats(_mm256_cmpgt_epi32(c.abs, Splat32(0x7F800000u))));
}

// The classes of four doubles (as for floats, on the whole pattern).
struct Doubles4 {
  __m256i b, sign, abs, tiny, integral, middle;
  __m256i f;     // 1075 - e
  __m256i mask;  // all ones << f
};

QMT_AVX2_INLINE Doubles4 Classify4(__m256i b) {
  Doubles4 c;
  c.b = b;
  c.sign = _mm256_and_si256(b, Splat64(kSign64));
  c.abs = _mm256_and_si256(b, Splat64(kAbs64));
  c.tiny = _mm256_cmpgt_epi64(Splat64(kOne64), c.abs);
  c.integral = _mm256_cmpgt_epi64(c.abs, Splat64((uint64_t{kFirstIntegral64} << 52) - 1));
  c.middle = _mm256_xor_si256(_mm256_or_si256(c.tiny, c.integral), Splat64(~0ull));
  c.f = _mm256_sub_epi64(Splat64(kFirstIntegral64), _mm256_srli_epi64(c.abs, 52));
  c.mask = _mm256_sllv_epi64(Splat64(~0ull), c.f);
  return c;
}

// Lanes that are infinities or NaNs (e = 2047).
QMT_AVX2_INLINE int InfOrNanLanes4(const Doubles4& c) {
  return _mm256_movemask_pd(AsDoubles(_mm256_cmpgt_epi64(c.abs, Splat64(0x7FEFFFFFFFFFFFFFull))));
}

}  // namespace avx2

// ---- SSE4.1 ------------------------------------------------------------------
//
// Without variable shifts the SSE4.1 blocks take every result from the
// rounding instructions: trunc(x) is t, and for Round and Modf the exact
// difference x - t (formed in the middle lanes only) gives the half test
// and the fraction. Blocks with NaNs (double: infinities too) keep to the
// one-element steps, and so do whole calls with denormals-are-zero set.
// A double's class is decided by its high word, so 32-bit compares of the
// high words stand in for the 64-bit compares that SSE4.1 lacks.
namespace sse41 {

QMT_SSE41_INLINE __m128i Splat32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
QMT_SSE41_INLINE __m128i AsBits(__m128 v) { return _mm_castps_si128(v); }
QMT_SSE41_INLINE __m128i AsBits(__m128d v) { return _mm_castpd_si128(v); }
QMT_SSE41_INLINE __m128 AsFloats(__m128i v) { return _mm_castsi128_ps(v); }
QMT_SSE41_INLINE __m128d AsDoubles(__m128i v) { return _mm_castsi128_pd(v); }
QMT_SSE41_INLINE __m128i Keep(__m128i where, __m128i v) { return _mm_and_si128(where, v); }
QMT_SSE41_INLINE __m128i Select(__m128i where, __m128i a, __m128i b) { return _mm_blendv_epi8(b, a, where); }

// |bits| of four floats, or the high words |hi| of two doubles in lanes 1
// and 3 (lanes 0 and 2 hold the low words).
QMT_SSE41_INLINE __m128i Abs4(__m128 x) { return _mm_and_si128(AsBits(x), Splat32(kAbs32)); }
QMT_SSE41_INLINE __m128i AbsHigh2(__m128d x) {
  return _mm_and_si128(AsBits(x), _mm_set_epi32(0x7FFFFFFF, 0, 0x7FFFFFFF, 0));
}
// A 32-bit compare of the high words, spread over each whole double.
QMT_SSE41_INLINE __m128i High2(__m128i compare) { return _mm_shuffle_epi32(compare, _MM_SHUFFLE(3, 3, 1, 1)); }

// Lanes that are NaNs (float); infinities or NaNs (double).
QMT_SSE41_INLINE int NanLanes4(__m128i abs) {
  return _mm_movemask_ps(AsFloats(_mm_cmpgt_epi32(abs, Splat32(0x7F800000u))));
}
QMT_SSE41_INLINE int InfOrNanLanes2(__m128i absHigh) {
  return _mm_movemask_pd(AsDoubles(High2(_mm_cmpgt_epi32(absHigh, Splat32(0x7FEFFFFFu)))));
}

}  // namespace sse41
}  // namespace qmt::rounding
