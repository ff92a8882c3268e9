// Pieces shared by the Pow and Powx kernels: the exponent classes, exact
// sums and products on the x87 unit, and the unit's logarithm instruction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "bits.h"
#include "pow_tables.h"
#include "x87.h"

namespace qmt::pow_common {

// The class of an exponent; it decides the sign of a power of a negative
// base and whether a negative finite base is in the domain.
//   even: +-0, +-inf, |y| >= 2^53, or an integer whose lowest bit is clear;
//   odd: a finite integer with |y| >= 1 and its lowest integer bit set;
//   not an integer: everything else, NaN included.
// The values are chosen so that (class & sign bit of x) selects the sign
// of the result: -1 only for an odd exponent and a negative base.
enum ExponentClass : uint32_t { kEven = 0, kOdd = 1, kNotInteger = 2 };

inline ExponentClass Classify(double y) {
  const uint64_t bits = BitsOf(y);
  const uint32_t field = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  const uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFFull;
  if (magnitude > 0x7FF0000000000000ull) return kNotInteger;  // NaN
  if (magnitude == 0 || field >= 1023 + 53) return kEven;      // +-0, +-inf, |y| >= 2^53
  if (field < 1023) return kNotInteger;                        // 0 < |y| < 1
  const uint32_t fractionBits = 1075 - field;                  // 0..52
  const uint64_t fraction = bits & ((1ull << fractionBits) - 1);
  if (fraction != 0) return kNotInteger;
  return static_cast<ExponentClass>((bits >> fractionBits) & 1);
}

// A float exponent, widened on the x87 unit (an SSE conversion would read a
// subnormal as zero under the caller's denormals-are-zero flag).
inline ExponentClass Classify(float y) { return Classify(static_cast<double>(x87::Opaque(y))); }

// The sign factor S[class & sign]: -1 for an odd exponent and a negative base.
inline long double SignFactor(ExponentClass c, uint32_t negative) {
  return (c & negative & 1) ? -1.0L : 1.0L;
}

// --- doubles from bit fields -------------------------------------------
// Built from one 64-bit pattern, so that the value reaches the x87 unit by
// one store and one load of the same width (two 32-bit stores read back as
// one 64-bit load defeat store-to-load forwarding).
inline double DoubleFromHigh(uint32_t hi) { return DoubleOf(static_cast<uint64_t>(hi) << 32); }
// a with its exponent field replaced by that of 1 (1 <= result < 2).
inline double SignificandOf(double a) {
  return DoubleOf((BitsOf(a) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}
// 2^n, -1022 <= n <= 1023.
inline double Pow2(int32_t n) { return DoubleOf(static_cast<uint64_t>(n + 1023) << 52); }

// --- exact transformations ---------------------------------------------
// They hold for operations rounded to 53 bits: the kernels that use them
// run under the x87 guard with a 53-bit significand (the x87 exponent range
// is wider than the double one, so no intermediate overflows).
// T is double in the kernels compiled for x87 double arithmetic (whose
// spills are 64-bit stores) and long double elsewhere.
template <class T>
struct PairOf {
  T hi, lo;
};
using Pair = PairOf<long double>;

// a + b = hi + lo exactly, any a, b.
template <class T>
inline PairOf<T> TwoSum(T a, T b) {
  const T s = a + b;
  const T bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b = hi + lo exactly, for |a| >= |b| or a = 0.
template <class T>
inline PairOf<T> FastTwoSum(T a, T b) {
  const T s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with hi of 26 bits and lo of 27 (Veltkamp, 2^27 + 1).
template <class T>
inline PairOf<T> Split(T a) {
  const T c = a * static_cast<T>(pow_tables::kSplitter);
  const T hi = c - (c - a);
  return {hi, a - hi};
}

// a b = hi + lo exactly (Dekker).
template <class T>
inline PairOf<T> TwoProduct(T a, T b) {
  const T p = a * b;
  const PairOf<T> as = Split(a), bs = Split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// --- lanes ----------------------------------------------------------------
// The kernels take a few elements through one evaluation together, one
// step for every lane before the next step, so that the elements' long
// serial dependency chains overlap. step(lane) runs for each lane in order
// as straight-line code: a loop over the lanes could be vectorised into SSE
// arithmetic, which rounds by its own control register (and may flush
// subnormals), not by the x87 unit's.
template <class Lane, size_t N, class Step, size_t... K>
inline void EachLaneOf(Lane (&lanes)[N], Step& step, std::index_sequence<K...>) {
  (step(lanes[K]), ...);
}
template <class Lane, size_t N, class Step>
inline void EachLane(Lane (&lanes)[N], Step step) {
  EachLaneOf(lanes, step, std::make_index_sequence<N>{});
}

// --- the x87 logarithm ---------------------------------------------------
// log2 x by fyl2x with 1: its result carries a 64-bit significand whatever
// the precision control says.
inline long double Fyl2x(long double x) {
  long double r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(1.0L) : "st(1)");
  return r;
}

}  // namespace qmt::pow_common
