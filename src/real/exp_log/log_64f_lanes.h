// The ordinary elements of the double Ln and Log10 kernels (log_64f.cpp) on
// four AVX2 lanes, where the processor has AVX2 and FMA (chosen once from
// CPUID): each lane evaluates the kernel's own steps (its split of x, its
// table row, K, q0..q5 or s0..s5) without their 64-bit roundings, in
// double-double, to a value z close to the value v* that the steps give in
// exact arithmetic, and stores RN(z) only where that is provably the double
// that the x87 steps store. The other pairs run the x87 steps as before.
//
// The x87 steps' value v. Each step rounds to 64 bits, with a relative
// error of at most u = 2^-64. With w1 = e K, w2 = w1 + A_j, w3 = w2 + B_j,
// p the polynomial and v = w3 + p:
//   - r = (m - 1) R_j: one rounding, relative u on r and on p;
//   - the polynomial: t0 = q0 + r t1 rounds once (u), the inner steps move
//     t0 by at most 3 u r |t1| / |t0| <= 2^-7.4 u, and p = r t0 rounds once:
//     |p - p*| <= 3.02 u |p| with r's rounding;
//   - w1 and w2 are exact for e = 0 and e = -1 (K and A_j are multiples of
//     2^-65, and |A_j - K| < 1/2 for log10, < 1 for ln, fits 64 bits); w3
//     rounds once;
//   - v rounds once: u |v|.
// So |v - v*| <= u (|w1| + |w2| + |w3| + 3.02 |p| + |v|) (the exact terms
// dropped) plus terms of order u^2. Relative to L = |v|:
//   - e >= 0: every term has the sign of L and |w3| + |p| = L, so the bound
//     is 4.02 u L (|w1|, |w2| <= |w3|);
//   - e <= -2: |w1| <= 2 L, |w2|, |w3| <= L + 2^-8, p <= 2^-8: 5.03 u L (at
//     x just below 1/2);
//   - e = -1, j <= 254: w1 and w2 exact; -w3 = ln(2/c_j) and p <= ln(c_(j+1)/
//     c_j) are largest against L = ln(2/c_(j+1)) at j = 254: |w3| <= 2.002 L,
//     p <= 1.002 L: 6.03 u L;
//   - near one (y = x - 1 exact, v = y t0 with t0 ~ 1): 2.02 u L.
// U, the ulp of the double below L, is at least 2^-53 L, so u L <= 2^-11 U:
// |v - v*| <= 6.03 2^-11 U = 2^-8.41 U for e = -1 and 5.03 2^-11 U =
// 2^-8.67 U elsewhere. With |z - v*| <= 2^-14.5 U (below), |v - z| <
// 2^-8.39 U for e = -1 and < 2^-8.64 U elsewhere.
//
// The decision. z = zh + zl with zh = RN(z), so that |zl| is at most half the
// gap on zl's side. The lanes store zh where M < |zl| < U/2 - M (U also the
// smaller gap at a power of two), with the margin M = 2^-7 U for e = -1 and
// 3/512 U = 2^-7.42 U elsewhere, at least 2.3 times the bound: z is then more
// than M from every double and every midpoint, v lies on the same side of
// each, and RN(v) = zh; v is not a double, so the x87 store is inexact.
// About 2.5 % of the elements fail the test; their pairs go to the x87 steps.
//
// The lanes' value z. r = rh + rl exactly (an FMA residual); K = k1 + k2
// with k1 of 42 bits, so that e k1 and e k2 are exact; the polynomial in
// double-double where its terms need it (Polynomial in the .cpp, within
// 2^-67.5 |p|); w = e k1 + A_j (an exact quick sum) + (e k2 + B_j), and
// z = w + p by quick sums (|w| >= |p| or w = 0), two more roundings of the
// low parts. |z - v*| <= 2^-67.5 L, i.e. 2^-14.5 U (measured: 2^-16 U).
//
// Every lane computes from the bits of its element (m in [1, 2), e from the
// exponent field, y from m): only normal doubles and zeros meet the
// arithmetic, whatever the element, so the lanes raise no SSE flag but
// precision. Elements that are not ordinary, results that are zero (x = 1)
// and pairs that fail the test keep the x87 steps.
#pragma once
#include <cstdint>

#include "real/exp_log/log_tables.h"

namespace qmt::log64 {

// The constants of one function for the lanes.
struct LaneConstants {
  const log_tables::LogRow* rows;
  double k1, k2;  // K = k1 + k2 exactly, k1 of 42 bits
  double q[6];    // main polynomial
  double s[6];    // near-one polynomial
};

// ln 2 and log10 2 as the x87 unit loads them (fldln2, fldlg2, 64-bit
// significands rounded to nearest), as a 42-bit head and the rest.
constexpr uint64_t kLn2HeadBits = 0x3FE62E42FEFA3800;    // 0.69314718055989033
constexpr uint64_t kLn2TailBits = 0x3D2EF35800000000;    // 5.4979230187083712e-14
constexpr uint64_t kLog2HeadBits = 0x3FD34413509F7800;   // 0.30102999566396605
constexpr uint64_t kLog2TailBits = 0x3D1FEF3200000000;   // 2.8363394551044964e-14

const LaneConstants& LnLanes();
const LaneConstants& Log10Lanes();

// Whether this processor runs the lanes (AVX2 and FMA) and no test has
// turned them off.
bool LanesAvailable();

// The x87 steps of n pairs (elements i and i + 1 for each i of pairs, in
// that order), for the pairs that the lanes do not decide.
using PairSteps = void (*)(void* context, const int32_t* pairs, int n);

// Blocks of eight and then of four elements from 0 while four are left:
// each pair that the lanes decide is stored, the others go to old(context,
// ...) in their order, in groups, after the lanes stored the pairs before
// them and possibly some after them (so src and dst are the same array or
// do not overlap). Returns the first index not taken (the rest, fewer than
// four elements, is the caller's), and in *stored whether the lanes stored
// a pair.
int32_t DecidedPairs(const LaneConstants& c, const double* src, double* dst, int32_t len,
                     PairSteps old, void* context, bool* stored);

// For tests: true keeps the kernels on their x87 steps, false gives the
// choice back to the processor check.
void ForceX87ForTesting(bool force);

}  // namespace qmt::log64
