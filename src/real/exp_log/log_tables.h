// Tables of the logarithm kernels, shared by Ln, Log10 and the inverse
// hyperbolic kernels.
//
// Both precisions split x = 2^e m (1 <= m < 2) and take ln m from one of 256
// intervals of m, j = the top 8 fraction bits:
//   single: ln m ~ P_j(m) = a0 + a1 m + a2 m^2 + a3 m^3 on [1 + j/256,
//           1 + (j+1)/256), within 6e-11 absolute (LogCubicTable);
//   double: ln m = ln c_j + ln(1 + (m - c_j)/c_j), c_j = 1 + j/256, with
//           ln c_j = A_j + B_j, r = (m - c_j) R_j (m - c_j is exact),
//           R_j = 1/c_j rounded, and ln(1 + r) ~ r (q0 + r (q1 + ... + r q5))
//           for 0 <= r < 2^-8 (LogTable256 with kLnQ).
// The Log10 forms hold the same with every value scaled by log10 e.
#pragma once
#include <cstdint>

namespace qmt::log_tables {

// One 32-byte row of a single-precision table.
struct CubicRow {
  double a0, a1, a2, a3;
};
static_assert(sizeof(CubicRow) == 32, "one row is 32 bytes");

// One 24-byte row of a double-precision table: A + B = log c_j, R = 1/c_j.
struct LogRow {
  double a, b, r;
};
static_assert(sizeof(LogRow) == 24, "one row is 24 bytes");

extern const CubicRow LogCubicTable[256];    // ln
extern const CubicRow Log10CubicTable[256];  // log10: LogCubicTable * log10 e
extern const LogRow LogTable256[256];        // ln
extern const LogRow Log10Table256[256];      // log10

// Main polynomial of the double kernels, q0..q5: ln(1 + r) ~ r (q0 + r (q1 +
// r (q2 + r (q3 + r (q4 + r q5))))) for 0 <= r < 2^-8.
constexpr uint64_t kLnQ[6] = {
    0x3FF0000000000000,  // 1
    0xBFDFFFFFFFFFFFAF,  // -0.4999999999999955
    0x3FD5555555519F2A,  // 0.33333333331983062
    0xBFCFFFFFE04ECEF7,  // -0.24999998524219055
    0x3FC9995C6A12E46A,  // 0.19999270610222492
    0xBFC51ED447A1B8C5,  // -0.16500333306925632
};
constexpr uint64_t kLog10Q[6] = {
    0x3FDBCB7B1526E50E,  // 0.43429448190325182
    0xBFCBCB7B1526E4C7,  // -0.21714724095162394
    0x3FC287A7636C0A11,  // 0.14476482729521981
    0xBFBBCB7AF99FDDBA,  // -0.10857361406657776
    0x3FB63C2D5227D24B,  // 0.086855728681095076
    0xBFB2584FEB8CB841,  // -0.071660037047622374
};

// Near-one polynomial of the double kernels, s0..s5, for x = 1 + y,
// -2^-9 <= y < 0: the Taylor series of ln(1 + y) (times log10 e for log10)
// to degree 6. The first neglected term, y^7/7, is below 2^-65 |y|.
constexpr uint64_t kLnS[6] = {
    0x3FF0000000000000,  // 1
    0xBFE0000000000000,  // -0.5
    0x3FD5555555555555,  // 0.33333333333333331
    0xBFD0000000000000,  // -0.25
    0x3FC999999999999A,  // 0.20000000000000001
    0xBFC5555555555555,  // -0.16666666666666666
};
constexpr uint64_t kLog10S[6] = {
    0x3FDBCB7B1526E50E,  // 0.43429448190325182
    0xBFCBCB7B1526E50E,  // -0.21714724095162591
    0x3FC287A7636F435F,  // 0.14476482730108395
    0xBFBBCB7B1526E50E,  // -0.10857362047581295
    0x3FB63C62775250D8,  // 0.086858896380650363
    0xBFB287A7636F435F,  // -0.072382413650541974
};

}  // namespace qmt::log_tables
