// Constants and tables of the Pow and Powx kernels: x^y = 2^(y log2 x).
//
// Single precision, fast kernel: log2 x from one cubic per 1/256 of the
// octave, 2^t from 64 table values and a quadratic.
// Single precision, accurate kernel: log2 x from three exact multiplications
// by short factors (R1 R2 R3) that bring the significand next to
// G = log2 e rounded to 24 bits, and a short series in the remainder; the
// product y log2 x in double-double; 2^t from 128 hi + lo table values and
// a quintic.
// Double precision, extended kernel: log2 x from a 256-row table and a
// degree-6 polynomial at 64 bits, 2^t from the three small tables of Exp.
// Double precision, accurate kernel: one 24-bit factor per 1/512 of the
// octave, a degree-7 series, double-double products and the 128-row 2^t.
#pragma once
#include <cstdint>

#include "frame/bits.h"

namespace qmt::pow_tables {

// An unevaluated sum hi + lo.
struct HiLo {
  double hi, lo;
};

// --- single precision, fast kernel ---------------------------------------
struct Log2Cubic {
  double t0, t1, t2, t3;  // log2 m ~ t0 + t1 m + t2 m^2 + t3 m^3
};
// Row j covers m in [1 + j/256, 1 + (j+1)/256), absolute error below 3e-12.
extern const Log2Cubic kLog2Cubic[256];
extern const double kExp2Of64[64];  // 2^(j/64)
constexpr uint32_t kFastShifterBits = 0x48400000;  // 196608 = 1.5 * 2^17: t to multiples of 1/64
// 2^r ~ E0 + r (E1 + r E2) on |r| <= 1/128.
constexpr uint64_t kE0Bits = 0x3FEFFFFFFFFEC4D5;  // 0.99999999999104239
constexpr uint64_t kE1Bits = 0x3FE62E48530C4CC0;  // 0.69314972133943087
constexpr uint64_t kE2Bits = 0x3FCEBFC42758C920;  // 0.2402272407649173
constexpr uint32_t kFastTHighLimit = 0x40800000;  // |t| beyond 512: +inf or +0 outright

// --- single precision, accurate kernel -----------------------------------
constexpr uint64_t kGBits = 0x3FF7154740000000;  // G = 1.4426949024200439, log2 e to 24 bits
extern const double kR1[33];     // ~ 1/(1 + i/32), 15 bits
extern const HiLo kL1[33];       // -log2 R1[i] - (i >= 16)
extern const double kR2[33];     // ~ 1/(1 + i/512), i <= 15; 1/(1 - (32-i)/1024), i >= 16
extern const HiLo kL2[33];       // -log2 R2[i]
extern const double kR3[129];    // ~ G/(1 + i/32768), i < 64; G/(1 - (128-i)/65536), i >= 64
extern const HiLo kL3[129];      // -log2(R3[i]/G)
extern const HiLo kExp2Of128[128];  // 2^(j/128)
constexpr double kShifter128 = 52776558133248.0;  // 1.5 * 2^45: t to multiples of 1/128
// log2((G + u)/G) = u + u (D1 + u (D2 + u (D3 + u D4))) for |u| <= 2^-15.
constexpr double kD1 = 9.5979350332335032e-08;  // log2 e / G - 1
constexpr double kD2 = -0.3465736568077919;
constexpr double kD3 = 0.16015105075870564;
constexpr double kD4 = -0.08325619496470027;
// 2^r - 1 ~ r (F1 + r (F2 + r (F3 + r (F4 + r F5)))) on |r| <= 1/256.
constexpr double kF1 = 0.69314718055994529;
constexpr double kF2 = 0.24022650695910072;
constexpr double kF3 = 0.055504108664821583;
constexpr double kF4 = 0.0096181291076284769;
constexpr double kF5 = 0.0013333558146428443;
// Exponent fields: e(y) + e(h) >= 2057 means |y log2 x| >= 2^11 (overflow
// or underflow for sure); below 1985, |y log2 x| < 2^-60 and x^y rounds to 1.
constexpr uint32_t kHugeExponentSum = 0x809;
constexpr uint32_t kTinyExponentSum = 0x7C1;

// --- double precision, extended kernel -----------------------------------
struct Log2Row {
  double a, b, r;  // a + b = log2(1 + j/256), r = 1/(1 + j/256)
};
extern const Log2Row kLog2Row[256];
extern const Ext80 kExp2Of16384[16];  // 2^(i/16384)
// log2(1 + r) ~ r (P1 + r (P2 + ... + r P6)) for 0 <= r < 2^-8.
constexpr double kP1 = 1.4426950408889634;
constexpr double kP2 = -0.72134752044447525;
constexpr double kP3 = 0.48089834694350753;
constexpr double kP4 = -0.36067373893122234;
constexpr double kP5 = 0.2885284853076438;
constexpr double kP6 = -0.238049490349166;
// 2^r ~ 1 + r (C1 + r (C2 + r C3)) for |r| <= 2^-15.
constexpr double kC1 = 0.69314718055994529;
constexpr double kC2 = 0.24022650699493103;
constexpr double kC3 = 0.055504108672272283;
constexpr uint32_t kExtShifterBits = 0x52C00000;  // 412316860416 = 1.5 * 2^38
constexpr uint32_t kExtPairLimitHigh = 0x408FF000;  // |t| >= 1022: the one-element power
constexpr uint32_t kExtRangeHigh = 0x4090CC00;      // |t| >= 1075: +inf or +0

// --- double precision, accurate kernel -----------------------------------
extern const double kR512[513];  // ~ G/(1 + i/512), 24 bits
extern const HiLo kL512[513];    // -log2(R[i]/G) - (i >= 256), hi a multiple of 2^-42
// log2((G + d)/G) = d + d (Q0 + d (Q1 + ... + d Q6)) for |d| <= 2^-9.
constexpr double kQ0 = 9.5979350332335112e-08;
constexpr double kQ1 = -0.3465736568077919;
constexpr double kQ2 = 0.16015105075297303;
constexpr double kQ3 = -0.083256194960726712;
constexpr double kQ4 = 0.046167041872023737;
constexpr double kQ5 = -0.026667131649815552;
constexpr double kQ6 = 0.015843641906397053;
// 2^r - 1 ~ H1 r + (H2 + H3 r) r^2 + (H4 + H5 r) r^4 on |r| <= 1/256.
constexpr double kH1 = 0.69314718055994529;
constexpr double kH2 = 0.24022650695910069;
constexpr double kH3 = 0.055504108664821576;
constexpr double kH4 = 0.0096181291076284769;
constexpr double kH5 = 0.0013333558146428443;
constexpr uint32_t kAccLogHighBias = 0x3FE7FC00;  // high word of 1.4990234375 / 2

}  // namespace qmt::pow_tables
