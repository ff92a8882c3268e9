// Extended-precision building blocks of the complex functions.
//
// The scalar complex routines compute in the x87 extended format (1 sign
// bit, a 15-bit biased exponent E with bias 0x3FFF, a 64-bit significand
// with an explicit integer bit) and round each part of their result to
// double once, at the end. Every block here takes and returns extended
// values and touches no state but the x87 exception flags. The callers run
// with the precision control at a 64-bit significand and rounding to
// nearest (the complex kernels' x87 guard): every operation below rounds to
// 64 bits.
//
// Exceptions are raised by operations, never by setting flags: the NaN of
// an invalid operation is inf * 0, a pole is +-1/0, an overflow huge * huge
// and an underflow tiny * tiny (huge = 2^10000, tiny = 2^-10000), and
// "constant - tiny" gives the rounded constant with the inexact flag. Each of
// these goes through x87::Opaque, since the compiler would otherwise fold
// the constant expression and drop the flag.
#pragma once
#include <cstdint>

#include "frame/bits.h"
#include "frame/exact.h"
#include "frame/x87.h"

namespace qmt::cx {

using ext = long double;

// ---- the fields of an extended value ---------------------------------------
inline uint32_t ExponentField(ext x) { return Ext80Of(x).signExponent & 0x7FFFu; }
inline bool SignBit(ext x) { return (Ext80Of(x).signExponent & 0x8000u) != 0; }
inline uint64_t Significand(ext x) { return Ext80Of(x).significand; }
inline ext FromFields(uint32_t signExponent, uint64_t significand) {
  return Load(Ext80{significand, static_cast<uint16_t>(signExponent)});
}
// 2^n for -16382 <= n <= 16383 (exact).
inline ext Pow2(int32_t n) { return Ext80Pow2(static_cast<uint32_t>(n + 0x3FFF)); }
// The fields above go through memory, where an 80-bit store followed by a
// narrower load stalls the processor: the ordinary paths of the blocks test
// magnitudes by comparisons and take exponents with x87::Fxtract instead.
inline bool IsNaNExtended(ext x) { return x != x; }

// ---- heads and tails -----------------------------------------------------------
// x = hi + lo by Veltkamp's splitter c = 2^s + 1: hi keeps the top 64 - s
// bits of x, lo (exact) the rest.
inline exact::Pair VeltkampSplit(ext x, ext c) {
  const ext t = x * c;
  const ext hi = t - (t - x);
  return {hi, x - hi};
}
// x rounded to a head of about 63 - k bits by adding and subtracting K x,
// K = 1.5 2^k: x + K x has its last bit 2^-63 (K + 1) x.
inline ext RelativeHead(ext x, ext k) {
  const ext t = k * x;
  return (x + t) - t;
}
// x rounded to a multiple of the last bit of the shifter s (for |x| well
// below s): (x + s) - s.
inline ext ShiftRound(ext x, ext s) { return (x + s) - s; }

// num/den: the quotient of the reciprocal, corrected once with its residual
// num - q den, which the 32-bit halves of q and den (Veltkamp with 2^32 + 1)
// give exactly.
inline ext CorrectedQuotient(ext num, ext den) {
  constexpr ext kSplitter32 = 4294967297.0L;  // 2^32 + 1
  const ext rec = 1 / den;
  const ext q = num * rec;
  const exact::Pair qs = VeltkampSplit(q, kSplitter32);
  const exact::Pair ds = VeltkampSplit(den, kSplitter32);
  const ext residual = (((num - qs.hi * ds.hi) - qs.hi * ds.lo) - qs.lo * ds.hi) - qs.lo * ds.lo;
  return q + residual * rec;
}

// ---- exception idioms ------------------------------------------------------
inline ext Huge() { return Pow2(10000); }
inline ext Tiny() { return Pow2(-10000); }
constexpr ext kInfinity = __builtin_huge_vall();
inline ext Infinity() { return kInfinity; }
// inf * 0: the default NaN, with the invalid flag.
inline ext InvalidNaN() { return x87::Opaque(Infinity()) * x87::Opaque(0.0L); }
// -1/0: -inf, with the divide-by-zero flag.
inline ext MinusPole() { return x87::Opaque(-1.0L) / x87::Opaque(0.0L); }
// huge * huge: +inf with overflow; tiny * tiny: +0 with underflow.
inline ext OverflowValue() { return x87::Opaque(Huge()) * Huge(); }
inline ext UnderflowValue() { return x87::Opaque(Tiny()) * Tiny(); }
// c - tiny: c rounded, with the inexact flag.
inline ext Inexact(ext c) { return x87::Opaque(c) - Tiny(); }
// A NaN made quiet (a signalling one raises invalid), sign and payload kept.
inline ext Quiet(ext x) { return x87::Opaque(x) + x; }

// x with the sign of s.
inline ext WithSignOf(ext x, bool negative) {
  const ext a = x87::Fabs(x);
  return negative ? -a : a;
}

// ---- predicates on doubles (tests on the bit pattern) ------------------------
inline bool IsInfinite(double x) {
  return (HighWord(x) & 0x7FFFFFFFu) == 0x7FF00000u && LowWord(x) == 0;
}
inline bool IsNaN(double x) {
  return (HighWord(x) & 0x7FF00000u) == 0x7FF00000u &&
         ((HighWord(x) & 0x000FFFFFu) | LowWord(x)) != 0;
}
inline bool IsZero(double x) { return (HighWord(x) & 0x7FFFFFFFu) == 0 && LowWord(x) == 0; }
inline bool IsFiniteNonzero(double x) {
  return (HighWord(x) & 0x7FF00000u) != 0x7FF00000u && !IsZero(x);
}
inline bool IsPlusInfinity(double x) { return HighWord(x) == 0x7FF00000u && LowWord(x) == 0; }
inline bool IsMinusInfinity(double x) { return HighWord(x) == 0xFFF00000u && LowWord(x) == 0; }
inline bool IsMinusZero(double x) { return HighWord(x) == 0x80000000u && LowWord(x) == 0; }
// Exponent field 0 and fraction not 0.
inline bool IsSubnormal(double x) {
  return (HighWord(x) & 0x7FF00000u) == 0 && !IsZero(x);
}
inline bool IsSubnormal(float x) {
  const uint32_t b = BitsOf(x);
  return (b & 0x7F800000u) == 0 && (b & 0x007FFFFFu) != 0;
}
inline bool SignBit(double x) { return (HighWord(x) >> 31) != 0; }

// ---- absolute values ---------------------------------------------------------
inline ext AbsDouble(double x) { return x87::Fabs(static_cast<ext>(x)); }
// |x|; a NaN comes back quiet with its sign cleared.
inline ext AbsExtended(ext x) { return x87::Fabs(IsNaNExtended(x) ? Quiet(x) : x); }

// ---- rounding to the result formats, on the x87 unit ----------------------------
// Each conversion is one x87 store, so that overflow, underflow and inexact
// show in the x87 flags like those of the computation before it.
inline double RoundToDouble(ext x) {
  double d;
  asm volatile("fstpl %0" : "=m"(d) : "t"(x) : "st");
  return d;
}
inline float RoundToSingle(double x) {
  float f;
  asm volatile("fldl %1\n\tfstps %0" : "=m"(f) : "m"(x));
  return f;
}

// ---- the blocks ----------------------------------------------------------------
ext SqrtExtended(ext x);
ext ExpExtended(ext x);
ext LogExtended(ext x);
ext Log1pExtended(ext x);
// The angle of the point (x, y), in [-pi, pi].
ext Atan2Extended(ext y, ext x);
ext SinExtended(ext x);
ext CosExtended(ext x);
void SinCosExtended(ext x, ext* sine, ext* cosine);

// |x| = n pi/4 + r with n even (parity 0) or odd (parity 1) and
// |r| <= pi/4 (up to rounding); r is stored as r[0] + r[1], r[0] of at most
// 51 significant bits. For |x| >= 2^30 only n mod 8 is returned.
int32_t TrigReduceExtended(ext absX, int32_t parity, double r[2]);

// Raises underflow and inexact when either part is a nonzero subnormal of
// its format: the smallest positive normal of the format squared on the x87
// unit and stored to that format. Nothing else is raised; the parts are
// unchanged.
void RaiseUnderflowIfSubnormal(double re, double im);
void RaiseUnderflowIfSubnormal(float re, float im);

}  // namespace qmt::cx
