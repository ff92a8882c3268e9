// ExpExtended: e^x in the extended format.
//
// Table method, 2^-5 <= |x| < 11400.2:
//   k = round(x 256/ln 2), j = k mod 256 in -128..127, n = (k - j)/256,
//   r = x - k c1 - k c2 (c1 + c2 = ln 2/256; c1 has 29 bits, so k c1 is
//   exact for |k| < 2^35), |r| <= ln 2/512 + rounding,
//   e^x = 2^n T[j] e^r, T[j] = 2^(j/256) = T_hi + T_lo,
//   e^r = 1 + r_hi + p, r_hi = r rounded to a multiple of 2^-31 (at most
//   22 bits), p = r_lo + r^2/2 + a3 r^3 + ... + a6 r^6,
// so that T_hi r_hi (32 + 22 bits) is exact and
//   T e^r = (T_hi + T_hi r_hi) + (T_lo + (p + r_hi) T_lo + T_hi p + err),
// err the rounding error of the first sum (exact by Fast2Sum). The scale
// 2^n is a single power of two for |x| < 64, and two extended factors
// beyond (2^(n -+ 8192) 2^(+-8192)), so that an intermediate never leaves
// the range before the last multiplication. Below 2^-5 Taylor-like
// polynomials around 0 take over.
#include "complex/ext.h"
#include "complex/ext_exp_common.h"
#include "complex/ext_tables.h"

namespace qmt::cx {
namespace {

using namespace expparts;

// Beyond these e^x leaves the extended range: ln(2^16384) and
// ln(2^-16445) - ln 2.
constexpr ext kOverflowBound = 11356.5234062941439497L;
constexpr ext kUnderflowBound = -11400.1916786694205044L;
// ln(2^-16382): below it the result is subnormal or close to it.
constexpr ext kSubnormalBound = -11355.1371119330240580L;
constexpr int32_t kSubnormalKLow = -4196735, kSubnormalKHigh = -4193665;
constexpr ext k6144 = 6144.0L;  // 1.5 2^12: rounds a sum near 1 to a multiple of 2^-51 or 2^-50

}  // namespace

namespace expparts {

TableParts TableMethod(ext x, ext xTail) {
  // The integer nearest to x 256/ln 2 (as adding and subtracting 1.5 2^63
  // would round it), stored as an integer.
  const int32_t k = x87::Fistp(x * kInvLn2x256);
  const ext kf = static_cast<ext>(k);
  const int32_t j = static_cast<int8_t>(k & 0xFF);
  const int32_t n = (k - j) / 256;
  const ext r = ((x - kf * kC1) - kf * kC2) + xTail;
  const ext rHi = ShiftRound(r, kShifter32);
  const ext rLo = r - rHi;
  const ext p = rLo + r * r * (0.5L + r * (kA3 + r * (kA4 + r * (kA5 + r * kA6))));
  const ext tHi = tables::kExpT[j + 128].hi;
  const ext tLo = tables::kExpT[j + 128].lo;
  const exact::Pair big = exact::FastTwoSum(tHi, tHi * rHi);
  return {big.hi, ((tLo + (p + rHi) * tLo) + tHi * p) + big.lo, k, n};
}

}  // namespace expparts

namespace {

// |x| >= 64, infinities and NaNs.
[[gnu::noinline]] ext ExpLarge(ext x) {
  const uint32_t field = ExponentField(x);
  {
    if (field == 0x7FFF) {
      if (IsNaNExtended(x)) return Quiet(x);
      return SignBit(x) ? 0.0L : x;
    }
    if (x >= kOverflowBound) return OverflowValue();
    if (x <= kUnderflowBound) return UnderflowValue();
    const TableParts tp = TableMethod(x);
    if (!SignBit(x)) return (tp.big + tp.small) * Pow2(tp.n - 8192) * Pow2(8192);
    if (tp.k >= kSubnormalKLow && tp.k <= kSubnormalKHigh && x < kSubnormalBound) {
      // The result keeps fewer than 64 bits: the sum is cut to a head on the
      // subnormal grid (exact when scaled) and a tail, so that the tail's
      // scaling is the only rounding.
      const ext sum = tp.big + tp.small;
      const ext head = RelativeHead(sum, k6144);
      const ext tail = (tp.big - head) + tp.small;
      return head * Pow2(tp.n + 8192) * Pow2(-8192) + tail * Pow2(tp.n + 8192) * Pow2(-8192);
    }
    return (tp.big + tp.small) * Pow2(tp.n + 8192) * Pow2(-8192);
  }
}

}  // namespace

ext ExpExtended(ext x) {
  // The ranges by magnitude (one comparison each, no access to the fields).
  const ext ax = x87::Fabs(x);
  if (!__builtin_isless(ax, 64.0L)) return ExpLarge(x);
  if (ax >= 0x1p-5L) {  // 2^-5 <= |x| < 64
    const TableParts tp = TableMethod(x);
    return (tp.big + tp.small) * static_cast<ext>(FloatOf(static_cast<uint32_t>(tp.n + 127) << 23));
  }
  if (ax >= 0x1p-11L) {  // 2^-11 <= |x| < 2^-5: Taylor through x^9 (error < 2^-71)
    const ext x2 = x * x;
    const ext even = x2 * (0.5L + x2 * (1.0L / 24 + x2 * (1.0L / 720 + x2 * (1.0L / 40320))));
    const ext odd = x * x2 * (1.0L / 6 + x2 * (1.0L / 120 + x2 * (1.0L / 5040 + x2 * (1.0L / 362880))));
    const exact::Pair one = exact::FastTwoSum(1.0L, x);
    return one.hi + (even + (odd + one.lo));
  }
  if (ax >= 0x1p-18L) {  // 2^-18 <= |x| < 2^-11: through x^5
    const ext x2 = x * x;
    const ext even = x2 * (0.5L + x2 * static_cast<ext>(0.041666666997803581));
    const ext odd = x * x2 * (1.0L / 6 + x2 * static_cast<ext>(0.0083333334042912446));
    const exact::Pair one = exact::FastTwoSum(1.0L, x);
    return one.hi + (even + (odd + one.lo));
  }
  if (ax >= 0x1p-26L)  // 2^-26 <= |x| < 2^-18
    return 1.0L + (x + (static_cast<ext>(0.5000000000003032) + static_cast<ext>(0.1666666666667879) * x) * x * x);
  if (ax >= 0x1p-67L) return 1.0L + (x + 0.5L * x * x);  // 2^-67 <= |x| < 2^-26
  return x + 1.0L;
}

}  // namespace qmt::cx
