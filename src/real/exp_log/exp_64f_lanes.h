// The double Exp kernel's ordinary pairs on AVX2 lanes with fused
// multiply-add, where the processor has them: the x87 steps' values
// reproduced closely enough to know, element by element, which double the
// x87 steps store (see exp_64f_lanes.cpp for the method and its bound).
// A pair whose double the lanes cannot decide goes to the x87 steps, as
// does every call that the lanes do not apply to.
#pragma once
#include <cstdint>

namespace qmt::exp64 {

// Whether the lanes may run for this call: an x86-64 processor with AVX2
// and FMA (not forced off by a test), MXCSR rounding to nearest with
// neither flush-to-zero nor denormals-are-zero and every SSE exception
// masked, every x87 exception masked, at least four elements, and a
// destination that is the source itself or does not overlap it (where the
// arrays partly overlap, the x87 walk's order of reads and writes is
// visible, and the lanes store a chunk's pairs before the x87 steps read
// the pairs they leave).
bool LanesApply(const double* src, const double* dst, int32_t len);

// The lanes' chunk: n elements from src (n a multiple of 4, at most
// kChunk). Each pair of the x87 walk in it (elements 2b, 2b + 1) that the
// lanes decide is stored, the others' destinations are left untouched;
// bit b of the result is set for each pair that they do not decide. The
// lanes raise flags in MXCSR only; the caller restores MXCSR and raises the
// x87 inexact flag where a pair was stored (every element the lanes store
// is inexact on the x87 steps).
constexpr int32_t kChunk = 128;
uint64_t ExpChunk(const double* src, double* dst, int32_t n);

// For tests: true keeps every call on the x87 steps; false gives the choice
// back to the processor check.
void ForceX87ForTesting(bool force);

}  // namespace qmt::exp64
