// The double Tan kernel's ordinary blocks on AVX2 lanes with fused
// multiply-add, where the processor has them: the x87 steps' values
// reproduced closely enough to know, element by element, which double the
// x87 steps store (see tan_64f_lanes.cpp for the method and its bound).
// A block of four whose doubles the lanes cannot all decide goes to the x87
// steps, as does every call that the lanes do not apply to (the same
// conditions as the Sin and Cos lanes, sin_cos64_lanes::LanesApply, and
// the same test switch, sin_cos64_lanes::ForceX87ForTesting).
#pragma once
#include <cstdint>

namespace qmt::tan64_lanes {

// n elements from src (n a multiple of 4, at most kChunk). Each block of
// four of the x87 walk in it (elements 4b .. 4b + 3) that the lanes decide
// is stored, the others' destinations are left untouched; bit b of the
// result is set for each block that they do not decide. The lanes raise
// flags in MXCSR only; the caller restores MXCSR and raises the x87
// inexact flag where a block was stored (every element the lanes store is
// inexact on the x87 steps).
constexpr int32_t kChunk = 128;
uint64_t TanChunk(const double* src, double* dst, int32_t n);

}  // namespace qmt::tan64_lanes
