// Pieces shared by the Sin, Cos, SinCos and Tan kernels.
//
// The kernels work in blocks of four elements, then one element at a
// time. A block whose arguments include one above the kernel's hand-over
// threshold (or an infinity, a NaN, or a kernel's own special argument) is
// computed whole by the large-argument entry point, element by element in
// index order; the kernel stores none of its own results for that block.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "real/trig/large_arg.h"

namespace qmt::trig {

// Returns p unchanged, but opaque to the optimiser: the constants behind it
// are then read as double memory operands where they are used, instead of
// being hoisted out of the loop into x87 values that spill as 80-bit words.
template <class T>
inline const T* Launder(const T* p) {
  asm("" : "+r"(p));
  return p;
}

constexpr uint32_t kOne32Bits = 0x3F800000;          // 1.0f
constexpr uint32_t kMinusOne32Bits = 0xBF800000;     // -1.0f
constexpr uint32_t kHalf32Bits = 0x3F000000;         // 0.5f
constexpr uint64_t kOne64Bits = 0x3FF0000000000000;  // 1.0
constexpr uint64_t kHalf64Bits = 0x3FE0000000000000; // 0.5

// A float constant in all four lanes, as a vector in memory reached
// through Launder: packed operations read it as a memory operand. (Left
// to itself the compiler rebuilds each such constant in every iteration
// from a scalar load and a shuffle.)
template <uint32_t kBits>
struct Splat32 {
  alignas(16) static constexpr uint32_t kLanes[4] = {kBits, kBits, kBits, kBits};
};
template <uint32_t kBits>
inline __m128 Splat() {
  return _mm_load_ps(reinterpret_cast<const float*>(Launder(Splat32<kBits>::kLanes)));
}

// The same for a double constant in both lanes.
template <uint64_t kBits>
struct Splat64Lanes {
  alignas(16) static constexpr uint64_t kLanes[2] = {kBits, kBits};
};
template <uint64_t kBits>
inline __m128d Splat64() {
  return _mm_load_pd(reinterpret_cast<const double*>(Launder(Splat64Lanes<kBits>::kLanes)));
}

// The nearest integer (ties to even) of an x87 value as an x87 value, for
// |v| < 2^62: adding 1.5 * 2^63 rounds at the units place of the 64-bit
// significand, and subtracting it again is exact. The same integer that
// x87::Fistp gives under rounding to nearest, without the round trip
// through memory.
extern const double kRintShifter;  // 1.5 * 2^63, read from memory as a double operand
inline long double X87Rint(long double v) {
  const double& shifter = *Launder(&kRintShifter);
  return (v + shifter) - shifter;
}

// Exchanges a and b in the lanes where mask is set, by bit operations: the
// bits where they differ, masked, flip both.
inline void SwapWhere(__m128 mask, __m128* a, __m128* b) {
  const __m128 differ = _mm_and_ps(mask, _mm_xor_ps(*a, *b));
  *a = _mm_xor_ps(*a, differ);
  *b = _mm_xor_ps(*b, differ);
}

inline float FlipSign(float v, uint32_t signBit) { return FloatOf(BitsOf(v) ^ signBit); }

// Exclusive-ORs bit 0 of n into the sign of the stored double.
inline void FlipSignStored(double* p, int32_t n) {
  uint32_t w[2];
  std::memcpy(w, p, 8);
  w[1] ^= static_cast<uint32_t>(n) << 31;
  std::memcpy(p, w, 8);
}

// The odd polynomials r + (w Q) r of the double kernels turn r = -0 into +0
// (the correction (w Q) r is +0 when Q < 0), so a zero argument, for which
// N = 0 and the result is the argument itself, is stored as it is.
inline bool IsZero64(double x) { return ((HighWord(x) & 0x7FFFFFFF) | LowWord(x)) == 0; }

// Bits of |x| above the threshold, per lane (the magnitudes are positive as
// signed integers, so the signed compare is the unsigned one).
inline int LanesAbove(__m128 x, uint32_t thresholdBits) {
  const __m128i mag = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
  return _mm_movemask_ps(
      _mm_castsi128_ps(_mm_cmpgt_epi32(mag, _mm_set1_epi32(static_cast<int>(thresholdBits)))));
}

// ---- reduction by pi/2 of the float SinCos and Tan kernels (A11, A21) ------
//
// N = rint(x * 2/pi) in packed single precision (the caller's round to
// nearest), r = (x - N HI) - N LO on the x87 unit with a 64-bit significand,
// rounded to float. HI has 35 significant bits, so N HI is exact for
// N < 2^29.
constexpr uint64_t kHalfPiHiBits = 0x3FF921FB54440000;  // 1.5707963267923333, 35 bits
constexpr uint64_t kHalfPiLoBits = 0x3D868C234C4C6629;  // 2.5633441515945189e-12
constexpr uint32_t kTwoOverPi32Bits = 0x3F22F983;       // 0.636619747
constexpr uint32_t kQuarterPi32Bits = 0x3F490FDB;       // 0.785398185

inline __m128i HalfPiMultiple32(__m128 x) {
  return _mm_cvtps_epi32(_mm_mul_ps(x, Splat<kTwoOverPi32Bits>()));
}

// A constant split as HI + LO for the x87 reduction of the float kernels,
// kept in memory as doubles: each is read as the double memory operand of
// its multiplication (exactly widened).
struct TwoPartConstant {
  double hi;
  double lo;
};
extern const TwoPartConstant kHalfPiTwoPart;  // kHalfPiHiBits, kHalfPiLoBits
extern const TwoPartConstant kPiTwoPart;      // pi: 0x400921FB54440000, 0x3D968C234C4C6629

// One lane of r = (x - m HI) - m LO on the x87 unit with a 64-bit
// significand, m an integer or half-integer held exactly as a float. m HI
// is exact (HI has 35 significant bits, m at most 21); x - m HI, m LO and
// their difference each round to 64 bits, and the store rounds r to float.
// X, M, R are the memory operands of x, m and r. m is loaded twice rather
// than duplicated on the stack (a load is cheaper than fld st(0) and the
// fxch after it). "fsubrp %st, %st(1)" is the GNU spelling of
// st(1) = st(1) - st(0), then pop.
#define QMT_TRIG_X87_REDUCE_LANE(X, M, R)                   \
  "flds   " M "\n\t"         /* m                  */     \
  "fmull  %[hi]\n\t"         /* m HI               */     \
  "fsubrs " X "\n\t"         /* x - m HI           */     \
  "flds   " M "\n\t"         /* m, x - m HI        */     \
  "fmull  %[lo]\n\t"         /* m LO, x - m HI     */     \
  "fsubrp %%st, %%st(1)\n\t" /* (x - m HI) - m LO  */     \
  "fstps  " R "\n\t"         /* r rounded to float */

// The four lanes of a block go to memory in two vector stores (x, m), from
// which each lane's loads are forwarded, and come back as four scalar
// loads, each forwarded from its own lane's store (one 16-byte load of the
// four 4-byte stores cannot be forwarded and waits for them to retire).
struct alignas(16) X87Block {
  float x[4];
  float m[4];
  float r[4];
};
static_assert(sizeof(X87Block) == 48, "x at 0, m at 16, r at 32");

inline __m128 ReduceFourOnX87(__m128 x, __m128 m, const TwoPartConstant& c) {
  X87Block b;
  _mm_store_ps(b.x, x);
  _mm_store_ps(b.m, m);
  asm(QMT_TRIG_X87_REDUCE_LANE("0(%[b])", "16(%[b])", "32(%[b])")
      QMT_TRIG_X87_REDUCE_LANE("4(%[b])", "20(%[b])", "36(%[b])")
      QMT_TRIG_X87_REDUCE_LANE("8(%[b])", "24(%[b])", "40(%[b])")
      QMT_TRIG_X87_REDUCE_LANE("12(%[b])", "28(%[b])", "44(%[b])")
      : "=m"(b.r)
      : [b] "r"(&b), "m"(b.x), "m"(b.m), [hi] "m"(c.hi), [lo] "m"(c.lo)
      : "st", "st(1)");
  return _mm_setr_ps(b.r[0], b.r[1], b.r[2], b.r[3]);
}

inline float ReduceOneOnX87(float x, float m, const TwoPartConstant& c) {
  float r;
  asm(QMT_TRIG_X87_REDUCE_LANE("%[x]", "%[m]", "%[r]")
      : [r] "=m"(r)
      : [x] "m"(x), [m] "m"(m), [hi] "m"(c.hi), [lo] "m"(c.lo)
      : "st", "st(1)");
  return r;
}

struct HalfPiReduced32 {
  __m128 r;
  __m128i n;
};

// A block of four: when every |x| is at most pi/4 (single) r = x and N = 0;
// otherwise every lane is reduced (|N| below 2^20, exact as a float).
inline HalfPiReduced32 ReduceBlockByHalfPi32(__m128 x) {
  const __m128 mag = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  if (_mm_movemask_ps(_mm_cmple_ps(mag, Splat<kQuarterPi32Bits>())) == 0xF)
    return {x, _mm_setzero_si128()};
  const __m128i n = HalfPiMultiple32(x);
  return {ReduceFourOnX87(x, _mm_cvtepi32_ps(n), kHalfPiTwoPart), n};
}

// One element (the tail), always reduced; r and N in lane 0.
inline HalfPiReduced32 ReduceOneByHalfPi32(float x) {
  const __m128i n = HalfPiMultiple32(_mm_set_ss(x));
  const float m = static_cast<float>(_mm_cvtsi128_si32(n));
  return {_mm_set_ss(ReduceOneOnX87(x, m, kHalfPiTwoPart)), n};
}

// The hand-over test of the double-precision kernels: the high word of |x|
// at least 0x40FF4000 (128000.0 with a zero low word; every infinity and
// NaN passes).
constexpr uint32_t kHandOverHigh64 = 0x40FF4000;
inline bool HandOver64(double x) {
  return static_cast<int32_t>(HighWord(x) & 0x7FFFFFFF) >= static_cast<int32_t>(kHandOverHigh64);
}

}  // namespace qmt::trig
