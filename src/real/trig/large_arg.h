// The large-argument path of the trigonometric kernels.
//
// The Sin, Cos, SinCos and Tan kernels reduce with short constants that
// hold only up to a moderate magnitude. Every element above a kernel's
// hand-over threshold, every infinity and every NaN (and every element of
// a block that holds one) comes here, one element at a time, and is
// evaluated in double precision (53-bit significand, rounding to nearest)
// with a reduction by multiples of pi/2 that stays accurate up to the
// largest finite double.
//
//   entry point (one per kernel group; they differ only in the routine
//   name they pass on as the report tag)
//     -> element routine (non-finite arguments, x87 control word, store)
//        -> evaluator LargeSin / LargeCos / LargeSinCos / LargeTan
//           -> ReduceHalfPi for the largest arguments
//
// An element routine reads source[index], writes the result element(s) at
// the same index and writes *status only when the element is an infinity
// (StatusDomain, with a report tagged with the routine name) or, for the
// double-precision Tan, any non-finite argument.
#pragma once
#include <cstdint>

#include "frame/status.h"

namespace qmt::trig {

// --- named entry points ----------------------------------------------------
// Cos, Sin, Tan: (element index, source, destination, kernel's status word).
// SinCos: (element index, source, sine destination, cosine destination,
// kernel's status word).
void sCos_HA(int32_t index, const float* src, float* dst, Status* status);
void sCos_LA(int32_t index, const float* src, float* dst, Status* status);
void dCos_HA(int32_t index, const double* src, double* dst, Status* status);
void sSin_HA(int32_t index, const float* src, float* dst, Status* status);
void sSin_LA(int32_t index, const float* src, float* dst, Status* status);
void dSin_HA(int32_t index, const double* src, double* dst, Status* status);
void sSinCos_HA(int32_t index, const float* src, float* sinDst, float* cosDst, Status* status);
void sSinCos_LA(int32_t index, const float* src, float* sinDst, float* cosDst, Status* status);
void dSinCos_HA(int32_t index, const double* src, double* sinDst, double* cosDst,
                Status* status);
void sTan_HA(int32_t index, const float* src, float* dst, Status* status);
void sTan_LA(int32_t index, const float* src, float* dst, Status* status);
void dTan_HA(int32_t index, const double* src, double* dst, Status* status);
void dTan_LA(int32_t index, const double* src, double* dst, Status* status);

// --- element routines ------------------------------------------------------
// The entry point's arguments followed by the routine name, a zero-terminated
// string that serves as the tag pointer of the reports.
void HandleLargeCos32f(int32_t index, const float* src, float* dst, Status* status,
                       const char* name);
void HandleLargeSin32f(int32_t index, const float* src, float* dst, Status* status,
                       const char* name);
void HandleLargeSinCos32f(int32_t index, const float* src, float* sinDst, float* cosDst,
                          Status* status, const char* name);
void HandleLargeTan32f(int32_t index, const float* src, float* dst, Status* status,
                       const char* name);
void HandleLargeCos64f(int32_t index, const double* src, double* dst, Status* status,
                       const char* name);
void HandleLargeSin64f(int32_t index, const double* src, double* dst, Status* status,
                       const char* name);
void HandleLargeSinCos64f(int32_t index, const double* src, double* sinDst, double* cosDst,
                          Status* status, const char* name);
void HandleLargeTan64f(int32_t index, const double* src, double* dst, Status* status,
                       const char* name);

// --- scalar evaluators -----------------------------------------------------
// Any finite double or NaN (a NaN gives x * x). They assume the x87 control
// word selects a 53-bit significand and rounding to nearest; all their
// arithmetic is then IEEE double arithmetic.
double LargeCos(double x);
double LargeSin(double x);
double LargeTan(double x);
// Stores sin x into *sinOut and cos x into *cosOut.
void LargeSinCos(double x, double* sinOut, double* cosOut);

// Reduction by pi/2 for finite x with |x| >= 12800: returns the quadrant q
// (0..3) and stores r[0] = rHi, r[1] = rLo with
//   x = (4k + q) pi/2 + rHi + rLo  for some integer k,
// |rHi + rLo| within about pi/4 and rLo a small correction to rHi.
int32_t ReduceHalfPi(double x, double r[2]);

}  // namespace qmt::trig
