// The square root of the Hypot kernels, from the stored sum of squares.
//
// For s, a normal double, read from its pattern: e = biased exponent -
// 1023, m = the significand with the exponent of 1.0, p = e mod 2,
// m' = m 2^p (1 <= m' < 4, m times the factor 1 or 2), n = (e - p)/2 and
// j = the top 8 fraction bits of m. Then sqrt(s) = 2^n sqrt(m'):
//   r = Seed[p][j], g = r m' ~ sqrt(m'), h = r/2 ~ 1/(2 sqrt(m'));
//   three coupled Goldschmidt steps: d = 1/2 - g h, h = h + d h,
//   g = g + d g (both with the same d and the old g and h); a seed
//   r = (1 + eps)/sqrt(m') leaves g and h with the relative error
//   -(3/2) eps^2 + O(eps^3), so the seed's 2^-8.6 becomes 2^-16.6, 2^-32.6
//   and 2^-64.6, below the rounding of double arithmetic;
//   Dekker's exact residual of g: g = gh + gl split by Veltkamp's
//   134217729 (gh the top 26 bits of g), and r = ((m' - gh gh) - (2 gh) gl)
//   - gl gl = m' - g^2, whose products are exact;
//   root = g + r h: g corrected by its residual, so that only the last
//   additions round.
// Every operation rounds once to a 53-bit significand. On the x87 unit
// with a 53-bit significand and on SSE2 doubles that is the same rounding
// for every value met here (all between 2^-2 and 2^28, far from the ends
// of the double range), so both give the same bits.
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "frame/bits.h"
#include "frame/exact.h"
#include "real/roots/hypot_tables.h"

namespace qmt::hypot {

// The pieces of s read from its pattern.
struct Reduced {
  double mPrime;  // m' = m 2^p
  double seed;    // Seed[p][j]
  int32_t n;      // (e - p)/2
};

inline Reduced Reduce(double s) {
  using namespace hypot_tables;
  const uint32_t hi = HighWord(s);
  const int32_t e = static_cast<int32_t>(hi >> 20) - 1023;
  const int32_t p = e & 1;
  const double m = DoubleFromWords((hi & 0x000FFFFF) | 0x3FF00000, LowWord(s));
  const double parity = DoubleOf(p ? kTwoBits : kOneBits);
  // m 2^p is exact in any arithmetic: a multiplication by 1 or 2.
  return {m * parity, HypotSeed[p][(hi >> 12) & 255], (e - p) >> 1};
}

// 2^k as a double, -1022 <= k <= 1023: the exponent field of 1.0 replaced.
inline double Pow2(int32_t k) {
  return DoubleFromWords(static_cast<uint32_t>(k + 1023) << 20, 0);
}

// sqrt(m') in the arithmetic T: double (SSE2) or long double (the x87 unit
// with a 53-bit significand).
template <class T>
inline T Root(double mPrime, double seed) {
  using namespace hypot_tables;
  const T half = DoubleOf(kHalfBits);
  const T mp = mPrime;
  T g = seed * mp;
  T h = seed * half;
  for (int step = 0; step < 3; ++step) {
    const T d = half - g * h;
    const T hn = h + d * h;
    g = g + d * g;
    h = hn;
  }
  const exact::PairOf<T> gs = exact::Split(g);  // gh (26 bits) + gl
  T r = mp - gs.hi * gs.hi;
  r = r - (gs.hi + gs.hi) * gs.lo;
  r = r - gs.lo * gs.lo;
  return g + r * h;
}

// Two lanes of Root<double>, the Goldschmidt steps and the residual in
// packed SSE2 arithmetic, the split lane by lane: the same operations in
// the same order, so the same bits.
inline __m128d Root2(__m128d mp, __m128d seed) {
  using namespace hypot_tables;
  const __m128d half = _mm_set1_pd(DoubleOf(kHalfBits));
  __m128d g = _mm_mul_pd(seed, mp);
  __m128d h = _mm_mul_pd(seed, half);
  for (int step = 0; step < 3; ++step) {
    const __m128d d = _mm_sub_pd(half, _mm_mul_pd(g, h));
    const __m128d hn = _mm_add_pd(h, _mm_mul_pd(d, h));
    g = _mm_add_pd(g, _mm_mul_pd(d, g));
    h = hn;
  }
  const exact::Pair64 s0 = exact::Split(_mm_cvtsd_f64(g));
  const exact::Pair64 s1 = exact::Split(_mm_cvtsd_f64(_mm_unpackhi_pd(g, g)));
  const __m128d gh = _mm_set_pd(s1.hi, s0.hi), gl = _mm_set_pd(s1.lo, s0.lo);
  __m128d r = _mm_sub_pd(mp, _mm_mul_pd(gh, gh));
  r = _mm_sub_pd(r, _mm_mul_pd(_mm_add_pd(gh, gh), gl));
  r = _mm_sub_pd(r, _mm_mul_pd(gl, gl));
  return _mm_add_pd(g, _mm_mul_pd(r, h));
}

// The SSE2 lanes give the x87 bits only under rounding to nearest, without
// flush-to-zero and without denormals-are-zero (MXCSR bits 13..15 and 6).
// The kernels leave the register as they find it and use the packed path
// only when it is so; otherwise every element takes the x87 path.
inline bool SseMatchesX87(uint32_t mxcsr) { return (mxcsr & 0xE040u) == 0; }

}  // namespace qmt::hypot
