// The accurate float power x^y, shared by Pow (class A24) and every class of
// Powx. Double arithmetic (the x87 unit with a 53-bit significand, under
// the caller's guard) on the float arguments widened exactly; the result is
// rounded to float once, when stored.
//
// log2 |x|, for 2^ea m = |x|:
//   m1 = m R1[i1], m2 = m1 R2[i2], m3 = m2 R3[i3], each product exact (the
//   factors have 15, 15 and 23 bits), each index read from the high word of
//   the previous product, so that m3 = G (1 + O(2^-16)); d = m3 - G exactly;
//   delta = m R1 R2 R3 - m3, the rounding error of the chain, exactly
//   (R1 R2 R3 has 53 bits; Dekker's product with m);
//   log2 |x| = ea + L1 + L2 + L3 + u + u (D1 + u (D2 + u (D3 + u D4))),
//   u = d + delta, with every low part and rounding error carried in the
//   low half of a double-double (|error| < 2^-80 relative).
// x^y = 2^t, t = y log2 |x| as a double-double (Dekker's product):
//   k = round(128 t) by the shifter 1.5 * 2^45, j = k & 127, n = k >> 7,
//   r = t - k/128 with the low parts, |r| <= 1/256;
//   2^t = 2^n (X_hi[j] + (X_hi[j] p(r) + X_lo[j])), p(r) ~ 2^r - 1 to
//   2^-60 relative.
// The error before the final rounding is below 2^-55 relative, so the float
// result is practically always the correctly rounded one.
#pragma once
#include <cstdint>

#include "frame/bits.h"
#include "frame/x87.h"
#include "real/exp_log/pow_common.h"
#include "real/exp_log/pow_tables.h"

namespace qmt::pow32 {

using namespace pow_tables;
using pow_common::ExponentClass;
using pow_common::PairOf;

// The kernels that include this file are compiled for x87 double
// arithmetic (see pow_32f.cpp): double values live on the x87 unit, where
// the guard rounds every operation to 53 bits, and spill as 64-bit stores.
// Every such value of the general case lies far inside the normal double
// range (the bases are normalised, |y log2 x| is at least 2^-62 past the
// tiny test, y is a float), so a spill never changes it: the lanes below
// may keep or spill whatever the register allocation decides.
using Real = double;

constexpr uint32_t kPlusInf = 0x7F800000;
constexpr uint32_t kDomainNaN = 0xFFC00000;  // the x87 default NaN as a float

// The sign factor sigma of a result: -1 for a negated one.
inline long double Sigma(bool negative) { return negative ? -1.0L : 1.0L; }

// |x|^y, negated where negative is set, for N elements at once (x finite,
// nonzero, not +-1 and y finite, nonzero in each): every step is taken for
// all N lanes before the next, so that the N dependency chains, each long
// and serial, overlap. Returns false, with nothing stored, when N > 1 and
// some lane meets the huge or tiny bound on |y log2 x|: the caller then
// takes each element alone (N = 1), which ends those lanes early.
template <int N>
inline bool GeneralCases(const float (&x)[N], const float (&y)[N], const bool (&negative)[N],
                         float (&out)[N]) {
  // The arguments as bits: a float copied through the x87 unit costs a load
  // and a store.
  struct Lane {
    uint32_t xbits, ybits;
    bool negative;
    uint32_t bx, i1, i2, i3, j;
    int32_t eAdjust, ea, n;
    Real m, m1, m2, m3, d, base, factors, delta, u, tail, lows, tlo, s, r, xh, p, v;
    PairOf<Real> mp, h, lambda, t;
    float result;
  } l[N];
  using pow_common::EachLane;
  for (int k = 0; k < N; ++k) {
    l[k].xbits = BitsOf(x[k]);
    l[k].ybits = BitsOf(y[k]);
    l[k].negative = negative[k];
  }
  // The indices and the exponent come from the float's bits, which are
  // those of the double's high word H shifted by 3: i1 = ((H & 0xFC000) +
  // 0x4000) >> 15 and ea = ((H & 0x7FFFFFFF) + 0xC0184000) >> 20. A
  // subnormal float is first scaled by 2^24 (exactly) to a normal one.
  EachLane(l, [](Lane& e) {
    e.bx = e.xbits & 0x7FFFFFFF;
    e.eAdjust = 0;
    if (e.bx < 0x00800000) {
      e.bx = BitsOf(static_cast<float>(FloatOf(e.bx) * 16777216.0));
      e.eAdjust = -24;
    }
  });
  EachLane(l, [](Lane& e) { e.m = FloatOf((e.bx & 0x7FFFFF) | 0x3F800000); });
  EachLane(l, [](Lane& e) { e.i1 = ((e.bx & 0x7E0000) + 0x20000) >> 18; });
  EachLane(l, [](Lane& e) { e.m1 = e.m * static_cast<Real>(kR1[e.i1]); });
  EachLane(l, [](Lane& e) { e.i2 = ((HighWord(static_cast<double>(e.m1)) & 0xFC00) + 0x400) >> 11; });
  EachLane(l, [](Lane& e) { e.m2 = e.m1 * static_cast<Real>(kR2[e.i2]); });
  EachLane(l, [](Lane& e) { e.i3 = ((HighWord(static_cast<double>(e.m2)) & 0xFF0) + 0x10) >> 5; });
  EachLane(l, [](Lane& e) { e.m3 = e.m2 * static_cast<Real>(kR3[e.i3]); });
  const Real g = DoubleOf(kGBits);
  EachLane(l, [g](Lane& e) { e.d = e.m3 - g; });  // exact: m3 is within 2^-15 of G
  // The exponent of |x|, plus 1 when m >= 1.484375 (the -1 folded into L1):
  // 0x3F3E0000 is 1.484375 / 2.
  EachLane(l, [](Lane& e) { e.ea = (static_cast<int32_t>(e.bx - 0x3F3E0000) >> 23) + e.eAdjust; });
  // Exact: every hi part is a multiple of 2^-42 and |base| < 2^8.
  EachLane(l, [](Lane& e) {
    e.base = ((static_cast<Real>(e.ea) + kL1[e.i1].hi) + kL2[e.i2].hi) + kL3[e.i3].hi;
  });

  // delta = m (R1 R2 R3) - m3; the product R1 R2 R3 is exact.
  EachLane(l, [](Lane& e) {
    e.factors = (static_cast<Real>(kR1[e.i1]) * kR2[e.i2]) * static_cast<Real>(kR3[e.i3]);
  });
  EachLane(l, [](Lane& e) { e.mp = pow_common::TwoProduct(e.m, e.factors); });
  EachLane(l, [](Lane& e) { e.delta = (e.mp.hi - e.m3) + e.mp.lo; });

  EachLane(l, [](Lane& e) { e.h = pow_common::TwoSum(e.base, e.d); });
  for (Lane& e : l) {
    const uint32_t ey = (HighWord(static_cast<double>(FloatOf(e.ybits))) >> 20) & 0x7FF;
    const uint32_t hw = HighWord(static_cast<double>(e.h.hi));
    const uint32_t eh = (hw >> 20) & 0x7FF;
    if (ey + eh >= kHugeExponentSum) {
      if (N > 1) return false;
      // |y log2 x| >= 2^11: (2^1023)^2 overflows, (2^-1022)^2 underflows.
      const bool tiny = (e.ybits >> 31) != (hw >> 31);
      const long double b = tiny ? 0x1p-1022L : 0x1p1023L;
      out[0] = static_cast<float>(x87::Opaque(b) * b * Sigma(e.negative));
      return true;
    }
    if (ey + eh < kTinyExponentSum) {
      if (N > 1) return false;
      out[0] = static_cast<float>(Sigma(e.negative));
      return true;
    }
  }

  EachLane(l, [](Lane& e) { e.u = e.d + e.delta; });
  EachLane(l, [](Lane& e) { e.tail = e.u * (kD1 + e.u * (kD2 + e.u * (kD3 + e.u * kD4))); });
  EachLane(l, [](Lane& e) {
    e.lows = ((static_cast<Real>(kL1[e.i1].lo) + kL2[e.i2].lo) + kL3[e.i3].lo) + e.h.lo;
  });
  EachLane(l, [](Lane& e) { e.lambda = pow_common::FastTwoSum(e.h.hi, (e.lows + e.delta) + e.tail); });

  // t = y lambda, double-double.
  EachLane(l, [](Lane& e) { e.t = pow_common::TwoProduct(static_cast<Real>(FloatOf(e.ybits)), e.lambda.hi); });
  EachLane(l, [](Lane& e) { e.tlo = e.t.lo + static_cast<Real>(FloatOf(e.ybits)) * e.lambda.lo; });
  const Real shifter = kShifter128;
  EachLane(l, [shifter](Lane& e) { e.s = e.t.hi + shifter; });
  EachLane(l, [](Lane& e) {
    const int32_t k = static_cast<int32_t>(LowWord(static_cast<double>(e.s)));
    e.j = static_cast<uint32_t>(k) & 127;
    e.n = k >> 7;
  });
  EachLane(l, [shifter](Lane& e) { e.r = (e.t.hi - (e.s - shifter)) + e.tlo; });

  EachLane(l, [](Lane& e) { e.xh = kExp2Of128[e.j].hi; });
  EachLane(l, [](Lane& e) { e.p = e.r * (kF1 + e.r * (kF2 + e.r * (kF3 + e.r * (kF4 + e.r * kF5)))); });
  EachLane(l, [](Lane& e) { e.v = e.xh + (e.xh * e.p + kExp2Of128[e.j].lo); });
  // v 2^n is exact on the x87 unit (2^n a double for the n that matter, an
  // extended value beyond): the store to float is the only rounding, also
  // for results that overflow, underflow or are subnormal.
  EachLane(l, [](Lane& e) {
    const long double scale = e.n >= -1000 && e.n <= 1000
                                  ? static_cast<long double>(pow_common::Pow2(e.n))
                                  : Ext80Pow2(static_cast<uint32_t>(e.n + 16383));
    e.result = static_cast<float>(static_cast<long double>(e.v) * scale * Sigma(e.negative));
  });
  for (int k = 0; k < N; ++k) out[k] = l[k].result;
  return true;
}

inline float GeneralCase(float x, float y, long double sigma) {
  const float xs[1] = {x}, ys[1] = {y};
  const bool negative[1] = {sigma < 0};
  float r[1];
  GeneralCases<1>(xs, ys, negative, r);
  return r[0];
}

// One element. Returns true when the element is a domain error (its result
// is the one to store, and the element is reported with 19).
inline bool Power(float x, float y, ExponentClass cls, float* out) {
  const uint32_t bx = BitsOf(x), by = BitsOf(y);
  const uint32_t ax = bx & 0x7FFFFFFF, ay = by & 0x7FFFFFFF;
  const uint32_t xNegative = bx >> 31;
  const long double sigma = pow_common::SignFactor(cls, xNegative);
  if (bx == 0x3F800000 || ay == 0) {
    *out = 1.0f;
    return false;
  }
  if (ax > kPlusInf || ay > kPlusInf) {
    *out = static_cast<float>(x87::Opaque(x) + static_cast<long double>(y));
    return false;
  }
  if (ax == 0) {
    if (by >> 31) {
      *out = static_cast<float>(sigma * FloatOf(kPlusInf));
      return true;
    }
    *out = static_cast<float>(sigma * 0.0L);
    return false;
  }
  if (bx == 0xBF800000) {
    if (cls == pow_common::kNotInteger) {
      *out = FloatOf(kDomainNaN);
      return true;
    }
    *out = static_cast<float>(sigma);
    return false;
  }
  if (ax < kPlusInf && ay < kPlusInf) {
    if (xNegative && cls == pow_common::kNotInteger) {
      *out = FloatOf(kDomainNaN);
      return true;
    }
    *out = GeneralCase(x, y, sigma);
    return false;
  }
  // x or y infinite.
  if (ax < 0x3F800000) {
    *out = (by >> 31) ? FloatOf(kPlusInf) : 0.0f;
    return false;
  }
  if (by >> 31) {
    *out = static_cast<float>(0.0L * sigma);
  } else {
    const long double xl = x;
    *out = static_cast<float>(xl * xl * static_cast<long double>(y) * sigma);
  }
  return false;
}

// Whether Power takes (x, y) to the general case: both finite and nonzero,
// x not +-1, and a negative x only with an integer exponent (cls matters
// only for a negative x).
inline bool Ordinary(float x, float y, ExponentClass cls) {
  const uint32_t bx = BitsOf(x);
  const uint32_t ax = bx & 0x7FFFFFFF, ay = BitsOf(y) & 0x7FFFFFFF;
  return ax - 1 < kPlusInf - 1 && ay - 1 < kPlusInf - 1 && ax != 0x3F800000 &&
         !((bx >> 31) && cls == pow_common::kNotInteger);
}

// N elements through the general case together, when Power takes every one
// of them there and none meets the huge or tiny bound: their results are
// then stored in dst and true returned. Otherwise nothing is stored.
template <int N>
inline bool OrdinaryGroup(const float (&x)[N], const float (&y)[N], const ExponentClass (&cls)[N],
                          float* dst) {
  bool ordinary = true;
  bool negative[N];
  for (int k = 0; k < N; ++k) {
    ordinary &= Ordinary(x[k], y[k], cls[k]);
    negative[k] = (cls[k] & (BitsOf(x[k]) >> 31) & 1) != 0;  // SignFactor is -1
  }
  float r[N];
  if (!ordinary || !GeneralCases<N>(x, y, negative, r)) return false;
  for (int k = 0; k < N; ++k) dst[k] = r[k];
  return true;
}

// Elements taken together by the Pow and Powx loops.
constexpr int kGroup = 4;  // also the lanes of pow_32f_lanes.cpp

}  // namespace qmt::pow32
