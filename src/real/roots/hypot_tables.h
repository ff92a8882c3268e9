// Tables and constants of the Hypot kernels.
//
// sqrt(s) for s = a^2 + b^2 = 2^e m (1 <= m < 2) without a square-root or
// division instruction: with p = e mod 2, m' = m 2^p (1 <= m' < 4) and
// n = (e - p)/2, sqrt(s) = 2^n sqrt(m'). Seed[p][j] (j = the top 8 fraction
// bits of m) starts 1/sqrt(m'); see hypot_common.h for the refinement.
// The seeds come from tools/gen_tables/gen_hypot_tables.cpp.
#pragma once
#include <cstdint>

namespace qmt::hypot_tables {

extern const double HypotSeed[2][256];

constexpr uint64_t kHalfBits = 0x3FE0000000000000;      // 0.5
constexpr uint64_t kOneBits = 0x3FF0000000000000;       // 1, also the pattern of 2^0
constexpr uint64_t kTwoBits = 0x4000000000000000;       // 2, the odd-exponent factor
constexpr uint64_t kSplitterBits = 0x41A0000002000000;  // 134217729 = 2^27 + 1
// Small sums of squares: the arguments (double) or the sum (float) times
// the scale, so that the sum read as a double is normal.
constexpr uint64_t kSmallScale32Bits = 0x4C70000000000000;  // 2^200 1.6069380442589903e+60
constexpr uint64_t kSmallScale64Bits = 0x7E70000000000000;  // 2^1000 1.0715086071862673e+301
// Double sums of squares beyond the largest double: the arguments times
// 2^-600, the root times 2^600.
constexpr uint64_t kLargeScale64Bits = 0x1A70000000000000;  // 2^-600 2.4099198651028841e-181

}  // namespace qmt::hypot_tables
