// PowRealExtended: x^y in the extended format, with the special values of
// C99 pow (F.9.4.4); RecipSqrtExtended: 1/sqrt(x).
//
// After the special operands (in the order of the steps below) an integer
// exponent 2 <= n < 2^16 whose base has at most B(n) significant bits
// (kPowIntegerMasks) is powered exactly: the significand m in [1, 2) as a
// 32-bit head and a tail, squared and multiplied over the bits of n, each
// product's head times head exact and its top 32 bits the new head, the
// rest and the cross terms the new tail (B(n) keeps every tail exact);
// 2^(n e) is the scale, and the one rounding is the final sum. Every other
// power is S e^t with t = y ln|x|:
//   ln|x| = e ln2_hi + L_hi[j] + ln(1 + u) + (L_lo[j] + L3[j] + e ln2_lo),
//     u = m R[j] - 1 kept as the exact pair (m_hi R - 1) + m_lo R
//     (ln2_hi of 48 bits and L_hi of 40: e ln2_hi + L_hi is exact), or
//     u = |x| - 1 within 2^-10 of 1; ln(1 + u) = u + u^2 (-1/2 + Q(u)),
//     Q through u^10, with 32-bit heads of u and u^2;
//   t = y ln|x| as an exact product of 32-bit heads and a tail;
//   e^t by the table method of ExpExtended with t's tail added into the
//     reduced argument, the scale 2^n in two factors 2^(n -+ 12288)
//     2^(+-12288).
// ln|x| carries about 80 bits and t about 90, so that a result near the
// ends of the range keeps the accuracy of the exponential.
#include "complex/ext.h"
#include "complex/ext_exp_common.h"
#include "complex/ext_log_common.h"
#include "complex/ext_pow.h"
#include "complex/ext_pow_tables.h"
#include "complex/ext_tables.h"

namespace qmt::cx {
namespace {

constexpr ext kHead32 = 6442450944.0L;  // 1.5 2^32: 31/32-bit heads
// ln 2 = hi (48 bits) + lo.
constexpr ext kLn2Hi = 0.693147180559943620892L;
constexpr ext kLn2Lo = 1.68852500507619780680e-15L;
// ln(1 + u) = u + u^2 (-1/2 + Q(u)), Q(u) = u/3 - u^2/4 + c5 u^3 + ... + c10 u^8.
constexpr ext kThird = 0.333333333333333333342L;
constexpr ext kC5 = 0.200000000000000004827L, kC6 = -0.166666666666666676998L,
              kC7 = 0.142857142853549127416L, kC8 = -0.124999999994753792594L,
              kC9 = 0.111112101117274740574L, kC10 = -0.100001109152471128646L;
// e^t - 1 - t for |t| < 2^-20.
constexpr ext kE2 = 0.500000000000037895631L, kE3 = 0.166666666666678035358L;
// The window of ExpExtended's subnormal results.
constexpr ext kSubnormalBound = -11355.1371119330240580L;
constexpr int32_t kSubnormalKLow = -4196735, kSubnormalKHigh = -4193665;
constexpr ext k6144 = 6144.0L;

// The biased exponent times 65536 plus the top 16 significand bits.
inline uint32_t Key(ext v) {
  const Ext80 e = Ext80Of(v);
  return (static_cast<uint32_t>(e.signExponent & 0x7FFFu) << 16) | static_cast<uint32_t>(e.significand >> 48);
}

// v with the lower 32 significand bits cleared.
inline ext Head32(ext v) {
  Ext80 e = Ext80Of(v);
  e.significand &= 0xFFFFFFFF00000000ull;
  return Load(e);
}

struct IntegerKind {
  bool integer, odd;
};

// y finite and nonzero.
IntegerKind Classify(ext y) {
  const ext ay = x87::Fabs(y);
  if (ay >= 0x1p64L) return {true, false};
  if (ay >= 0x1p63L) return {true, (Significand(ay) & 1) != 0};
  const ext r = x87::Frndint(ay);
  if (r != ay) return {false, false};
  const ext h = r * 0.5L;
  return {true, x87::Frndint(h) != h};
}

inline ext Signed(ext v, bool negative) { return negative ? -v : v; }

// The exact integer power ax^n (ax > 0 finite), or false when the base has
// too many significant bits for n.
[[gnu::noinline]] bool IntegerPower(ext ax, int32_t n, bool negativeExponent, bool negative, ext* result) {
  int32_t shift = 0;
  if (ExponentField(ax) == 0) {
    ax = ax * Pow2(75);
    shift = 75;
  }
  const uint64_t sig = Significand(ax);
  const tables::SignificandMask& mask = tables::kPowIntegerMasks[n - 2 < 46 ? n - 2 : 46];
  if ((static_cast<uint32_t>(sig >> 32) & mask.high) != 0 || (static_cast<uint32_t>(sig) & mask.low) != 0)
    return false;
  const int32_t e = static_cast<int32_t>(ExponentField(ax)) - 0x3FFF - shift;
  int32_t bigN = n * e;
  if (negativeExponent) bigN = -bigN;
  if (bigN > 16383) {
    *result = x87::Opaque(Signed(Huge(), negative)) * Huge();
    return true;
  }
  if (bigN < -16445) {
    *result = x87::Opaque(Signed(Tiny(), negative)) * Tiny();
    return true;
  }
  const ext scale = bigN >= -16382 ? Signed(Pow2(bigN), negative)
                                   : x87::Opaque(Signed(Pow2(bigN + 75), negative)) * Pow2(-75);
  if (sig == 0x8000000000000000ull) {
    *result = scale;
    return true;
  }
  ext mHead = Head32(FromFields(0x3FFF, sig));
  ext mTail = FromFields(0x3FFF, sig) - mHead;
  ext pHead = 1, pTail = 0;
  for (uint32_t bits = static_cast<uint32_t>(n);;) {
    if (bits & 1) {
      const ext full = pHead * mHead;
      const ext head = Head32(full);
      pTail = (full - head) + (pHead * mTail + (mHead + mTail) * pTail);
      pHead = head;
    }
    bits >>= 1;
    if (bits == 0) break;
    const ext full = mHead * mHead;
    const ext head = Head32(full);
    mTail = (full - head) + (mHead * mTail + (mHead + mTail) * mTail);
    mHead = head;
  }
  if (negativeExponent) {
    const ext q = 1 / (pHead + pTail);
    const ext qHead = Head32(q);
    const ext qTail =
        (q - qHead) - q * (((pHead * qHead - 1) + pTail * qHead) + (pHead + pTail) * (q - qHead));
    pHead = qHead;
    pTail = qTail;
  }
  ext r = scale * pHead + pTail * scale;
  if (x87::Fabs(r) < 0x1p-16382L) {
    // Below the normal range: the scaled head is exact but the sum would
    // round twice; the head's rounding error goes back into the tail.
    const ext w = pHead * scale;
    r = w + ((pHead - w / scale) + pTail) * scale;
  }
  if (!__builtin_isless(x87::Fabs(r), kInfinity)) r = x87::Opaque(Signed(Huge(), negative)) * Huge();
  *result = r;
  return true;
}

// S e^(y ln ax) for ax > 0 finite, ax != 1, y finite and nonzero.
ext GeneralPower(ext ax, ext y, bool negative) {
  // ln ax = lnHead + lnTail.
  ext uA, uB, e = 0;
  uint32_t j = 0;
  const bool table = !(ax >= 0x1.ff8p-1L && ax < 0x1.004p+0L);  // outside [1 - 2^-10, 1 + 2^-10)
  if (table) {
    ext m;
    x87::Fxtract(ax, &m, &e);  // a subnormal ax comes out normalised
    j = logparts::RowOf(m);
    const ext r = tables::kLogR[j];
    const ext mHi = RelativeHead(m, kHead32);
    uA = mHi * r - 1;    // exact
    uB = (m - mHi) * r;  // exact: 32 bits times 11
  } else {
    uA = ax - 1;  // exact
    uB = 0;
  }
  const ext u = uA + uB;
  const ext uHead = RelativeHead(u, kHead32);
  const ext uTail = (uA - uHead) + uB;
  const ext uu = uHead * uHead;  // exact
  const ext uCross = (u + uHead) * uTail;
  const ext u2 = uu + uCross;
  const ext u2Head = RelativeHead(u2, kHead32);
  const ext u2Tail = (uu - u2Head) + uCross;
  const ext q =
      u * (kThird + u * (-0.25L + u * (kC5 + u * (kC6 + u * (kC7 + u * (kC8 + u * (kC9 + u * kC10)))))));
  const ext h = -0.5L + q;
  const ext hHead = RelativeHead(h, kHead32);
  const ext hTail = (-0.5L - hHead) + q;
  const ext square = u2Head * hHead;  // exact
  const ext small = uTail + (u2Head * hTail + u2Tail * h);
  exact::Pair ln;
  if (table) {
    const tables::DoublePair& l = tables::kLogL[j];
    const ext base = e * kLn2Hi + l.hi;  // exact
    const exact::Pair s1 = exact::TwoSum(base, uHead);
    const exact::Pair s2 = exact::TwoSum(s1.hi, square);
    const ext constants = (static_cast<ext>(tables::kLogL3[j]) + l.lo) + e * kLn2Lo;
    ln = exact::FastTwoSum(s2.hi, ((small + constants) + s2.lo) + s1.lo);
  } else {
    const exact::Pair s = exact::FastTwoSum(uHead, square);
    ln = exact::FastTwoSum(s.hi, small + s.lo);
  }
  const ext l = ln.hi;

  // |t| beyond the range of the result, or below 2^-8191.
  const uint32_t keys = Key(y) + Key(l);
  const bool tNegative = SignBit(l) != SignBit(y);
  if (keys > 0x80108000u) {
    if (tNegative) return x87::Opaque(Signed(Tiny(), negative)) * Tiny();
    return x87::Opaque(Signed(Huge(), negative)) * Huge();
  }
  const ext one = Signed(1.0L, negative);
  if (keys < 0x5FFE8000u) return x87::Opaque(one) + Signed(Tiny(), negative != tNegative);

  // t = tHead + tTail.
  const ext lHead = RelativeHead(l, kHead32);
  const ext lRest = (l - lHead) + ln.lo;
  const ext yHead = RelativeHead(y, kHead32);
  const ext tHead = yHead * lHead;  // exact
  const ext tTail = y * lRest + (y - yHead) * lHead;
  const ext t = tHead + tTail;
  const ext at = x87::Fabs(t);
  if (at < 0x1p-67L) return one * t + one;
  if (at < 0x1p-20L) return one * (tHead + tTail + t * t * (kE2 + kE3 * t)) + one;

  const expparts::TableParts tp = expparts::TableMethod(tHead, tTail);
  const int32_t field = tNegative ? tp.n + 12288 + 0x3FFF : tp.n - 12288 + 0x3FFF;
  if (field < 1) return x87::Opaque(Signed(Tiny(), negative)) * Tiny();
  if (field > 0x7FFE) return x87::Opaque(Signed(Huge(), negative)) * Huge();
  ext r;
  if (!tNegative) {
    r = (tp.big + tp.small) * Signed(Pow2(tp.n - 12288), negative) * Pow2(12288);
  } else if (tp.k >= kSubnormalKLow && tp.k <= kSubnormalKHigh && t < kSubnormalBound) {
    // The result keeps fewer than 64 bits: the head on the subnormal grid
    // is scaled exactly, the tail's scaling is the one rounding.
    const ext sum = tp.big + tp.small;
    const ext head = RelativeHead(sum, k6144);
    const ext tail = (tp.big - head) + tp.small;
    const ext scale = Signed(Pow2(tp.n + 12288), negative);
    r = head * scale * Pow2(-12288) + tail * scale * Pow2(-12288);
  } else {
    r = (tp.big + tp.small) * Signed(Pow2(tp.n + 12288), negative) * Pow2(-12288);
  }
  if (!__builtin_isless(x87::Fabs(r), kInfinity)) r = x87::Opaque(Signed(Huge(), negative)) * Huge();
  return r;
}

}  // namespace

ext PowRealExtended(ext x, ext y) {
  if (y == 0 || x == 1) return 1.0L;
  if (IsNaNExtended(x) || IsNaNExtended(y)) return y * x;
  const ext ax = x87::Fabs(x), ay = x87::Fabs(y);
  const bool yInfinite = ay == kInfinity;
  const IntegerKind kind = yInfinite ? IntegerKind{true, false} : Classify(y);
  // The sign of the result: that of x (-0 included) for an odd integer y.
  const bool negative = SignBit(x) && kind.odd;
  if (ax == kInfinity) return y > 0 ? Signed(kInfinity, negative) : Signed(0.0L, negative);
  if (yInfinite) {
    if (ax == 1) return 1.0L;
    if (ax < 1) {
      if (y > 0) return 0.0L;
      return ax == 0 ? x87::Opaque(1.0L) / x87::Opaque(0.0L) : kInfinity;
    }
    return y > 0 ? kInfinity : 0.0L;
  }
  if (ax == 0) return y > 0 ? Signed(0.0L, negative) : x87::Opaque(Signed(1.0L, negative)) / x87::Opaque(0.0L);
  if (SignBit(x)) {
    if (!kind.integer) return InvalidNaN();
    if (x == -1) return Signed(1.0L, negative);
  }
  if (y == 1) return x;
  if (y == -1) return 1 / x;
  if (y == 0.5L) return SqrtExtended(x);
  if (y == -0.5L) return RecipSqrtExtended(x);
  if (kind.integer && ay < 65536) {
    ext r;
    if (IntegerPower(ax, x87::Fistp(ay), y < 0, negative, &r)) return r;
  }
  return GeneralPower(ax, y, negative);
}

ext RecipSqrtExtended(ext x) {
  constexpr ext kHead43 = 13194139533312.0L;  // 1.5 2^43: 21-bit heads
  ext factor = 1;
  if (x < 0x1p-8192L) {
    x = x * Pow2(8192);
    factor = Pow2(4096);
  } else if (x >= 0x1.0002p8192L) {
    x = x * Pow2(-8192);
    factor = Pow2(-4096);
  }
  const ext s = SqrtExtended(1 / x);
  const ext xHead = RelativeHead(x, kHead43), xTail = x - xHead;
  const ext sHead = RelativeHead(s, kHead43), sTail = s - sHead;
  // x s^2 - 1 from the parts; x_head s_head^2 (63 bits) is exact.
  const ext eps = ((xHead * sHead * sHead - 1) + sTail * xHead * sHead) + (xHead * sTail + xTail * s) * s;
  return (sHead + (sTail - 0.5L * s * eps)) * factor;
}

}  // namespace qmt::cx
