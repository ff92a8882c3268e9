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

#include "bits.h"
#include "fpenv.h"
#include "large_arg.h"

namespace qmt::trig {

// Nearest integer (ties to even) of an x87 value, by fistp under the
// kernel's round-to-nearest control word.
inline int32_t X87RoundToInt(long double v) {
  int32_t n;
  asm("fistpl %0" : "=m"(n) : "t"(v) : "st");
  return n;
}

// The nearest integer (ties to even) of an x87 value as an x87 value, for
// |v| < 2^62: adding 1.5 * 2^63 rounds at the units place of the 64-bit
// significand, and subtracting it again is exact. The same integer that
// X87RoundToInt gives, without the round trip through memory.
// Returns p unchanged, but opaque to the optimiser: the constants behind it
// are then read as double memory operands where they are used, instead of
// being hoisted out of the loop into x87 values that spill as 80-bit words.
template <class T>
inline const T* Launder(const T* p) {
  asm("" : "+r"(p));
  return p;
}

extern const double kRintShifter;  // 1.5 * 2^63, read from memory as a double operand
inline long double X87Rint(long double v) {
  const double& shifter = *Launder(&kRintShifter);
  return (v + shifter) - shifter;
}

inline long double X87Abs(long double v) {
  asm("fabs" : "+t"(v));
  return v;
}

// Bit 0 of n moved to the sign bit.
inline uint32_t ParitySign32(int32_t n) { return static_cast<uint32_t>(n) << 31; }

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
  return _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(FloatOf(kTwoOverPi32Bits))));
}

inline float ReduceByHalfPi32(float x, int32_t n) {
  const long double m = n;
  return static_cast<float>((static_cast<long double>(x) -
                             m * static_cast<long double>(DoubleOf(kHalfPiHiBits))) -
                            m * static_cast<long double>(DoubleOf(kHalfPiLoBits)));
}

struct HalfPiReduced32 {
  __m128 r;
  __m128i n;
};

// A block of four: when every |x| is at most pi/4 (single) r = x and N = 0;
// otherwise every lane is reduced. The compare is ordered, so a NaN lane
// sends the block to the reduction.
inline HalfPiReduced32 ReduceBlockByHalfPi32(__m128 x) {
  const __m128 mag = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  if (_mm_movemask_ps(_mm_cmple_ps(mag, _mm_set1_ps(FloatOf(kQuarterPi32Bits)))) == 0xF)
    return {x, _mm_setzero_si128()};
  const __m128i n = HalfPiMultiple32(x);
  alignas(16) float xs[4];
  alignas(16) int32_t ns[4];
  alignas(16) float rs[4];
  _mm_store_ps(xs, x);
  _mm_store_si128(reinterpret_cast<__m128i*>(ns), n);
  for (int l = 0; l < 4; ++l) rs[l] = ReduceByHalfPi32(xs[l], ns[l]);
  return {_mm_load_ps(rs), n};
}

// One element (the tail), always reduced; r and N in lane 0.
inline HalfPiReduced32 ReduceOneByHalfPi32(float x) {
  const __m128i n = HalfPiMultiple32(_mm_set_ss(x));
  return {_mm_set_ss(ReduceByHalfPi32(x, _mm_cvtsi128_si32(n))), n};
}

// The hand-over test of the double-precision kernels: the high word of |x|
// at least 0x40FF4000 (128000.0 with a zero low word; every infinity and
// NaN passes).
constexpr uint32_t kHandOverHigh64 = 0x40FF4000;
inline bool HandOver64(double x) {
  return static_cast<int32_t>(HighWord(x) & 0x7FFFFFFF) >= static_cast<int32_t>(kHandOverHigh64);
}

// Before a double-precision kernel hands elements over, it reinitialises the
// x87 unit: empty register stack, exception flags cleared, control word
// 0x037F (all exceptions masked, 64-bit significand, rounding to nearest).
// Out of line, so that no x87 register is live across it.
[[gnu::noinline]] void ReinitX87();

// Keeps the caller's x87 control word for a kernel that may reinitialise
// the unit: declared before the kernel's guard (so destroyed after it), it
// loads the caller's word again on exit when a reinitialisation replaced
// it. Without it, a caller whose word already selected the kernel's
// precision and rounding (so that the guard changed nothing) but had other
// exception masks would get 0x037F back.
class X87ReinitScope {
 public:
  X87ReinitScope() : saved_(ReadX87ControlWord()) {}
  ~X87ReinitScope() {
    if (reinitialised_) WriteX87ControlWord(saved_);
  }
  void reinit() {
    ReinitX87();
    reinitialised_ = true;
  }
  X87ReinitScope(const X87ReinitScope&) = delete;
  X87ReinitScope& operator=(const X87ReinitScope&) = delete;

 private:
  uint16_t saved_;
  bool reinitialised_ = false;
};

}  // namespace qmt::trig
