// Atan2DegreesExtended: the angle of the point (x, y) in degrees, in
// [-180, 180].
//
// The method of Atan2Extended (ext_atan2.cpp) with every angle in degrees:
// the table of the same points in degrees, the odd series times 180/pi,
// the reduced quotient times 180/pi in two parts. The angles on the axes
// and the diagonals (|y| = |x|) are exact doubles, so that a complex power
// of a negative or imaginary base rotates by exact multiples of 45
// degrees. Far from both axes' binades the quotient y/x times 180/pi is
// formed as a 44-bit head and a tail, so that a result in the top binades
// of the extended subnormal range is rounded once.
#include "complex/ext.h"
#include "complex/ext_pow.h"
#include "complex/ext_pow_tables.h"

namespace qmt::cx {
namespace {

// 180/pi as hi (32 bits) + lo.
constexpr ext kDegHi = 57.29577951133251, kDegLo = 1.749808974942686e-09;
constexpr ext k180OverPi = 57.2957795130823208768L;
// The odd series of atan in Atan2Extended times 180/pi.
constexpr ext kD1 = -19.0985931710274402864L;  // -(180/pi)/3
constexpr ext kD2 = static_cast<ext>(0.19999999999995635) * k180OverPi;
constexpr ext kD3 = static_cast<ext>(-0.14285714159394206) * k180OverPi;
constexpr ext kD4 = static_cast<ext>(0.11109377332754728) * k180OverPi;

constexpr ext kHead48 = 422212465065984.0L;  // 1.5 2^48: 15-bit heads
constexpr ext kSplitter20 = 1048577.0L;      // 2^20 + 1: 44-bit heads

// atan(s) in degrees for |s| < 2^-8 (or s < 2^-11 by itself).
inline ext DegreesSeries(ext s) {
  const ext s2 = s * s;
  return s * kDegHi + (s * kDegLo + s * s2 * (kD1 + s2 * (kD2 + s2 * (kD3 + s2 * kD4))));
}

// T[base + sign k] + sign atan((small - g large)/(large + g small)) in
// degrees, g = k/128 nearest to small/large (as in Atan2Extended).
ext TableAngleDegrees(ext small, ext large, int32_t base, int32_t sign) {
  const int32_t k = x87::Fistp((small / large) * 128);
  const ext g = static_cast<ext>(k) * 0.0078125L;
  const ext largeHi = RelativeHead(large, kHead48);
  const ext smallHi = RelativeHead(small, kHead48);
  const ext num = (small - g * largeHi) - g * (large - largeHi);
  const ext den = (large + g * smallHi) + g * (small - smallHi);
  const ext a = DegreesSeries(CorrectedQuotient(num, den));
  const tables::DoublePair& e = tables::kAtanDegreesT[base + sign * k];
  return static_cast<ext>(e.hi) + (sign > 0 ? static_cast<ext>(e.lo) + a : static_cast<ext>(e.lo) - a);
}

// A NaN, a zero or an infinity in either argument: exact angles.
[[gnu::noinline]] ext SpecialDegrees(ext y, ext x) {
  if (IsNaNExtended(y) || IsNaNExtended(x)) return y * x;
  const bool yNeg = SignBit(y), xNeg = SignBit(x);
  if (y == 0) return xNeg ? WithSignOf(180.0L, yNeg) : y;
  if (x == 0) return WithSignOf(90.0L, yNeg);
  if (ExponentField(y) == 0x7FFF) {
    if (ExponentField(x) == 0x7FFF) return WithSignOf(xNeg ? 135.0L : 45.0L, yNeg);
    return WithSignOf(90.0L, yNeg);
  }
  return WithSignOf(xNeg ? 180.0L : 0.0L, yNeg);  // x infinite
}

// (y/x) 180/pi for x > 0 with E(x) > E(y) + 75: the significands' quotient
// times 180/pi as a 44-bit head and a tail, scaled by 2^-D, D = E(x) -
// E(y) (y's exponent field 0: y times 2^64 first, and 2^-64 more).
[[gnu::noinline]] ext FarRatioDegrees(ext y, ext x) {
  const bool scaled = ExponentField(y) == 0;
  const ext yy = scaled ? y * Pow2(64) : y;
  int32_t d = static_cast<int32_t>(ExponentField(x)) - static_cast<int32_t>(ExponentField(yy));
  const ext my = FromFields((SignBit(yy) ? 0x8000u : 0u) | 0x3FFFu, Significand(yy));
  const ext mx = FromFields(0x3FFFu, Significand(x));
  const ext q = CorrectedQuotient(my, mx);
  const ext v = q * kDegHi + q * kDegLo;
  ext head = VeltkampSplit(v, kSplitter20).hi;
  ext tail = (q * kDegHi - head) + q * kDegLo;
  for (int pass = 0; pass < 2 && d >= 16382; ++pass) {
    head = head * Pow2(-16318);
    tail = tail * Pow2(-16318);
    d -= 16318;
  }
  ext scale = Pow2(-d);
  if (scaled) scale = scale * Pow2(-64);
  ext m, e;
  x87::Fxtract(head, &m, &e);
  const ext exponent = e - static_cast<ext>(d) - (scaled ? 64 : 0);
  ext r;
  if (exponent >= -16392 && exponent <= -16383)
    r = head * scale + scale * tail;
  else
    r = (head + tail) * scale;
  if (r == 0) r = (y / x) * 0.0L;
  return r;
}

}  // namespace

ext Atan2DegreesExtended(ext y, ext x) {
  ext yy = x87::Fabs(y), xx = x87::Fabs(x);
  if (!(__builtin_isgreater(yy, 0.0L) && __builtin_isless(yy, kInfinity) &&
        __builtin_isgreater(xx, 0.0L) && __builtin_isless(xx, kInfinity)))
    return SpecialDegrees(y, x);
  const bool xNeg = x < 0, yNeg = y < 0;
  if (yy == xx) return WithSignOf(xNeg ? 135.0L : 45.0L, yNeg);
  if (yy < 0x1p-8191L && xx < 0x1p-8191L) {
    yy = yy * Pow2(8192);
    xx = xx * Pow2(8192);
  } else if (yy >= 0x1p8192L && xx >= 0x1p8192L) {
    yy = yy * Pow2(-8192);
    xx = xx * Pow2(-8192);
  }
  ext m, ey, ex;
  x87::Fxtract(yy, &m, &ey);
  x87::Fxtract(xx, &m, &ex);
  ext angle;
  if (yy >= xx) {
    if (ey > ex + 75) {
      angle = Inexact(90.0L);
    } else if (ey > ex + 12) {
      const ext a = DegreesSeries(xx / yy);
      angle = xNeg ? 90.0L + a : 90.0L - a;
    } else {
      angle = TableAngleDegrees(xx, yy, 256, xNeg ? 1 : -1);
    }
  } else {
    if (ex > ey + 75) {
      if (xNeg) {
        angle = Inexact(180.0L);
      } else {
        // The sign of y stays with the quotient (which may be tiny).
        return FarRatioDegrees(y, x);
      }
    } else if (ex > ey + 12) {
      const ext a = DegreesSeries(CorrectedQuotient(yy, xx));
      angle = xNeg ? 180.0L - a : a;
    } else {
      angle = xNeg ? TableAngleDegrees(yy, xx, 512, -1) : TableAngleDegrees(yy, xx, 0, 1);
    }
  }
  return yNeg ? -angle : angle;
}

}  // namespace qmt::cx
