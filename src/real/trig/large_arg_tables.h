// Tables and constants of the large-argument trigonometric evaluators.
#pragma once
#include <cstdint>

namespace qmt::trig {

// FourOverPiBits[k], k = 1..49: the k-th group of 25 bits of 4/pi, counted
// from its leading bit (weights 2^-(25k-25) down to 2^-(25k-1)), as a value
// scaled by 2^200:
//   2^200 (floor(4/pi 2^(25k-1)) - 2^25 floor(4/pi 2^(25k-26))) 2^-(25k-1).
// Each has at most 25 significant bits, so its product with a 27-bit half of
// an argument is exact. Elements 0, 50 and 51 are zero: the reduction reads
// nine consecutive elements from group j0 - 1 on.
extern const double FourOverPiBits[52];

// Entry j for a_j = j pi/32: cosShort + cosRest = cos a_j, sinHi + sinLo =
// sin a_j. cosShort is a signed power of two (0 where cos a_j = 0), so its
// product with a double is exact; sinLo has 24 significant bits.
struct SinCosPi32Entry {
  double cosRest;
  double sinHi;
  double sinLo;
  double cosShort;
};
extern const SinCosPi32Entry SinCosPi32Table[64];

// Entry j for a_j = j pi/32, j = 0..31 (one period of tan). coefK is the
// coefficient of h^K of the expansion about a_j of
//   tan(a_j + h)                          (tangent entries, j = 0..8, 24..31)
//   g(h) = tan(a_j + h) + 1/(a_j + h - pi/2)  (cotangent entries, j = 9..23).
// Tangent entries: constHi + constLo = tan a_j, slopeShort (1 or 2) +
// slopeRest = 1 + tan^2 a_j, recipWeight and the masks 0. Cotangent entries:
// constHi (40 bits) + constLo = g(0), slopeShort 0, slopeRest g'(0),
// recipWeight 1, recipMaskLo 0 and recipMaskHi 0xFFFFFFF8 (a reciprocal cut
// to 18 significant bits).
struct TanPi32Entry {
  double coef8, coef9, coef10, coef2, coef11, coef3, coef12, coef4, coef13, coef5, coef14,
      coef6, coef15, coef7;
  double constHi;
  double constLo;
  double slopeShort;
  double slopeRest;
  double recipWeight;
  uint32_t recipMaskLo;
  uint32_t recipMaskHi;
};
extern const TanPi32Entry TanPi32Table[32];

// --- constants of sin and cos ----------------------------------------------
constexpr double kThirtyTwoOverPi = 0x1.45f306dc9c883p+3;  // 10.185916357881302 0x40245F306DC9C883
constexpr double kShifter52 = 0x1.8p+52;  // 1.5 2^52: adding it rounds to an integer in the low word
constexpr double kPi32Part1 = 0x1.921fb544p-4;       // 0.098174770420882851 0x3FB921FB54400000 (31 bits)
constexpr double kPi32Part2 = 0x1.0b4611a6p-38;      // 3.7981878164399787e-12 0x3D90B4611A600000 (32 bits)
constexpr double kPi32Part3 = 0x1.3198a2e037073p-73; // 1.2639164054974691e-22 0x3B63198A2E037073
// sin h - h = h u (S1 + u (S2 + u (S3 + u S4))), u = h^2: Taylor.
constexpr double kS1 = -0x1.5555555555555p-3;   // -1/6     0xBFC5555555555555
constexpr double kS2 = 0x1.1111111111111p-7;    // 1/120    0x3F81111111111111
constexpr double kS3 = -0x1.a01a01a01a01ap-13;  // -1/5040  0xBF2A01A01A01A01A
constexpr double kS4 = 0x1.71de3a556c734p-19;   // 1/362880 0x3EC71DE3A556C734
// cos h - 1 = u (C1 + u (C2 + u (C3 + u C4))): Taylor.
constexpr double kC1 = -0x1p-1;                 // -1/2     0xBFE0000000000000
constexpr double kC2 = 0x1.5555555555555p-5;    // 1/24     0x3FA5555555555555
constexpr double kC3 = -0x1.6c16c16c16c17p-10;  // -1/720   0xBF56C16C16C16C17
constexpr double kC4 = 0x1.a01a01a01a01ap-16;   // 1/40320  0x3EFA01A01A01A01A

// --- constants of tan --------------------------------------------------------
constexpr double kShifter56 = 0x1.8p+56;  // 1.5 2^56: rounds to a multiple of 16
// pi/32 = A1 + A2 + A3 (A1 has 35 bits: N A1 exact for N < 2^18).
constexpr double kA1 = 0x1.921fb5444p-4;        // 0.09817477042452083 0x3FB921FB54440000
constexpr double kA2 = 0x1.68c234c4cp-43;       // 1.6020900947399724e-13 0x3D468C234C4C0000
constexpr double kA3 = 0x1.98a2e03707345p-81;   // 6.6018744168671423e-25 0x3AE98A2E03707345
// pi/32 = B1 + B2 + B3 (B1 has 39 bits: M B1 exact for M < 2^17, M a multiple of 16).
constexpr double kB1 = 0x1.921fb54444p-4;       // 0.098174770424748203 0x3FB921FB54444000
constexpr double kB2 = -0x1.2e7b967674p-44;     // -6.7164665968614437e-14 0xBD32E7B967674000
constexpr double kB3 = 0x1.8a2e03707344ap-85;   // 3.9801982271943437e-26 0x3AA8A2E03707344A
constexpr double kB23 = 0x1.2e7b9676733afp-44;  // -(B2 + B3) 6.7164665968574641e-14 0x3D32E7B9676733AF
constexpr uint32_t kTanReduceHigh16 = 0x40C9;   // |x| >= 12800: upper 16 bits of |x|
constexpr uint32_t kYmMaskLo = 0xFFFC0000;      // clears the 18 lowest significand bits

// --- constants of ReduceHalfPi ---------------------------------------------
constexpr double kFourOverPi = 0x1.45f306dc9c883p+0;  // 1.2732395447351628 0x3FF45F306DC9C883
constexpr double kSign[2] = {1.0, -1.0};
constexpr double kOddCorrection[2] = {0.0, -1.0};
// pi/4 = P1 + P2 + P3 + P4 (P1 has 27 bits), within 1.1e-43.
constexpr double kP1 = 0x1.921fb54p-1;           // 0.78539816290140152 0x3FE921FB54000000
constexpr double kP2 = 0x1.10b4612p-31;          // 4.9604679044912281e-10 0x3E010B4612000000
constexpr double kP3 = -0x1.676733cp-61;         // -6.088525906594782e-19 0xBC2676733C000000
constexpr double kP4 = 0x1.1701b839a252p-89;     // 1.7607799325916001e-27 0x3A61701B839A2520
// pi/4 = Q1 + ... + Q5 (Q1 has 20 bits), within 1.1e-43.
constexpr double kQ1 = 0x1.921fap-1;             // 0.78539752960205078 0x3FE921FA00000000
constexpr double kQ2 = 0x1.54443p-21;            // 6.3379548009834252e-07 0x3EA5444300000000
constexpr double kQ3 = -0x1.73dcap-44;           // -8.2569910110630307e-14 0xBD373DCA00000000
constexpr double kQ4 = -0x1.3b39ap-64;           // -6.675151087907452e-20 0xBBF3B39A00000000
constexpr double kQ5 = 0x1.45c06e0e68948p-87;    // 8.2231284681621288e-27 0x3A845C06E0E68948
constexpr double kSplitter26 = 0x1.8p+26;        // 1.5 2^26 = 100663296 0x4198000000000000
// pi/4 = R1 + R2 (R1 has 23 bits), within 1.4e-24.
constexpr double kR1 = 0x1.921fb4p-1;            // 0.78539812564849854 0x3FE921FB40000000
constexpr double kR2 = 0x1.4442d18469899p-25;    // 3.7748949774459412e-08 0x3E64442D18469899

}  // namespace qmt::trig
