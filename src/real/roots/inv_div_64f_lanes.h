// Blocks of the double reciprocal and quotient (inv_div_64f.cpp) as packed
// AVX2 divisions with an FMA residual, where the processor has both (chosen
// once from CPUID): the same bits, statuses, reports and flags as the x87
// blocks, which keep every block that the lanes leave.
//
// Why the bits are the same. The x87 code stores RN53(v), where v is a
// chain of extended roundings (relative error 2^-64 each) around the exact
// quotient t = a/b:
//   - its block path: r0 = x1 q01 with q01 = p23 R, R = 1/P, P = p01 p23,
//     p01 = x0 x1; p23 cancels exactly, so
//       r0 = (1/x0) (1+e4)(1+e5)(1+e6) / ((1+e1)(1+e3)),
//     five roundings, and Div multiplies by a0: six;
//   - its scalar step: one rounding, RN64(a/b);
//     so |v - t| <= 5.0001 * 2^-64 |t| (Inv) or 6.0001 * 2^-64 |t| (Div)
//     on either path (no intermediate leaves the extended range: P lies
//     between 2^-16000 and 2^16000).
// The lanes compute q = RN53(t) with vdivpd and rho = a - q b with one FMA:
// rho is exact (below), and t - q = rho/b. Let U be ulp(q), or half of it
// when |q| is a power of two (the rounding boundary below such a q lies a
// quarter ulp away). For |q| in (2^e, 2^(e+1)), |t| < 2^(e+1) and
// U = 2^(e-52); for |q| = 2^e, |t| <= 2^e (1 + 2^-53) and U = 2^(e-53): in
// both |v - t| <= 5.0001 * 2^-11 U < 0.00245 U for Inv (five roundings)
// and 6.0001 * 2^-11 U < 0.00293 U for Div (six). A lane keeps q when
//     |rho| <= RN(c U |b|),  c = 0.5 - m,
// with the margin m = 21/4096 (0.00513, Inv) or 25/4096 (0.00610, Div),
// more than twice the bound: then |t - q| <= c (1 + 2^-53) U and
// |v - q| < (0.5 - m/2) U, so v lies inside the rounding interval of q and
// RN53(v) = q. Otherwise the block goes to the x87 code.
//
// The ranges where every step above holds, tested per lane (a block is
// taken only when every lane passes):
//   - b normal and finite (no x87 denormal operand, no zero divisor: the
//     x87 code alone reports);
//   - a normal with |a| >= 2^-958 and finite, or a = +-0 (then q = +-0
//     with the sign of the product, as the x87 code gives, and no flag);
//     Inv has a = 1;
//   - |q| in [2^-960, 2^1022) (for Inv this alone makes b normal and
//     finite), so that U >= 2^-1013, v rounds to a normal double (no
//     underflow or overflow when stored), and, with ea <= eq + eb + 1,
//     eq + eb >= -959: rho is a multiple of 2^(eq+eb-104) >= 2^-1063 below
//     2^(eq+eb-52), exact, and c U |b| is normal.
//
// Which path the x87 code takes and what it raises. With e the sum of the
// four unbiased exponents of the block's divisors, 2^e <= P <= 2^(e+4):
//   - e in [-126, 123]: P is a normal float; the block path. Its inexact
//     flag is raised iff some quotient is not a double (rho != 0) or some
//     divisor is not a power of two (then one of P, R = 1/P, or a product
//     before it rounds); with every divisor a power of two and every
//     quotient a double every step is exact;
//   - e >= 128: P rounds to an infinite float: overflow and inexact from
//     the conversion, then the scalar steps;
//   - e <= -155: P rounds to a zero float: underflow and inexact from the
//     conversion, then the scalar steps;
//   - e in [-154, -127] (P may round to a subnormal float, exactly or not)
//     and e in [124, 127] (P near the top of the float range): the block
//     goes to the x87 code.
// The lanes collect those flags and the caller raises them in the x87
// status word; MXCSR is left as on entry (the lanes' own SSE flags,
// including those of blocks they leave, are dropped).
//
// The lanes run only where the caller's state gives IEEE results on both
// units without traps: MXCSR rounds to nearest without flush-to-zero or
// denormals-are-zero, and every exception of both units is masked.
#pragma once
#include <cstdint>

namespace qmt::inv_div64 {

constexpr int kBlock = 4;

// The x87 exception flags that the blocks taken by the lanes stand for
// (bits of the status word: overflow, underflow, precision).
constexpr uint16_t kOverflowFlag = 0x08;
constexpr uint16_t kUnderflowFlag = 0x10;
constexpr uint16_t kPrecisionFlag = 0x20;

// Whether the lanes may run in this call: the processor has AVX2 and FMA,
// the caller's floating-point state is as above, and no test forced the
// x87 code.
bool LanesApply();

// At most kChunk blocks per call of the lanes.
constexpr int kChunk = 64;

// The blocks of kBlock elements from i to end (i a multiple of kBlock,
// end - i a multiple of kBlock and at most kChunk kBlock): each block
// that the lanes take is computed and stored; the start of each block that
// they leave is written to left[], in increasing order, and nothing of that
// block is stored (the caller gives it to the x87 code). Returns the number
// of blocks left. The x87 flags of the taken blocks are OR-ed into *flags.
// The SSE flags that the lanes raise stay in MXCSR: the caller restores it.
int32_t InvBlocks(const double* b, double* dst, int32_t i, int32_t end, int32_t* left,
                  uint16_t* flags);
int32_t DivBlocks(const double* a, const double* b, double* dst, int32_t i, int32_t end,
                  int32_t* left, uint16_t* flags);

// For tests: true makes every call take the x87 code, false gives the
// choice back to the processor check.
void ForceX87ForTesting(bool force);

}  // namespace qmt::inv_div64
