// The ordinary path of the accurate double power (pow_64f_common.h,
// EvaluateLanes and OrdinaryGroup) in packed SSE2 double arithmetic, or AVX2
// where the processor has it (chosen once from CPUID): groups of kGroup
// elements, the same steps lane by lane, the same bits.
//
// Why the bits are the same: with rounding to nearest, an x87 add, sub or
// mul under a 53-bit precision control and the SSE2 double operation on the
// same operands give the same result whenever it lies in the normal double
// range, and the ordinary path uses no x87 transcendental instruction.
// Every operand is a double (table values, the arguments, integers made
// exact doubles), and the intermediates are normal doubles wherever the
// lanes take a group:
//   - m in [1, 2) and R[i] of 24 bits: m R is a multiple of 2^-76, so d,
//     its parts and the series' products are zero or above 2^-540;
//   - |log2 x| is at least 2^-53 (x is not 1), and the huge test keeps
//     |y log2 x| below 2^12, so |y| < 2^65 and Dekker's split of y stays
//     in range;
//   - three tests of the lanes' own, each made before the operation it
//     guards: |y| >= 2^-800, so that the partial products of y lambda_hi
//     and the error of their sum exceed 2^-960; y lambda_lo zero or above
//     2^-990 (by the exponent fields); r zero or |r| >= 2^-250, so that
//     r^4 and the products of p stay above 2^-1010;
//   - the result (xh + q) 2^n with n in [-963, 1022] is a normal double.
// A group that meets one of the lanes' own tests goes to the x87 groups
// unchanged (the tests only make the lanes take fewer groups); a group that
// the x87 groups would not take is not taken either, and nothing of it is
// stored. The flags raised are the same.
//
// The lanes hold only when the SSE control register rounds to nearest and
// neither flushes results nor treats subnormal operands as zero, and every
// exception is masked (LanesApply); around the lanes an
// SseFlagsToX87 scope puts the flags they raise where the x87 groups raise
// them.
#pragma once
#include <cstdint>

#include "real/exp_log/pow_lanes.h"

namespace qmt::pow64 {

// The elements of a group of the lanes (kGroup of the x87 groups).
constexpr int kLaneGroup = 4;

// Whether the lanes give the x87 bits for this call (pow_lanes.h).
inline bool LanesApply() { return pow_lanes::LanesApply(); }

// Consecutive groups of kLaneGroup elements from i (i + kLaneGroup <= len)
// through the ordinary path: each group that the lanes take is computed and
// stored, and the first that they do not take ends the run (nothing of it
// is stored; the caller gives it to the x87 groups). Returns the start of
// that group, or the first index past the last whole group.
int32_t PowGroups(const double* a, const double* b, double* dst, int32_t i, int32_t len);
// The same with one exponent for every element, given by its bits (so that
// the x87 code of the caller passes it without loading it: a signalling NaN
// would raise the invalid flag there).
int32_t PowxGroups(const double* a, uint64_t yBits, double* dst, int32_t i, int32_t len);

// For tests: true makes the groups take the SSE2 form, false gives the
// choice back to the processor check.
void ForceSseForTesting(bool force);

}  // namespace qmt::pow64
