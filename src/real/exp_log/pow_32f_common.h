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

#include "bits.h"
#include "pow_common.h"
#include "pow_tables.h"
#include "x87.h"

namespace qmt::pow32 {

using namespace pow_tables;
using pow_common::ExponentClass;
using pow_common::PairOf;

// The kernels that include this file are compiled for x87 double
// arithmetic (see pow_32f.cpp): double values live on the x87 unit, where
// the guard rounds every operation to 53 bits, and spill as 64-bit stores.
using Real = double;

constexpr uint32_t kPlusInf = 0x7F800000;
constexpr uint32_t kDomainNaN = 0xFFC00000;  // the x87 default NaN as a float

// |x|^y sign-corrected by sigma, for x finite, nonzero, not +-1 and y
// finite, nonzero.
inline float GeneralCase(float x, float y, long double sigma) {
  // The indices and the exponent come from the float's bits, which are
  // those of the double's high word H shifted by 3: i1 = ((H & 0xFC000) +
  // 0x4000) >> 15 and ea = ((H & 0x7FFFFFFF) + 0xC0184000) >> 20. A
  // subnormal float is first scaled by 2^24 (exactly) to a normal one.
  uint32_t bx = BitsOf(x) & 0x7FFFFFFF;
  int32_t eAdjust = 0;
  if (bx < 0x00800000) {
    bx = BitsOf(static_cast<float>(FloatOf(bx) * 16777216.0));
    eAdjust = -24;
  }
  const Real m = FloatOf((bx & 0x7FFFFF) | 0x3F800000);
  const uint32_t i1 = ((bx & 0x7E0000) + 0x20000) >> 18;
  const Real m1 = m * static_cast<Real>(kR1[i1]);
  const uint32_t i2 = ((HighWord(static_cast<double>(m1)) & 0xFC00) + 0x400) >> 11;
  const Real m2 = m1 * static_cast<Real>(kR2[i2]);
  const uint32_t i3 = ((HighWord(static_cast<double>(m2)) & 0xFF0) + 0x10) >> 5;
  const Real m3 = m2 * static_cast<Real>(kR3[i3]);
  const Real g = DoubleOf(kGBits);
  const Real d = m3 - g;  // exact: m3 is within 2^-15 of G
  // The exponent of |x|, plus 1 when m >= 1.484375 (the -1 folded into L1):
  // 0x3F3E0000 is 1.484375 / 2.
  const int32_t ea = (static_cast<int32_t>(bx - 0x3F3E0000) >> 23) + eAdjust;
  // Exact: every hi part is a multiple of 2^-42 and |base| < 2^8.
  const Real base =
      ((static_cast<Real>(ea) + kL1[i1].hi) + kL2[i2].hi) + kL3[i3].hi;

  // delta = m (R1 R2 R3) - m3; the product R1 R2 R3 is exact.
  const Real factors =
      (static_cast<Real>(kR1[i1]) * kR2[i2]) * static_cast<Real>(kR3[i3]);
  const PairOf<Real> mp = pow_common::TwoProduct(m, factors);
  const Real delta = (mp.hi - m3) + mp.lo;

  const PairOf<Real> h = pow_common::TwoSum(base, d);
  const uint32_t ey = (HighWord(static_cast<double>(y)) >> 20) & 0x7FF;
  const uint32_t hw = HighWord(static_cast<double>(h.hi));
  const uint32_t eh = (hw >> 20) & 0x7FF;
  if (ey + eh >= kHugeExponentSum) {
    // |y log2 x| >= 2^11: (2^1023)^2 overflows, (2^-1022)^2 underflows.
    const bool negative = (BitsOf(y) >> 31) != (hw >> 31);
    const long double b = negative ? 0x1p-1022L : 0x1p1023L;
    return static_cast<float>(x87::Opaque(b) * b * sigma);
  }
  if (ey + eh < kTinyExponentSum) return static_cast<float>(sigma);

  const Real u = d + delta;
  const Real tail = u * (kD1 + u * (kD2 + u * (kD3 + u * kD4)));
  const Real lows =
      ((static_cast<Real>(kL1[i1].lo) + kL2[i2].lo) + kL3[i3].lo) + h.lo;
  const PairOf<Real> lambda = pow_common::FastTwoSum(h.hi, (lows + delta) + tail);

  // t = y lambda, double-double.
  const Real yl = y;
  const PairOf<Real> t = pow_common::TwoProduct(yl, lambda.hi);
  const Real tlo = t.lo + yl * lambda.lo;
  const Real shifter = kShifter128;
  const Real s = t.hi + shifter;
  const int32_t k = static_cast<int32_t>(LowWord(static_cast<double>(s)));
  const uint32_t j = static_cast<uint32_t>(k) & 127;
  const int32_t n = k >> 7;
  const Real r = (t.hi - (s - shifter)) + tlo;

  const Real xh = kExp2Of128[j].hi;
  const Real p = r * (kF1 + r * (kF2 + r * (kF3 + r * (kF4 + r * kF5))));
  const Real v = xh + (xh * p + kExp2Of128[j].lo);
  // v 2^n is exact on the x87 unit (2^n a double for the n that matter, an
  // extended value beyond): the store to float is the only rounding, also
  // for results that overflow, underflow or are subnormal.
  const long double scale = n >= -1000 && n <= 1000
                                ? static_cast<long double>(pow_common::Pow2(n))
                                : Ext80Pow2(static_cast<uint32_t>(n + 16383));
  return static_cast<float>(static_cast<long double>(v) * scale * sigma);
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

}  // namespace qmt::pow32
