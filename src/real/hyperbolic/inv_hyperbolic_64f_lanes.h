// The ordinary elements of the double Acosh and Asinh kernels in four AVX2
// lanes with fused multiply-adds, with the bits of the x87 steps.
//
// The x87 steps (inv_hyperbolic_64f_common.h) form y = x + sqrt(x x -+ 1)
// with four roundings to 64 bits (the square, the sum with 1, the square
// root, the sum) and take ln y from the 256-row table. The lanes follow the
// same steps with the same rows and coefficients:
//
//  - y is reproduced exactly. Each of its four roundings is formed from the
//    exact value as a double head plus a tail rounded by a shifter to the
//    head's 64-bit unit (2^-11 of its double unit): the square's residual
//    and the tails of the sums with 1 and with x are exact doubles, so those
//    three are the unit's roundings, ties to even included. The square
//    root's tail is (s - r0^2)/(2 r0) (r0 the double root) to within 2^-41
//    of that unit, and the lanes give up where it lies within 2^-36 units of
//    a rounding midpoint (the root of a 64-bit value is never on one).
//    They also give up where a head is a power of two with a negative tail
//    (its 64-bit unit halves there);
//  - e, j and f come from y's 64-bit significand as integers, and ln y =
//    e ln 2 + A_j + B_j + v P(v), v = f 2^-63 R_j, is formed in
//    double-double as its exact value z* from those exact inputs (ln 2 the
//    unit's 64-bit constant, P with its double coefficients), to within
//    2^-68 |z*|.
//
// The x87 value differs from z* by its remaining 64-bit roundings (relative
// 2^-64 each): v (1), e ln 2 (1), the two sums with A_j and B_j (1 each),
// the last three steps of P and its product by v (3, the earlier steps
// weigh 2^-8 and less), the final sum (1). Every partial sum is positive and
// below ln y, so |v - z*| <= 7.01 * 2^-64 |z*| <= 7.01 * 2^-11 U < 2^-8.1 U,
// with U the unit of the double below |z|. A lane is stored when the tail of
// z lies more than 2^-7 U (2.2 times the bound) from the rounding midpoints
// and from zero.
//
// Every other lane (outside 1 + 2^-11 <= x < 2^500 for Acosh, 2^-9 <= |x|
// < 2^500 for Asinh, or too close to a boundary) is left to the x87 steps.
#pragma once
#include <cstdint>

namespace qmt::inv_hyperbolic64 {

// True when a call may use the lanes (see real/hyperbolic/lanes_state.h),
// on a processor with AVX2 and FMA.
bool LanesApply(const double* src, const double* dst, int32_t len);

// The groups of four elements src[0 .. 4 groups): out[k] gets the result
// of each lane the lanes decide; left[g] the mask of the lanes of group g
// not decided (bit k: element 4 g + k). Returns whether any lane was
// decided. MXCSR is left as it was; the x87 precision flag is not raised.
bool AcoshGroups(const double* src, double* out, int32_t groups, uint8_t* left);
bool AsinhGroups(const double* src, double* out, int32_t groups, uint8_t* left);

// For tests: true keeps the kernels on the x87 steps, false gives the
// choice back to LanesApply.
void ForceX87ForTesting(bool force);

// For tests (on a processor with AVX2 and FMA): y of four arguments as the
// lanes form it, its 64-bit significand and its biased double exponent;
// *left the mask of the lanes the lanes would leave.
void YForTesting(bool asinh, const double x[4], uint64_t significand[4], uint32_t biasedExponent[4],
                 uint8_t* left);

}  // namespace qmt::inv_hyperbolic64
