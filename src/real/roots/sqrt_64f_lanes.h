// The ordinary blocks of the double Sqrt and InvSqrt kernels
// (sqrt_64f_common.h) on AVX2 lanes with fused multiply-adds, where the
// processor has both (chosen once from CPUID): for each block of four
// positive normal elements, the x87 Newton step is followed in
// double-double arithmetic closely enough to know the double it stores;
// where that is not certain for some element, the block goes to the x87
// steps unchanged. Method and bounds in sqrt_64f_lanes.cpp.
#pragma once
#include <cstdint>

namespace qmt::sqrt64 {

// Whether the lanes give the x87 bits for this call: the processor has
// AVX2 and FMA, MXCSR rounds to nearest without flushing or treating
// subnormal operands as zero, and every exception of both units is masked
// (an unmasked one would trap on one unit and not on the other).
bool LanesApply();

// Consecutive blocks of four elements from i (i + 4 <= len): each block
// that the lanes take is stored, and the first that they do not take ends
// the run (nothing of it is stored; the caller gives it to the x87 block).
// Returns the start of that block, or the first index past the last whole
// block. Each block is read whole before it is written, as the x87 block
// is, so that overlapping arrays see the same element order. MXCSR is left
// as it was; the caller raises the x87 precision flag when a block was
// stored (every stored element is inexact).
int32_t SqrtLanes(const double* src, double* dst, int32_t i, int32_t len);
int32_t InvSqrtLanes(const double* src, double* dst, int32_t i, int32_t len);

// For tests: true keeps every call on the x87 steps, false gives the
// choice back to the processor and caller state checks.
void ForceX87ForTesting(bool force);

}  // namespace qmt::sqrt64
