// Every x87 instruction wrapper of the library, once.
//
// Each wrapper is one instruction on the register stack, written as inline
// assembly so that the compiler neither folds it at compile time (constant
// long double expressions fold at 64 bits whatever the precision control
// says) nor replaces it by another sequence. Arithmetic instructions (fadd,
// fmul, fdiv, fsqrt) round as the precision control says; the
// transcendental ones (fyl2x, f2xm1) and fscale keep a 64-bit significand
// under any precision control.
#pragma once
#include <cstdint>

namespace qmt::x87 {

// ---- the unit's built-in constants (64-bit significands, rounded to nearest)
inline long double Log2e() {
  long double v;
  asm("fldl2e" : "=t"(v));
  return v;
}
inline long double Ln2() {
  long double v;
  asm("fldln2" : "=t"(v));
  return v;
}
inline long double Lg2() {
  long double v;
  asm("fldlg2" : "=t"(v));
  return v;
}

// Keeps the compiler from folding or reordering through v: whatever v
// holds is taken as a run-time value on the x87 stack.
inline long double Opaque(long double v) {
  asm("" : "+t"(v));
  return v;
}

// ---- transcendental instructions
// y * log2(x) by fyl2x. x = +-0 gives -inf (and the divide-by-zero flag),
// x < 0 the default NaN (and the invalid flag), a NaN x its quiet form;
// subnormal x is exact in the extended format, so its logarithm is as
// accurate as any other.
inline long double Fyl2x(long double x, long double y) {
  long double r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}

// 2^x - 1 by f2xm1, for -1 <= x <= 1 (outside, the result is undefined).
inline long double F2xm1(long double x) {
  asm("f2xm1" : "+t"(x));
  return x;
}

// x * 2^trunc(n) by fscale: exact unless the result leaves the extended range.
inline long double Fscale(long double x, long double n) {
  asm("fscale" : "+t"(x) : "u"(n));
  return x;
}

// atan2(y, x) by fpatan (st(1) = y, st(0) = x): the angle of the point
// (x, y) with its quadrant, for every pair of zeros, infinities and finite
// values; a NaN operand gives its quiet form.
inline long double Fpatan(long double y, long double x) {
  long double r;
  asm("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}

// x = significand 2^exponent by fxtract: the significand in [1, 2) with the
// sign of x, the exponent an integer as an extended value. For nonzero
// finite x (a zero gives an exponent of -inf and the divide-by-zero flag);
// a subnormal x comes out normalised, with its true exponent (and the
// denormal-operand flag). No memory is touched, unlike reading the fields.
inline void Fxtract(long double x, long double* significand, long double* exponent) {
  long double s, e;
  asm("fxtract" : "=t"(s), "=u"(e) : "0"(x));
  *significand = s;
  *exponent = e;
}

// ---- rounding and sign
// x rounded to an integer by frndint, in the rounding direction of the
// control word.
inline long double Frndint(long double x) {
  asm("frndint" : "+t"(x));
  return x;
}

// |x| by fabs.
inline long double Fabs(long double x) {
  asm("fabs" : "+t"(x));
  return x;
}

// sqrt(x) by fsqrt, rounded as the precision control says (x < 0 gives the
// default NaN and the invalid flag, -0 gives -0).
inline long double Fsqrt(long double x) {
  asm("fsqrt" : "+t"(x));
  return x;
}

// x converted to int32 by fistp, in the rounding direction of the control
// word (an out-of-range x gives 0x80000000 and the invalid flag).
inline int32_t Fistp(long double x) {
  int32_t n;
  asm("fistpl %0" : "=m"(n) : "t"(x) : "st");
  return n;
}

// x converted to int64 by fistpll, in the rounding direction of the control
// word (an out-of-range x gives 0x8000000000000000 and the invalid flag).
inline int64_t Fistp64(long double x) {
  int64_t n;
  asm("fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
}

// The same conversion, never moved across the control-word loads around
// it (for a conversion made under a rounding direction set just for it).
inline int32_t FistpOrdered(long double x) {
  int32_t n;
  asm volatile("fistpl %0" : "=m"(n) : "t"(x) : "st");
  return n;
}

// The whole x87 state (control, status and tag words, the registers) as
// fnsave writes it. SaveState also reinitialises the unit (as fninit does);
// RestoreState (frstor) brings back everything, the exception flags too.
struct alignas(16) State {
  unsigned char bytes[108];
};
inline void SaveState(State* s) { asm volatile("fnsave %0" : "=m"(*s) : : "memory"); }
inline void RestoreState(const State& s) { asm volatile("frstor %0" : : "m"(s) : "memory"); }

// Loads the single-precision value with these bits and drops it: for a
// signalling NaN this raises the invalid-operation flag (signalled if the
// control word unmasks it).
inline void LoadAndDrop32(const uint32_t& bits) {
  asm volatile("flds %0\n\tfstp %%st(0)" : : "m"(bits) : "memory");
}

// Raises the precision (inexact) flag and no other: pi rounded to a
// float is inexact, in range and normal. For kernels whose arithmetic ran
// on the SSE unit where the x87 unit would have raised that flag.
inline void RaiseInexact() {
  long double pi;
  float rounded;
  asm volatile("fldpi" : "=t"(pi));
  asm volatile("fstps %0" : "=m"(rounded) : "t"(pi) : "st");
}

// Raise the overflow (with precision) or the underflow (with precision)
// flag and no other: 2^200 rounded to a float overflows, 2^-200 rounded
// to a float underflows to zero; both are inexact. For kernels whose
// arithmetic ran on the SSE unit where an x87 conversion to float would
// have met those flags (masked).
inline void RaiseOverflow() {
  static const double huge = 0x1p200;
  long double x;
  float rounded;
  asm volatile("fldl %1" : "=t"(x) : "m"(huge));
  asm volatile("fstps %0" : "=m"(rounded) : "t"(x) : "st");
}
inline void RaiseUnderflow() {
  static const double tiny = 0x1p-200;
  long double x;
  float rounded;
  asm volatile("fldl %1" : "=t"(x) : "m"(tiny));
  asm volatile("fstps %0" : "=m"(rounded) : "t"(x) : "st");
}

// ---- the whole unit
// fninit: empty register stack, exception flags cleared, control word
// 0x037F (all exceptions masked, 64-bit significand, rounding to nearest).
// Out of line, so that no x87 register is live across it.
[[gnu::noinline]] void Reinit();

// Keeps the caller's x87 control word for a kernel that may reinitialise
// the unit: declared before the kernel's guard (so destroyed after it), it
// loads the caller's word again on exit when a reinitialisation replaced
// it. Without it, a caller whose word already selected the kernel's
// precision and rounding (so that the guard changed nothing) but had other
// exception masks would get 0x037F back.
class ReinitScope {
 public:
  ReinitScope();
  ~ReinitScope();
  void reinit() {
    Reinit();
    reinitialised_ = true;
  }
  ReinitScope(const ReinitScope&) = delete;
  ReinitScope& operator=(const ReinitScope&) = delete;

 private:
  uint16_t saved_;
  bool reinitialised_ = false;
};

}  // namespace qmt::x87
