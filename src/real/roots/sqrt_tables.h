// The table of the double Sqrt and InvSqrt kernels.
//
// x = 2^(E-1023) m, 1 <= m < 2, j = the top 7 fraction bits of x:
//   1/sqrt(m) ~ P_j(m) = a0 + a1 m + a2 m^2 on [1 + j/128, 1 + (j+1)/128),
// interpolating 1/sqrt at the subinterval's three Chebyshev nodes; relative
// error at most 4.61e-9 (row 0) down to 5.86e-10 (row 127), nearly equal
// extremes at both ends and at the quarter points. The table comes from
// tools/gen_tables/gen_sqrt_tables.cpp.
#pragma once
#include <cstdint>

namespace qmt::sqrt_tables {

// One row in one 32-byte slot, so that a lookup touches one cache line.
struct alignas(32) RsqrtQuadRow {
  double a0, a1, a2;
};
static_assert(sizeof(RsqrtQuadRow) == 32, "one row per 32-byte slot");

extern const RsqrtQuadRow RsqrtQuadTable[128];

}  // namespace qmt::sqrt_tables
