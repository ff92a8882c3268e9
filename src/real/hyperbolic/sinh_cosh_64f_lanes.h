// The ordinary elements of the double Sinh and Cosh kernels in four AVX2
// lanes with fused multiply-adds, with the bits of the x87 steps.
//
// The x87 steps (sinh_cosh_64f.cpp) round every operation to a 64-bit
// significand and the value v once more to double when it is stored. The
// lanes evaluate the same steps with the same tables and constants:
//
//  - the roundings whose effect the rest of the computation magnifies are
//    reproduced exactly: t = x log2 e rounded to 64 bits (an error of
//    2^-64 |t| in t would move the result by up to 2^-54.5 of itself), the
//    multiple n/16384 of the shifted sum, and both table products
//    E = ((T1 T0) T2) 2^(m-1), each rounded to 64 bits (for Sinh near its
//    series bound e^-x/2 takes away all but 2^-10 of e^x/2). The products
//    are formed exactly from the heads and tails of the entries with FMA,
//    and rounded to 64 bits with a shifter. For t the lanes give up where
//    the exact product lies within 2^-40 of its 64-bit unit from a
//    rounding midpoint, where x log2 e rounded to double is a power of two
//    (its 64-bit unit may halve there), and where t - n/16384 lies within
//    2^-24 of +-2^-15 (the double rounding of t + S64 could go either way).
//    The table products depend on n mod 16384 only: the test of this
//    file's kernels checks all 16384 against the x87 unit;
//  - the rest (B = 1 + P2 r^2, D = r (ln 2 + P1 r^2), E+ +- E-, the two
//    products and their sum) is formed in double-double as its exact value
//    z* from those exact inputs, to within 2^-80 |z*|.
//
// The x87 value v differs from z* by its remaining 64-bit roundings
// (relative 2^-64 each): for Cosh, b (1), E+ + E- (1), b (E+ + E-) (1), the
// sum (1), and the four of D (E+ - E-), a term below 2^-15.5 of the result:
// |v - z*| <= 4.01 * 2^-64 |z*|. For Sinh the same count with the roles
// swapped, where D (E+ + E-) is at most 2^-5.45 of the result (|r| <= 2^-15,
// |x| > 9.46e-4): |v - z*| <= 4.2 * 2^-64 |z*|. From |x| = 24 on the x87
// steps drop the smaller half, and so do the lanes (fewer roundings). With
// U the unit of the double below |z| (so |z*| < 2^53 U), the bound is
// 4.2 * 2^-11 U < 2^-8.9 U. A lane is stored when the tail of z lies more
// than 2^-7 U (3.7 times the bound) from the rounding midpoints and from
// zero: then v and z round to the same double and v is not a double, so the
// x87 store would have raised the precision flag.
//
// Every other lane (a range the analysis does not cover, or too close to a
// boundary) is left to the x87 steps, element by element as before.
#pragma once
#include <cstdint>

namespace qmt::sinh_cosh64 {

// True when a call may use the lanes: the processor has AVX2 and FMA,
// both units mask every exception, MXCSR rounds to nearest without
// flushing or treating denormals as zero, and the destination is the
// source or does not overlap it. Call it under the kernel's guard.
bool LanesApply(const double* src, const double* dst, int32_t len);

// The groups of four elements src[0 .. 4 groups), each lane stored where
// the lanes decide it; left[g] gets the mask of the lanes of group g not
// stored (bit k: element 4 g + k). Returns whether any lane was stored.
// MXCSR is left as it was on entry; the x87 precision flag is not raised.
bool SinhGroups(const double* src, double* dst, int32_t groups, uint8_t* left);
bool CoshGroups(const double* src, double* dst, int32_t groups, uint8_t* left);

// For tests: true keeps the kernels on the x87 steps, false gives the
// choice back to LanesApply.
void ForceX87ForTesting(bool force);

// For tests (on a processor with AVX2 and FMA): the lanes' 2 E(n) =
// (T1 T0) T2 with both roundings to 64 bits, as head + tail, for four n.
void TableProductsForTesting(const uint32_t n[4], double head[4], double tail[4]);

}  // namespace qmt::sinh_cosh64
