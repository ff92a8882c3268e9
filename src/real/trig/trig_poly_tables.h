// The piecewise polynomial tables of the double-precision Sin, Cos and
// SinCos kernels.
//
// Both tables hold, per coefficient, one array over the interval number k
// (all the constant terms first, then the linear ones, and so on), so a
// kernel reads coefficient j of row k as c[j][k]. The rows are fits of
// sin r and cos r on intervals of |r| centred on k times the row spacing,
// equal to the Taylor series at k = 0 and drifting smoothly with k; the
// generator tools/gen_tables/gen_trig_poly_tables.cpp states the fit.
#pragma once

namespace qmt::trig {

// sin r ~ r + r^3 Q_k(r^2), Q_k = c0 + c1 w + c2 w^2 + c3 w^3 + c4 w^4, for
// |r| within pi/254 of k pi/127, k = 0..64 (row 65 is zero, never used).
struct SinPoly64 {
  double c[5][66];
};

// For |r| within pi/1152 of k pi/576, k = 0..144 (row 145 is zero):
//   cos r ~ 1 + w (-1/2 + w (d0 + w (d1 + w (d2 + w d3)))),  c[0..3] = d0..d3,
//   sin r ~ r + r w (e0 + w (e1 + w (e2 + w e3))),           c[4..7] = e0..e3.
struct SinCosPoly64 {
  double c[8][146];
};

extern const SinPoly64 kSinPoly64Table;
extern const SinCosPoly64 kSinCosPoly64Table;

}  // namespace qmt::trig
