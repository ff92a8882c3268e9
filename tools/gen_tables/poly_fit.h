// Polynomial fits for the table generators, in MPFR at a high precision.
//
// FitPolynomial gives the coefficients a_0 .. a_n of sum a_k t^k that
// interpolates f at the Chebyshev nodes of [tlo, thi]: close to the minimax
// polynomial of that degree (within a small factor of its error), and, on
// the narrow intervals the kernels use, equal to the Taylor coefficients of
// f about t = 0 in their leading terms to far beyond double-double
// precision. Coefficients given in `pinned` are kept as they are and the
// others are fitted to f minus the pinned terms, at as many nodes as there
// are free coefficients.
#pragma once
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace gen {

constexpr mpfr_prec_t kFitPrecision = 640;

// An MPFR number that can be copied and kept in containers.
struct MpV {
  mpfr_t v;
  MpV() { mpfr_init2(v, kFitPrecision); mpfr_set_zero(v, 1); }
  explicit MpV(double d) { mpfr_init2(v, kFitPrecision); mpfr_set_d(v, d, MPFR_RNDN); }
  MpV(const MpV& o) { mpfr_init2(v, kFitPrecision); mpfr_set(v, o.v, MPFR_RNDN); }
  MpV& operator=(const MpV& o) { mpfr_set(v, o.v, MPFR_RNDN); return *this; }
  ~MpV() { mpfr_clear(v); }
  operator mpfr_ptr() { return v; }
  operator mpfr_srcptr() const { return v; }
  double Nearest() const { return mpfr_get_d(v, MPFR_RNDN); }
};

// The exact sum of two doubles.
inline MpV SumOf(double hi, double lo) {
  MpV r(hi);
  mpfr_add_d(r, r, lo, MPFR_RNDN);
  return r;
}

using Fn = std::function<void(mpfr_ptr out, mpfr_srcptr t)>;

// Solves m x = r by Gaussian elimination with partial pivoting.
inline std::vector<MpV> Solve(std::vector<std::vector<MpV>> m, std::vector<MpV> r) {
  const size_t n = r.size();
  MpV tmp, f;
  for (size_t c = 0; c < n; ++c) {
    size_t piv = c;
    for (size_t i = c + 1; i < n; ++i)
      if (mpfr_cmpabs(m[i][c], m[piv][c]) > 0) piv = i;
    std::swap(m[c], m[piv]);
    std::swap(r[c], r[piv]);
    if (mpfr_zero_p(m[c][c])) {
      std::fprintf(stderr, "singular fit system\n");
      std::exit(1);
    }
    for (size_t i = c + 1; i < n; ++i) {
      mpfr_div(f, m[i][c], m[c][c], MPFR_RNDN);
      for (size_t k = c; k < n; ++k) {
        mpfr_mul(tmp, f, m[c][k], MPFR_RNDN);
        mpfr_sub(m[i][k], m[i][k], tmp, MPFR_RNDN);
      }
      mpfr_mul(tmp, f, r[c], MPFR_RNDN);
      mpfr_sub(r[i], r[i], tmp, MPFR_RNDN);
    }
  }
  std::vector<MpV> x(n);
  for (size_t c = n; c-- > 0;) {
    mpfr_set(x[c], r[c], MPFR_RNDN);
    for (size_t k = c + 1; k < n; ++k) {
      mpfr_mul(tmp, m[c][k], x[k], MPFR_RNDN);
      mpfr_sub(x[c], x[c], tmp, MPFR_RNDN);
    }
    mpfr_div(x[c], x[c], m[c][c], MPFR_RNDN);
  }
  return x;
}

inline std::vector<MpV> FitPolynomial(int degree, const MpV& tlo, const MpV& thi, const Fn& f,
                                      const std::map<int, MpV>& pinned = {}) {
  std::vector<int> freeIdx;
  for (int k = 0; k <= degree; ++k)
    if (!pinned.count(k)) freeIdx.push_back(k);
  const size_t n = freeIdx.size();
  MpV mid, half, pi, c, t, ft, pw, term;
  mpfr_add(mid, tlo, thi, MPFR_RNDN);
  mpfr_div_ui(mid, mid, 2, MPFR_RNDN);
  mpfr_sub(half, thi, tlo, MPFR_RNDN);
  mpfr_div_ui(half, half, 2, MPFR_RNDN);
  mpfr_const_pi(pi, MPFR_RNDN);
  std::vector<std::vector<MpV>> m(n, std::vector<MpV>(n));
  std::vector<MpV> r(n);
  for (size_t j = 0; j < n; ++j) {
    // t_j = mid + half cos((2j + 1) pi / (2n))
    mpfr_mul_ui(c, pi, 2 * j + 1, MPFR_RNDN);
    mpfr_div_ui(c, c, 2 * n, MPFR_RNDN);
    mpfr_cos(c, c, MPFR_RNDN);
    mpfr_mul(t, c, half, MPFR_RNDN);
    mpfr_add(t, t, mid, MPFR_RNDN);
    f(ft, t);
    for (const auto& [k, a] : pinned) {
      mpfr_pow_ui(pw, t, k, MPFR_RNDN);
      mpfr_mul(term, pw, a, MPFR_RNDN);
      mpfr_sub(ft, ft, term, MPFR_RNDN);
    }
    mpfr_set(r[j], ft, MPFR_RNDN);
    for (size_t i = 0; i < n; ++i) mpfr_pow_ui(m[j][i], t, freeIdx[i], MPFR_RNDN);
  }
  const std::vector<MpV> x = Solve(m, r);
  std::vector<MpV> a(degree + 1);
  for (const auto& [k, v] : pinned) a[k] = v;
  for (size_t i = 0; i < n; ++i) a[freeIdx[i]] = x[i];
  return a;
}

// The largest error |p(t) - f(t)| / |f(t)| over `samples` points of [tlo, thi].
inline double MaxRelativeError(const std::vector<MpV>& a, const MpV& tlo, const MpV& thi,
                               const Fn& f, int samples = 2000) {
  MpV t, ft, p, step;
  mpfr_sub(step, thi, tlo, MPFR_RNDN);
  mpfr_div_ui(step, step, samples, MPFR_RNDN);
  double worst = 0;
  for (int s = 0; s <= samples; ++s) {
    mpfr_mul_ui(t, step, s, MPFR_RNDN);
    mpfr_add(t, t, tlo, MPFR_RNDN);
    f(ft, t);
    mpfr_set_zero(p, 1);
    for (size_t k = a.size(); k-- > 0;) {
      mpfr_mul(p, p, t, MPFR_RNDN);
      mpfr_add(p, p, a[k], MPFR_RNDN);
    }
    mpfr_sub(p, p, ft, MPFR_RNDN);
    mpfr_div(p, p, ft, MPFR_RNDN);
    worst = std::fmax(worst, std::fabs(mpfr_get_d(p, MPFR_RNDN)));
  }
  return worst;
}

// v as hi + lo: hi is v truncated toward zero to `bits` significant bits (53
// for a full double), lo the rest rounded to nearest double. With hi no
// larger in magnitude than v, hi and lo have the same sign.
inline std::pair<double, double> TruncatedPair(const MpV& v, int bits = 53) {
  mpfr_t h;
  mpfr_init2(h, bits);
  mpfr_set(h, v, MPFR_RNDZ);
  const double hi = mpfr_get_d(h, MPFR_RNDN);
  mpfr_clear(h);
  MpV rest;
  mpfr_sub_d(rest, v, hi, MPFR_RNDN);
  return {hi, rest.Nearest()};
}

}  // namespace gen
