// The element routine of the Erf kernels, shared by the float and double
// kernels (a float is widened exactly and its double result rounded to
// float when stored). See erf_tables.h for the method.
//
// The ordinary arguments (2^-40 <= |x| < 5.92158719) run in SSE double
// arithmetic: every intermediate stays in the normal double range there
// (|t| >= 2^-55 or t = 0, and the smallest product, of two low parts, is
// above 2^-300), so each operation gives the bits that the x87 unit gives
// under a 53-bit significand, rounding to nearest being set by the guard.
// The tiny arguments, whose scaled products and results may be subnormal,
// run on the x87 unit itself under that precision, where the extended
// exponent range keeps every intermediate exact as the method needs (and
// no denormals-are-zero setting can reach a subnormal argument).
#pragma once
#include <cstdint>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "frame/x87.h"
#include "real/erf/erf_tables.h"

#define QMT_ERF_INLINE inline __attribute__((always_inline))

namespace qmt::erf_detail {

using namespace erf_tables;
using exact::FastTwoSum;
using exact::Split;

// +1 or -1 by the sign bit.
inline constexpr double kSign[2] = {1.0, -1.0};

// |x| < 2^-40, on the x87 unit (53-bit significand): (2/sqrt(pi)) x.
// x = +-0 comes back unchanged. Cold: called out of line.
__attribute__((noinline)) inline double ErfTiny(long double x, uint64_t absBits) {
  if (absBits == 0) return static_cast<double>(x);
  const long double up = DoubleOf(kTwoP200);
  const long double kh = DoubleOf(kKh), kl = kKl;
  if (absBits < kDirectProductBits) {
    // Below 2^-1034 the double-double form would lose its low part to the
    // subnormal rounding anyway: x K rounded to 53 bits, then stored.
    return static_cast<double>(x87::Opaque(x) * static_cast<long double>(DoubleOf(kK)));
  }
  const long double big = x87::Opaque(x) * up;  // exact
  const auto xs = Split(big);
  const long double h = xs.hi * kh;  // 26 x 25 bits: exact
  const long double l = (xs.hi * kl + xs.lo * kl) + xs.lo * kh;
  if (absBits >= kSubnormalResultBits) {
    // A normal result: the scaled sum rounded, then scaled back exactly.
    return static_cast<double>((h + l) * static_cast<long double>(DoubleOf(kTwoM200)));
  }
  // A subnormal result, rounded once.
  return dd::UnscaleOnce(h, static_cast<long double>(static_cast<double>(l)));
}

// 2^-40 <= a < 0.125: K a + D a^3 + a^5 S(a^2).
QMT_ERF_INLINE double ErfSmall(double a) {
  const double z = a * a;
  const double a3 = a * z;
  const double tail = ((((kS13 * z + kS11) * z + kS9) * z + kS7) * z + kS5) * z * a3;
  const auto a3s = Split(a3);
  const double dh = DoubleOf(kDh);
  const double bigA = dh * a3s.hi;  // 26 x 26 bits: exact
  const double bigB = (kDl * a3s.lo + dh * a3s.lo) + kDl * a3s.hi;
  const auto as = Split(a);
  const double kh = DoubleOf(kKh);
  const double bigM = kh * as.hi;  // 25 x 26 bits: exact
  const double m = (kh * as.lo + kKl * as.lo) + kKl * as.hi;
  const auto s1 = FastTwoSum(bigA, tail);
  const auto s2 = FastTwoSum(bigM, s1.hi);
  return s2.hi + ((m + (bigB + s1.lo)) + s2.lo);
}

// 0.125 <= a < 5.92158719, row i: a0 + a1 t + a2 t^2 in double-double by
// Horner's rule, plus t^3 R(t) in double added once at the end.
QMT_ERF_INLINE double ErfInterval(double a, uint32_t highAbs) {
  const double* r = kErfTable[(highAbs - kRowBaseHigh) >> kRowShift];
  const double t = a + r[kNegCentre];  // exact: a and mu share the binade
  double tail = r[kA14];
  for (int k = kA14 - 1; k >= kA3; --k) tail = tail * t + r[k];
  tail = tail * t;
  tail = tail * t;
  tail = tail * t;
  const auto ts = Split(t);
  const double h1 = r[kA2Hi] * ts.hi;  // 25 x 26 bits: exact
  const double l1 = (r[kA2Lo] * ts.lo + r[kA2Hi] * ts.lo) + r[kA2Lo] * ts.hi;
  const auto s = FastTwoSum(r[kA1Hi], h1);
  const double v = (l1 + s.lo) + r[kA1Lo];
  const auto ss = Split(s.hi);
  const double w = v + ss.lo;
  const double h2 = ss.hi * ts.hi;  // 26 x 26 bits: exact
  const double l2 = (ts.lo * w + ss.hi * ts.lo) + w * ts.hi;
  const auto s3 = FastTwoSum(r[kA0Hi], h2);
  const double rest = ((l2 + s3.lo) + r[kA0Lo]) + tail;
  return s3.hi + rest;
}

// +-(1 + 2^-200): +-1, with the addition made at run time (inexact).
QMT_ERF_INLINE double Saturated(double sign) {
  double one = 1.0;
  asm("" : "+x"(one));
  return sign * (one + DoubleOf(kTwoM200));
}

// erf(x) for a double x that is not tiny (|x| >= 2^-40).
QMT_ERF_INLINE double ErfOrdinary(double x, uint64_t bits) {
  const uint64_t absBits = bits & 0x7FFFFFFFFFFFFFFFull;
  const uint32_t highAbs = static_cast<uint32_t>(absBits >> 32);
  const double sign = kSign[bits >> 63];
  if (highAbs >= kExpAllOnesHigh) {
    if (absBits > 0x7FF0000000000000ull) return x + x;  // the quiet NaN
    return sign;
  }
  if (absBits >= kSaturateBits) return Saturated(sign);
  const double a = DoubleOf(absBits);
  if (highAbs < kSmallHigh) return sign * ErfSmall(a);
  return sign * ErfInterval(a, highAbs);
}

// ---- lanes --------------------------------------------------------------
// The steps of ErfSmall and ErfInterval on E lanes of packed doubles
// (dd::Lanes), lane by lane the same operations, for blocks whose every
// element is ordinary and not tiny (2^-40 <= |x| < 5.92158719, so no NaN or
// infinity). Each lane computes both forms, each on its own a where that
// form is its own and on a stand-in (0.0625 for the small form, 0.5 for
// the interval form) elsewhere, so that no lane reads a row outside the
// table or raises a flag that its element alone would not; the sign is
// put back by the same product with +-1.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // lanes stay inside inlined code

template <int E> using V = dd::Lanes<E>;
template <int E> using VI = dd::LanesI<E>;
template <int E> using PV = exact::PairOf<V<E>>;

template <int E>
QMT_ERF_INLINE V<E> Splat(double v) {
  return V<E>{} + v;
}

// G groups of E lanes side by side: every step is written for all groups
// at once, so that the independent chains of the groups interleave.
#define QMT_ERF_EACH(statement) \
  for (int g = 0; g < G; ++g) {  \
    statement;                   \
  }

template <int E, int G>
QMT_ERF_INLINE void ErfSmallLanes(const V<E> (&a)[G], V<E> (&out)[G]) {
  const double dh = DoubleOf(kDh), kh = DoubleOf(kKh);
  V<E> z[G], a3[G], tail[G];
  QMT_ERF_EACH(z[g] = a[g] * a[g]);
  QMT_ERF_EACH(a3[g] = a[g] * z[g]);
  QMT_ERF_EACH(tail[g] = ((((kS13 * z[g] + kS11) * z[g] + kS9) * z[g] + kS7) * z[g] + kS5) * z[g] * a3[g]);
  for (int g = 0; g < G; ++g) {
    const PV<E> a3s = dd::SplitLanes(a3[g]);
    const V<E> bigA = dh * a3s.hi;
    const V<E> bigB = (kDl * a3s.lo + dh * a3s.lo) + kDl * a3s.hi;
    const PV<E> as = dd::SplitLanes(a[g]);
    const V<E> bigM = kh * as.hi;
    const V<E> m = (kh * as.lo + kKl * as.lo) + kKl * as.hi;
    const PV<E> s1 = FastTwoSum(bigA, tail[g]);
    const PV<E> s2 = FastTwoSum(bigM, s1.hi);
    out[g] = s2.hi + ((m + (bigB + s1.lo)) + s2.lo);
  }
}

template <int E, int G>
QMT_ERF_INLINE void ErfIntervalLanes(const V<E> (&a)[G], V<E> (&out)[G]) {
  // The row of each lane, and its entries as lanes.
  V<E> c[G][kRowLength];
  for (int g = 0; g < G; ++g) {
    const VI<E> high = dd::BitsOfLanes<E>(a[g]) >> 32;
    const double* rows[E];
    for (int l = 0; l < E; ++l)
      rows[l] = kErfTable[(static_cast<uint32_t>(high[l]) - kRowBaseHigh) >> kRowShift];
    dd::TransposedRowsAll<E, kRowLength>(rows, c[g]);
  }
  V<E> t[G], tail[G];
  QMT_ERF_EACH(t[g] = a[g] + c[g][kNegCentre]);
  QMT_ERF_EACH(tail[g] = c[g][kA14]);
  for (int k = kA14 - 1; k >= kA3; --k) QMT_ERF_EACH(tail[g] = tail[g] * t[g] + c[g][k]);
  QMT_ERF_EACH(tail[g] = tail[g] * t[g]);
  QMT_ERF_EACH(tail[g] = tail[g] * t[g]);
  QMT_ERF_EACH(tail[g] = tail[g] * t[g]);
  for (int g = 0; g < G; ++g) {
    const V<E>* r = c[g];
    const PV<E> ts = dd::SplitLanes(t[g]);
    const V<E> h1 = r[kA2Hi] * ts.hi;
    const V<E> l1 = (r[kA2Lo] * ts.lo + r[kA2Hi] * ts.lo) + r[kA2Lo] * ts.hi;
    const PV<E> s = FastTwoSum(r[kA1Hi], h1);
    const V<E> v = (l1 + s.lo) + r[kA1Lo];
    const PV<E> ss = dd::SplitLanes(s.hi);
    const V<E> w = v + ss.lo;
    const V<E> h2 = ss.hi * ts.hi;
    const V<E> l2 = (ts.lo * w + ss.hi * ts.lo) + w * ts.hi;
    const PV<E> s3 = FastTwoSum(r[kA0Hi], h2);
    const V<E> rest = ((l2 + s3.lo) + r[kA0Lo]) + tail[g];
    out[g] = s3.hi + rest;
  }
}

// erf of G groups of E ordinary, not tiny lanes.
template <int E, int G>
QMT_ERF_INLINE void ErfLanes(const V<E> (&x)[G], V<E> (&out)[G]) {
  V<E> aSmall[G], aInterval[G], sign[G], rs[G], ri[G];
  VI<E> small[G];
  for (int g = 0; g < G; ++g) {
    const VI<E> bits = dd::BitsOfLanes<E>(x[g]);
    const V<E> a = dd::LanesOfBits<E>(bits & 0x7FFFFFFFFFFFFFFFll);
    small[g] = a < DoubleOf(static_cast<uint64_t>(kSmallHigh) << 32);
    aSmall[g] = small[g] ? a : Splat<E>(0.0625);
    aInterval[g] = small[g] ? Splat<E>(0.5) : a;
    sign[g] = bits < 0 ? Splat<E>(-1.0) : Splat<E>(1.0);
  }
  ErfSmallLanes<E, G>(aSmall, rs);
  ErfIntervalLanes<E, G>(aInterval, ri);
  QMT_ERF_EACH(out[g] = sign[g] * (small[g] ? rs[g] : ri[g]));
}
#undef QMT_ERF_EACH

// True when x needs the one-element routine: tiny (|x| < 2^-40, zeros and
// subnormals included), saturated, infinite or NaN.
QMT_ERF_INLINE bool NotLaneElement(uint64_t bits) {
  const uint64_t absBits = bits & 0x7FFFFFFFFFFFFFFFull;
  return static_cast<uint32_t>(absBits >> 32) < kTinyHigh || absBits >= kSaturateBits;
}

#pragma GCC diagnostic pop

}  // namespace qmt::erf_detail
