// Constants and tables of the Sinh and Cosh kernels.
//
// Both functions take e^x and e^-x from one reduction: with
// t = x log2 e = n/N + r (n an integer, |r| <= 1/(2N)),
//   E+ = 2^(n/N) / 2 and E- = 2^(-n/N) / 2     (table and exponent bits),
//   2^r = B(r) + D(r), B even and D odd        (short polynomials),
//   cosh x = B (E+ + E-) + D (E+ - E-),  sinh x = B (E+ - E-) + D (E+ + E-),
// which is e^x/2 +- e^-x/2 with 2^r and 2^-r = B - D shared by both halves.
#pragma once
#include <cstdint>

#include "frame/bits.h"

namespace qmt::sinh_cosh_tables {

// --- double precision: N = 16384 = 32 * 32 * 16, |r| <= 2^-15 -----------
//
// 2^(n/16384) = 2^m * T0[(n >> 9) & 31] * T1[(n >> 4) & 31] * T2[n & 15],
// m = n >> 14; 80 entries stand in for 16384.
extern const Ext80Split kT0[32];  // 2^(i/32)
extern const Ext80Split kT1[32];  // 2^(i/1024)
extern const Ext80Split kT2[16];  // 2^(i/16384)
// B = 1 + P2 r^2, D = r (ln 2 + P1 r^2): the even and odd parts of 2^r on
// |r| <= 2^-15 (P2 close to ln(2)^2/2, P1 to ln(2)^3/6); the next terms,
// ln(2)^4/24 r^4 < 2^-64, are below the extended rounding of the result.
constexpr Ext80 kP2 = {0xF5FDEFFCB3C1D0C1ull, 0x3FFC};   // 0.24022650699493103
constexpr Ext80 kP1 = {0xE35846B80818FBD5ull, 0x3FFA};   // 0.05550410866317734
constexpr Ext80 kLn2 = {0xB17217F7D1CF79ACull, 0x3FFE};  // ln 2, rounded to nearest
// The same three as exact head + tail pairs (the value rounded to double,
// and the rest, of at most 11 bits, as a float), for the kernel's loop.
constexpr Ext80Split kP2Split = {0x1.ebfbdff96783ap-3, 0x1.82p-59f};
constexpr Ext80Split kP1Split = {0x1.c6b08d701031fp-5, 0x1.ea8p-59f};
constexpr Ext80Split kLn2Split = {0x1.62e42fefa39efp-1, 0x1.acp-56f};
// log2 e as the unit's fldl2e gives it (0x3FFF B8AA3B295C17F0BC), as a pair.
constexpr Ext80Split kLog2eSplit = {0x1.71547652b82fep+0, 0x1.78p-56f};
constexpr uint32_t kShifter64Bits = 0x52C00000;          // S64 = 412316860416 = 1.5 * 2^38
// Sinh below |x| = 9.46e-4: x + x^3/6 + x^5/120, whose next term x^7/5040
// is below 2^-64 |x|.
constexpr Ext80 kSixth = {0xAAAAAAAAAAAAAAABull, 0x3FFC};          // 1/6
constexpr Ext80 kOneHundredTwentieth = {0x8888888888888889ull, 0x3FF8};  // 1/120
// 2^(m-1) has the biased exponent m - 1 + 16383 = ((n + 16382*16384) >> 14).
constexpr uint32_t kHalfScaleBias = 268402688;  // 16382 * 16384
constexpr uint32_t kScaleMask = 0x1FFFC000;
// Below |x| = 707 (|m| <= 1021), 2^(m-1) is also a normal double, with the
// biased exponent m - 1 + 1023 = ((n + 1022*16384) >> 14) & 0x7FF: a cheaper
// factor than the extended one, and the product is the same (a power of two
// scales exactly).
constexpr uint32_t kDoubleScaleHigh = 0x40861800;  // 707.0
constexpr uint32_t kHalfScaleBias53 = 0xFF8000;    // 1022 * 16384
constexpr uint32_t kScaleMask53 = 0x1FFC000;       // 0x7FF << 14
// |x| >= 710.47586007394398 (0x408633CE8FB9F87E): cosh and |sinh| exceed
// the largest double (and NaN lands here too).
constexpr uint32_t kOverflowHigh = 0x408633CE;
constexpr uint32_t kOverflowLow = 0x8FB9F87E;
// Sinh's small arguments: high word of |x| at most this (|x| < 9.4604e-4).
constexpr uint32_t kSinhSmallHigh = 0x3F4F0000;
// The largest float; twice it, rounded to float, raises overflow.
constexpr uint32_t kFloatMaxBits = 0x7F7FFFFF;

// --- single precision: N = 64, |r| <= 1/128 -----------------------------
//
// E+ = 2^(floor(n/64) - 1) T32[n & 63], E- = 2^(floor(-n/64) - 1) T32[64 - (n & 63)].
extern const double kT32[65];  // 2^(j/64), T32[64] = 1
constexpr double kLog2e = 0x1.71547652b82fep+0;  // 1.4426950408889634 0x3FF71547652B82FE
constexpr uint32_t kShifter32Bits = 0x48400000;  // S32 = 196608 = 1.5 * 2^17
// Cosh: 2^r ~ (b0 + b2 r^2) + d1 r on |r| <= 1/128.
constexpr double kCoshB0 = 0x1.000000001d8cp+0;     // 1.0000000000268727 0x3FF000000001D8C0
constexpr double kCoshB2 = 0x1.ebfba4e02d234p-3;    // 0.24022606667644342 0x3FCEBFBA4E02D234
constexpr double kCoshD1 = 0x1.62e48530b053p-1;     // 0.69314972133012098 0x3FE62E48530B0530
// Sinh: 2^r ~ (b0 + b2 r^2) + r (d1 + d3 r^2) on |r| <= 1/128.
constexpr double kSinhB0 = 0x1.fffffffff626bp-1;    // 0.99999999999552125 0x3FEFFFFFFFFF626B
constexpr double kSinhB2 = 0x1.ebfc2ec2dedaep-3;    // 0.240227094003655 0x3FCEBFC2EC2DEDAE
constexpr double kSinhD1 = 0x1.62e42fef9e28ep-1;    // 0.69314718055746183 0x3FE62E42FEF9E28E
constexpr double kSinhD3 = 0x1.c6b0cef9b9f1ep-5;    // 0.055504230736742807 0x3FAC6B0CEF9B9F1E
constexpr uint32_t kAbsMask32 = 0x7FFFFFFF;
constexpr uint32_t kInfBits32 = 0x7F800000;
// Small arguments: cosh x rounds to 1 below the smallest normal (a bound
// that keeps the subnormals off the formula), sinh x to x below 3e-4,
// where x^3/6 < 2^-25 |x|.
constexpr uint32_t kCoshSmallBits = 0x00800000;  // 1.17549435e-38
constexpr uint32_t kSinhSmallBits = 0x399D4952;  // 0.000300000014
// |x| >= 89.4159927: cosh and |sinh| exceed the largest float.
constexpr uint32_t kOverflow32Bits = 0x42B2D4FD;

}  // namespace qmt::sinh_cosh_tables
