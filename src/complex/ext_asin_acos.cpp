// AsinExtended and AcosExtended in the extended format.
//
// |x| < 1/2: asin x = x + x^3 P(x^2), P fitted on u = x^2 <= 1/16 or on
// 1/16 <= u <= 1/4 (degrees 13 and 17 in u), shorter Taylor series below
// 2^-8; acos x = pi/2 - asin x with pi/2 as a double pair.
// 1/2 <= |x| < 1: with w = (1 - |x|)/2 (exact) and s = sqrt(w),
//   asin |x| = pi/2 - 2 asin s,  acos |x| = 2 asin s,  acos(-|x|) = pi - 2 asin s,
// s <= 1/2 carried as a head of 11 bits (whose square and double are
// exact) and a Newton correction (w - s_h^2)/(s + s_h), so that the
// subtraction from pi/2 or pi loses nothing.
#include "complex/ext_inverse.h"
#include "complex/ext_inverse_tables.h"

namespace qmt::cx {
namespace {

constexpr ext kPiOver2Hi = 1.5707963267948966;      // pi/2 rounded to double
constexpr ext kPiOver2Lo = 6.123233995736766e-17;   // pi/2 - hi
constexpr ext kPiHi = 3.141592653589793;            // pi rounded to double
constexpr ext kPiLo = 1.2246467991473532e-16;       // pi - hi
constexpr ext kHead11 = 6755399441055744.0L;        // 1.5 2^52: keeps about 11 bits
constexpr ext kTaylor3 = 1.0L / 6, kTaylor5 = 3.0L / 40, kTaylor7 = 5.0L / 112,
              kTaylor9 = 35.0L / 1152;

// asin a - a for 0 <= a < 1/2 (the tail of the series), a^3 P(a^2).
ext AsinTail(ext a) {
  const ext u = a * a;
  if (a >= 0x1p-8L) return a * u * (u >= 0.0625L ? invparts::Horner(tables::kAsinLarge, u) : invparts::Horner(tables::kAsinSmall, u));
  if (a >= 0x1p-12L) return a * u * (kTaylor3 + u * (kTaylor5 + u * (kTaylor7 + u * kTaylor9)));
  if (a >= 0x1p-19L) return a * u * (kTaylor3 + u * kTaylor5);
  return a * u * kTaylor3;
}

// 2 asin s as head + tail, s = sqrt((1 - a)/2), 1/2 <= a < 1.
exact::Pair TwiceAsinOfHalfComplement(ext a) {
  const ext w = (1 - a) * 0.5L;
  const ext s = SqrtExtended(w);
  const ext sh = RelativeHead(s, kHead11);
  const ext sl = (w - sh * sh) / (s + sh);
  const ext tail = sl + s * w * (w >= 0.0625L ? invparts::Horner(tables::kAsinLarge, w) : invparts::Horner(tables::kAsinSmall, w));
  return {2 * sh, 2 * tail};
}

}  // namespace

ext AsinExtended(ext x) {
  if (IsNaNExtended(x)) return Quiet(x);
  const ext a = x87::Fabs(x);
  const bool negative = SignBit(x);
  ext r;
  if (a < 0.5L) {
    if (a < 0x1p-75L) {
      if (a == 0) return x;
      if (a < 0x1p-16382L) return invparts::Nudge(x, true);
      const ext t = UnderflowValue();
      return x + (negative ? -t : t);
    }
    return x + (negative ? -AsinTail(a) : AsinTail(a));
  }
  if (a < 1) {
    const exact::Pair t = TwiceAsinOfHalfComplement(a);
    r = (kPiOver2Hi - t.hi) + (kPiOver2Lo - t.lo);
  } else if (a == 1) {
    r = kPiOver2Hi + kPiOver2Lo;
  } else {
    return InvalidNaN();
  }
  return negative ? -r : r;
}

ext AcosExtended(ext x) {
  if (IsNaNExtended(x)) return Quiet(x);
  const ext a = x87::Fabs(x);
  if (a < 0.5L) {
    const exact::Pair d = exact::TwoSum(kPiOver2Hi, -x);
    const ext tail = a < 0x1p-75L ? 0.0L : (SignBit(x) ? -AsinTail(a) : AsinTail(a));
    return d.hi + ((d.lo + kPiOver2Lo) - tail);
  }
  if (a < 1) {
    const exact::Pair t = TwiceAsinOfHalfComplement(a);
    if (!SignBit(x)) return t.hi + t.lo;
    return (kPiHi - t.hi) + (kPiLo - t.lo);
  }
  if (x == 1) return 0.0L;
  if (x == -1) return x87::Opaque(kPiHi) + kPiLo;  // inexact
  return InvalidNaN();
}

}  // namespace qmt::cx
