// The general case of the accurate float power (pow_32f_common.h) in packed
// SSE2 double arithmetic, or AVX2 (with FMA for the exact products' low
// parts) where the processor has it (chosen once from CPUID): groups of
// kGroup elements, the same steps lane by lane, the same bits.
//
// Why the bits are the same: with rounding to nearest, an x87 add, sub or
// mul under a 53-bit precision control and the SSE2 double operation on the
// same operands give the same result whenever it lies in the normal double
// range (the x87 unit's wider exponent only matters outside it), and the
// general case uses no x87 transcendental instruction. Every operand is a
// double (table values, the float arguments widened, integers converted
// exactly), and every intermediate is normal: the significands lie in
// [1, 2) and the factors near 1 or G; m has 24 bits and R1, R2, R3 15, 15
// and 23, so d, delta, u and the low part of h are multiples of 2^-75
// (zero or above it) and the series' products exceed 2^-330; y is at least
// 2^-149 and |log2 x| at least 2^-25, so the partial products of Dekker's
// y lambda and y lambda_lo exceed 2^-300; the tests on the exponent sum keep
// |t| within [2^-62, 2^13), and a group with any lane outside goes back to
// the x87 unit before t is formed. The x87 unit scales v by 2^n in the
// extended format and rounds once to float; here v 2^n is formed in double
// with n clamped to [-1000, 1000], which is exact (v lies in [0.99, 2]),
// and rounded once to float by the conversion: for |n| > 1000 both give the
// infinity or zero of the float overflow or underflow. The flags raised
// are the same. Subnormal bases are
// normalised by integer operations, and the exponent classes come from the
// same integer test.
//
// A destination inside a source after its first element keeps the order of
// the AVX2 form (a pair of groups read, then written), where later groups
// read earlier results.
//
// The lanes hold only when the SSE control register rounds to nearest and
// neither flushes results nor treats subnormal operands as zero, and every
// exception is masked: callers check LanesApply() once per call and
// otherwise keep the x87 groups; around the lanes an SseFlagsToX87 scope
// puts the flags they raise where the x87 groups raise them.
#pragma once
#include <cstdint>

#include "frame/bits.h"

#include "real/exp_log/pow_common.h"
#include "real/exp_log/pow_lanes.h"

namespace qmt::pow32 {

// The elements of a group of the lanes (kGroup of the x87 groups).
constexpr int kLaneGroup = 4;

// Pow's groups raise the invalid flag when a base of the group is a
// signalling NaN (the first x87 form of the groups read the bases through
// the x87 unit, which raises it; the results do not depend on it).
inline bool SignallingNaNIn(const float* x, int n) {
  bool any = false;
  for (int k = 0; k < n; ++k) {
    const uint32_t a = BitsOf(x[k]) & 0x7FFFFFFF;
    any |= a > 0x7F800000 && (a & 0x400000) == 0;
  }
  return any;
}

// Whether the lanes give the x87 bits for this call (pow_lanes.h).
inline bool LanesApply() { return pow_lanes::LanesApply(); }

// Consecutive groups of kGroup elements from i (i + kGroup <= len) through
// the general case: each group that OrdinaryGroup would take whole is
// computed and stored, and the first that it would not take ends the run
// (nothing of it is stored). Returns the start of that group, or the first
// index past the last whole group when every group was taken.
int32_t PowGroups(const float* a, const float* b, float* dst, int32_t i, int32_t len);
// The same with one exponent y of class cls for every element.
int32_t PowxGroups(const float* a, float y, pow_common::ExponentClass cls, float* dst, int32_t i,
                   int32_t len);

// For tests: true makes the groups take the SSE2 form, false gives the
// choice back to the processor check.
void ForceSseForTesting(bool force);
// For tests: the form the groups take (kAuto: the processor check's
// choice; a form that the processor lacks gives way to that choice too).
enum class LaneForm { kAuto, kSse2, kAvx2, kAvx2Fma };
void ForceFormForTesting(LaneForm form);

}  // namespace qmt::pow32
