// The complex vector kernels: the frame (argument checks, the x87 guard at
// a 64-bit significand) around one call of the function's scalar routine
// per element, in index order. Each element is read whole before its
// result is stored, so a destination may be a source. The kernels report
// nothing and return StatusOk: special values, overflow and underflow show
// only in the results and in the x87 flags.
//
// A complex single element goes through the double routine: each part is
// widened (exactly), the result's parts are rounded to single on the x87
// unit (a part beyond the single range becomes an infinity), and a part
// that lands on a nonzero subnormal raises underflow and inexact even when
// its rounding was exact.
#pragma once
#include <cstdint>

#include "complex/complex_routines.h"
#include "complex/ext.h"
#include "frame/skeleton.h"

namespace qmt::cx {

using Routine1 = qmt64fc (*)(qmt64fc);
using Routine2 = qmt64fc (*)(qmt64fc, qmt64fc);

// Widening is exact and raises nothing, except for a signalling NaN, which
// comes back quiet with the invalid flag: those go through the x87 unit, so
// that the flag shows there like every other of the call; the others are
// converted where they are, in the SSE registers.
inline bool IsSignallingNaN(float x) {
  const uint32_t b = BitsOf(x);
  return (b & 0x7FC00000u) == 0x7F800000u && (b & 0x003FFFFFu) != 0;
}
[[gnu::noinline]] inline qmt64fc WidenOnX87(qmt32fc v) {
  qmt64fc w;
  asm volatile("flds %2\n\tfstpl %0\n\tflds %3\n\tfstpl %1"
               : "=m"(w.re), "=m"(w.im)
               : "m"(v.re), "m"(v.im));
  return w;
}
inline qmt64fc Widen(qmt32fc v) {
  if (__builtin_expect(IsSignallingNaN(v.re) || IsSignallingNaN(v.im), 0)) return WidenOnX87(v);
  return {static_cast<double>(v.re), static_cast<double>(v.im)};
}

inline qmt32fc Narrow(qmt64fc r) {
  const qmt32fc out{RoundToSingle(r.re), RoundToSingle(r.im)};
  RaiseUnderflowIfSubnormal(out.re, out.im);
  return out;
}

// The single adapters: widen, call, narrow.
template <Routine1 F>
inline qmt32fc SingleComplexAdapter(qmt32fc v) {
  return Narrow(F(Widen(v)));
}
template <Routine2 F>
inline qmt32fc SingleComplexAdapter(qmt32fc a, qmt32fc b) {
  return Narrow(F(Widen(a), Widen(b)));
}

// Shape 1_1.
template <Routine1 F>
Status Kernel1_1(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<qmt64fc>&) {
    for (int32_t i = 0; i < len; ++i) dst[i] = F(src[i]);
  });
}
template <Routine1 F>
Status Kernel1_1(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<qmt32fc>&) {
    for (int32_t i = 0; i < len; ++i) dst[i] = SingleComplexAdapter<F>(src[i]);
  });
}

// Shape 2_1: F(a[i], b[i]).
template <Routine2 F>
Status Kernel2_1(const qmt64fc* a, const qmt64fc* b, qmt64fc* dst, int32_t len) {
  return Frame2_1<Guard::X87_64>(a, b, dst, len, [&](Reporter<qmt64fc>&) {
    for (int32_t i = 0; i < len; ++i) dst[i] = F(a[i], b[i]);
  });
}
template <Routine2 F>
Status Kernel2_1(const qmt32fc* a, const qmt32fc* b, qmt32fc* dst, int32_t len) {
  return Frame2_1<Guard::X87_64>(a, b, dst, len, [&](Reporter<qmt32fc>&) {
    for (int32_t i = 0; i < len; ++i) dst[i] = SingleComplexAdapter<F>(a[i], b[i]);
  });
}

// Shape 2_1_1: F(src[i], the exponent passed by value).
template <Routine2 F>
Status Kernel2_1_1(const qmt64fc* src, qmt64fc exponent, qmt64fc* dst, int32_t len) {
  return Frame2_1_1<Guard::X87_64>(src, dst, len, [&](Reporter<qmt64fc>&) {
    for (int32_t i = 0; i < len; ++i) dst[i] = F(src[i], exponent);
  });
}
template <Routine2 F>
Status Kernel2_1_1(const qmt32fc* src, qmt32fc exponent, qmt32fc* dst, int32_t len) {
  return Frame2_1_1<Guard::X87_64>(src, dst, len, [&](Reporter<qmt32fc>&) {
    for (int32_t i = 0; i < len; ++i) dst[i] = SingleComplexAdapter<F>(src[i], exponent);
  });
}

}  // namespace qmt::cx
