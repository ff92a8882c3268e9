// The groups of ordinary elements of the fast float power (pow_fast_32f.cpp)
// in packed AVX2 double lanes, on processors that have AVX2 (chosen once
// from CPUID): the same steps lane by lane, the same bits and flags.
//
// Why the bits are the same: the x87 steps run under a 53-bit precision
// control with rounding to nearest, where an add, sub or mul and the SSE2
// double operation on the same operands give the same result whenever it
// lies in the normal double range; and every value of an ordinary group
// does. The operands are doubles (the cubics' and 2^(j/64)'s table values,
// the float arguments widened exactly, integers converted exactly); the
// significand m lies in [1, 2), log2 x is zero or at least 2^-105 in
// magnitude (a sum of doubles near 1 that does not cancel to zero keeps
// their last place), y is zero or at least 2^-149, so t = y log2 x is zero
// or above 2^-254; |t| <= 512 past the group's range test, so s, k, the
// scale 2^n (|n| <= 513) and q lie between 2^-514 and 2^514, and p = (E0 +
// r (E1 + r E2)) q, with the quadratic in [0.99, 1.01], is zero or above
// 2^-151. The three roundings to float (k, q below 2^128, the result) are
// conversions with the same rounding and the same flags on both units, and
// a q rounded to float is widened again: there the x87 unit loads the
// float, which raises the denormal flag for a subnormal one, as the
// widening does in MXCSR. A q of 2^128 or more is not converted (as on the
// x87 unit, which keeps it unrounded).
//
// The lanes hold only when the SSE control register rounds to nearest and
// neither flushes results nor treats subnormal operands as zero, and every
// exception is masked (pow_lanes::LanesApply, checked by the caller once a
// call); around them an SseFlagsToX87 scope puts the flags they raise where
// the x87 groups raise them.
#pragma once
#include <cstdint>

namespace qmt::pow_fast32 {

// The elements of a group (kGroup of the x87 groups).
constexpr int kLaneGroup = 4;

// Whether the lanes run on this processor for this call: AVX2, and dst not
// inside a or b after their first element (there a group's results are
// read as later groups' arguments, in the order of the x87 groups).
bool LanesFor(const float* a, const float* b, const float* dst, int32_t len);

// Consecutive groups of kLaneGroup elements from i (i + kLaneGroup <= len):
// each group that the x87 OrdinaryGroup would take whole is computed and
// stored, and the first that it would not take ends the run (nothing of it
// is stored). Returns the start of that group, or the first index past the
// last whole group when every group was taken.
int32_t Groups(const float* a, const float* b, float* dst, int32_t i, int32_t len);

// For tests: true keeps the x87 groups whatever the processor has.
void ForceX87ForTesting(bool force);

}  // namespace qmt::pow_fast32
