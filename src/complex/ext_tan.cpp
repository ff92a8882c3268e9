// TanExtended: tan x in the extended format.
//
// |x| >= 2^-10: |x| = n pi/4 + r with n even and |r| <= pi/4 (the
// reduction of SinExtended), tan |x| = tan r for n/2 even and -1/tan r for
// n/2 odd. With k = round(r 64/pi) (|k| <= 16) and c_k = k pi/64,
// r' = r - c_k (|r'| <= pi/128) and t = tan r' by its Taylor series through
// r'^13 (the first dropped term is below 2^-84 of r'):
//   tan r    = T_k - A_k t/(t + N_k)     (T_k = tan c_k, N_k = -1/T_k,
//   -1/tan r = N_k + A_k t/(t + T_k)      A_k = T_k + 1/T_k),
// both the addition theorem rearranged so that the table entry carries the
// bulk of the result and the quotient is at most about the size of t. Each
// quotient uses a reciprocal of the pair t + N_k (or t + T_k): its 16-bit
// head y_h, the residual e = 1 - y_h (t + N_k) formed exactly from a 32-bit
// split, and 1/(t + N_k) = y_h + y e with y the rounded reciprocal.
// For k = 0, tan r = r + r^3 P(r^2) directly and -1/tan r by the same
// reciprocal. Below 2^-10 the series around 0.
#include "complex/ext_hyperbolic.h"
#include "complex/ext_tan_tables.h"
#include "complex/ext_trig_common.h"

namespace qmt::cx {
namespace {

constexpr ext kFourOverPi = 1.2732395447351628;              // double
constexpr ext kSixtyFourOverPi = 20.3718327157626029784L;   // 64/pi
constexpr ext kShifter63 = 13835058055282163712.0L;         // 1.5 2^63: rounds to an integer
constexpr ext kPiOver64Hi = 0.049087385210441425;           // double
constexpr ext kPiOver64Lo = 1.899093908283185e-12;          // pi/64 - hi
constexpr ext kHead16 = 211106232532992.0L;                 // 1.5 2^47: rounds to 16 bits
constexpr ext kSplit32 = 4294967297.0L;                     // 2^32 + 1

// tan r = r + r^3 (1/3 + 2/15 r^2 + 17/315 r^4 + ...), the Taylor series.
constexpr ext kT3 = 1.0L / 3, kT5 = 2.0L / 15, kT7 = 17.0L / 315, kT9 = 62.0L / 2835,
              kT11 = 1382.0L / 155925, kT13 = 21844.0L / 6081075;

inline ext TanTail(ext r) {
  const ext z = r * r;
  return r * z * (kT3 + z * (kT5 + z * (kT7 + z * (kT9 + z * (kT11 + z * kT13)))));
}

// 1/(hi + lo) as y_h + (the returned tail).
struct Reciprocal {
  ext head, tail;
};
inline Reciprocal ReciprocalOf(ext hi, ext lo) {
  const ext y = 1 / (hi + lo);
  const ext yh = RelativeHead(y, kHead16);
  const exact::Pair d = VeltkampSplit(hi, kSplit32);
  const ext e = ((1 - yh * d.hi) - yh * d.lo) - yh * lo;
  return {yh, y * e};
}

// 2^-10 <= |x| < inf.
ext Reduced(ext ax, uint32_t field) {
  trigparts::Reduced red;
  if (field >= 0x401D) {
    double r[2];
    const int32_t n = TrigReduceExtended(ax, 0, r);
    red = trigparts::Resplit(n, r[0], r[1]);
  } else if (ax * kFourOverPi < 1) {
    red = trigparts::Resplit(0, ax, 0);
  } else {
    red = trigparts::ReduceMedium(ax, 0);
  }
  const bool cot = ((red.n >> 1) & 1) != 0;  // the result is -1/tan r
  const ext r = red.hi + red.lo;
  const ext kf = (r * kSixtyFourOverPi + kShifter63) - kShifter63;
  const int32_t k = static_cast<int32_t>(kf);
  if (k == 0) {
    const ext tl = red.lo + TanTail(r);
    if (!cot) return red.hi + tl;
    const Reciprocal q = ReciprocalOf(red.hi, tl);
    return -(q.head + q.tail);
  }
  // r' = r - k pi/64: k pi/64_hi has at most 58 bits and lies within pi/128
  // of r's head, so the first difference is exact.
  const ext rh = red.hi - kf * kPiOver64Hi;
  const ext rl = red.lo - kf * kPiOver64Lo;
  const exact::Pair t = exact::FastTwoSum(rh, rl + TanTail(rh + rl));
  const tables::DoublePair& tk = tables::kTanT[k + 16];
  const tables::DoublePair& nk = tables::kTanN[k + 16];
  const tables::DoublePair& ak = tables::kTanA[k + 16];
  const tables::DoublePair& base = cot ? nk : tk;     // the result's bulk
  const tables::DoublePair& shift = cot ? tk : nk;    // the denominator's
  const exact::Pair d0 = exact::TwoSum(t.hi, static_cast<ext>(shift.hi));
  const exact::Pair d = exact::FastTwoSum(d0.hi, d0.lo + (t.lo + static_cast<ext>(shift.lo)));
  const Reciprocal q = ReciprocalOf(d.hi, d.lo);
  const ext aHi = ak.hi, aLo = ak.lo;
  const ext at = aHi * t.hi;
  const ext atRest = aHi * t.lo + aLo * t.hi;
  const ext quotientHi = at * q.head;
  const ext quotientLo = at * q.tail + atRest * (q.head + q.tail);
  const ext bHi = base.hi, bLo = base.lo;
  return cot ? bHi + (quotientHi + (bLo + quotientLo)) : bHi - (quotientHi - (bLo - quotientLo));
}

}  // namespace

ext TanExtended(ext x) {
  const uint32_t field = ExponentField(x);
  if (field == 0x7FFF) return IsNaNExtended(x) ? Quiet(x) : InvalidNaN();
  if (field >= 0x3FF5) {
    const ext v = Reduced(x87::Fabs(x), field);
    return SignBit(x) ? -v : v;
  }
  if (field >= 0x3FF3) {  // 2^-12 <= |x| < 2^-10
    const ext x2 = x * x;
    return x + x * x2 *
                   (kT3 + x2 * (kT5 + x2 * (0.0539682539682438910528L + x2 * 0.0218695054419606743995L)));
  }
  if (field >= 0x3FEC) {  // 2^-19 <= |x| < 2^-12
    const ext x2 = x * x;
    return x + x * x2 *
                   (static_cast<ext>(0.33333333333333331) + static_cast<ext>(0.13333333655019019) * x2);
  }
  // 2^-75 <= |x| < 2^-19; below, x^2 would underflow: no square is formed.
  if (field >= 0x3FB4) return x + static_cast<ext>(0.33333333333357587) * x * (x * x);
  if (Significand(x) == 0) return x;
  return (Pow2(75) * x + x) * Pow2(-75);  // away from zero: tan x > x
}

}  // namespace qmt::cx
