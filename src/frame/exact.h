// Exact transformations of sums and products: a result and its rounding
// error, hi + lo, with no information lost.
//
// Each holds for operations rounded to nearest at one fixed precision p
// (53 for double, or for long double under the x87 guard with a 53-bit
// significand; 64 for long double under the 64-bit guard), when no
// intermediate overflows or underflows. The x87 exponent range is wider
// than the double one, so under the x87 guards no intermediate of a
// double-range argument does. T is double in code compiled for x87 double
// arithmetic (whose spills are 64-bit stores) and long double elsewhere.
#pragma once
#include <immintrin.h>

#include <cstdint>

namespace qmt::exact {

template <class T>
struct PairOf {
  T hi, lo;
};
using Pair = PairOf<long double>;
using Pair64 = PairOf<double>;

// The Veltkamp splitter for 53-bit operations, 2^27 + 1: a * splitter
// rounded, minus (that - a), keeps the top 26 bits of a.
constexpr double kSplitter = 134217729.0;  // 0x41A0000002000000

// a + b = hi + lo exactly, for any a, b (Knuth; 6 operations).
template <class T>
inline PairOf<T> TwoSum(T a, T b) {
  const T s = a + b;
  const T bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b = hi + lo exactly, for |a| >= |b| or a = 0 (Dekker; 3 operations).
template <class T>
inline PairOf<T> FastTwoSum(T a, T b) {
  const T s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with hi of 26 bits and lo of 27, under 53-bit rounding
// (Veltkamp).
template <class T>
inline PairOf<T> Split(T a) {
  const T c = a * static_cast<T>(kSplitter);
  const T hi = c - (c - a);
  return {hi, a - hi};
}

// Split of two doubles at once, in packed SSE2 arithmetic: the operations
// of Split<double> lane by lane, so the same bits. (Plain structs: a vector
// type as a template argument would lose its alignment attributes.)
struct Pair128 {
  __m128d hi, lo;
};
struct Pair256 {
  __m256d hi, lo;
};
inline Pair128 Split(__m128d a) {
  const __m128d c = _mm_mul_pd(a, _mm_set1_pd(kSplitter));
  const __m128d hi = _mm_sub_pd(c, _mm_sub_pd(c, a));
  return {hi, _mm_sub_pd(a, hi)};
}

// The same for four doubles in AVX arithmetic.
__attribute__((target("avx"))) inline Pair256 Split(__m256d a) {
  const __m256d c = _mm256_mul_pd(a, _mm256_set1_pd(kSplitter));
  const __m256d hi = _mm256_sub_pd(c, _mm256_sub_pd(c, a));
  return {hi, _mm256_sub_pd(a, hi)};
}

// a b = hi + lo exactly, under 53-bit rounding (Dekker): the four partial
// products of the 26-bit halves are exact.
template <class T>
inline PairOf<T> TwoProduct(T a, T b) {
  const T p = a * b;
  const PairOf<T> as = Split(a), bs = Split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// An x87 extended value v as head + tail: the head keeps the top headBits
// of v's 64-bit significand, the tail (exact, v - head) the others. With
// headBits <= 53 and 64 - headBits <= 53 both convert to double exactly,
// and a product of the head by a number of at most 53 - headBits bits is
// exact. v finite and normal.
inline PairOf<long double> SplitSignificand(long double v, int headBits) {
  long double head = v;
  uint64_t significand;
  __builtin_memcpy(&significand, &head, 8);
  significand &= ~((uint64_t{1} << (64 - headBits)) - 1);
  __builtin_memcpy(&head, &significand, 8);
  // v - head has at most 64 - headBits bits: exact under any precision.
  return {head, v - head};
}

}  // namespace qmt::exact
