// The element routine of the Erfc kernels, for the double kernel and for
// the float one (a float is widened exactly, its double result rounded to
// float when stored; it has its own two thresholds and no subnormal step).
// See erfc_tables.h for the method.
//
// Everything runs in SSE double arithmetic, which gives the bits of the x87
// unit under a 53-bit significand here: every intermediate stays in the
// normal double range (the smallest are products of two low parts, above
// 2^-300), 2^m stays normal wherever it is used (m >= -1017 below
// 26.543258454250982, and beyond it the scale is 2^(m + 200)), and the only
// subnormal results are formed by a product with a power of two, where a
// 53-bit x87 value stored to double and the SSE product round alike.
#pragma once
#include <cstdint>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "real/erf/erfc_tables.h"

#define QMT_ERFC_INLINE inline __attribute__((always_inline))

namespace qmt::erfc_detail {

using namespace erfc_tables;
using exact::FastTwoSum;
using exact::PairOf;
using exact::Split;
using exact::TwoSum;

// Q(a - p) of row e in double-double: (h, l).
QMT_ERFC_INLINE PairOf<double> Polynomial(const double* r, double a) {
  const auto tt = TwoSum(a, r[kNegPoint]);
  const double t = tt.hi;
  const auto ts = Split(t);
  const double th = ts.hi, tau = tt.lo + ts.lo;  // t + tl = th + tau
  double q = r[kB15];
  for (int k = kB15 - 1; k >= kB6; --k) q = q * t + r[k];
  q = q * t;
  const auto s5 = FastTwoSum(r[kB5Hi], q);
  double h = s5.hi, l = s5.lo + r[kB5Lo];
  // (h + l) (th + tau) + bk for k = 4 .. 0; the product's low terms in Z.
  // The sum bk + P takes the exact two-sum of either order: where the
  // expansion point lies outside its interval (rows 3 and 4, p = 1.25 on
  // [0.68, 1] and p = 1.5 on [1, 1.38]), |P| = |h t| exceeds |b0| (at
  // x = 1.16, P = 0.066 against b0 = 0.034), and the error of a sum that
  // assumes |bk| >= |P| is not exact: results then miss by up to 1 ulp
  // (18% of that interval not correctly rounded). Wherever |bk| >= |P| the
  // two sums give the same pair.
  for (int k = 4; k >= 0; --k) {
    const auto hs = Split(h);
    const double u = l + hs.lo;
    const double p = hs.hi * th;  // 26 x 26 bits: exact
    const double z = k > 0 ? ((u * tau) + hs.hi * tau) + u * th
                           : u * th + (hs.hi * tau + u * tau);
    const auto s = TwoSum(r[kB0Hi + 2 * k], p);
    h = s.hi;
    l = (z + s.lo) + r[kB0Hi + 2 * k + 1];
  }
  return FastTwoSum(h, l);
}

struct Scaled {
  PairOf<double> f;  // erfc(a) 2^-m as Fh + Fl
  int32_t m;
};

// erfc(a) = (Ph + Pl) e^(-x^2) for rows 6..19: e^(-x^2) = 2^m (Gh + Gl).
QMT_ERFC_INLINE Scaled TimesExpMinusSquare(PairOf<double> pp, double x) {
  const auto xs = Split(x);
  const double y = -(xs.hi * xs.hi);  // exact
  const double yl = (xs.lo * xs.lo + xs.hi * xs.lo) + xs.lo * xs.hi;  // -x^2 = y - yl
  const double bigN = y * kInvLn2Over64 + kShifter;
  const double n = bigN - kShifter;
  const int32_t ni = static_cast<int32_t>(LowWord(bigN));
  const int32_t j = ni & 63, m = ni >> 6;
  const double u = y - DoubleOf(kLn2Over64Hi) * n;  // 36 x 17 bits, and Sterbenz: exact
  const double v = -(n * kLn2Over64Lo);
  const auto r1 = TwoSum(u, v);
  const auto rr = TwoSum(r1.hi, -yl);
  const double r = rr.hi, rho = r1.lo + rr.lo;
  const double g = ((((kG6 * r + kG5) * r + kG4) * r + kG3) * r + kG2) * r * r;
  const double e1 = r + g;
  const double e1l = r + (g - e1);
  const auto es = Split(e1);
  const double el = rho + (e1l + es.lo);
  const double th = kErfcExpHi[j], tl = kErfcExpLo[j];
  const double gl0 = (tl * el + th * el) + tl * es.hi;
  const auto gs = TwoSum(th, th * es.hi);  // 26 x 26 bits: exact
  const double gl = gl0 + (gs.lo + tl);
  const auto ps = Split(pp.hi), qs = Split(gs.hi);
  const double fh = ps.hi * qs.hi;  // exact
  const double pl = pp.lo + ps.lo, ql = gl + qs.lo;
  const double fl = (pl * qs.hi) + ((pl * ql) + ps.hi * ql);
  return {{fh, fl}, m};
}

// 2^k for a biased exponent field k (1..2046).
QMT_ERFC_INLINE double Pow2Field(int32_t field) {
  return DoubleOf(static_cast<uint64_t>(field & 0x7FF) << 52);
}

// The double routine's thresholds, or the float one's.
struct Double {
  static constexpr uint64_t kLower = kLower64, kUpper = kUpper64;
  static constexpr bool kSubnormalStep = true;
};
struct Single {
  static constexpr uint64_t kLower = kLower32, kUpper = kUpper32;
  static constexpr bool kSubnormalStep = false;
};

// erfc(x). *underflow is set when the result was flushed to zero (to be
// reported); NaN, infinities and every other element leave it alone.
template <class P>
QMT_ERFC_INLINE double Erfc(double x, bool* underflow) {
  const uint64_t bits = BitsOf(x);
  const uint64_t absBits = bits & 0x7FFFFFFFFFFFFFFFull;
  const uint32_t highAbs = static_cast<uint32_t>(absBits >> 32);
  if (__builtin_expect(highAbs >= kExpAllOnesHigh, 0)) {
    if (absBits > 0x7FF0000000000000ull) return x * x;  // the quiet NaN
    return (bits >> 63) ? 2.0 : 0.0;
  }
  if (__builtin_expect(highAbs < kTinyHigh, 0)) return 1.0 + x;
  const double tiny = DoubleOf(kSmallestNormalPlus);
  if (x <= DoubleOf(P::kLower)) return 2.0 - tiny;
  if (__builtin_expect(x >= DoubleOf(P::kUpper), 0)) {
    *underflow = true;
    double t = tiny;
    asm("" : "+x"(t));  // at run time: raises underflow and inexact
    return t * t;
  }
  const double a = DoubleOf(absBits);
  const double one = 1.0 + a;
  const double sq = one * one;
  const double w = sq * sq;
  const int32_t e = static_cast<int32_t>(HighWord(w) >> 20) - 1023;
  const PairOf<double> pp = Polynomial(kErfcTable[e], a);
  PairOf<double> f = pp;
  int32_t m = 0;
  if (e > kLastPlainRow) {
    const Scaled s = TimesExpMinusSquare(pp, x);
    f = s.f;
    m = s.m;
  }
  if (bits >> 63) {
    const double scale = Pow2Field(m + 1023);
    const auto aa = FastTwoSum(2.0, -(scale * f.hi));
    const auto bb = TwoSum(aa.hi, -(scale * f.lo));
    return bb.hi + (aa.lo + bb.lo);
  }
  if (!P::kSubnormalStep || x < DoubleOf(kSubnormal64)) return (f.hi + f.lo) * Pow2Field(m + 1023);
  // A subnormal result: on a copy scaled by 2^200.
  const double up = Pow2Field(m + 1223);
  const double hs = f.hi * up, ls = f.lo * up;
  const double down = DoubleOf(dd::kTwoM200Bits);
  if (x > DoubleOf(kDirect64)) {
    // Below 2^-1034: the scaled sum rounded, then rounded to the subnormal
    // format by the product; v^2 (zero) raises the underflow flag.
    double v = (hs + ls) * down;
    asm("" : "+x"(v));
    return v + v * v;
  }
  const double s = hs + ls;
  const double d = (hs - s) + ls;
  return dd::UnscaleOnce(s, d);
}

}  // namespace qmt::erfc_detail
