// Lane helpers of the double hyperbolic kernels' AVX2 forms
// (sinh_cosh_64f_lanes.cpp, inv_hyperbolic_64f_lanes.cpp): four doubles per
// value, bit views of them, the shifter that rounds a tail to a head's
// 64-bit unit, and the decision against the rounding midpoints.
//
// Include only in files built for x86-64; every helper is compiled for AVX2
// and FMA and forced inline into functions of the same target, which run
// only where the processor has both (no 32-byte value crosses a call).
#pragma once
#include <immintrin.h>

#include <cstdint>

#define QMT_LANES __attribute__((target("avx2,fma"), always_inline)) inline

namespace qmt::hyperbolic_lanes {

typedef __m256d V;
typedef __m256i I;

struct Pair {
  V hi, lo;
};

constexpr int64_t kAbsMask = 0x7FFFFFFFFFFFFFFF;
constexpr int64_t kSignBit = static_cast<int64_t>(0x8000000000000000ull);
constexpr int64_t kExpMask = 0x7FF0000000000000;
constexpr int64_t kMantMask = 0x000FFFFFFFFFFFFF;
constexpr int64_t kOneExponent = int64_t{1} << 52;

// The decision margin, in units of the double below |z|, and the largest
// tail that keeps that margin from the midpoint.
constexpr double kMargin = 0x1p-7;
constexpr double kMarginBelowHalf = 0.5 - 0x1p-7;

QMT_LANES V Dup(double v) { return _mm256_set1_pd(v); }
QMT_LANES I DupI(int64_t v) { return _mm256_set1_epi64x(v); }
QMT_LANES I Bits(V v) { return _mm256_castpd_si256(v); }
QMT_LANES V Dbl(I v) { return _mm256_castsi256_pd(v); }
QMT_LANES V Abs(V v) { return Dbl(_mm256_and_si256(Bits(v), DupI(kAbsMask))); }
QMT_LANES V Unmask(V a, I m) { return Dbl(_mm256_andnot_si256(m, Bits(a))); }

// 1.5 * 2^52 u for u = 2^-11 the unit of the normal double head (its
// 64-bit unit): (t + shifter) - shifter rounds a tail t, |t| < 2^50 u, to
// a multiple of u, ties to even (the head being a multiple of 2^11 u, the
// parity is that of the 64-bit significand).
QMT_LANES V Shifter64(V head) {
  const I e = _mm256_and_si256(Bits(head), DupI(kExpMask));
  return Dbl(_mm256_or_si256(_mm256_sub_epi64(e, DupI(11 * kOneExponent)), DupI(int64_t{1} << 51)));
}

// Half the 64-bit unit of the normal double head, 2^-12 its unit.
QMT_LANES V HalfUnit64(V head) {
  const I e = _mm256_and_si256(Bits(head), DupI(kExpMask));
  return Dbl(_mm256_sub_epi64(e, DupI(64 * kOneExponent)));
}

// All ones where the head's significand is a power of two.
QMT_LANES I PowerOfTwo(V head) {
  return _mm256_cmpeq_epi64(_mm256_and_si256(Bits(head), DupI(kMantMask)), _mm256_setzero_si256());
}

// All ones where z + zl (|zl| at most half a unit of z) keeps the margin
// from the rounding midpoints next to z and from z itself, measured in the
// unit of the double below |z| (the smaller one where z is a power of two).
QMT_LANES I Clear(V z, V zl) {
  const I below = _mm256_sub_epi64(_mm256_and_si256(Bits(z), DupI(kAbsMask)), DupI(1));
  const V unit = Dbl(_mm256_sub_epi64(_mm256_and_si256(below, DupI(kExpMask)), DupI(52 * kOneExponent)));
  const V azl = Abs(zl);
  return Bits(_mm256_and_pd(_mm256_cmp_pd(azl, unit * Dup(kMargin), _CMP_GT_OQ),
                            _mm256_cmp_pd(azl, unit * Dup(kMarginBelowHalf), _CMP_LT_OQ)));
}

}  // namespace qmt::hyperbolic_lanes
