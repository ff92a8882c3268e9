// SinhCoshExtended, SinhExtended, CoshExtended in the extended format.
//
// The sign of x is taken out (sinh is odd, cosh even) and put back on sinh.
// For a = |x|:
//   a > 11357.2165534747038942: beyond the extended range (e^a/2 > 2^16384).
//   26.166015625 <= a: e^-a/2 < 2^-64 e^a/2, so sinh = cosh = e^a/2, e^a by
//     the table method of ExpExtended and the scale 2^(n-1) in two factors.
//   0.5 <= a < 26.166015625: a = k ln2/256 + r as in ExpExtended, and
//       e^a  = 2^n  T[j]  (1 + r + E(r) + O(r)),
//       e^-a = 2^-n T[-j] (1 - r + E(r) - O(r)),
//     with E and O the even and odd parts of e^r - 1 - r (shared), r split
//     into a 32-bit head (exact products with the 32-bit T heads) and a
//     tail. The heads of the two halves are combined exactly (TwoSum) and
//     the tails added after, so that sinh loses nothing to the cancellation
//     (e^-a/2 <= 0.31 sinh a here).
//   2^-5 <= a < 0.5: the Taylor series, x^19 and x^16 the last terms (the
//     first dropped ones are below 2^-80 of the result). x is cut to a head
//     on a 2^-15 grid so that x_h^3 and x_h^2/2 are exact, and the change
//     for the rest of x is added with the higher terms.
//   Below: shorter series, then x itself (sinh) and 1 + |x| (cosh).
#include "complex/ext_exp_common.h"
#include "complex/ext_hyperbolic.h"
#include "complex/ext_tables.h"

namespace qmt::cx {
namespace {

using namespace expparts;

constexpr ext kHalfBound = 26.166015625L;       // 0x4003 D154000000000000
constexpr uint64_t kOverflowSignificand = 0xB174DDC031AEC0E9ull;  // of 11357.2165534747038942
constexpr ext kSplit32 = 4294967297.0L;         // 2^32 + 1: 32-bit head of r
constexpr ext kGrid15 = 422212465065984.0L;     // 1.5 2^48: rounds |x| < 1 to a multiple of 2^-15

// The inverse factorials (rounded to extended).
constexpr ext kF2 = 1.0L / 2, kF3 = 1.0L / 6, kF4 = 1.0L / 24, kF5 = 1.0L / 120, kF6 = 1.0L / 720,
              kF7 = 1.0L / 5040, kF8 = 1.0L / 40320, kF9 = 1.0L / 362880,
              kF10 = 1.0L / 3628800, kF11 = 1.0L / 39916800, kF12 = 1.0L / 479001600,
              kF13 = 1.0L / 6227020800.0L, kF14 = 1.0L / 87178291200.0L,
              kF15 = 1.0L / 1307674368000.0L, kF16 = 1.0L / 20922789888000.0L,
              kF17 = 1.0L / 355687428096000.0L, kF18 = 1.0L / 6402373705728000.0L,
              kF19 = 1.0L / 121645100408832000.0L;

struct Halves {
  ext sinh, cosh;  // of |x|
};

// 2^m as a single, for the small scales of the middle range.
inline ext SingleScale(int32_t m) { return static_cast<ext>(FloatOf(static_cast<uint32_t>(m + 127) << 23)); }

// 0.5 <= a < 26.166015625.
Halves Middle(ext a) {
  const int32_t k = x87::Fistp(a * kInvLn2x256);  // the nearest integer
  const ext kf = static_cast<ext>(k);
  const int32_t j = static_cast<int8_t>(k & 0xFF);
  const int32_t n = (k - j) / 256;
  const ext r = (a - kf * kC1) - kf * kC2;
  const exact::Pair rs = VeltkampSplit(r, kSplit32);
  const ext r2 = r * r;
  const ext even = r2 * (0.5L + r2 * (kA4 + r2 * kA6));
  const ext odd = r * r2 * (kA3 + r2 * kA5);
  const ext pPlus = rs.lo + (even + odd);
  const ext pMinus = (even - odd) - rs.lo;
  // T[j] and T[-j]; 2^(128/256) is 2 T[-128].
  const tables::DoublePair& tp = tables::kExpT[j + 128];
  const tables::DoublePair& tm = tables::kExpT[j == -128 ? 0 : 128 - j];
  const int32_t mMinus = (j == -128 ? 1 : 0) - n - 1;
  const ext sPlus = SingleScale(n - 1), sMinus = SingleScale(mMinus);
  const ext tpHi = tp.hi, tpLo = tp.lo, tmHi = tm.hi, tmLo = tm.lo;
  // e^a/2 and e^-a/2, each a head (exact sum of T_hi and T_hi r_hi) and the rest.
  const exact::Pair bigPlus = exact::FastTwoSum(tpHi, tpHi * rs.hi);
  const exact::Pair bigMinus = exact::FastTwoSum(tmHi, -(tmHi * rs.hi));
  const ext smallPlus = ((tpLo + (pPlus + rs.hi) * tpLo) + tpHi * pPlus) + bigPlus.lo;
  const ext smallMinus = ((tmLo + (pMinus - rs.hi) * tmLo) + tmHi * pMinus) + bigMinus.lo;
  const ext hp = bigPlus.hi * sPlus, hm = bigMinus.hi * sMinus;
  const ext lp = smallPlus * sPlus, lm = smallMinus * sMinus;
  const exact::Pair dif = exact::TwoSum(hp, -hm);
  const exact::Pair sum = exact::TwoSum(hp, hm);
  return {dif.hi + (dif.lo + (lp - lm)), sum.hi + (sum.lo + (lp + lm))};
}

// 2^-5 <= a < 0.5.
Halves Series(ext a) {
  const ext h = ShiftRound(a, kGrid15);
  const ext l = a - h;
  const ext a2 = a * a;
  const ext h2 = h * h;
  const ext dSquare = l * (a + h);              // a^2 - h^2
  const ext dCube = l * (a2 + a * h + h2);      // a^3 - h^3
  const ext sinhTail =
      a * a2 * a2 *
      (kF5 + a2 * (kF7 + a2 * (kF9 + a2 * (kF11 + a2 * (kF13 + a2 * (kF15 + a2 * (kF17 + a2 * kF19)))))));
  const ext coshTail =
      a2 * a2 * (kF4 + a2 * (kF6 + a2 * (kF8 + a2 * (kF10 + a2 * (kF12 + a2 * (kF14 + a2 * kF16))))));
  const ext sinh = a + (h * h2 * kF3 + (dCube * kF3 + sinhTail));
  const ext cosh = 1 + (h2 * kF2 + (dSquare * kF2 + coshTail));
  return {sinh, cosh};
}

// The whole method. wantSinh: whether the tiny-argument sinh (which raises
// underflow for a subnormal x) is needed.
void Evaluate(ext x, bool wantSinh, ext* sinh, ext* cosh) {
  const uint32_t field = ExponentField(x);
  const bool negative = SignBit(x);
  const ext a = x87::Fabs(x);
  Halves h;
  if (field > 0x400C || (field == 0x400C && Significand(x) > kOverflowSignificand)) {
    if (field == 0x7FFF) {
      if (IsNaNExtended(x)) {
        *sinh = *cosh = Quiet(x);
      } else {
        *sinh = x;
        *cosh = a;
      }
      return;
    }
    const ext v = OverflowValue();
    *sinh = negative ? -v : v;
    *cosh = v;
    return;
  }
  if (a >= kHalfBound) {
    const TableParts tp = TableMethod(a);
    const ext e = (tp.big + tp.small) * Pow2(tp.n - 1 - 8192) * Pow2(8192);
    h = {e, e};
  } else if (field >= 0x3FFE) {
    h = Middle(a);
  } else if (field >= 0x3FFA) {
    h = Series(a);
  } else if (field >= 0x3FF4) {  // 2^-11 <= a < 2^-5: through x^9 and x^8
    const ext a2 = a * a;
    h = {a + a * a2 * (kF3 + a2 * (kF5 + a2 * (kF7 + a2 * kF9))),
         1 + a2 * (kF2 + a2 * (kF4 + a2 * (kF6 + a2 * kF8)))};
  } else if (field >= 0x3FED) {  // 2^-18 <= a < 2^-11: through x^5 and x^4
    const ext a2 = a * a;
    h = {a + a * a2 * (kF3 + a2 * kF5), 1 + a2 * (kF2 + a2 * kF4)};
  } else if (field >= 0x3FB4) {  // 2^-75 <= a < 2^-18
    const ext a2 = a * a;
    h = {a + a * a2 * kF3, 1 + a2 * kF2};
  } else {
    // |x| < 2^-75: sinh x = x (1 + x^2/6) rounds to x; cosh x = 1 + |x|
    // rounds to 1 (inexact for x != 0).
    *cosh = 1 + a;
    if (!wantSinh || Significand(x) == 0) {
      *sinh = x;
    } else if (field == 0) {
      *sinh = (Pow2(75) * x + x) * Pow2(-75);  // away from zero, underflow and inexact
    } else {
      const ext t = UnderflowValue();
      *sinh = x + (negative ? -t : t);
    }
    return;
  }
  *sinh = negative ? -h.sinh : h.sinh;
  *cosh = h.cosh;
}

}  // namespace

void SinhCoshExtended(ext x, ext* sinh, ext* cosh) { Evaluate(x, true, sinh, cosh); }

ext SinhExtended(ext x) {
  ext s, c;
  Evaluate(x, true, &s, &c);
  return s;
}

ext CoshExtended(ext x) {
  ext s, c;
  Evaluate(x, false, &s, &c);
  return c;
}

}  // namespace qmt::cx
