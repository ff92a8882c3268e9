// CosDegreesExtended, SinDegreesExtended: cos and sin of t degrees.
//
//   |t| >= 2^63 (t an integer): v = |t| mod 360 exactly from the 64-bit
//     significand hi 2^32 + lo and the shift s = E - 0x403E: 2^32 = 256
//     (mod 360), and 2^k mod 360 repeats with period 12 from k = 3 on, so
//     a shift above 14 is replaced by (s - 3) mod 12 + 3; the value is then
//     read from the table of sin and cos of whole degrees.
//   |t| < 2^-65: cos = 1 - |t|, sin = t pi/180 in two parts.
//   Otherwise: k = the integer nearest to |t|/90, r = |t| - 90 k (exact:
//     90 k has at most 64 bits), |r| <= 45; r = 0 gives exactly 0 or +-1,
//     else cos r = 1 - A r^2 + B r^4 + r^6 P(r^2), sin r = A r - B r^3 +
//     r^5 P(r^2) (A, B = (pi/180)^2/2, (pi/180)^4/24 and pi/180,
//     (pi/180)^3/6 as hi + lo; P fitted, the rest below 2^-70 of the
//     result), the products of the hi parts with 10-bit heads of r^2 and
//     r^3 exact.
// Quadrant k mod 4 (or the folded one) selects the function and its sign;
// the sine is odd.
#include "complex/ext.h"
#include "complex/ext_pow.h"
#include "complex/ext_pow_tables.h"

namespace qmt::cx {
namespace {

constexpr ext kInv90 = 0.0111111111111111111111L;  // 1/90
constexpr ext kSplitter33 = 8589934593.0L;         // 2^33 + 1: 31-bit heads
constexpr ext kHead53 = 13510798882111488.0L;      // 1.5 2^53: 10-bit heads

// cos(r degrees) for |r| <= 45.
ext CosPoly(ext r) {
  const ext aHi = tables::kCosDegreesA.hi, aLo = tables::kCosDegreesA.lo;
  const ext bHi = tables::kCosDegreesB.hi, bLo = tables::kCosDegreesB.lo;
  const exact::Pair rs = VeltkampSplit(r, kSplitter33);
  const ext hh = rs.hi * rs.hi;  // exact
  const ext cross = rs.lo * (r + rs.hi);
  const ext r2 = hh + cross;
  const ext h2 = RelativeHead(r2, kHead53);
  const ext t2 = (hh - h2) + cross;
  const ext r4 = r2 * r2;
  ext p = Load(tables::kCosDegreesP[5]);
  for (int i = 4; i >= 0; --i) p = Load(tables::kCosDegreesP[i]) + r2 * p;
  const ext rest = ((r4 * r2 * p + r4 * bLo) + r4 * bHi) - (aHi * t2 + aLo * r2);
  return 1.0L + (rest - aHi * h2);
}

// sin(r degrees) for |r| <= 45.
ext SinPoly(ext r) {
  const ext aHi = tables::kSinDegreesA.hi, aLo = tables::kSinDegreesA.lo;
  const ext bHi = tables::kSinDegreesB.hi, bLo = tables::kSinDegreesB.lo;
  const exact::Pair rs = VeltkampSplit(r, kSplitter33);
  const ext r2 = rs.hi * rs.hi + rs.lo * (r + rs.hi);
  const ext r3 = r2 * r;
  const ext h3 = RelativeHead(r3, kHead53);
  const ext t3 = r3 - h3;
  ext p = Load(tables::kSinDegreesP[6]);
  for (int i = 5; i >= 0; --i) p = Load(tables::kSinDegreesP[i]) + r2 * p;
  const ext rest = ((r3 * r2 * p + aLo * r) - (bHi * t3 + bLo * r3)) - bHi * h3;
  return aHi * r + rest;
}

// |t| >= 2^63, by the table of whole degrees.
[[gnu::noinline]] ext WholeDegrees(ext at, bool sine, bool negative) {
  const uint64_t sig = Significand(at);
  const uint32_t hi = static_cast<uint32_t>(sig >> 32), lo = static_cast<uint32_t>(sig);
  const uint32_t sum = (hi % 360u) * 256u + lo % 360u;  // < 92520
  int32_t s = static_cast<int32_t>(ExponentField(at)) - 0x403E;
  if (s > 14) s = (s - 3) % 12 + 3;
  uint32_t v = (sum << s) % 360u;  // sum 2^14 < 2^32
  int32_t q = 0;
  if (v >= 180) v -= 180, q += 2;
  if (v >= 90) v -= 90, q += 1;
  const tables::SinCosDegrees& e = tables::kSinCosDegrees[v];
  const ext sn = static_cast<ext>(e.sinHi) + e.sinLo, cs = static_cast<ext>(e.cosHi) + e.cosLo;
  if (!sine) {
    if (v == 0 && (q & 1)) return 0.0L;  // cos 90, cos 270
    return (q == 0) ? cs : (q == 1) ? -sn : (q == 2) ? -cs : sn;
  }
  if (v == 0 && q == 0) return 0.0L;  // a multiple of 360
  if (v == 0 && q == 2) return WithSignOf(0.0L, negative);
  const ext r = (q == 0) ? sn : (q == 1) ? cs : (q == 2) ? -sn : -cs;
  return negative ? -r : r;
}

}  // namespace

void SinCosDegreesExtended(ext t, ext* sine, ext* cosine) {
  const ext at = x87::Fabs(t);
  if (!__builtin_isless(at, kInfinity)) {  // NaN; inf * 0 invalid
    *sine = x87::Opaque(t) * 0.0L;
    *cosine = x87::Opaque(t) * 0.0L;
    return;
  }
  const bool negative = SignBit(t);
  if (at >= 0x1p63L) {
    *sine = WholeDegrees(at, true, negative);
    *cosine = WholeDegrees(at, false, negative);
    return;
  }
  if (at < 0x1p-65L) {
    *cosine = 1.0L - at;
    *sine = t * static_cast<ext>(tables::kSinDegreesA.hi) + t * static_cast<ext>(tables::kSinDegreesA.lo);
    return;
  }
  const ext k = x87::Frndint(at * kInv90);
  const ext r = at - 90 * k;
  const int32_t q = static_cast<int32_t>(x87::Fistp64(k) & 3);
  ext c, s;
  if (r == 0) {
    // Exactly 0, 1 or -1.
    c = (q == 0) ? 1.0L : (q == 2) ? -1.0L : 0.0L;
    s = (q == 1) ? 1.0L : (q == 3) ? -1.0L : 0.0L;
  } else {
    const ext cr = CosPoly(r), sr = SinPoly(r);
    c = (q == 0) ? cr : (q == 1) ? -sr : (q == 2) ? -cr : sr;
    s = (q == 0) ? sr : (q == 1) ? cr : (q == 2) ? -sr : -cr;
  }
  *cosine = c;
  *sine = negative ? -s : s;
}

ext CosDegreesExtended(ext t) {
  ext s, c;
  SinCosDegreesExtended(t, &s, &c);
  return c;
}
ext SinDegreesExtended(ext t) {
  ext s, c;
  SinCosDegreesExtended(t, &s, &c);
  return s;
}

}  // namespace qmt::cx
