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
//   -(3/2) eps^2 + O(eps^3), so the seed's 2^-8.78 becomes 2^-17, 2^-33.4
//   and 2^-66, below the rounding of double arithmetic;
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
#include <immintrin.h>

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

// K pairs of lanes of Reduce and Root<double> in packed SSE2 arithmetic,
// step by step across the pairs so that their latencies overlap: the same
// operations in the same order, so the same bits. s holds sums of squares
// that are normal doubles; out gets sqrt(s).
template <int K>
inline void Sqrt2(const __m128d* s, __m128d* out) {
  using namespace hypot_tables;
  const __m128i fraction = _mm_set1_epi64x(0x000FFFFFFFFFFFFFll);
  const __m128i one = _mm_set1_epi64x(static_cast<long long>(kOneBits));
  const __m128d half = _mm_set1_pd(DoubleOf(kHalfBits));
  __m128d mp[K], g[K], h[K], scale[K];
  for (int k = 0; k < K; ++k) {
    const __m128i bits = _mm_castpd_si128(s[k]);
    const __m128i eb = _mm_srli_epi64(bits, 52);  // biased exponent (s > 0)
    // p = (eb - 1023) mod 2 = 1 - eb mod 2; the factor 2^p = 1 or 2 as
    // the pattern of 1.0 with p added to its exponent.
    const __m128i p = _mm_andnot_si128(eb, _mm_set1_epi64x(1));
    const __m128d parity = _mm_castsi128_pd(_mm_add_epi64(one, _mm_slli_epi64(p, 52)));
    const __m128d m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, fraction), one));
    mp[k] = _mm_mul_pd(m, parity);
    // 2^n, n = (e - p)/2: biased exponent n + 1023 = (eb + 1023 - p)/2.
    const __m128i nb = _mm_srli_epi64(_mm_sub_epi64(_mm_add_epi64(eb, _mm_set1_epi64x(1023)), p), 1);
    scale[k] = _mm_castsi128_pd(_mm_slli_epi64(nb, 52));
    // Seed[p][j]: row p * 256 + j, j = the top 8 fraction bits.
    const __m128i row = _mm_or_si128(_mm_slli_epi64(p, 8),
                                     _mm_and_si128(_mm_srli_epi64(bits, 44), _mm_set1_epi64x(255)));
    const double* seeds = &HypotSeed[0][0];
    const __m128d r = _mm_loadh_pd(_mm_load_sd(seeds + _mm_cvtsi128_si32(row)),
                                   seeds + _mm_cvtsi128_si32(_mm_unpackhi_epi64(row, row)));
    g[k] = _mm_mul_pd(r, mp[k]);
    h[k] = _mm_mul_pd(r, half);
  }
  for (int step = 0; step < 3; ++step) {
    for (int k = 0; k < K; ++k) {
      const __m128d d = _mm_sub_pd(half, _mm_mul_pd(g[k], h[k]));
      const __m128d hn = _mm_add_pd(h[k], _mm_mul_pd(d, h[k]));
      g[k] = _mm_add_pd(g[k], _mm_mul_pd(d, g[k]));
      h[k] = hn;
    }
  }
  for (int k = 0; k < K; ++k) {
    const exact::Pair128 gs = exact::Split(g[k]);
    __m128d r = _mm_sub_pd(mp[k], _mm_mul_pd(gs.hi, gs.hi));
    r = _mm_sub_pd(r, _mm_mul_pd(_mm_add_pd(gs.hi, gs.hi), gs.lo));
    r = _mm_sub_pd(r, _mm_mul_pd(gs.lo, gs.lo));
    out[k] = _mm_mul_pd(_mm_add_pd(g[k], _mm_mul_pd(r, h[k])), scale[k]);
  }
}

// Four lanes of Sqrt2, K groups at a time, in AVX2 arithmetic (the same
// operations in the same order, so the same bits), for processors that
// have it.
template <int K>
__attribute__((target("avx2"))) inline void Sqrt4(const __m256d* s, __m256d* out) {
  using namespace hypot_tables;
  const __m256i fraction = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll);
  const __m256i one = _mm256_set1_epi64x(static_cast<long long>(kOneBits));
  const __m256d half = _mm256_set1_pd(DoubleOf(kHalfBits));
  __m256d mp[K], g[K], h[K], scale[K];
  for (int k = 0; k < K; ++k) {
    const __m256i bits = _mm256_castpd_si256(s[k]);
    const __m256i eb = _mm256_srli_epi64(bits, 52);
    const __m256i p = _mm256_andnot_si256(eb, _mm256_set1_epi64x(1));
    const __m256d parity = _mm256_castsi256_pd(_mm256_add_epi64(one, _mm256_slli_epi64(p, 52)));
    const __m256d m =
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, fraction), one));
    mp[k] = _mm256_mul_pd(m, parity);
    const __m256i nb = _mm256_srli_epi64(
        _mm256_sub_epi64(_mm256_add_epi64(eb, _mm256_set1_epi64x(1023)), p), 1);
    scale[k] = _mm256_castsi256_pd(_mm256_slli_epi64(nb, 52));
    const __m256i row = _mm256_or_si256(
        _mm256_slli_epi64(p, 8), _mm256_and_si256(_mm256_srli_epi64(bits, 44), _mm256_set1_epi64x(255)));
    const __m256d r = _mm256_i64gather_pd(&HypotSeed[0][0], row, 8);
    g[k] = _mm256_mul_pd(r, mp[k]);
    h[k] = _mm256_mul_pd(r, half);
  }
  for (int step = 0; step < 3; ++step) {
    for (int k = 0; k < K; ++k) {
      const __m256d d = _mm256_sub_pd(half, _mm256_mul_pd(g[k], h[k]));
      const __m256d hn = _mm256_add_pd(h[k], _mm256_mul_pd(d, h[k]));
      g[k] = _mm256_add_pd(g[k], _mm256_mul_pd(d, g[k]));
      h[k] = hn;
    }
  }
  for (int k = 0; k < K; ++k) {
    const exact::Pair256 gs = exact::Split(g[k]);
    __m256d r = _mm256_sub_pd(mp[k], _mm256_mul_pd(gs.hi, gs.hi));
    r = _mm256_sub_pd(r, _mm256_mul_pd(_mm256_add_pd(gs.hi, gs.hi), gs.lo));
    r = _mm256_sub_pd(r, _mm256_mul_pd(gs.lo, gs.lo));
    out[k] = _mm256_mul_pd(_mm256_add_pd(g[k], _mm256_mul_pd(r, h[k])), scale[k]);
  }
}

inline bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// The SSE2 lanes give the x87 bits only under rounding to nearest, without
// flush-to-zero and without denormals-are-zero (MXCSR bits 13..15 and 6).
// The kernels leave the register as they find it and use the packed path
// only when it is so; otherwise every element takes the x87 path.
inline bool SseMatchesX87(uint32_t mxcsr) { return (mxcsr & 0xE040u) == 0; }

}  // namespace qmt::hypot
