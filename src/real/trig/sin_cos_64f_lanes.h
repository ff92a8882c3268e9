// The double Sin and Cos kernels' ordinary blocks on AVX2 lanes with fused
// multiply-add, where the processor has them: the x87 steps' values
// reproduced closely enough to know, element by element, which double the
// x87 steps store (see sin_cos_64f_lanes.cpp for the method and its bound).
// A block of four whose doubles the lanes cannot all decide goes to the x87
// steps, as does every call that the lanes do not apply to.
#pragma once
#include <cstdint>

namespace qmt::sin_cos64_lanes {

// Whether the lanes may run for this call, read from the caller's state
// before the kernel's guard sets its own: an x86-64 processor with AVX2 and
// FMA (not forced off by a test), MXCSR rounding to nearest with neither
// flush-to-zero nor denormals-are-zero and every SSE exception masked,
// every x87 exception masked, at least four elements, and a destination
// that is the source itself or does not overlap it (where the arrays partly
// overlap, the x87 walk's order of reads and writes is visible).
bool LanesApply(const double* src, const double* dst, int32_t len);

// The lanes' chunk: n elements from src (n a multiple of 4, at most
// kChunk). Each block of four of the x87 walk in it (elements 4b .. 4b + 3)
// that the lanes decide is stored, the others' destinations are left
// untouched; bit b of the result is set for each block that they do not
// decide. The lanes raise flags in MXCSR only; the caller restores MXCSR and
// raises the x87 inexact flag where a block was stored (every element the
// lanes store is inexact on the x87 steps).
constexpr int32_t kChunk = 128;
uint64_t SinChunk(const double* src, double* dst, int32_t n);
uint64_t CosChunk(const double* src, double* dst, int32_t n);

// The same for the SinCos kernel: the lanes apply when they apply to each
// destination and the two destinations do not overlap; the chunk stores
// both results of each block it decides.
bool PairLanesApply(const double* src, const double* sinDst, const double* cosDst, int32_t len);
uint64_t SinCosChunk(const double* src, double* sinDst, double* cosDst, int32_t n);

// For tests: true keeps every call on the x87 steps; false gives the choice
// back to the processor check.
void ForceX87ForTesting(bool force);

}  // namespace qmt::sin_cos64_lanes
