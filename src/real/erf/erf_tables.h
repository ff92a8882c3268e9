// Constants and table of the Erf kernels.
//
// erf is odd; for a = |x|:
//   a < 2^-40          (2/sqrt(pi)) a, formed in double-double on a copy
//                      scaled by 2^200, so that subnormal arguments lose
//                      nothing before the one final rounding;
//   a < 0.125          K a + D a^3 + a^5 S(a^2): the first two terms in
//                      double-double, S (degree 4 in a^2) in double;
//   a < 5.92158719...  a0 + a1 t + a2 t^2 + t^3 R(t), t = a - mu about the
//                      centre mu of one of 22 intervals, a0..a2 in
//                      double-double, R (degree 11) in double;
//   beyond             1 - erf(a) < 2^-54: +-1.
#pragma once
#include <cstdint>

namespace qmt::erf_tables {

// ---- table: 22 rows of 19 doubles -------------------------------------
// Row i < 21 covers [2^p (1 + k/4), 2^p (1 + (k+1)/4)), p = i/4 - 3,
// k = i mod 4; row 21 covers [5, 5.9215871957945083). Its index is
// (high word of a - 0x3FC00000) >> 18: the exponent and the top two
// fraction bits.
constexpr int kRows = 22;
constexpr int kRowLength = 19;
// Entries of a row.
enum : int {
  kNegCentre = 0,  // -mu
  kA0Hi = 1, kA0Lo = 2,
  kA1Hi = 3, kA1Lo = 4,
  kA2Hi = 5, kA2Lo = 6,  // a2 hi has at most 25 significant bits
  kA3 = 7,               // a3 .. a14 at 7 .. 18
  kA14 = 18,
};
extern const double kErfTable[kRows][kRowLength];

constexpr uint32_t kRowBaseHigh = 0x3FC00000;  // 0.125
constexpr int kRowShift = 18;

// ---- small arguments ----------------------------------------------------
// K = 2/sqrt(pi) in double and as Kh + Kl, Kh of 25 bits; D = -2/(3 sqrt(pi))
// as Dh + Dl, Dh of 26 bits. Kh and Dh times a 26-bit half are exact.
constexpr uint64_t kK = 0x3FF20DD750429B6D;   // 1.1283791670955126
constexpr uint64_t kKh = 0x3FF20DD750000000;  // 1.1283791661262512
constexpr double kKl = 9.6926135319303384e-10;
constexpr uint64_t kDh = 0xBFD8127468000000;  // -0.37612638622522354
constexpr double kDl = -2.8066139815814503e-09;
// S(z) = s5 + s7 z + s9 z^2 + s11 z^3 + s13 z^4 for the odd terms from a^5 on.
constexpr double kS5 = 0.11283791670954903;
constexpr double kS7 = -0.026866170644208341;
constexpr double kS9 = 0.0052239774496352582;
constexpr double kS11 = -0.00085481576626636262;
constexpr double kS13 = 0.00011975026288921686;

// ---- thresholds ---------------------------------------------------------
constexpr uint32_t kTinyHigh = 0x3D700000;     // 2^-40: below, (2/sqrt(pi)) x
constexpr uint32_t kSmallHigh = 0x3FC00000;    // 0.125
constexpr uint32_t kExpAllOnesHigh = 0x7FF00000;
// 5.9215871957945083, where 1 - erf(x) falls to 2^-54: from here on +-1.
constexpr uint64_t kSaturateBits = 0x4017AFB48DC96628;
// 2^-1022 / (2/sqrt(pi)): below it (2/sqrt(pi)) x is subnormal.
constexpr uint64_t kSubnormalResultBits = 0x000E2DFC48DA77B5;  // 1.971920364530142e-308
// 2^-1034: below it the product is formed directly.
constexpr uint64_t kDirectProductBits = 0x0000010000000000;  // 5.4323092248710971e-312
constexpr uint64_t kTwoP200 = 0x4C70000000000000;   // 2^200
constexpr uint64_t kTwoM200 = 0x3370000000000000;   // 2^-200

}  // namespace qmt::erf_tables
