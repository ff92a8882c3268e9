// Small pieces of x87 code shared by the kernels.
#pragma once

namespace qmt::x87 {

// The unit's built-in constants (64-bit significands, rounded to nearest).
inline long double Log2e() {
  long double v;
  asm("fldl2e" : "=t"(v));
  return v;
}
inline long double Log2_10() {
  long double v;
  asm("fldl2t" : "=t"(v));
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
inline long double Pi() {
  long double v;
  asm("fldpi" : "=t"(v));
  return v;
}

// Keeps the compiler from folding or reordering through v: whatever v
// holds is taken as a run-time value on the x87 stack.
inline long double Opaque(long double v) {
  asm("" : "+t"(v));
  return v;
}

}  // namespace qmt::x87
