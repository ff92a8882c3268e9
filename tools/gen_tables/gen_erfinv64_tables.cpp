// Output: src/real/erf/erfinv64_tables.cpp
// The table of the double ErfInv kernel.
//
// Coefficients: each is a pair hi + lo. The hi parts are the kernel's
// fitted coefficients (quoted in erfinv_tables.h's documentation); the lo
// parts carry each piece to double-double precision: with the hi parts
// fixed, they are the corrections that make the piece interpolate erfinv
// at Chebyshev nodes of its interval (linearised for the rational pieces:
// P - f Q = 0 at the nodes, which is linear in the corrections), computed at
// 640 bits. The lo parts of c0 and of the middle p0 keep the values the
// kernel was first tuned with. The leading coefficient of each Horner
// chain is also stored split (Veltkamp, 2^27 + 1) so that its first
// product needs no split.
//
// Reduction tables, c_k = (1 + (2j + 1)/512) 2^q for k = 256 q + j:
//   R[k] = 1/c_k rounded to nearest at 21 significant bits (so that R times
//          a 21-bit half, or times the 32-bit rest, is exact)
//   L[j] = -ln R[j], hi rounded to nearest at 21 bits, lo the rest
//   S[k] = sqrt(1 / R[k]), split the same way
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "poly_fit.h"
#include "table_writer.h"

using gen::MpV;

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "quoted entry differs: %s\n", what);
    std::exit(1);
  }
}

// The quoted hi parts.
const double kSmallHi[9] = {0.88622692545275805, 0.23201366653465449, 0.12755617530559818,
                            0.086552129241400599, 0.064959617793652946, 0.051731273083680945,
                            0.042837683672072947, 0.036405352874778828, 0.033731236049930925};
const double kMidP[11] = {1.2397566172220378, -20.636275809146454, 141.73956705027214,
                          -520.55649418696157, 1108.7954980651432, -1392.3849174795268,
                          1005.1478089800004, -389.70951536794632, 71.03065413765944,
                          -4.6179043227039562, 0.04713474343599728};
const double kMidQ[11] = {1, -17.506706069798319, 127.55184959089254, -502.4388203190141,
                          1164.7731572234024, -1624.1177644283844, 1339.6254722712079,
                          -619.92212769830314, 145.1907725843825, -14.109988486823591,
                          0.35570538812520708};
const double kTailP[12] = {-5.8397393221284219e-05, 0.88680504372758517, 2.9302479116560387,
                           6.4487877922164571, 9.3623259113384965, 9.8961780233497869,
                           7.4299116012120781, 3.4911342406316543, 0.94832183794679281,
                           0.12465558125517977, 0.0064485781568118265, 9.2901777650553297e-05};
const double kTailQ[12] = {1, 3.3091104205939383, 7.7718488087212139, 12.216113748734934,
                           14.66095946056114, 12.977153206341134, 8.5081054996777858,
                           3.6809551072391598, 0.96150287823922431, 0.1249206124642317,
                           0.0064489184548772692, 9.2900799264550941e-05};

// erfinv(x) for 0 < x < 1 at the fit precision: Newton on erf (x < 1/2) or
// on ln erfc(y) = ln(1 - x), from a double start.
void ErfInvMp(mpfr_ptr out, mpfr_srcptr x, mpfr_srcptr oneMinusX) {
  MpV r, f, d, st, rootPi, lc;
  mpfr_const_pi(rootPi, MPFR_RNDN);
  mpfr_sqrt(rootPi, rootPi, MPFR_RNDN);
  const bool tail = mpfr_cmp_d(x, 0.5) >= 0;
  if (tail) mpfr_log(lc, oneMinusX, MPFR_RNDN);
  const double xd = mpfr_get_d(x, MPFR_RNDN), cd = mpfr_get_d(oneMinusX, MPFR_RNDN);
  double y0 = tail ? std::sqrt(-std::log(cd)) : xd / 1.1283791670955126;
  for (int it = 0; it < 60; ++it) {
    const double fy = tail ? (cd - std::erfc(y0)) : (std::erf(y0) - xd);
    const double dy = fy / (1.1283791670955126 * std::exp(-y0 * y0));
    y0 -= dy;
    if (!(std::fabs(dy) > 1e-16 * std::fabs(y0))) break;
  }
  mpfr_set_d(r, y0, MPFR_RNDN);
  for (int it = 0; it < 20; ++it) {
    mpfr_sqr(d, r, MPFR_RNDN);
    mpfr_neg(d, d, MPFR_RNDN);
    mpfr_exp(d, d, MPFR_RNDN);
    mpfr_div(d, d, rootPi, MPFR_RNDN);
    mpfr_mul_2ui(d, d, 1, MPFR_RNDN);
    if (tail) {  // g = ln erfc(r) - ln(1 - x), g' = -d / erfc(r)
      mpfr_erfc(f, r, MPFR_RNDN);
      mpfr_div(d, d, f, MPFR_RNDN);
      mpfr_log(f, f, MPFR_RNDN);
      mpfr_sub(f, f, lc, MPFR_RNDN);
      mpfr_div(st, f, d, MPFR_RNDN);
      mpfr_add(r, r, st, MPFR_RNDN);
    } else {
      mpfr_erf(f, r, MPFR_RNDN);
      mpfr_sub(f, f, x, MPFR_RNDN);
      mpfr_div(st, f, d, MPFR_RNDN);
      mpfr_sub(r, r, st, MPFR_RNDN);
    }
    if (mpfr_zero_p(st) || mpfr_get_exp(st) < mpfr_get_exp(r) - gen::kFitPrecision + 8) break;
  }
  mpfr_set(out, r, MPFR_RNDN);
}

// The function each piece approximates, as f(t), t its variable.
enum class Piece { Small, Middle, Tail };
void Target(Piece piece, mpfr_ptr out, mpfr_srcptr t) {
  MpV x, c, y;
  switch (piece) {
    case Piece::Small:  // erfinv(x) / x, t = x^2
      mpfr_sqrt(x, t, MPFR_RNDN);
      break;
    case Piece::Middle:  // erfinv(x) / x, t = x^2 - 0.765625
      mpfr_add_d(x, t, 0.765625, MPFR_RNDN);
      mpfr_sqrt(x, x, MPFR_RNDN);
      break;
    case Piece::Tail:  // erfinv(x) / y, x = 1 - e^(-y^2), t = y
      mpfr_sqr(c, t, MPFR_RNDN);
      mpfr_neg(c, c, MPFR_RNDN);
      mpfr_exp(c, c, MPFR_RNDN);
      mpfr_ui_sub(x, 1, c, MPFR_RNDN);
      ErfInvMp(y, x, c);
      mpfr_div(out, y, t, MPFR_RNDN);
      return;
  }
  mpfr_ui_sub(c, 1, x, MPFR_RNDN);
  if (mpfr_zero_p(x)) {  // the limit at 0: sqrt(pi)/2
    mpfr_const_pi(out, MPFR_RNDN);
    mpfr_sqrt(out, out, MPFR_RNDN);
    mpfr_div_2ui(out, out, 1, MPFR_RNDN);
    return;
  }
  ErfInvMp(y, x, c);
  mpfr_div(out, y, x, MPFR_RNDN);
}

// The lo parts by regularised least squares. With the hi parts fixed, the
// lo parts z_k ulp(hi_k) (and z'_k ulp(qh_k)) minimise, over 256 Chebyshev
// points of [tlo, thi],
//   sum ((P - f Q) / (f Q))^2 + mu sum z^2,
// the error of P/Q linearised in the corrections. A rational piece's
// numerator and denominator can move together with little effect on P/Q;
// the small penalty mu keeps the corrections at the size of the hi parts'
// rounding errors, where the optimum lies when the hi parts are the
// rounded optimum. Pinned lo parts of P are kept as they are; q0 = 1 + 0.
struct LoFit {
  std::vector<double> pl, ql;
  double error;  // the largest relative error of P/Q with the lo parts
};
LoFit FitLo(Piece piece, const double* ph, int np, const double* qh, int nq, double tlo,
            double thi, const std::map<int, double>& pinnedP) {
  std::vector<std::pair<char, int>> unknowns;  // ('p', k) or ('q', k)
  for (int k = 0; k < np; ++k)
    if (!pinnedP.count(k)) unknowns.push_back({'p', k});
  for (int k = 1; k < nq; ++k) unknowns.push_back({'q', k});
  const size_t n = unknowns.size();
  auto ulp = [&](const std::pair<char, int>& u) {
    const double h = u.first == 'p' ? ph[u.second] : qh[u.second];
    return std::ldexp(1.0, std::ilogb(h) - 52);
  };
  constexpr int kPoints = 256;
  MpV pi, c, t, ft, pw, mid(0.5 * (tlo + thi)), half(0.5 * (thi - tlo));
  mpfr_const_pi(pi, MPFR_RNDN);
  std::vector<std::vector<MpV>> ata(n, std::vector<MpV>(n));
  std::vector<MpV> atb(n), row(n), ts(kPoints), fs(kPoints);
  MpV rhs, tmp, scale;
  for (int j = 0; j < kPoints; ++j) {
    mpfr_mul_ui(c, pi, 2 * j + 1, MPFR_RNDN);
    mpfr_div_ui(c, c, 2 * kPoints, MPFR_RNDN);
    mpfr_cos(c, c, MPFR_RNDN);
    mpfr_mul(t, c, half, MPFR_RNDN);
    mpfr_add(t, t, mid, MPFR_RNDN);
    Target(piece, ft, t);
    mpfr_set(ts[j], t, MPFR_RNDN);
    mpfr_set(fs[j], ft, MPFR_RNDN);
    MpV qv, pv;
    mpfr_set_zero(qv, 1);
    for (int k = nq - 1; k >= 0; --k) {
      mpfr_mul(qv, qv, t, MPFR_RNDN);
      mpfr_add_d(qv, qv, qh ? qh[k] : 1.0, MPFR_RNDN);
    }
    mpfr_set_zero(pv, 1);
    for (int k = np - 1; k >= 0; --k) {
      mpfr_mul(pv, pv, t, MPFR_RNDN);
      mpfr_add_d(pv, pv, ph[k], MPFR_RNDN);
    }
    for (const auto& [k, v] : pinnedP) {
      mpfr_pow_ui(pw, t, k, MPFR_RNDN);
      mpfr_mul_d(pw, pw, v, MPFR_RNDN);
      mpfr_add(pv, pv, pw, MPFR_RNDN);
    }
    // weight 1 / (f Q)
    mpfr_mul(scale, ft, qv, MPFR_RNDN);
    mpfr_ui_div(scale, 1, scale, MPFR_RNDN);
    mpfr_mul(rhs, ft, qv, MPFR_RNDN);
    mpfr_sub(rhs, rhs, pv, MPFR_RNDN);
    mpfr_mul(rhs, rhs, scale, MPFR_RNDN);
    for (size_t i = 0; i < n; ++i) {
      mpfr_pow_ui(row[i], t, unknowns[i].second, MPFR_RNDN);
      mpfr_mul_d(row[i], row[i], ulp(unknowns[i]), MPFR_RNDN);
      if (unknowns[i].first == 'q') {
        mpfr_mul(row[i], row[i], ft, MPFR_RNDN);
        mpfr_neg(row[i], row[i], MPFR_RNDN);
      }
      mpfr_mul(row[i], row[i], scale, MPFR_RNDN);
    }
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < n; ++k) {
        mpfr_mul(tmp, row[i], row[k], MPFR_RNDN);
        mpfr_add(ata[i][k], ata[i][k], tmp, MPFR_RNDN);
      }
      mpfr_mul(tmp, row[i], rhs, MPFR_RNDN);
      mpfr_add(atb[i], atb[i], tmp, MPFR_RNDN);
    }
  }
  // mu: a millionth of the mean diagonal.
  MpV mu;
  for (size_t i = 0; i < n; ++i) mpfr_add(mu, mu, ata[i][i], MPFR_RNDN);
  mpfr_div_ui(mu, mu, n, MPFR_RNDN);
  mpfr_mul_d(mu, mu, 1e-6, MPFR_RNDN);
  for (size_t i = 0; i < n; ++i) mpfr_add(ata[i][i], ata[i][i], mu, MPFR_RNDN);
  const std::vector<MpV> z = gen::Solve(ata, atb);
  LoFit out;
  out.pl.assign(np, 0.0);
  out.ql.assign(nq, 0.0);
  for (const auto& [k, v] : pinnedP) out.pl[k] = v;
  for (size_t i = 0; i < n; ++i)
    (unknowns[i].first == 'p' ? out.pl : out.ql)[unknowns[i].second] = z[i].Nearest() * ulp(unknowns[i]);
  // The error with the lo parts, at the points.
  out.error = 0;
  for (int j = 0; j < kPoints; ++j) {
    MpV qv, pv;
    for (int k = nq - 1; k >= 0; --k) {
      mpfr_mul(qv, qv, ts[j], MPFR_RNDN);
      mpfr_add_d(qv, qv, qh ? qh[k] : 1.0, MPFR_RNDN);
      if (qh) mpfr_add_d(qv, qv, out.ql[k], MPFR_RNDN);
    }
    for (int k = np - 1; k >= 0; --k) {
      mpfr_mul(pv, pv, ts[j], MPFR_RNDN);
      mpfr_add_d(pv, pv, ph[k], MPFR_RNDN);
      mpfr_add_d(pv, pv, out.pl[k], MPFR_RNDN);
    }
    mpfr_div(pv, pv, qv, MPFR_RNDN);
    mpfr_div(pv, pv, fs[j], MPFR_RNDN);
    mpfr_sub_ui(pv, pv, 1, MPFR_RNDN);
    out.error = std::fmax(out.error, std::fabs(pv.Nearest()));
  }
  return out;
}

// The Veltkamp split of a double (2^27 + 1): 26-bit head and the rest.
std::pair<double, double> Veltkamp(double a) {
  volatile double c = a * 134217729.0;
  const double hi = c - (c - a);
  return {hi, a - hi};
}

double Round21(mpfr_srcptr v) {
  mpfr_t h;
  mpfr_init2(h, 21);
  mpfr_set(h, v, MPFR_RNDN);
  const double d = mpfr_get_d(h, MPFR_RNDN);
  mpfr_clear(h);
  return d;
}

void PrintPairs(const char* name, const double* hi, const std::vector<double>& lo, int n) {
  std::printf("    // %s\n    {\n", name);
  for (int k = 0; k < n; ++k)
    std::printf("        {%a, %a},  // %.17g %+.17g\n", hi[k], lo[k], hi[k], lo[k]);
  std::printf("    },\n");
  const auto s = Veltkamp(hi[n - 1]);
  std::printf("    {%a, %a},  // the leading hi part split\n", s.first, s.second);
}

}  // namespace

int main() {
  const LoFit small = FitLo(Piece::Small, kSmallHi, 9, nullptr, 1, 0.0, 1.0 / 64, {{0, -3.8332919812157375e-17}});
  const LoFit mid = FitLo(Piece::Middle, kMidP, 11, kMidQ, 11, 0.015625 - 0.765625, 0.0,
                          {{0, 9.352370023398099e-17}});
  const double yLo = std::sqrt(std::log(8.0)), yHi = 6.06;
  const LoFit tail = FitLo(Piece::Tail, kTailP, 12, kTailQ, 12, yLo, yHi, {});

  double r[512];
  double lh[256], ll[256], sh[512], sl[512];
  for (int k = 0; k < 512; ++k) {
    const int q = k / 256, j = k % 256;
    MpV c;
    mpfr_set_si(c, 2 * j + 1, MPFR_RNDN);
    mpfr_div_ui(c, c, 512, MPFR_RNDN);
    mpfr_add_ui(c, c, 1, MPFR_RNDN);
    mpfr_mul_2si(c, c, q, MPFR_RNDN);
    mpfr_ui_div(c, 1, c, MPFR_RNDN);
    r[k] = Round21(c);
    MpV v(r[k]), rest;
    if (k < 256) {
      MpV l;
      mpfr_log(l, v, MPFR_RNDN);
      mpfr_neg(l, l, MPFR_RNDN);
      lh[k] = Round21(l);
      mpfr_sub_d(rest, l, lh[k], MPFR_RNDN);
      ll[k] = rest.Nearest();
    }
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    mpfr_sqrt(v, v, MPFR_RNDN);
    sh[k] = Round21(v);
    mpfr_sub_d(rest, v, sh[k], MPFR_RNDN);
    sl[k] = rest.Nearest();
  }

  std::printf(
      "// Generated by tools/gen_tables/gen_erfinv64_tables.cpp; do not edit.\n"
      "// The table of the double ErfInv kernel (see erfinv_tables.h).\n"
      "#include \"real/erf/erfinv_tables.h\"\n\n"
      "namespace qmt::erfinv_tables {\n\n"
      "alignas(64) const ErfInv64Table kErfInv64 = {\n");
  PrintPairs("[0, 0.125): c0 .. c8, in t = x^2", kSmallHi, small.pl, 9);
  PrintPairs("[0.125, 0.875): p0 .. p10, in t = x^2 - 0.765625", kMidP, mid.pl, 11);
  PrintPairs("[0.125, 0.875): q0 .. q10", kMidQ, mid.ql, 11);
  PrintPairs("[0.875, 1): p0 .. p11, in y = sqrt(-ln(1 - |x|))", kTailP, tail.pl, 12);
  PrintPairs("[0.875, 1): q0 .. q11", kTailQ, tail.ql, 12);
  std::printf("    // R[k] ~ 1/c_k, 21 bits\n    {\n");
  for (double v : r) std::printf("        %s\n", gen::DoubleRow(v).c_str());
  std::printf("    },\n    // L[j] = -ln R[j]\n    {\n");
  for (int j = 0; j < 256; ++j) std::printf("        {%a, %a},  // %.17g %+.17g\n", lh[j], ll[j], lh[j], ll[j]);
  std::printf("    },\n    // S[k] = sqrt(1 / R[k])\n    {\n");
  for (int k = 0; k < 512; ++k) std::printf("        {%a, %a},  // %.17g %+.17g\n", sh[k], sl[k], sh[k], sl[k]);
  std::printf("    },\n};\n\n}  // namespace qmt::erfinv_tables\n");

  Check(small.pl[0] == -3.8332919812157375e-17 && mid.pl[0] == 9.352370023398099e-17 &&
            mid.ql[0] == 0 && tail.ql[0] == 0,
        "lo parts");
  Check(r[0] == 0.99805068969726562, "R[0]");
  Check(lh[0] == 0.0019512129947543144 && ll[0] == -3.1407313415118602e-10, "L[0]");
  Check(sh[0] == 1.0009756088256836 && sl[0] == 4.7357332535045582e-07, "S[0]");
  // The lo parts are corrections, far below their hi parts.
  std::fprintf(stderr, "relative errors with the lo parts: %.3g %.3g %.3g\n", small.error,
               mid.error, tail.error);
  return 0;
}
