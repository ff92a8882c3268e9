// Output: src/real/exp_log/log_tables.cpp
// The tables of the Ln and Log10 kernels.
//
// Single precision, LogCubicTable (Ln): row j covers m in [1 + j/256,
// 1 + (j+1)/256) and holds a cubic in m, P_j(m) = a0 + a1 m + a2 m^2 + a3 m^3.
//   Row 0 is the Taylor cubic of ln about 1, row 255 the one about 2: each is
//   exact at its end of the range, where ln m - e ln 2 cancels (x near 1).
//   Rows 1..254 are the cubics of least maximum relative error on their
//   intervals (Remez exchange at 256 bits, error weighted by 1/ln m), each
//   coefficient rounded to nearest double. They lie close to the Taylor cubic
//   of ln about a point a little below the interval's midpoint.
//   Rows 1, 128 and 254 are part of the table's definition, bit for bit
//   (kPinnedCubics). The minimax cubic is ill-conditioned in the monomial
//   basis (a change of 1e-16 in the function moves a3 by up to 1e-11
//   relative), so the last bits of its coefficients depend on how the
//   exchange was solved; the generator keeps the fixed rows and checks that
//   each is within 1e-15 of the computed cubic on its interval, as a function.
//   Every row must approximate ln m within 6e-11 absolute on its interval
//   (row 0 is the largest, (1/256)^4 / 4 = 5.8e-11); the generator fails
//   otherwise.
// Log10CubicTable: every Ln coefficient times log10 e (rounded to double), the
//   product rounded to double.
//
// Double precision, LogTable256 (Ln) and Log10Table256: for c_j = 1 + j/256,
//   A_j = log c_j rounded toward zero to double, B_j = log c_j - A_j rounded
//   to nearest, R_j = 1/c_j rounded to nearest; row 0 is (0, 0, 1). The B of
//   two rows (Ln row 1, Log10 row 128) is fixed by the table's definition
//   (kPinnedB), a few units in its last place from the rounded remainder
//   (A + B still equals log c_j within 2^-105 relative); the generator checks
//   that each is within 4 units of the computed one.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "table_writer.h"

using gen::Mp;

namespace {

constexpr int kRows = 256;

struct Cubic {
  double a[4];
};

struct PinnedCubic {
  int row;
  uint64_t bits[4];
};
// -1.8275761931406556 2.9827772605822109 -1.4828257624682419 0.32762469526931781
// -1.4265684385807409 1.9974018339547466 -0.66493549364471016 0.098380935246658391
// -1.1431208415467478 1.5044083785186462 -0.37720736791778431 0.042035092094637308
const PinnedCubic kPinnedCubics[] = {
    {1, {0xBFFD3DC088C7CBF6, 0x4007DCBA530B9FE1, 0xBFF7B9A781B77A52, 0x3FD4F7CD91E2CBC0}},
    {128, {0xBFF6D3396D535C6F, 0x3FFFF55BA01CE59E, 0xBFE54726CCE4EAAB, 0x3FB92F7E336F2DBA}},
    {254, {0xBFF24A39145D1BC5, 0x3FF8120E85190E3B, 0xBFD8242A5F41188C, 0x3FA5859FA3A960A2}},
};

struct PinnedB {
  bool log10;
  int row;
  uint64_t bits;
};
const PinnedB kPinnedB[] = {
    {false, 1, 0x3C02821AD5A6D350},   // 1.2541659038304966e-19
    {true, 128, 0x3C55B1121872A030},  // 4.7036338290870839e-18
};

[[noreturn]] void Fail(const char* what, int row) {
  std::fprintf(stderr, "gen_log_tables: %s (row %d)\n", what, row);
  std::exit(1);
}

// Polynomial value sum c[k] x^k at the working precision.
void Horner(mpfr_ptr y, const Mp* c, int degree, mpfr_srcptr x) {
  mpfr_set(y, c[degree].v, MPFR_RNDN);
  for (int k = degree - 1; k >= 0; --k) {
    mpfr_mul(y, y, x, MPFR_RNDN);
    mpfr_add(y, y, c[k].v, MPFR_RNDN);
  }
}

// Relative error (ln x - P(x)) / ln x of the cubic c.
void RelError(mpfr_ptr err, const Mp* c, mpfr_srcptr x) {
  Mp l, p;
  mpfr_log(l, x, MPFR_RNDN);
  Horner(p, c, 3, x);
  mpfr_sub(err, l, p, MPFR_RNDN);
  mpfr_div(err, err, l, MPFR_RNDN);
}

// Numerator of the derivative of the relative error: its sign is the sign of
// the derivative (ln^2 x > 0). (1/x - P'(x)) ln x - (ln x - P(x)) / x.
void RelErrorSlope(mpfr_ptr out, const Mp* c, mpfr_srcptr x) {
  Mp l, p, dp, t, u;
  Mp d[3];
  mpfr_mul_ui(d[0], c[1].v, 1, MPFR_RNDN);
  mpfr_mul_ui(d[1], c[2].v, 2, MPFR_RNDN);
  mpfr_mul_ui(d[2], c[3].v, 3, MPFR_RNDN);
  mpfr_log(l, x, MPFR_RNDN);
  Horner(p, c, 3, x);
  Horner(dp, d, 2, x);
  mpfr_ui_div(t, 1, x, MPFR_RNDN);
  mpfr_sub(t, t, dp, MPFR_RNDN);
  mpfr_mul(t, t, l, MPFR_RNDN);
  mpfr_sub(u, l, p, MPFR_RNDN);
  mpfr_div(u, u, x, MPFR_RNDN);
  mpfr_sub(out, t, u, MPFR_RNDN);
}

// Solves the 5x5 system M z = b in place (Gaussian elimination, partial
// pivoting).
void Solve(Mp (&m)[5][5], Mp (&b)[5], int row) {
  Mp t, f;
  for (int col = 0; col < 5; ++col) {
    int piv = col;
    for (int r = col + 1; r < 5; ++r)
      if (mpfr_cmpabs(m[r][col].v, m[piv][col].v) > 0) piv = r;
    if (mpfr_zero_p(m[piv][col].v)) Fail("singular exchange system", row);
    if (piv != col) {
      for (int k = 0; k < 5; ++k) mpfr_swap(m[piv][k].v, m[col][k].v);
      mpfr_swap(b[piv].v, b[col].v);
    }
    for (int r = col + 1; r < 5; ++r) {
      mpfr_div(f, m[r][col].v, m[col][col].v, MPFR_RNDN);
      for (int k = col; k < 5; ++k) {
        mpfr_mul(t, f, m[col][k].v, MPFR_RNDN);
        mpfr_sub(m[r][k].v, m[r][k].v, t, MPFR_RNDN);
      }
      mpfr_mul(t, f, b[col].v, MPFR_RNDN);
      mpfr_sub(b[r].v, b[r].v, t, MPFR_RNDN);
    }
  }
  for (int r = 4; r >= 0; --r) {
    for (int k = r + 1; k < 5; ++k) {
      mpfr_mul(t, m[r][k].v, b[k].v, MPFR_RNDN);
      mpfr_sub(b[r].v, b[r].v, t, MPFR_RNDN);
    }
    mpfr_div(b[r].v, b[r].v, m[r][r].v, MPFR_RNDN);
  }
}

// The cubic of least maximum relative error for ln on [lo, hi] (lo > 1), at
// the working precision, by the Remez exchange: solve P(x_i) + (-1)^i E ln x_i
// = ln x_i on five reference points, move the three inner points to the
// extrema of the error between their neighbours, repeat.
void MinimaxCubic(Mp* c, mpfr_srcptr lo, mpfr_srcptr hi, int row) {
  Mp x[5];
  {
    // Start from the extrema of the Chebyshev polynomial of degree 4.
    Mp mid, half, pi, t;
    mpfr_add(mid, lo, hi, MPFR_RNDN);
    mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
    mpfr_sub(half, hi, lo, MPFR_RNDN);
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    mpfr_const_pi(pi, MPFR_RNDN);
    for (int i = 0; i < 5; ++i) {
      mpfr_mul_ui(t, pi, i, MPFR_RNDN);
      mpfr_div_ui(t, t, 4, MPFR_RNDN);
      mpfr_cos(t, t, MPFR_RNDN);
      mpfr_mul(t, t, half, MPFR_RNDN);
      mpfr_sub(x[i], mid, t, MPFR_RNDN);
    }
  }
  for (int iter = 0; iter < 6; ++iter) {
    Mp m[5][5], b[5];
    for (int i = 0; i < 5; ++i) {
      mpfr_set_ui(m[i][0], 1, MPFR_RNDN);
      for (int k = 1; k < 4; ++k) mpfr_mul(m[i][k], m[i][k - 1].v, x[i], MPFR_RNDN);
      mpfr_log(b[i], x[i], MPFR_RNDN);
      mpfr_set(m[i][4], b[i].v, MPFR_RNDN);
      if (i & 1) mpfr_neg(m[i][4], m[i][4].v, MPFR_RNDN);
    }
    Solve(m, b, row);
    for (int k = 0; k < 4; ++k) mpfr_set(c[k], b[k].v, MPFR_RNDN);
    // New inner points: the root of the error's slope between the midpoints
    // of the reference points on either side.
    Mp nx[3];
    for (int i = 1; i <= 3; ++i) {
      Mp a, z, mid, s, sa;
      mpfr_add(a, x[i - 1].v, x[i].v, MPFR_RNDN);
      mpfr_div_2ui(a, a, 1, MPFR_RNDN);
      mpfr_add(z, x[i].v, x[i + 1].v, MPFR_RNDN);
      mpfr_div_2ui(z, z, 1, MPFR_RNDN);
      RelErrorSlope(sa, c, a);
      for (int step = 0; step < 120; ++step) {
        mpfr_add(mid, a, z, MPFR_RNDN);
        mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
        RelErrorSlope(s, c, mid);
        if (mpfr_sgn(s.v) == mpfr_sgn(sa.v)) {
          mpfr_set(a, mid, MPFR_RNDN);
        } else {
          mpfr_set(z, mid, MPFR_RNDN);
        }
      }
      mpfr_set(nx[i - 1], a, MPFR_RNDN);
    }
    for (int i = 1; i <= 3; ++i) mpfr_set(x[i], nx[i - 1].v, MPFR_RNDN);
  }
  // Equioscillation check: the five errors alternate and agree to 1e-6.
  Mp e0, e, r;
  RelError(e0, c, x[0]);
  for (int i = 1; i < 5; ++i) {
    RelError(e, c, x[i]);
    mpfr_add(r, e, e0, MPFR_RNDN);
    if (i & 1) {
      mpfr_div(r, r, e0, MPFR_RNDN);
    } else {
      mpfr_sub(r, e, e0, MPFR_RNDN);
      mpfr_div(r, r, e0, MPFR_RNDN);
    }
    if (std::fabs(mpfr_get_d(r, MPFR_RNDN)) > 1e-6) Fail("no equioscillation", row);
  }
}

void Interval(Mp& lo, Mp& hi, int j) {
  mpfr_set_ui(lo, 256 + j, MPFR_RNDN);
  mpfr_div_2ui(lo, lo, 8, MPFR_RNDN);
  mpfr_set_ui(hi, 257 + j, MPFR_RNDN);
  mpfr_div_2ui(hi, hi, 8, MPFR_RNDN);
}

// Largest |f(x) - P(x)| on a grid of 1025 points of [lo, hi], where f is ln
// and P the cubic with double coefficients a (evaluated exactly), or, with
// other given, the largest |P(x) - other(x)|.
double MaxDeviation(const double* a, const double* other, int j) {
  Mp lo, hi, x, y, f, step;
  Mp ca[4], cb[4];
  for (int k = 0; k < 4; ++k) {
    mpfr_set_d(ca[k], a[k], MPFR_RNDN);
    if (other) mpfr_set_d(cb[k], other[k], MPFR_RNDN);
  }
  Interval(lo, hi, j);
  mpfr_sub(step, hi, lo, MPFR_RNDN);
  mpfr_div_ui(step, step, 1024, MPFR_RNDN);
  double worst = 0;
  for (int i = 0; i <= 1024; ++i) {
    mpfr_mul_ui(x, step, i, MPFR_RNDN);
    mpfr_add(x, x, lo, MPFR_RNDN);
    Horner(y, ca, 3, x);
    if (other) {
      Horner(f, cb, 3, x);
    } else {
      mpfr_log(f, x, MPFR_RNDN);
    }
    mpfr_sub(y, y, f, MPFR_RNDN);
    worst = std::fmax(worst, std::fabs(mpfr_get_d(y, MPFR_RNDN)));
  }
  return worst;
}

std::vector<Cubic> LnCubics() {
  std::vector<Cubic> rows(kRows);
  Mp t;
  // Row 0: ln m ~ (m-1) - (m-1)^2/2 + (m-1)^3/3 = -11/6 + 3m - 3m^2/2 + m^3/3.
  mpfr_set_si(t, -11, MPFR_RNDN);
  mpfr_div_ui(t, t, 6, MPFR_RNDN);
  rows[0] = {{mpfr_get_d(t, MPFR_RNDN), 3.0, -1.5, 0.0}};
  mpfr_set_ui(t, 1, MPFR_RNDN);
  mpfr_div_ui(t, t, 3, MPFR_RNDN);
  rows[0].a[3] = mpfr_get_d(t, MPFR_RNDN);
  // Row 255: about 2, ln 2 + (m-2)/2 - (m-2)^2/8 + (m-2)^3/24
  //        = ln 2 - 11/6 + 3m/2 - 3m^2/8 + m^3/24.
  Mp l2;
  mpfr_const_log2(l2, MPFR_RNDN);
  mpfr_set_si(t, -11, MPFR_RNDN);
  mpfr_div_ui(t, t, 6, MPFR_RNDN);
  mpfr_add(t, t, l2, MPFR_RNDN);
  rows[255] = {{mpfr_get_d(t, MPFR_RNDN), 1.5, -0.375, 0.0}};
  mpfr_set_ui(t, 1, MPFR_RNDN);
  mpfr_div_ui(t, t, 24, MPFR_RNDN);
  rows[255].a[3] = mpfr_get_d(t, MPFR_RNDN);

  for (int j = 1; j < 255; ++j) {
    Mp lo, hi;
    Mp c[4];
    Interval(lo, hi, j);
    MinimaxCubic(c, lo, hi, j);
    for (int k = 0; k < 4; ++k) rows[j].a[k] = mpfr_get_d(c[k], MPFR_RNDN);
  }
  for (const PinnedCubic& p : kPinnedCubics) {
    Cubic pinned;
    for (int k = 0; k < 4; ++k) pinned.a[k] = gen::FromBits(p.bits[k]);
    if (MaxDeviation(pinned.a, rows[p.row].a, p.row) > 1e-15) Fail("pinned cubic far from minimax", p.row);
    rows[p.row] = pinned;
  }
  for (int j = 0; j < kRows; ++j)
    if (MaxDeviation(rows[j].a, nullptr, j) >= 6e-11) Fail("cubic misses the 6e-11 bound", j);
  return rows;
}

std::vector<Cubic> Log10Cubics(const std::vector<Cubic>& ln) {
  Mp t;
  mpfr_set_ui(t, 10, MPFR_RNDN);
  mpfr_log(t, t, MPFR_RNDN);
  mpfr_ui_div(t, 1, t, MPFR_RNDN);
  const double log10e = mpfr_get_d(t, MPFR_RNDN);
  std::vector<Cubic> rows(kRows);
  for (int j = 0; j < kRows; ++j)
    for (int k = 0; k < 4; ++k) {
      // The product of two doubles, rounded once to double.
      mpfr_set_d(t, ln[j].a[k], MPFR_RNDN);
      mpfr_mul_d(t, t, log10e, MPFR_RNDN);
      rows[j].a[k] = mpfr_get_d(t, MPFR_RNDN);
    }
  return rows;
}

struct Row {
  double a, b, r;
};

std::vector<Row> DoubleRows(bool log10) {
  std::vector<Row> rows(kRows);
  Mp c, v, ln10, t;
  mpfr_set_ui(ln10, 10, MPFR_RNDN);
  mpfr_log(ln10, ln10, MPFR_RNDN);
  for (int j = 0; j < kRows; ++j) {
    mpfr_set_ui(c, 256 + j, MPFR_RNDN);
    mpfr_div_2ui(c, c, 8, MPFR_RNDN);
    mpfr_log(v, c, MPFR_RNDN);
    if (log10) mpfr_div(v, v, ln10, MPFR_RNDN);
    rows[j].a = mpfr_get_d(v, MPFR_RNDZ);
    mpfr_sub_d(t, v, rows[j].a, MPFR_RNDN);
    rows[j].b = mpfr_get_d(t, MPFR_RNDN);
    mpfr_ui_div(t, 1, c, MPFR_RNDN);
    rows[j].r = mpfr_get_d(t, MPFR_RNDN);
  }
  for (const PinnedB& p : kPinnedB) {
    if (p.log10 != log10) continue;
    const double pinned = gen::FromBits(p.bits);
    const double computed = rows[p.row].b;
    if (std::fabs(pinned - computed) > 4 * (std::nextafter(computed, 1.0) - computed))
      Fail("pinned B far from computed", p.row);
    rows[p.row].b = pinned;
  }
  return rows;
}

void PrintCubics(const char* name, const std::vector<Cubic>& rows) {
  std::printf("alignas(32) const CubicRow %s[256] = {\n", name);
  for (int j = 0; j < kRows; ++j) {
    const double* a = rows[j].a;
    std::printf("    // %d: %.17g %.17g %.17g %.17g\n", j, a[0], a[1], a[2], a[3]);
    std::printf("    {%a, %a, %a, %a},\n", a[0], a[1], a[2], a[3]);
  }
  std::printf("};\n\n");
}

void PrintRows(const char* name, const std::vector<Row>& rows) {
  std::printf("const LogRow %s[256] = {\n", name);
  for (int j = 0; j < kRows; ++j) {
    const Row& r = rows[j];
    std::printf("    // %d: %.17g %.17g %.17g\n", j, r.a, r.b, r.r);
    std::printf("    {%a, %a, %a},\n", r.a, r.b, r.r);
  }
  std::printf("};\n\n");
}

}  // namespace

int main() {
  const std::vector<Cubic> ln = LnCubics();
  const std::vector<Cubic> lg = Log10Cubics(ln);
  const std::vector<Row> lnRows = DoubleRows(false);
  const std::vector<Row> lgRows = DoubleRows(true);

  std::printf(
      "// Generated by tools/gen_tables/gen_log_tables.cpp; do not edit.\n"
      "// The tables of the Ln and Log10 kernels (see log_tables.h).\n"
      "#include \"real/exp_log/log_tables.h\"\n\n"
      "namespace qmt::log_tables {\n\n");
  std::printf("// Row j: ln m ~ a0 + a1 m + a2 m^2 + a3 m^3 on [1 + j/256, 1 + (j+1)/256).\n");
  PrintCubics("LogCubicTable", ln);
  std::printf("// LogCubicTable times log10 e.\n");
  PrintCubics("Log10CubicTable", lg);
  std::printf("// Row j: {A, B, R}, A + B = ln(1 + j/256), R = 1/(1 + j/256).\n");
  PrintRows("LogTable256", lnRows);
  std::printf("// Row j: {A, B, R}, A + B = log10(1 + j/256), R = 1/(1 + j/256).\n");
  PrintRows("Log10Table256", lgRows);
  std::printf("}  // namespace qmt::log_tables\n");
  return 0;
}
