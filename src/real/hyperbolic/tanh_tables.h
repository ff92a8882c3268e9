// Constants and tables of the Tanh kernels.
#pragma once
#include <cstdint>

#include "frame/bits.h"

namespace qmt::tanh_tables {

// --- single precision -----------------------------------------------------
//
// tanh(a + r) = (tanh r + tanh a) / (1 + tanh r tanh a), a = j/16 the
// multiple of 1/16 nearest |x| (|r| <= 1/32), tanh a from the table and
// tanh r = Odd/Even with Odd = r (o1 + o3 r^2), Even = e0 + e2 r^2:
//   tanh |x| = (Odd + Even T32[j]) / (Even + Odd T32[j]).
extern const double kT32[161];  // tanh(j/16), j = 0..160
constexpr double kE0 = 0x1.ffffffd5592c5p-1;   // 0.99999999503469239 0x3FEFFFFFFD5592C5
constexpr double kE2 = 0x1.0005553db99b2p-1;   // 0.50004068735579765 0x3FE0005553DB99B2
constexpr double kO1 = 0x1.0000002eee44cp+0;   // 1.0000000109269136 0x3FF0000002EEE44C
constexpr double kO3 = 0x1.555111173a039p-3;   // 0.16665852882511148 0x3FC555111173A039
// Below |x| = 0.001: x + x^3 (s3 + x^2 (s5 + x^2 s7)), the series
// -1/3, 2/15, -17/315 (the next term, 62/2835 x^9, is below 2^-60 |x|).
constexpr double kS3 = -0x1.5555555555555p-2;  // -0.33333333333333331 0xBFD5555555555555
constexpr double kS5 = 0x1.1111111111111p-3;   // 0.13333333333333333 0x3FC1111111111111
constexpr double kS7 = -0x1.ba1ba1ba1ba1cp-5;  // -0.053968253968253971 0xBFABA1BA1BA1BA1C
// 2^19 + |x| rounded to float is a multiple of 1/16 (the float's unit at
// 2^19): its pattern's low 8 bits are 16 |x| rounded, at most 160.
constexpr double kIndexShifter = 524288.0;     // 2^19
constexpr uint32_t kAbsMask32 = 0x7FFFFFFF;
constexpr uint32_t kSignMask32 = 0x80000000;
constexpr uint32_t kTinyBits32 = 0x00800000;   // |x| at most 1.17549435e-38: tanh x = x
constexpr uint32_t kSeriesBits32 = 0x3A83126F; // |x| below 0.00100000005: the series
constexpr uint32_t kOneBits32 = 0x41200000;    // |x| from 10 on: tanh rounds to +-1
constexpr uint32_t kInfBits32 = 0x7F800000;

// --- double precision -----------------------------------------------------
//
// tanh x = 1 - 2/(e^(2x) + 1), e^(2x) = 2^t, t = x K = n/64 + r (|r| <= 1/128),
// 2^t = 2^q T64[n & 63] (1 + r (c1 + r (c2 + ... + r c6))), q = floor(n/64).
extern const Ext80Split kT64[64];  // 2^(j/64)
constexpr Ext80 kK = {0xB8AA3B295C17F0BCull, 0x4000};   // 2/ln 2 = 2.885390081777926774
constexpr uint32_t kShifterBits = 0x48400000;           // S = 196608 = 1.5 * 2^17
constexpr Ext80 kC1 = {0xB17217F7D1CF7B6Cull, 0x3FFE};  // 0.69314718055994528623
// K and c1 as exact head + tail pairs (the value rounded to double, and the
// rest, of at most 11 bits, as a float), for the kernel's loop.
constexpr Ext80Split kKSplit = {0x1.71547652b82fep+1, 0x1.780p-55f};
constexpr Ext80Split kC1Split = {0x1.62e42fefa39efp-1, 0x1.b60p-55f};
constexpr double kC2 = 0x1.ebfbdff82c58fp-3;            // 0.24022650695910072183
constexpr double kC3 = 0x1.c6b08d702e0edp-5;            // 0.055504108664026087505
constexpr double kC4 = 0x1.3b2ab6fb92e39p-7;            // 0.0096181291075004716334
constexpr double kC5 = 0x1.5d886e6d54e2dp-10;           // 0.0013333623313273132872
constexpr double kC6 = 0x1.430976bedeccap-13;           // 0.00015403602989381141213
// Near 0: x + x^3 (-1/3 + 2/15 x^2), whose next term is below 2^-58 |x|
// for |x| < 0.002 (1/32 of the double's unit).
constexpr Ext80 kMinusThird = {0xAAAAAAAAAAAAAAABull, 0xBFFD};   // -1/3
constexpr Ext80 kTwoFifteenths = {0x8888888888888889ull, 0x3FFC}; // 2/15
// Bounds on the high word of |x|: the ordinary path lies strictly between
// (0.002 < |x| < 20); from 20 on, tanh x rounds to +-1.
constexpr uint32_t kSmallHigh = 0x3F60624D;
constexpr uint32_t kOneHigh = 0x40340000;

}  // namespace qmt::tanh_tables
