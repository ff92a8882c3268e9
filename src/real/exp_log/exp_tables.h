// Constants and tables of the Exp kernels.
//
// Both kernels compute e^x = 2^(x log2 e) = 2^n * 2^(j/N) * P(r): a shifter
// constant splits x log2 e into the integer n, a table index j and a small
// remainder r, and P(r) approximates 2^r with its leading coefficient
// folded into the table.
#pragma once
#include <cstdint>

#include "frame/bits.h"

namespace qmt::exp_tables {

// --- single precision: N = 64, |r| <= 1/128 -----------------------------
//
// c2 * (r*(r + B1) + B0) = c2 r^2 + c1 r + c0, c1 = 0.69314972133012098,
// c0 = 1.0000000000268727: a quadratic for 2^r on |r| <= 1/128.
constexpr uint32_t kAbsMask32 = 0x7FFFFFFF;
constexpr uint32_t kThreshold32Bits = 0x42B17218;   // 88.7228394: |x| from here on is special
constexpr uint32_t kUnderflow32Bits = 0x42CFF1B4;   // 103.972076: below -this, e^x is +0
constexpr uint32_t kShifter32Bits = 0x48400000;     // S32 = 196608 = 1.5 * 2^17
constexpr uint64_t kB1Bits = 0x4007154FB6849716;    // B1 = 2.8854059466565429
constexpr uint64_t kB0Bits = 0x4010A6A6C7C4AE3A;    // B0 = 4.1627455915254874
// T32[j] = c2 * 2^(j/64), c2 = T32[0] = 0.24022606667644342 (0x3FCEBFBA4E02D234).
extern const double kT32[64];

// --- double precision: N = 16384 = 16 * 32 * 32, |r| <= 2^-15 -----------
//
// c3 * (r^3 + A2 r^2 + A1 r + A0) = c3 r^3 + c2 r^2 + c1 r + 1 with
// c2 = 0.24022650699493103, c1 = 0.69314718055994529: a cubic for 2^r on
// |r| <= 2^-15. The index k = 16384 x log2 e (rounded) is split into
// j0 = k & 15, j1 = (k >> 4) & 31, j2 = (k >> 9) & 31 and n = k >> 14.
constexpr Ext80 kA2 = {0x8A7FAC5F0DF14283ull, 0x4001};  // 4.3280851227314445797
constexpr Ext80 kA1 = {0xC7CFB95CAC480639ull, 0x4002};  // 12.488213884357266142
constexpr Ext80 kA0 = {0x90222B58DB3C8E05ull, 0x4003};  // 18.016684240522926616
constexpr uint32_t kShifter64Bits = 0x52C00000;         // S64 = 412316860416 = 1.5 * 2^38
constexpr uint64_t kOverflow64Bits = 0x7FF0000000000000;  // the overflow result, +inf
extern const Ext80 kT2[32];  // 2^(i/32)
extern const Ext80 kT1[32];  // 2^(i/1024)
extern const Ext80 kT0[16];  // c3 * 2^(i/16384), c3 = T0[0] = 0.055504108672272286225
// The same entries as exact head + tail pairs, for the kernel's loop.
extern const Ext80Split kT2Split[32];
extern const Ext80Split kT1Split[32];
extern const Ext80Split kT0Split[16];

// Bounds of the double kernel on the high word (and on the whole bits).
constexpr uint32_t kSpecialHigh64 = 0x4086232B;               // |x| >= 708.39: one-element routine
constexpr uint64_t kExtendedScale64Bits = 0x4086232BDD7ABCD3;  // 708.39641853226419
constexpr uint64_t kOverflow64BoundBits = 0x40862E42FEFA39F0;  // 709.78271289338409
constexpr uint64_t kUnderflow64BoundBits = 0x40874910D52D3052; // 745.13321910194122

}  // namespace qmt::exp_tables
