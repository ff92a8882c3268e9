// Pieces shared by the Pow and Powx kernels: the exponent classes, the
// doubles built from bit fields and the lane-by-lane evaluation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "frame/bits.h"
#include "frame/exact.h"
#include "frame/x87.h"
#include "real/exp_log/pow_tables.h"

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
// a with its exponent field replaced by that of 1 (1 <= result < 2).
inline double SignificandOf(double a) {
  return DoubleOf((BitsOf(a) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}
// 2^n, -1022 <= n <= 1023.
inline double Pow2(int32_t n) { return DoubleOf(static_cast<uint64_t>(n + 1023) << 52); }

// --- exact transformations ----------------------------------------------
// From frame/exact.h; they hold for operations rounded to 53 bits: the
// kernels that use them run under the x87 guard with a 53-bit significand.
using exact::FastTwoSum;
using exact::Pair;
using exact::PairOf;
using exact::Split;
using exact::TwoProduct;
using exact::TwoSum;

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

}  // namespace qmt::pow_common
