// Tables and constants of the Cbrt and InvCbrt kernels.
//
// x = 2^(E - bias) m with 1 <= m < 2; a quadratic in m from one of N equal
// intervals (j = the top log2 N fraction bits) gives m^(1/3) or m^(-1/3),
// the biased exponent E divided by 3 gives a power of two and a remainder k
// that selects a factor 2^(i/3):
//   double: m^(-1/3) from CbrtQuad64 (N = 128), one Newton step in extended
//           precision, T[k] in {2^(2/3), 2^(1/3), 1} (see cbrt_64f.cpp);
//   float:  m^(1/3) from CbrtQuad32 or m^(-1/3) from InvCbrtQuad32 (N = 64)
//           in double precision, C[k] (see cbrt_32f.cpp).
// The quadratics come from tools/gen_tables/gen_cbrt_tables.cpp.
#pragma once
#include <cstdint>

#include "frame/bits.h"

namespace qmt::cbrt_tables {

// c0 + c1 m + c2 m^2 on one interval.
struct QuadRow {
  double c0, c1, c2;
};
static_assert(sizeof(QuadRow) == 24, "one row is 24 bytes");

extern const QuadRow CbrtQuad64[128];    // m^(-1/3), relative error <= 2.55e-9
extern const QuadRow CbrtQuad32[64];     // m^(1/3),  relative error <= 7.25e-9
extern const QuadRow InvCbrtQuad32[64];  // m^(-1/3), relative error <= 2.02e-8

// ---- double kernels -------------------------------------------------------
// T[k], k = (E - 1) mod 3: 2^(2/3), 2^(1/3) and 1, rounded to 64 bits,
// each held as the exact sum of a double and a float (two cheap loads
// instead of an 80-bit one per element):
//   2^(2/3) = 0xCB2FF529EB71E416 2^-63 (1.5874010519681994748)
//           = 1.5874010519681996 (0xCB2FF529EB71E800 2^-63) - 1002 2^-63,
//   2^(1/3) = 0xA14517CC6B945711 2^-63 (1.2599210498948731648)
//           = 1.2599210498948732 (0xA14517CC6B945800 2^-63) - 239 2^-63.
inline constexpr Ext80Split kT64[3] = {
    {0x1.965fea53d6e3dp+0, -0x1.f5p-54f},
    {0x1.428a2f98d728bp+0, -0x1.dep-56f},
    {1.0, 0.0f},
};
// The Newton step for y ~ m^(-1/3): y' = y (4/3 - (1/3) m y^3), with -1/3
// and 4/3 rounded to 64 bits.
inline constexpr Ext80 kMinusThird = {0xAAAAAAAAAAAAAAABull, 0xBFFD};  // -0.33333333333333333334
inline constexpr Ext80 kFourThirds = {0xAAAAAAAAAAAAAAABull, 0x3FFF};  // 1.3333333333333333334
// Subnormal arguments: x 2^996 is normal and exact; its cube root carries
// 2^332.
constexpr uint64_t kPreScale64Bits = 0x7E30000000000000;      // 2^996 6.6969287949141708e+299
constexpr uint64_t kPostScaleCbrt64Bits = 0x2B30000000000000;  // 2^-332 1.142987391282275e-100
constexpr uint64_t kPostScaleInv64Bits = 0x54B0000000000000;   // 2^332 8.7490028991320477e+99

// ---- float kernels --------------------------------------------------------
// Cbrt: C[k], k = E mod 3; InvCbrt: C[k], k = (E - 2) mod 3.
constexpr uint64_t kCbrtC32Bits[3] = {
    0x3FF965FEA53D6E3D,  // 1.5874010519681996 2^(2/3)
    0x3FF0000000000000,  // 1
    0x3FF428A2F98D728B,  // 1.2599210498948732 2^(1/3)
};
constexpr uint64_t kInvCbrtC32Bits[3] = {
    0x3FF965FEA53D6E3D,  // 1.5874010519681996 2^(2/3)
    0x3FF428A2F98D728B,  // 1.2599210498948732 2^(1/3)
    0x3FF0000000000000,  // 1
};
// Subnormal arguments: t = x s is normal (s the double nearest 1e39 or
// 1e45), and the factors C'[k] = C[k] 1e-13 or C[k] 1e15 (each product
// rounded to double) undo the cube root of s.
constexpr uint64_t kCbrtPreScale32Bits = 0x48078287F49C4A1D;     // 9.9999999999999994e+38
constexpr uint64_t kInvCbrtPreScale32Bits = 0x49466BB7F0435C9E;  // 9.9999999999999993e+44
constexpr uint64_t kCbrtPostC32Bits[3] = {
    0x3D4657370C226396,  // 1.5874010519681995e-13
    0x3D3C25C268497682,  // 1e-13
    0x3D41BB580EDAB1B6,  // 1.2599210498948732e-13
};
constexpr uint64_t kInvCbrtPostC32Bits[3] = {
    0x43168EEE6F464B1E,  // 1587401051968199.5
    0x4311E790EA7EFF65,  // 1259921049894873.2
    0x430C6BF526340000,  // 1000000000000000
};

// floor(v / 3) and v mod 3 without a division, for 0 <= v < 2^16 (a biased
// exponent, or one plus it): 43691 = (2^17 + 1)/3, so v 43691 / 2^17 =
// v/3 + v/(3 2^17), whose fraction part stays below 1 for every v < 2^17,
// and the product stays below 2^32 for v < 2^16.
struct QuotRem3 {
  uint32_t q, r;
};
inline QuotRem3 DivideBy3(uint32_t v) {
  const uint32_t q = (v * 43691u) >> 17;
  return {q, v - 3 * q};
}

}  // namespace qmt::cbrt_tables
