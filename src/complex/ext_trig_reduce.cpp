// TrigReduceExtended: |x| = n pi/4 + r, |r| <= pi/4.
//
// Below 2^30 the Cody-Waite reduction of trigparts::ReduceMedium. Beyond,
// |x| 4/pi mod 8 is found from the chunks of 2/pi (31 bits each, scaled by
// 2^217): with A = |x| 2^-217 = A_hi + A_lo (32-bit halves), every product
// A_h c_i is exact (63 bits). Chunks before i0 = (E - 0x4021)/31 only add
// multiples of 8 to |x| 4/pi (their products have their last bit at 2^2 or
// above) and are left out; eight chunks from i0 on take the sum to about
// 2^-150 of |x| 4/pi's fraction, enough for the nearest approach of an
// extended argument of the double range to a multiple of pi/4 (about 2^-62
// of |x|). Each doubled product is reduced mod 8 exactly and the reduced
// terms are summed with their rounding errors; n is then the even (or odd)
// integer nearest to the sum and f the rest, and r = f pi/4.
#include "complex/ext.h"
#include "complex/ext_tables.h"
#include "complex/ext_trig_common.h"

namespace qmt::cx {
namespace trigparts {
namespace {

constexpr ext kFourOverPi = 1.2732395447351628;      // double
constexpr ext kHead52 = 6755399441055744.0L;         // 1.5 2^52: an 11-bit head
// pi/4 in three parts (below 2^17) and in five parts (beyond).
constexpr ext kP3[3] = {0.7853981633974456, 2.6951514290790658e-15, -6.2684951034662496e-30};
constexpr ext kP5[5] = {0.7853981633670628, 3.038550253151983e-11, 1.0111331243555832e-21,
                        4.2392138301741147e-32, 1.0335160549131994e-43};

}  // namespace

Reduced Resplit(int32_t n, ext r, ext rest) {
  const ext hi = RelativeHead(r, kHead52);
  return {n, hi, (r - hi) + rest};
}

Reduced ReduceMedium(ext absX, int32_t parity) {
  // k = floor(|x| 4/pi): the nearest integer, one less when above.
  const ext v = absX * kFourOverPi;
  int32_t k = x87::Fistp(v);
  if (static_cast<ext>(k) > v) --k;
  const int32_t n = parity == 0 ? (k + 1) & ~1 : k + ((k + 1) & 1);
  const ext nf = static_cast<ext>(n);
  const bool three = absX < 0x1p17L;
  const ext* parts = three ? kP3 : kP5;
  const int count = three ? 3 : 5;
  exact::Pair d = exact::TwoSum(absX, -(nf * parts[0]));
  ext err = d.lo;
  for (int i = 1; i < count; ++i) {
    d = exact::TwoSum(d.hi, -(nf * parts[i]));
    err += d.lo;
  }
  return Resplit(n, d.hi, err);
}

}  // namespace trigparts

namespace {

constexpr ext kSplitter32 = 4294967297.0L;           // 2^32 + 1
constexpr ext kShifter63 = 13835058055282163712.0L;  // 1.5 2^63: rounds to an integer
constexpr ext k6144 = 6144.0L;                       // 1.5 2^12: a head of 51 bits
constexpr ext kPiOver4Hi = 0.7853981633670628, kPiOver4Lo = 3.038550253253096e-11;
constexpr int kChunksUsed = 8;
// Added before rounding to an even integer: 0 for an even n, -1 for odd.
constexpr ext kParityShift[2] = {0.0L, -1.0L};

// v mod 8 in [-4, 4], exact. |v| >= 2^65 with at most 63 significant bits
// is a multiple of 8.
inline ext Mod8(ext v) {
  if (x87::Fabs(v) >= 0x1p65L) return 0.0L;
  const ext w = ShiftRound(v * 0.125L, kShifter63);
  return v - 8 * w;
}

}  // namespace

int32_t TrigReduceExtended(ext absX, int32_t parity, double r[2]) {
  if (absX < 0x1p30L) {
    const trigparts::Reduced red = trigparts::ReduceMedium(absX, parity);
    const ext v = red.hi + red.lo;
    const ext head = RelativeHead(v, k6144);
    r[0] = RoundToDouble(head);
    r[1] = RoundToDouble(v - head);
    return red.n;
  }
  const exact::Pair a = VeltkampSplit(absX * Pow2(-217), kSplitter32);
  const int32_t first = (static_cast<int32_t>(ExponentField(absX)) - 0x4021) / 31;
  ext s = 0, err = 0;
  for (int32_t i = first; i < first + kChunksUsed && i < tables::kTwoOverPiChunks; ++i) {
    const ext c = Load(tables::kTwoOverPi[i]);
    exact::Pair d = exact::TwoSum(s, Mod8(2 * (a.hi * c)));
    err += d.lo;
    d = exact::TwoSum(d.hi, Mod8(2 * (a.lo * c)));
    err += d.lo;
    s = d.hi;
  }
  const int32_t half = x87::Fistp((s + kParityShift[parity]) * 0.5L);
  const ext nf = 2 * static_cast<ext>(half) - kParityShift[parity];
  const ext f = (s - nf) + err;
  const ext v = f * kPiOver4Hi + f * kPiOver4Lo;
  const ext head = RelativeHead(v, k6144);
  r[0] = RoundToDouble(head);
  r[1] = RoundToDouble(v - head);
  return (2 * half + parity) & 7;
}

}  // namespace qmt::cx
