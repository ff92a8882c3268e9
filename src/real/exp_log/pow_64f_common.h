// Pieces of the double Pow and Powx kernels: the special-value table that
// both kernels share, and the accurate power (Pow A53, Powx A50 and A53).
//
// Accurate power, double arithmetic on the x87 unit with a 53-bit
// significand (under the caller's guard):
//   x = 2^e m, i = round(512 (m - 1)), d = m R[i] - G exactly (R[i] has 24
//   bits: m is split at 26 bits so that both partial products are exact);
//   log2 x = e + L[i] + d + d (Q0 + d (Q1 + ... + d Q6)), |d| < 2^-9,
//   as a double-double (every low part and rounding error in the low half;
//   the series' error is below 2^-80 relative);
//   t = y log2 x as a double-double (Dekker's product);
//   k = round(128 t) by the shifter 1.5 * 2^45, j = k & 127, n = k >> 7,
//   r = t - k/128 with the low parts, |r| <= 1/256;
//   2^t = 2^n (X_hi[j] + (X_hi[j] p(r) + X_lo[j])), p(r) = H1 r +
//   (H2 + H3 r) r^2 + (H4 + H5 r) r^4 ~ 2^r - 1 to 2^-60 relative.
// The error before the final rounding is below 2^-60 relative: the result
// is within 0.51 ulp (measured maxima in tests/data/ulp_max.txt).
#pragma once
#include <cstdint>

#include "frame/bits.h"
#include "frame/x87.h"
#include "real/exp_log/pow_common.h"
#include "real/exp_log/pow_tables.h"

namespace qmt::pow64 {

using namespace pow_tables;
using pow_common::ExponentClass;
using pow_common::Pair;
using pow_common::PairOf;

// The kernels that evaluate the accurate power are compiled for x87 double
// arithmetic (see pow_64f.cpp): double values live on the x87 unit, where
// the guard rounds every operation to 53 bits, and spill as 64-bit stores.
using Real = double;

constexpr uint64_t kPlusInf = 0x7FF0000000000000ull;
constexpr uint64_t kMinusInf = 0xFFF0000000000000ull;
constexpr uint64_t kDomainNaN = 0xFFF8000000000000ull;

inline double Quiet(double v) { return static_cast<double>(x87::Opaque(v)); }

// The special-value table, in its order. Returns true when the table
// decides the element (result in *out, *domain set for a reported one);
// false for a negative finite base with an integer exponent and for
// ordinary elements, which the caller computes.
inline bool SpecialValue(double x, double y, ExponentClass cls, double* out, bool* domain) {
  const uint64_t bx = BitsOf(x), by = BitsOf(y);
  const uint64_t ax = bx & 0x7FFFFFFFFFFFFFFFull, ay = by & 0x7FFFFFFFFFFFFFFFull;
  const bool yNegative = by >> 63;
  const bool odd = cls == pow_common::kOdd;
  *domain = false;
  if (ay == 0 || bx == 0x3FF0000000000000ull) {
    *out = 1.0;
  } else if (bx == 0xBFF0000000000000ull && ay == kPlusInf) {
    *out = 1.0;
  } else if (ax > kPlusInf) {
    *out = Quiet(x);
  } else if (ay > kPlusInf) {
    *out = Quiet(y);
  } else if (ax == 0 && by == kMinusInf) {
    *out = DoubleOf(kPlusInf);
    *domain = true;
  } else if (ay == kPlusInf) {
    const bool big = ax > 0x3FF0000000000000ull;
    *out = big == !yNegative ? DoubleOf(kPlusInf) : 0.0;
  } else if (bx == kPlusInf) {
    *out = yNegative ? 0.0 : DoubleOf(kPlusInf);
  } else if (bx == kMinusInf) {
    if (yNegative) *out = odd ? -0.0 : 0.0;
    else *out = DoubleOf(odd ? kMinusInf : kPlusInf);
  } else if (bx == 0) {
    *out = yNegative ? DoubleOf(kPlusInf) : 0.0;
    *domain = yNegative;
  } else if (bx == 0x8000000000000000ull) {
    if (yNegative) *out = DoubleOf(odd ? kMinusInf : kPlusInf);
    else *out = odd ? -0.0 : 0.0;
    *domain = yNegative;
  } else if ((bx >> 63) && cls == pow_common::kNotInteger) {
    *out = DoubleOf(kDomainNaN);
    *domain = true;
  } else {
    return false;
  }
  return true;
}

// Where the ordinary evaluation stops.
enum class Outcome {
  kDone,      // v and n are set
  kHuge,      // |y log2 x| >= 2^12: +inf or +0 by the signs of y and log2 x
};

struct Core {
  Real xh, q;    // 2^(t - n) = xh + q, in [0.99, 2)
  int32_t n;
  bool positiveT;       // for kHuge: the sign of y log2 x
};

// x^y up to the scale 2^n, for N elements at once: a positive normal a
// (2^eAdjust a is the base) and a finite, nonzero y in each. Every step is
// taken for all N lanes before the next (see pow_common::EachLane). Returns
// false when some lane has |y log2 x| >= 2^12 (kHuge): with N = 1, c holds
// the sign of y log2 x; with N > 1, nothing is set.
template <int N>
inline bool EvaluateLanes(const double (&a)[N], const int32_t (&eAdjust)[N], const double (&y)[N],
                          Core (&c)[N]) {
  struct Lane {
    double a, y, m, mh;
    int32_t eAdjust, e, k;
    uint32_t H, i, j;
    Real R, ml, base, series, tail, tlo, s, r, r2, xh, p1, p2, p3;
    PairOf<Real> d, h, lambda, t;
  } l[N];
  using pow_common::EachLane;
  for (int k = 0; k < N; ++k) {
    l[k].a = a[k];
    l[k].y = y[k];
    l[k].eAdjust = eAdjust[k];
  }
  EachLane(l, [](Lane& e) { e.H = HighWord(e.a); });
  EachLane(l, [](Lane& e) { e.m = pow_common::SignificandOf(e.a); });
  EachLane(l, [](Lane& e) { e.i = ((e.H & 0xFFC00) + 0x400) >> 11; });
  EachLane(l, [](Lane& e) { e.R = kR512[e.i]; });
  const Real g = DoubleOf(kGBits);
  // m = mh + ml with mh the top 26 bits: mh R and ml R are exact, and
  // mh R - G is exact (both within a factor 2 of each other).
  EachLane(l, [](Lane& e) { e.mh = DoubleOf(BitsOf(e.m) & 0xFFFFFFFFF8000000ull); });
  EachLane(l, [](Lane& e) { e.ml = static_cast<Real>(e.m) - e.mh; });
  EachLane(l, [g](Lane& e) { e.d = pow_common::TwoSum(e.mh * e.R - g, e.ml * e.R); });
  // The exponent of a, plus 1 when m >= 1.4990234375 (the -1 in L[i]).
  EachLane(l, [](Lane& e) { e.e = (static_cast<int32_t>(e.H - kAccLogHighBias) >> 20) + e.eAdjust; });
  EachLane(l, [](Lane& e) { e.base = static_cast<Real>(e.e) + kL512[e.i].hi; });  // exact: hi is short
  EachLane(l, [](Lane& e) { e.h = pow_common::TwoSum(e.base, e.d.hi); });

  for (int k = 0; k < N; ++k) {
    const uint32_t hy = HighWord(l[k].y);
    const uint32_t hh = HighWord(static_cast<double>(l[k].h.hi));
    if (((hy >> 20) & 0x7FF) + ((hh >> 20) & 0x7FF) >= 2 * 1023 + 12) {
      if (N == 1) c[k].positiveT = (hy >> 31) == (hh >> 31);
      return false;
    }
  }
  EachLane(l, [](Lane& e) {
    const Real dh = e.d.hi;
    e.series =
        dh * (kQ0 + dh * (kQ1 + dh * (kQ2 + dh * (kQ3 + dh * (kQ4 + dh * (kQ5 + dh * kQ6))))));
  });
  EachLane(l, [](Lane& e) {
    e.tail = ((static_cast<Real>(kL512[e.i].lo) + e.d.lo) + e.h.lo) + e.series;
  });
  EachLane(l, [](Lane& e) { e.lambda = pow_common::FastTwoSum(e.h.hi, e.tail); });

  EachLane(l, [](Lane& e) { e.t = pow_common::TwoProduct(static_cast<Real>(e.y), e.lambda.hi); });
  EachLane(l, [](Lane& e) { e.tlo = e.t.lo + static_cast<Real>(e.y) * e.lambda.lo; });
  const Real shifter = kShifter128;
  EachLane(l, [shifter](Lane& e) { e.s = e.t.hi + shifter; });
  EachLane(l, [](Lane& e) {
    e.k = static_cast<int32_t>(LowWord(static_cast<double>(e.s)));
    e.j = static_cast<uint32_t>(e.k) & 127;
  });
  EachLane(l, [shifter](Lane& e) { e.r = (e.t.hi - (e.s - shifter)) + e.tlo; });

  EachLane(l, [](Lane& e) { e.r2 = e.r * e.r; });
  EachLane(l, [](Lane& e) { e.xh = kExp2Of128[e.j].hi; });
  EachLane(l, [](Lane& e) { e.p1 = kH1 * e.r; });
  EachLane(l, [](Lane& e) { e.p2 = (kH2 + kH3 * e.r) * e.r2; });
  EachLane(l, [](Lane& e) { e.p3 = (kH4 + kH5 * e.r) * (e.r2 * e.r2); });
  for (int k = 0; k < N; ++k) {
    const Lane& e = l[k];
    c[k].xh = e.xh;
    c[k].q = ((e.xh * e.p3 + e.xh * e.p2) + e.xh * e.p1) + kExp2Of128[e.j].lo;
    c[k].n = e.k >> 7;
  }
  return true;
}

// x^y up to the scale 2^n, for a positive normal a (2^eAdjust a is the
// base) and a finite, nonzero y.
inline Outcome Evaluate(double a, int32_t eAdjust, double y, Core* c) {
  const double as[1] = {a}, ys[1] = {y};
  const int32_t adjust[1] = {eAdjust};
  Core cs[1];
  const bool done = EvaluateLanes<1>(as, adjust, ys, cs);
  *c = cs[0];
  return done ? Outcome::kDone : Outcome::kHuge;
}

// The arguments the ordinary path takes: x positive, normal, finite and not
// 1; y finite with a nonzero high word. A base of 1 goes to the one-element
// routine, whose table gives 1 for every y: on the ordinary path Dekker's
// split of y leaves the double range for |y| near the largest double, and
// y log2 x would come out a NaN instead of 0.
inline bool OrdinaryArguments(double x, double y) {
  const uint32_t hx = HighWord(x), hy = HighWord(y);
  return hx - 0x00100000u < 0x7FE00000u && (hy & 0x7FF00000) != 0x7FF00000 &&
         (hy & 0x7FFFFFFF) != 0 && BitsOf(x) != 0x3FF0000000000000ull;
}

// The ordinary path of the pair loops: OrdinaryArguments, and no overflow,
// underflow or subnormal result. Returns false when the element must take
// the one-element routine.
inline bool Ordinary(double x, double y, double* out) {
  if (!OrdinaryArguments(x, y)) return false;
  Core c;
  if (Evaluate(x, 0, y, &c) != Outcome::kDone || c.n > 1022 || c.n < -963) return false;
  *out = (c.xh + c.q) * pow_common::Pow2(c.n);
  return true;
}

// The ordinary path for N elements at once (N a multiple of 2), where every
// element is one that Ordinary takes: returns false, with nothing stored,
// otherwise, and the caller goes by pairs.
template <int N>
inline bool OrdinaryGroup(const double (&x)[N], const double (&y)[N], double* out) {
  bool ordinary = true;
  for (int k = 0; k < N; ++k) ordinary &= OrdinaryArguments(x[k], y[k]);
  if (!ordinary) return false;
  const int32_t eAdjust[N] = {};
  Core c[N];
  if (!EvaluateLanes<N>(x, eAdjust, y, c)) return false;
  for (int k = 0; k < N; ++k)
    if (c[k].n > 1022 || c[k].n < -963) return false;
  double r[N];
  for (int k = 0; k < N; ++k) r[k] = (c[k].xh + c[k].q) * pow_common::Pow2(c[k].n);
  for (int k = 0; k < N; ++k) out[k] = r[k];
  return true;
}

// Elements taken together by the Pow and Powx loops before they go by pairs.
constexpr int kGroup = 4;

// (xh + q) 2^n rounded once to double, for any n.
inline double Scale(const Core& c) {
  if (c.n >= 1025) return DoubleOf(kPlusInf);
  if (c.n < -1075) return 0.0;
  // 2^n is exact in the extended format, and so are its products here.
  const long double scale = Ext80Pow2(static_cast<uint32_t>(c.n + 16383));
  const long double minNormal = 0x1p-1022L;
  const long double v = (static_cast<long double>(c.xh) + c.q) * scale;
  if (v >= minNormal) return static_cast<double>(v);  // normal, or overflowing
  // Subnormal: v would be rounded to 53 bits and again by the store.
  // Round the exact sum a + b once to the grid of 2^-1074 instead: a1 is a'
  // on that grid, and the rest (below half a unit) is rounded alone.
  const Pair ab = pow_common::FastTwoSum(c.xh * scale, c.q * scale);  // exact products
  const long double a1 = (ab.hi + minNormal) - minNormal;
  const long double mid = 0x1.8p-1022L;
  const long double rest = (((ab.hi - a1) + ab.lo) + mid) - mid;
  return static_cast<double>(a1 + rest);
}

// The one-element routine: every element the pair loop does not take.
// Returns true for a reported element.
inline bool OneElement(double x, double y, ExponentClass cls, double* out) {
  bool domain;
  if (SpecialValue(x, y, cls, out, &domain)) return domain;
  const bool negate = (BitsOf(x) >> 63) && cls == pow_common::kOdd;
  double a = DoubleOf(BitsOf(x) & 0x7FFFFFFFFFFFFFFFull);
  int32_t eAdjust = 0;
  if (HighWord(a) < 0x00100000) {
    a *= 0x1p52;  // subnormal base: exact
    eAdjust = -52;
  }
  Core c;
  double r;
  if (Evaluate(a, eAdjust, y, &c) == Outcome::kHuge)
    r = c.positiveT ? DoubleOf(kPlusInf) : 0.0;
  else
    r = Scale(c);
  *out = negate ? -r : r;
  return false;
}

}  // namespace qmt::pow64
