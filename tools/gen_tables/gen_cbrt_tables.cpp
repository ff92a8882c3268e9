// Output: src/real/roots/cbrt_tables.cpp
// The quadratics of the Cbrt and InvCbrt kernels.
//
// Each table splits 1 <= m < 2 into N equal intervals; row j covers
// [1 + j/N, 1 + (j+1)/N) and holds P_j(m) = c0 + c1 m + c2 m^2 for
// f(m) = m^(1/3) or m^(-1/3):
//   CbrtQuad64     m^(-1/3), N = 128 (the double kernels, before one Newton
//                  step), relative error at most 2.55e-9 (row 0), 3.24e-10
//                  in row 127;
//   CbrtQuad32     m^(1/3),  N = 64, at most 7.25e-9 (row 0), 9.3e-10 in
//                  row 63;
//   InvCbrtQuad32  m^(-1/3), N = 64, at most 2.02e-8 (row 0), 2.6e-9 in
//                  row 63.
// (Each bound as written, up to half a unit of its last digit: row 0 of
// CbrtQuad64 reaches 2.5505e-9.)
// Rows are the quadratics that interpolate f at the three Chebyshev nodes
// of their intervals (computed at 256 bits), each coefficient rounded to
// nearest double. The rows at the two ends and in the middle of each table
// (the pinned rows in main) are part of the tables' definition, bit for
// bit; the generator checks that each lies within 1e-15 relative of the
// computed quadratic as a function on its interval before it keeps it.
// Every row, pinned or not, is checked against its table's bounds
// (evaluated exactly from the double coefficients on a grid of 2049
// points); the generator fails otherwise.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "table_writer.h"

using gen::Mp;

namespace {

struct Quad {
  double c[3];
};

struct Pinned {
  int row;
  double c[3];
};

struct TableDef {
  const char* name;
  const char* comment;
  int n;            // intervals
  long exponentNum;  // f(m) = m^(exponentNum/3)
  double maxError;   // every row
  double lastError;  // the last row
  std::vector<Pinned> pinned;
};

[[noreturn]] void Fail(const char* table, const char* what, int row) {
  std::fprintf(stderr, "gen_cbrt_tables: %s: %s (row %d)\n", table, what, row);
  std::exit(1);
}

// f(x) = x^(num/3).
void F(mpfr_ptr y, long num, mpfr_srcptr x) {
  mpfr_cbrt(y, x, MPFR_RNDN);
  if (num < 0) mpfr_ui_div(y, 1, y, MPFR_RNDN);
}

void Horner(mpfr_ptr y, const Mp* c, mpfr_srcptr x) {
  mpfr_set(y, c[2].v, MPFR_RNDN);
  for (int k = 1; k >= 0; --k) {
    mpfr_mul(y, y, x, MPFR_RNDN);
    mpfr_add(y, y, c[k].v, MPFR_RNDN);
  }
}

void Interval(Mp& lo, Mp& hi, int n, int j) {
  mpfr_set_ui(lo, n + j, MPFR_RNDN);
  mpfr_div_ui(lo, lo, n, MPFR_RNDN);
  mpfr_set_ui(hi, n + j + 1, MPFR_RNDN);
  mpfr_div_ui(hi, hi, n, MPFR_RNDN);
}

// The quadratic that interpolates f at the three Chebyshev nodes of
// [lo, hi]: mid - half cos((2i + 1) pi / 6) for i = 0, 1, 2, that is
// mid - half sqrt(3)/2, mid, mid + half sqrt(3)/2. Its error,
// f'''(xi)/6 (x - x0)(x - x1)(x - x2), is within a fraction of a percent of
// the least maximum error on intervals this short. Newton's divided
// differences, then the monomial coefficients.
void ChebyshevQuadratic(Mp* c, long num, mpfr_srcptr lo, mpfr_srcptr hi) {
  Mp mid, half, r3, x[3], y[3], d01, d12, d012, t;
  mpfr_add(mid, lo, hi, MPFR_RNDN);
  mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
  mpfr_sub(half, hi, lo, MPFR_RNDN);
  mpfr_div_2ui(half, half, 1, MPFR_RNDN);
  mpfr_sqrt_ui(r3, 3, MPFR_RNDN);
  mpfr_div_2ui(r3, r3, 1, MPFR_RNDN);
  mpfr_mul(t, half, r3, MPFR_RNDN);
  mpfr_sub(x[0], mid, t, MPFR_RNDN);
  mpfr_set(x[1], mid, MPFR_RNDN);
  mpfr_add(x[2], mid, t, MPFR_RNDN);
  for (int i = 0; i < 3; ++i) F(y[i], num, x[i]);
  mpfr_sub(d01, y[1], y[0], MPFR_RNDN);
  mpfr_sub(t, x[1], x[0], MPFR_RNDN);
  mpfr_div(d01, d01, t, MPFR_RNDN);
  mpfr_sub(d12, y[2], y[1], MPFR_RNDN);
  mpfr_sub(t, x[2], x[1], MPFR_RNDN);
  mpfr_div(d12, d12, t, MPFR_RNDN);
  mpfr_sub(d012, d12, d01, MPFR_RNDN);
  mpfr_sub(t, x[2], x[0], MPFR_RNDN);
  mpfr_div(d012, d012, t, MPFR_RNDN);
  // P = y0 + d01 (x - x0) + d012 (x - x0)(x - x1)
  mpfr_set(c[2], d012, MPFR_RNDN);
  mpfr_add(t, x[0], x[1], MPFR_RNDN);
  mpfr_mul(t, t, d012, MPFR_RNDN);
  mpfr_sub(c[1], d01, t, MPFR_RNDN);
  mpfr_mul(t, x[0], x[1], MPFR_RNDN);
  mpfr_mul(t, t, d012, MPFR_RNDN);
  mpfr_mul(c[0], d01, x[0], MPFR_RNDN);
  mpfr_sub(c[0], y[0], c[0], MPFR_RNDN);
  mpfr_add(c[0], c[0], t, MPFR_RNDN);
}

// Largest relative deviation on a grid of 2049 points of row j's interval:
// of P (double coefficients a, evaluated exactly) from f, or, with other
// given, from the quadratic other.
double MaxRelDeviation(const double* a, const double* other, long num, int n, int j) {
  Mp lo, hi, x, y, f, step;
  Mp ca[3], cb[3];
  for (int k = 0; k < 3; ++k) {
    mpfr_set_d(ca[k], a[k], MPFR_RNDN);
    if (other) mpfr_set_d(cb[k], other[k], MPFR_RNDN);
  }
  Interval(lo, hi, n, j);
  mpfr_sub(step, hi, lo, MPFR_RNDN);
  mpfr_div_ui(step, step, 2048, MPFR_RNDN);
  double worst = 0;
  for (int i = 0; i <= 2048; ++i) {
    mpfr_mul_ui(x, step, i, MPFR_RNDN);
    mpfr_add(x, x, lo, MPFR_RNDN);
    Horner(y, ca, x);
    if (other) {
      Horner(f, cb, x);
    } else {
      F(f, num, x);
    }
    mpfr_sub(y, y, f, MPFR_RNDN);
    mpfr_div(y, y, f, MPFR_RNDN);
    worst = std::fmax(worst, std::fabs(mpfr_get_d(y, MPFR_RNDN)));
  }
  return worst;
}

std::vector<Quad> Build(const TableDef& def) {
  std::vector<Quad> rows(def.n);
  for (int j = 0; j < def.n; ++j) {
    Mp lo, hi;
    Mp c[3];
    Interval(lo, hi, def.n, j);
    ChebyshevQuadratic(c, def.exponentNum, lo, hi);
    for (int k = 0; k < 3; ++k) rows[j].c[k] = mpfr_get_d(c[k], MPFR_RNDN);
  }
  for (const Pinned& p : def.pinned) {
    if (MaxRelDeviation(p.c, rows[p.row].c, def.exponentNum, def.n, p.row) > 1e-15)
      Fail(def.name, "pinned row far from the interpolating quadratic", p.row);
    for (int k = 0; k < 3; ++k) rows[p.row].c[k] = p.c[k];
  }
  for (int j = 0; j < def.n; ++j) {
    const double err = MaxRelDeviation(rows[j].c, nullptr, def.exponentNum, def.n, j);
    if (err > def.maxError) Fail(def.name, "row misses the table's bound", j);
    if (j == def.n - 1 && err > def.lastError) Fail(def.name, "last row misses its bound", j);
  }
  return rows;
}

void Print(const TableDef& def, const std::vector<Quad>& rows) {
  std::printf("%s", def.comment);
  std::printf("alignas(32) const QuadRow %s[%d] = {\n", def.name, def.n);
  for (int j = 0; j < def.n; ++j) {
    const double* c = rows[j].c;
    std::printf("    // %d: %.17g %.17g %.17g\n", j, c[0], c[1], c[2]);
    std::printf("    {%a, %a, %a},\n", c[0], c[1], c[2]);
  }
  std::printf("};\n\n");
}

}  // namespace

int main() {
  const TableDef defs[] = {
      {"CbrtQuad64",
       "// Row j: m^(-1/3) ~ c0 + c1 m + c2 m^2 on [1 + j/128, 1 + (j+1)/128).\n", 128, -1,
       2.555e-9, 3.245e-10,
       {{0, {1.5535389447714492, -0.77375043989816172, 0.2202114925761644}},
        {64, {1.3577267851112684, -0.4514009622466168, 0.085757832147836652}},
        {127, {1.2354508392096681, -0.30946748347479069, 0.04429616349519705}}}},
      {"CbrtQuad32", "// Row j: m^(1/3) ~ c0 + c1 m + c2 m^2 on [1 + j/64, 1 + (j+1)/64).\n",
       64, 1, 7.255e-9, 9.35e-10,
       {{0, {0.55699391455976288, 0.55268720319671938, -0.1096811105113981}},
        {32, {0.63705215426096307, 0.42250469151402853, -0.0560421984482673}},
        {63, {0.69904205519965612, 0.3508934970465587, -0.035227000141479912}}}},
      {"InvCbrtQuad32",
       "// Row j: m^(-1/3) ~ c0 + c1 m + c2 m^2 on [1 + j/64, 1 + (j+1)/64).\n", 64, -1,
       2.025e-8, 2.65e-9,
       {{0, {1.551539845558644, -0.76976969429243181, 0.2182298285260913}},
        {32, {1.356557461311156, -0.44984641112001578, 0.085241162151457203}},
        {63, {1.2362599775376406, -0.3102784057038237, 0.044499340479601322}}}},
  };
  std::vector<std::vector<Quad>> tables;
  for (const TableDef& s : defs) tables.push_back(Build(s));

  std::printf(
      "// Generated by tools/gen_tables/gen_cbrt_tables.cpp; do not edit.\n"
      "// The quadratics of the Cbrt and InvCbrt kernels (see cbrt_tables.h).\n"
      "#include \"real/roots/cbrt_tables.h\"\n\n"
      "namespace qmt::cbrt_tables {\n\n");
  for (size_t i = 0; i < tables.size(); ++i) Print(defs[i], tables[i]);
  std::printf("}  // namespace qmt::cbrt_tables\n");
  return 0;
}
