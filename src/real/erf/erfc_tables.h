// Constants and tables of the Erfc kernels.
//
// For a = |x|, erfc(a) = Q(a - p) on 20 intervals chosen by the exponent e
// of w = (1 + a)^4 (about [2^(e/4) - 1, 2^((e+1)/4) - 1)), Q of degree 15
// about the interval's expansion point p:
//   e = 0..5   (a < 1.8284271247461903 = 2^1.5 - 1)  Q ~ erfc
//   e = 6..19                                        Q ~ erfc(a) e^(a^2),
//              times e^(-x^2) = 2^m 2^(j/64) e^r, from the 64-entry table
//              and a degree-6 polynomial, in double-double.
// b0..b5 are carried as hi + lo, b6..b15 as doubles; the polynomial runs in
// double-double by Horner's rule on the leading six terms. Negative x use
// erfc(x) = 2 - erfc(|x|); beyond the thresholds below the result is 2,
// or 0 with an underflow report.
#pragma once
#include <cstdint>

namespace qmt::erfc_tables {

// ---- table: 20 rows of 23 doubles (single precision uses rows 0..13) ----
constexpr int kRows = 20;
constexpr int kRowLength = 23;
constexpr int kLastPlainRow = 5;  // rows 0..5 give erfc itself
enum : int {
  kNegPoint = 0,  // -p
  kB0Hi = 1,      // bk hi at 1 + 2k, bk lo at 2 + 2k, k = 0..5
  kB5Hi = 11, kB5Lo = 12,
  kB6 = 13,       // b6 .. b15 at 13 .. 22
  kB15 = 22,
};
extern const double kErfcTable[kRows][kRowLength];

// ---- e^(-x^2) = 2^m Th[j] (1 + E), -x^2 = (64 m + j) ln2/64 + r ----------
extern const double kErfcExpHi[64];  // 2^(j/64) truncated to 26 bits
extern const double kErfcExpLo[64];  // the rest
// e^r - 1 ~ r + r^2 (g2 + r (g3 + r (g4 + r (g5 + r g6)))), |r| <= ln2/128.
constexpr double kG2 = 0.5;
constexpr double kG3 = 0.16666666666657881;
constexpr double kG4 = 0.041666666666770519;
constexpr double kG5 = 0.0083333419951404971;
constexpr double kG6 = 0.0013888870459233254;
constexpr double kInvLn2Over64 = 92.332482616893657;      // 64 / ln 2
constexpr uint64_t kLn2Over64Hi = 0x3F862E42FEFA0000;     // 0.010830424696223417, 36 bits
constexpr double kLn2Over64Lo = 2.5728046223276691e-14;
constexpr double kShifter = 6755399441055744.0;           // 1.5 * 2^52: n in the low word

// ---- thresholds -----------------------------------------------------------
constexpr uint32_t kTinyHigh = 0x3B900000;  // 2^-70: below, 1 + x
constexpr uint32_t kExpAllOnesHigh = 0x7FF00000;
constexpr uint64_t kSmallestNormalPlus = 0x0010000000000001;  // 2.2250738585072019e-308
// Double precision.
constexpr uint64_t kLower64 = 0xC017744F8F74E94A;      // -5.8635847487551676: erfc(|x|) = 2^-53
constexpr uint64_t kUpper64 = 0x403B39DC41E48BFD;      // 27.226017111108366: flushed to 0
constexpr uint64_t kSubnormal64 = 0x403A8B12FC6E4892;  // 26.543258454250982: erfc = 2^-1022
constexpr uint64_t kDirect64 = 0x403AB30A0F9C4611;     // 26.699372268345602: erfc = 2^-1034
// Single precision.
constexpr uint64_t kLower32 = 0xC00EA8F95AE0ACA8;  // -3.832506856900711: erfc(|x|) = 2^-24
constexpr uint64_t kUpper32 = 0x40241BBF700DC3FB;  // 10.054194928818097: erfc = 2^-150

}  // namespace qmt::erfc_tables
