// AsinhExtended, AcoshExtended, AtanhExtended in the extended format, and
// the logarithm of a double-length value they share.
//
// asinh |x| = ln(|x| + sqrt(x^2 + 1)) for |x| >= 1/2 and
// acosh x = ln(x + sqrt(x^2 - 1)) for x >= 5/4, the argument of the
// logarithm formed as a double-length value u = hi + lo:
//   below 32, x^2 -+ 1 exactly from a 32-bit split of x, its square root
//     refined by one Newton step (the error of the root is below 2^-120);
//   up to 2048, u = 2|x| +- 1/(|x| + sqrt(x^2 -+ 1));
//   up to 2^18 (2^17), u = 2|x| +- 1/(2|x| +- 1/(2|x|));
//   up to 2^38 (2^34), u = 2|x| +- 1/(2|x|); beyond, u = 2|x|
// (the dropped terms are below 2^-66 of u in each range). The logarithm
// then takes both parts through the table method of LogExtended.
// atanh |x| = ln((1 + |x|)/(1 - |x|))/2 for 1/4 <= |x| < 1, the quotient as
// a double-length value (1 - |x| is exact).
// acosh(1 + t) = sqrt(2t) (1 + t P(t)) for 0 < t < 1/4, the root refined
// by one Newton step. Smaller arguments of asinh and atanh: x + x^3 P(x^2)
// (fitted), then the Taylor series, then x moved by 2^-75.
#include "complex/ext_inverse.h"
#include "complex/ext_inverse_tables.h"
#include "complex/ext_log_common.h"

namespace qmt::cx {
namespace {

constexpr ext kSplit32 = 4294967297.0L;           // 2^32 + 1
constexpr ext kShifter32 = 6442450944.0L;         // 1.5 2^32: rounds [1, 2) to 2^-31
constexpr ext kHead11 = 6755399441055744.0L;      // 1.5 2^52: keeps about 11 bits

// sqrt(qh + ql) as a pair, for qh + ql > 0: the rounded root r and one
// Newton correction (qh + ql - r^2)/(2r), r^2 exact from a 32-bit split.
exact::Pair RefinedSqrt(ext qh, ext ql) {
  const ext r = SqrtExtended(qh + ql);
  const exact::Pair rs = VeltkampSplit(r, kSplit32);
  const ext residual = (((qh - rs.hi * rs.hi) - 2 * rs.hi * rs.lo) - rs.lo * rs.lo) + ql;
  return {r, residual / (2 * r)};
}

// a + sqrt(a^2 + sign), a < 32, as a pair.
exact::Pair PlusRoot(ext a, ext sign) {
  const exact::Pair as = VeltkampSplit(a, kSplit32);
  const exact::Pair q = exact::TwoSum(sign, as.hi * as.hi);
  const exact::Pair root = RefinedSqrt(q.hi, q.lo + (2 * as.hi * as.lo + as.lo * as.lo));
  const exact::Pair u = exact::TwoSum(a, root.hi);
  return exact::FastTwoSum(u.hi, u.lo + root.lo);
}

}  // namespace

namespace invparts {

ext LogOfPair(ext hi, ext lo) {
  ext m, e;
  x87::Fxtract(hi, &m, &e);
  const ext mHi = ShiftRound(m, kShifter32);
  return logparts::LogTable(e, mHi, (m - mHi) + x87::Fscale(lo, -e), logparts::RowOf(m));
}

}  // namespace invparts

ext AsinhExtended(ext x) {
  if (IsNaNExtended(x)) return Quiet(x);
  const ext a = x87::Fabs(x);
  const bool negative = SignBit(x);
  ext r;
  if (a >= 0.5L) {
    if (a == Infinity()) return x;
    exact::Pair u;
    if (a < 32) {
      u = PlusRoot(a, 1);
    } else if (a < 2048) {
      u = {2 * a, 1 / (a + SqrtExtended(a * a + 1))};
    } else if (a < 0x1p18L) {
      u = {2 * a, 1 / (2 * a + 1 / (2 * a))};
    } else if (a < 0x1p38L) {
      u = {2 * a, 1 / (2 * a)};
    } else {
      u = {2 * a, 0};
    }
    r = invparts::LogOfPair(u.hi, u.lo);
  } else if (a >= 0x1p-8L) {
    const ext z = a * a;
    r = a + a * z * invparts::Horner(tables::kAsinhP, z);
  } else if (a >= 0x1p-75L) {
    const ext z = a * a;
    ext p;
    if (a >= 0x1p-12L)
      p = -1.0L / 6 + z * (3.0L / 40 + z * (-5.0L / 112 + z * (35.0L / 1152)));
    else if (a >= 0x1p-19L)
      p = -1.0L / 6 + z * (3.0L / 40);
    else
      p = -1.0L / 6;
    r = a + a * z * p;
  } else {
    if (a == 0) return x;
    return invparts::Nudge(x, false);  // asinh x is below x in magnitude
  }
  return negative ? -r : r;
}

ext AcoshExtended(ext x) {
  if (IsNaNExtended(x)) return Quiet(x);
  if (!(x >= 1)) return InvalidNaN();
  if (x == 1) return 0.0L;
  if (x == Infinity()) return x;
  if (x >= 1.25L) {
    exact::Pair u;
    if (x < 32) {
      u = PlusRoot(x, -1);
    } else if (x < 2048) {
      u = {2 * x, -1 / (x + SqrtExtended((x - 1) * (x + 1)))};
    } else if (x < 0x1p17L) {
      u = {2 * x, -1 / (2 * x - 1 / (2 * x))};
    } else if (x < 0x1p34L) {
      u = {2 * x, -1 / (2 * x)};
    } else {
      u = {2 * x, 0};
    }
    return invparts::LogOfPair(u.hi, u.lo);
  }
  const ext t = x - 1;  // exact
  const ext w = 2 * t;
  const ext s = SqrtExtended(w);
  const ext sh = RelativeHead(s, kHead11);
  const ext sl = (w - sh * sh) / (s + sh);
  const ext p = t >= 0x1p-9L ? invparts::Horner(tables::kAcoshLarge, t) : invparts::Horner(tables::kAcoshSmall, t);
  return sh + (sl + s * t * p);
}

ext AtanhExtended(ext x) {
  if (IsNaNExtended(x)) return Quiet(x);
  const ext a = x87::Fabs(x);
  const bool negative = SignBit(x);
  ext r;
  if (a >= 0.25L) {
    if (a == 1) return x87::Opaque(negative ? -1.0L : 1.0L) / x87::Opaque(0.0L);
    if (a > 1) return InvalidNaN();
    const exact::Pair n = exact::TwoSum(1.0L, a);
    const ext d = 1 - a;  // exact
    const ext qh = n.hi / d;
    const exact::Pair qs = VeltkampSplit(qh, kSplit32), ds = VeltkampSplit(d, kSplit32);
    const ext residual =
        (((n.hi - qs.hi * ds.hi) - (qs.hi * ds.lo + qs.lo * ds.hi)) - qs.lo * ds.lo) + n.lo;
    r = 0.5L * invparts::LogOfPair(qh, residual / d);
  } else if (a >= 0x1p-8L) {
    const ext z = a * a;
    r = a + a * z * invparts::Horner(tables::kAtanhP, z);
  } else if (a >= 0x1p-75L) {
    const ext z = a * a;
    ext p;
    if (a >= 0x1p-12L)
      p = 1.0L / 3 + z * (1.0L / 5 + z * (1.0L / 7 + z * (1.0L / 9)));
    else if (a >= 0x1p-19L)
      p = 1.0L / 3 + z * (1.0L / 5);
    else
      p = 1.0L / 3;
    r = a + a * z * p;
  } else {
    if (a == 0) return x;
    return invparts::Nudge(x, true);  // atanh x is above x in magnitude
  }
  return negative ? -r : r;
}

}  // namespace qmt::cx
