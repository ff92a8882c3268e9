// Pieces shared by the rounding kernels (Ceil, Floor, Round, Trunc, Rint,
// NearbyInt, Modf for float and double).
//
// Every element falls into one of three classes by its biased exponent e:
//   tiny      e < 127 (float), e < 1023 (double): 0 <= |x| < 1
//   middle    127..149 (float), 1023..1074 (double): 1 <= |x| < 2^23, 2^52;
//             the only class with fraction bits to remove
//   integral  e >= 150, e >= 1075: |x| >= 2^23, 2^52, infinities, NaNs
// A middle element has f = 150 - e (float) or 1075 - e (double) fraction
// bits, the low f bits of its pattern. With mask = all ones << f:
//   t = bits & mask     the integer part (truncation toward zero)
//   bit f - 1           the half bit: set when the fraction is >= 1/2
//   bit f               the units bit of the integer part (for e = 127 or
//                       1023 it is the low exponent bit, 1, as it should be)
// Bit f itself weighs exactly 1, so adding 2^f to the pattern of t raises
// its magnitude by one (a carry into the exponent lands on the next power
// of two exactly), and t +- 1.0 is exact in the format.
//
// The kernels use no guard and report nothing: they never touch the control
// state, and every result is exact.
//
// Where the processor has AVX2 the kernels run eight floats or four doubles
// per step, where it has SSE4.1 four floats or two doubles (rounding_lanes.h):
// each lane by the same integer operations as one element or by the
// rounding instruction, whose results are the same, with the floating-point
// operations limited to the lanes of the class that has them (the other
// lanes hold +0.0 there, which raises nothing). A block with a NaN (for
// doubles, a NaN or an infinity) goes through the one-element steps in index
// order wherever the lanes would treat it otherwise (the x87 load of the
// float Ceil, Floor and Modf, the quietening of the doubles, a rounding
// instruction, which quietens a NaN); so does the part of an array after
// its last whole block. Results and flags are the same on both paths: the flags are
// sticky, and each lane raises what its element raises one at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/bits.h"

namespace qmt::rounding {

// ---- float ------------------------------------------------------------------
constexpr uint32_t kSign32 = 0x80000000u;
constexpr uint32_t kAbs32 = 0x7FFFFFFFu;
constexpr uint32_t kOne32 = 0x3F800000u;        // 1.0f
constexpr uint32_t kMinusOne32 = 0xBF800000u;   // -1.0f
constexpr uint32_t kHalf32 = 0x3F000000u;       // 0.5f
constexpr uint32_t kFirstMiddle32 = 127;        // e of 1.0
constexpr uint32_t kFirstIntegral32 = 150;      // e of 2^23
constexpr uint32_t kMaxExponent32 = 255;        // infinities and NaNs

// One-step classification from d = |bits| - bits(1.0), in wrapping
// arithmetic: d < kMiddleSpan32 (unsigned) is the middle class, d < 0
// (signed) the tiny class, anything else integral. Among tiny elements
// d >= kHalfOffset32 (signed) means |x| >= 0.5.
constexpr uint32_t kMiddleSpan32 = 0x0B800000u;  // bits(2^23) - bits(1.0)
constexpr int32_t kHalfOffset32 = -0x00800000;   // bits(0.5) - bits(1.0)

inline uint32_t Exponent32(uint32_t b) { return (b >> 23) & 0xFF; }
// Fraction bits of a middle element with exponent e.
inline uint32_t FractionBits32(uint32_t e) { return kFirstIntegral32 - e; }

// The step that moves a nonzero integer one unit away from zero (move = 1:
// 1.0 with the given sign bit) or leaves it (move = 0: +0.0, and t + 0 is
// t for t != 0). Built with a mask, so that the choice costs no branch.
inline float UnitStep32(uint32_t move, uint32_t signBit) {
  return FloatOf((0u - move) & (signBit | kOne32));
}

// ---- double -----------------------------------------------------------------
constexpr uint64_t kSign64 = 0x8000000000000000ull;
constexpr uint64_t kAbs64 = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kOne64 = 0x3FF0000000000000ull;       // 1.0
constexpr uint64_t kMinusOne64 = 0xBFF0000000000000ull;  // -1.0
constexpr uint64_t kHalf64 = 0x3FE0000000000000ull;      // 0.5
constexpr uint32_t kFirstMiddle64 = 1023;                // e of 1.0
constexpr uint32_t kFirstIntegral64 = 1075;              // e of 2^52
constexpr uint32_t kMaxExponent64 = 2047;                // infinities and NaNs

// The same one-step classification on the high word: d = |hi| - hi(1.0).
constexpr uint32_t kOneHigh64 = 0x3FF00000u;
constexpr uint32_t kMiddleSpan64 = 0x03400000u;  // hi(2^52) - hi(1.0)
constexpr int32_t kHalfOffset64 = -0x00100000;   // hi(0.5) - hi(1.0)

inline uint32_t Exponent64(uint64_t b) { return static_cast<uint32_t>(b >> 52) & 0x7FF; }
inline uint32_t FractionBits64(uint32_t e) { return kFirstIntegral64 - e; }
inline uint32_t SignOf64(uint64_t b) { return static_cast<uint32_t>(b >> 63); }

// 1.0 hidden from the optimiser, for the multiplication that quietens a
// NaN (x * 1.0 would otherwise fold to x). Read once per call.
inline double OpaqueOne() {
  double one = 1.0;
  asm("" : "+m"(one));
  return one;
}

// Loads a float onto the x87 stack and drops it: a signalling NaN raises the
// invalid flag in the x87 status word. The float Ceil and Floor do this for
// every NaN they copy.
inline void LoadOntoX87(const float* x) {
  asm volatile("flds %0\n\tfstp %%st(0)" : : "m"(*x));
}

// ---- lanes -----------------------------------------------------------------

// The widest blocks the kernels run: AVX2 (eight floats, four doubles),
// SSE4.1 (four floats, two doubles, by the rounding instructions), or one
// element at a time. Chosen once from the processor's features.
enum class Lanes { kOneAtATime, kSse41, kAvx2 };
Lanes LanesInUse();

// For tests: the kernels use at most `widest` (kAvx2 gives the choice back
// to the processor check).
void LimitLanesForTesting(Lanes widest);

// A block reads all its elements before it stores a result; one element at
// a time reads element i after the results below i are stored. The two
// agree unless the destination starts inside the source, after its first
// byte (dst = src + 1 feeds every result back as the next argument); such
// calls go one element at a time. A destination below the source only
// overwrites elements already read, in both orders.
inline bool BlocksKeepOrder(const void* src, const void* dst, size_t bytes) {
  const uintptr_t gap = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
  return gap == 0 || gap >= bytes;  // dst below src wraps to a large gap
}

// Modf stores the integer part and then the fraction of each element; a
// block stores eight integer parts and then eight fractions. Where the two
// destinations overlap without being the same array, the last store to a
// place differs, so blocks also need them the same or apart.
inline bool SameOrApart(const void* a, const void* b, size_t bytes) {
  return a == b || (BlocksKeepOrder(a, b, bytes) && BlocksKeepOrder(b, a, bytes));
}

// ---- rounding direction -----------------------------------------------------
// The codes of the x87 rounding-control field.
enum class RoundingDirection : int32_t {
  kToNearest = 0,   // ties to even
  kDownward = 1,    // toward -infinity
  kUpward = 2,      // toward +infinity
  kTowardZero = 3,
};

// The direction in force for double arithmetic on the calling thread, found
// by three sums around M = 2^52, each rounded to double in that direction:
//   P = (1.25 + M) - M,  Q = (-0.5 - M) + M,  R = M + (-0.75 - M),
//   code = low two bits of -(P + Q + R):
//   nearest 1+0-1 = 0; downward 1-1-1 = -1 -> 1; upward 2+0+0 = 2;
//   toward zero 1+0+0 = 1 -> 3.
// The additions are inexact, so every probe raises the inexact flag. The
// control state is only read, never changed.
RoundingDirection RoundingDirectionProbe();

}  // namespace qmt::rounding
