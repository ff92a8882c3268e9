// Output: src/real/trig/trig_poly_tables.cpp
// The piecewise polynomial tables of the double-precision Sin, Cos and
// SinCos kernels.
//
// SinPoly64Table, row k = 0..64, for |r| in I_k = [k - 1/2, k + 1/2] pi/127
// (I_0 = [0, 1/2] pi/127):
//   sin r ~ r + r^3 Q_k(r^2),  Q_k(w) = c0 + c1 w + c2 w^2 + c3 w^3 + c4 w^4.
// SinCosPoly64Table, row k = 0..144, for |r| in [k - 1/2, k + 1/2] pi/576:
//   cos r ~ 1 + w (-1/2 + w D_k(w)),  D_k = d0 + d1 w + d2 w^2 + d3 w^3,
//   sin r ~ r + r w E_k(w),           E_k = e0 + e1 w + e2 w^2 + e3 w^3.
// Each row is a weighted least-squares fit on 64 Chebyshev nodes of the
// interval (in w = r^2), weighted so that the relative error of sin r or
// cos r is what is minimised (a near-minimax fit). The coefficients are
// rounded to double one at a time from the constant term up, the others
// being refitted after each rounding, so that the rounding of the leading
// ones is absorbed by the rest (the fitted rows reproduce sin r and cos r to
// within 0.03 ulp of double relative). The rows 0, 32 and 64 of
// SinPoly64Table and 0 and 144 of SinCosPoly64Table are fixed values, kept as
// they are: fits of their own, on slightly different intervals (row 144
// reaches 0.57 ulp at the low end of its interval). The last row of each
// table (65, 145) is zero and never selected.
#include <cstdio>
#include <vector>

#include "table_writer.h"

using gen::Mp;

namespace {

constexpr int kNodes = 64;

enum class Fn { SinQ, CosD, SinE };

// The function that row k fits, at w = r^2 (r > 0), and the weight that
// turns its error into the relative error of sin r or cos r.
void Target(Fn fn, mpfr_srcptr w, mpfr_ptr value, mpfr_ptr weight) {
  Mp r, s, t;
  mpfr_sqrt(r, w, MPFR_RNDN);
  if (fn == Fn::CosD) {
    // (cos r - 1 + w/2) / w^2, weight w^2 / cos r.
    mpfr_cos(s, r, MPFR_RNDN);
    mpfr_sub_ui(t, s, 1, MPFR_RNDN);
    Mp h;
    mpfr_div_2ui(h, w, 1, MPFR_RNDN);
    mpfr_add(t, t, h, MPFR_RNDN);
    Mp w2;
    mpfr_sqr(w2, w, MPFR_RNDN);
    mpfr_div(value, t, w2, MPFR_RNDN);
    mpfr_div(weight, w2, s, MPFR_RNDN);
  } else {
    // (sin r - r) / r^3, weight r^3 / sin r.
    mpfr_sin(s, r, MPFR_RNDN);
    mpfr_sub(t, s, r, MPFR_RNDN);
    Mp r3;
    mpfr_mul(r3, r, w, MPFR_RNDN);
    mpfr_div(value, t, r3, MPFR_RNDN);
    mpfr_div(weight, r3, s, MPFR_RNDN);
  }
}


std::vector<double> FitRow(Fn fn, int k, double denominator, int degree) {
  // Interval of r: [k - 1/2, k + 1/2] pi/den, clamped at 0.
  Mp pi, lo, hi;
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_mul_d(lo, pi, k == 0 ? 0.0 : k - 0.5, MPFR_RNDN);
  mpfr_div_d(lo, lo, denominator, MPFR_RNDN);
  mpfr_mul_d(hi, pi, k + 0.5, MPFR_RNDN);
  mpfr_div_d(hi, hi, denominator, MPFR_RNDN);
  Mp wlo, whi;
  mpfr_sqr(wlo, lo, MPFR_RNDN);
  mpfr_sqr(whi, hi, MPFR_RNDN);

  const int n = degree + 1;
  std::vector<Mp> w(kNodes), f(kNodes), g(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    // Chebyshev node i of [wlo, whi].
    Mp c, mid, half;
    mpfr_set_d(c, (i + 0.5) / kNodes, MPFR_RNDN);
    mpfr_mul(c, c, pi, MPFR_RNDN);
    mpfr_cos(c, c, MPFR_RNDN);
    mpfr_add(mid, wlo, whi, MPFR_RNDN);
    mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
    mpfr_sub(half, whi, wlo, MPFR_RNDN);
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    mpfr_mul(c, c, half, MPFR_RNDN);
    mpfr_add(w[i], mid, c, MPFR_RNDN);
    Target(fn, w[i], f[i], g[i]);
  }

  std::vector<double> coef(n);
  std::vector<Mp> fixedPart(kNodes);  // sum of the rounded coefficients' terms
  for (int i = 0; i < kNodes; ++i) mpfr_set_zero(fixedPart[i], 1);
  for (int first = 0; first < n; ++first) {
    // Fit coefficients first..degree to f - fixedPart, weighted by g.
    const int m = n - first;
    std::vector<std::vector<Mp>> a(m);
    for (auto& row : a) row = std::vector<Mp>(m + 1);
    for (int p = 0; p < m; ++p)
      for (int q = 0; q <= m; ++q) mpfr_set_zero(a[p][q], 1);
    for (int i = 0; i < kNodes; ++i) {
      std::vector<Mp> basis(m);
      Mp gw2;
      mpfr_sqr(gw2, g[i], MPFR_RNDN);
      mpfr_pow_ui(basis[0], w[i], first, MPFR_RNDN);
      for (int p = 1; p < m; ++p) mpfr_mul(basis[p], basis[p - 1], w[i], MPFR_RNDN);
      Mp rhs;
      mpfr_sub(rhs, f[i], fixedPart[i], MPFR_RNDN);
      Mp t;
      for (int p = 0; p < m; ++p) {
        for (int q = 0; q < m; ++q) {
          mpfr_mul(t, basis[p], basis[q], MPFR_RNDN);
          mpfr_mul(t, t, gw2, MPFR_RNDN);
          mpfr_add(a[p][q], a[p][q], t, MPFR_RNDN);
        }
        mpfr_mul(t, basis[p], rhs, MPFR_RNDN);
        mpfr_mul(t, t, gw2, MPFR_RNDN);
        mpfr_add(a[p][m], a[p][m], t, MPFR_RNDN);
      }
    }
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < m; ++col) {
      int piv = col;
      for (int p = col + 1; p < m; ++p)
        if (mpfr_cmpabs(a[p][col], a[piv][col]) > 0) piv = p;
      if (piv != col)
        for (int q = 0; q <= m; ++q) mpfr_swap(a[piv][q], a[col][q]);
      for (int p = col + 1; p < m; ++p) {
        Mp factor, t;
        mpfr_div(factor, a[p][col], a[col][col], MPFR_RNDN);
        for (int q = col; q <= m; ++q) {
          mpfr_mul(t, factor, a[col][q], MPFR_RNDN);
          mpfr_sub(a[p][q], a[p][q], t, MPFR_RNDN);
        }
      }
    }
    std::vector<Mp> x(m);
    for (int p = m - 1; p >= 0; --p) {
      mpfr_set(x[p], a[p][m], MPFR_RNDN);
      Mp t;
      for (int q = p + 1; q < m; ++q) {
        mpfr_mul(t, a[p][q], x[q], MPFR_RNDN);
        mpfr_sub(x[p], x[p], t, MPFR_RNDN);
      }
      mpfr_div(x[p], x[p], a[p][p], MPFR_RNDN);
    }
    // Round the lowest free coefficient and move it to the fixed part.
    coef[first] = mpfr_get_d(x[0], MPFR_RNDN);
    for (int i = 0; i < kNodes; ++i) {
      Mp t;
      mpfr_pow_ui(t, w[i], first, MPFR_RNDN);
      mpfr_mul_d(t, t, coef[first], MPFR_RNDN);
      mpfr_add(fixedPart[i], fixedPart[i], t, MPFR_RNDN);
    }
  }
  return coef;
}

struct FixedRow {
  int k;
  std::vector<double> c;
};

void PrintArray(const char* name, const std::vector<double>& v) {
  std::printf("    // %s\n    {\n", name);
  for (double x : v) std::printf("        %s\n", gen::DoubleRow(x).c_str());
  std::printf("    },\n");
}

}  // namespace

int main() {
  // SinPoly64Table: 66 rows, coefficients c0..c4.
  const FixedRow sinFixed[] = {
      {0, {-0.16666666666666666, 0.0083333333333333332, -0.00019841269841269836,
           2.7557319222101858e-06, -2.5051823200351557e-08}},
      {32, {-0.16666666665016244, 0.0083333332035437739, -0.00019841229006976559,
            2.7550892450660037e-06, -2.4545655619387472e-08}},
      {64, {-0.16666665171049472, 0.0083333034209353962, -0.00019838874022732182,
            2.7461144259669618e-06, -2.3110163778536015e-08}},
  };
  std::vector<std::vector<double>> sinRows(66, std::vector<double>(5, 0.0));
  for (int k = 0; k <= 64; ++k) sinRows[k] = FitRow(Fn::SinQ, k, 127.0, 4);
  for (const FixedRow& f : sinFixed) sinRows[f.k] = f.c;

  // SinCosPoly64Table: 146 rows, d0..d3 then e0..e3.
  const FixedRow sinCosFixed[] = {
      {0, {0.041666666666666664, -0.001388888888888887, 2.4801587296847332e-05,
           -2.7556803528674288e-07, -0.16666666666666666, 0.0083333333333333332,
           -0.00019841269841265301, 2.7557301060236224e-06}},
      {144, {0.041666666360105874, -0.0013888869130238956, 2.4796809001564332e-05,
             -2.7043012539470475e-07, -0.16666666299640584, 0.0083333096739955266,
             -0.00019835546822276657, 2.6941031115421021e-06}},
  };
  std::vector<std::vector<double>> scRows(146, std::vector<double>(8, 0.0));
  for (int k = 0; k <= 144; ++k) {
    const std::vector<double> d = FitRow(Fn::CosD, k, 576.0, 3);
    const std::vector<double> e = FitRow(Fn::SinE, k, 576.0, 3);
    for (int j = 0; j < 4; ++j) {
      scRows[k][j] = d[j];
      scRows[k][4 + j] = e[j];
    }
  }
  for (const FixedRow& f : sinCosFixed) scRows[f.k] = f.c;

  std::printf(
      "// Generated by tools/gen_tables/gen_trig_poly_tables.cpp; do not edit.\n"
      "// The piecewise polynomial tables of the double-precision Sin, Cos and\n"
      "// SinCos kernels (see trig_poly_tables.h).\n"
      "#include \"real/trig/trig_poly_tables.h\"\n\n"
      "namespace qmt::trig {\n\n");
  std::printf("// sin r ~ r + r^3 (c0 + c1 w + c2 w^2 + c3 w^3 + c4 w^4), w = r^2,\n"
              "// row k for |r| near k pi/127.\n");
  std::printf("alignas(16) const SinPoly64 kSinPoly64Table = {{\n");
  const char* sinNames[] = {"c0", "c1", "c2", "c3", "c4"};
  for (int j = 0; j < 5; ++j) {
    std::vector<double> col(66);
    for (int k = 0; k < 66; ++k) col[k] = sinRows[k][j];
    PrintArray(sinNames[j], col);
  }
  std::printf("}};\n\n");
  std::printf("// cos r ~ 1 + w (-1/2 + w (d0 + d1 w + d2 w^2 + d3 w^3)),\n"
              "// sin r ~ r + r w (e0 + e1 w + e2 w^2 + e3 w^3), row k for |r| near k pi/576.\n");
  std::printf("alignas(16) const SinCosPoly64 kSinCosPoly64Table = {{\n");
  const char* scNames[] = {"d0", "d1", "d2", "d3", "e0", "e1", "e2", "e3"};
  for (int j = 0; j < 8; ++j) {
    std::vector<double> col(146);
    for (int k = 0; k < 146; ++k) col[k] = scRows[k][j];
    PrintArray(scNames[j], col);
  }
  std::printf("}};\n\n}  // namespace qmt::trig\n");
  return 0;
}
