// SinExtended, CosExtended, SinCosExtended in the extended format.
//
// |x| = n pi/4 + r with n even and |r| <= pi/4 (the Cody-Waite reduction
// below 2^30, the chunks of 2/pi beyond); q = (n/2) mod 4 picks the kernel
// and its sign. With r = r_hi + r_lo (r_hi of 11 bits) and z = r^2:
//   cos r = 1 + z (-1/2 + h4 z + C(z)),         h4 = 0.041015625 (5 bits),
//   sin r = r + r z (h3 + h5 z + S(z)),         h3 = -0.1666259765625
//                                                (11 bits), h5 = 0.00830078125,
// the head terms taken exactly on r_hi, their change for r_lo added, and the
// tails C (through r^18) and S (through r^19) the rest of the Taylor series
// (the first dropped terms are below 2^-68 of the result for |r| <= pi/4).
// The correction is cut into a head of about 10 bits, which adds to 1 or
// r_hi exactly, and its rest, so that one rounding forms the result.
// Below 2^-5 the series around 0 are used without a reduction.
#include "complex/ext.h"
#include "complex/ext_tables.h"
#include "complex/ext_trig_common.h"

namespace qmt::cx {
namespace {

constexpr ext kFourOverPi = 1.2732395447351628;      // double
constexpr ext kHead53 = 13510798882111488.0L;        // 1.5 2^53
constexpr ext kC4Head = 0.041015625L;                // 21/512
constexpr ext kS3Head = -0.1666259765625L;           // -1365/8192
constexpr ext kS5Head = 0.00830078125L;              // 17/2048

// Tails: the Taylor coefficients beyond the heads.
constexpr ext kC4 = 1.0L / 24 - kC4Head;             // 0.00065104166666666667
constexpr ext kC6 = -1.0L / 720, kC8 = 1.0L / 40320, kC10 = -1.0L / 3628800,
              kC12 = 1.0L / 479001600, kC14 = -1.0L / 87178291200.0L,
              kC16 = 1.0L / 20922789888000.0L, kC18 = -1.0L / 6402373705728000.0L;
constexpr ext kS3 = -1.0L / 6 - kS3Head;
constexpr ext kS5 = 1.0L / 120 - kS5Head;
constexpr ext kS7 = -1.0L / 5040, kS9 = 1.0L / 362880, kS11 = -1.0L / 39916800,
              kS13 = 1.0L / 6227020800.0L, kS15 = -1.0L / 1307674368000.0L,
              kS17 = 1.0L / 355687428096000.0L, kS19 = -1.0L / 121645100408832000.0L;

inline ext CosKernel(ext hi, ext lo) {
  const ext r = hi + lo;
  const ext zHi = hi * hi;
  const ext dz = lo * (hi + r);  // z - z_hi
  const ext z = zHi + dz;
  const ext head = zHi * (-0.5L + kC4Head * zHi);
  const ext change = dz * (-0.5L + kC4Head * (z + zHi));
  const ext tail =
      z * z * (kC4 + z * (kC6 + z * (kC8 + z * (kC10 + z * (kC12 + z * (kC14 + z * (kC16 + z * kC18)))))));
  const ext s = head + (change + tail);
  const ext sHi = RelativeHead(s, kHead53);
  return (1 + sHi) + (s - sHi);
}

inline ext SinKernel(ext hi, ext lo) {
  const ext r = hi + lo;
  const ext zHi = hi * hi;
  const ext z = zHi + lo * (hi + r);
  const ext head = hi * zHi * (kS3Head + kS5Head * zHi);
  // r^3 - r_hi^3 and r^5 - r_hi^5, each r_lo times its cofactor.
  const ext d3 = lo * (z + r * hi + zHi);
  const ext d5 = lo * ((z * z + zHi * zHi + z * zHi) + r * hi * (z + zHi));
  const ext change = kS3Head * d3 + kS5Head * d5;
  const ext tail =
      r * z *
      (kS3 + z * (kS5 + z * (kS7 + z * (kS9 + z * (kS11 + z * (kS13 + z * (kS15 + z * (kS17 + z * kS19))))))));
  const ext s = head + (change + tail);
  const ext sHi = RelativeHead(s, kHead53);
  return (hi + sHi) + (lo + (s - sHi));
}

// 2^-5 > |x| = ax: the series around 0.
inline ext SmallCos(ext x, ext ax) {
  const ext x2 = x * x;
  if (ax >= 0x1p-11L)  // through x^8 (x^10/10! < 2^-71)
    return 1 + x2 * (-0.49999999999999999997L + x2 * (1.0L / 24 + x2 * (-1.0L / 720 + x2 * (1.0L / 40320))));
  if (ax >= 0x1p-19L)  // through x^4
    return 1 + x2 * (-0.5L + x2 * (1.0L / 24));
  if (ax >= 0x1p-75L) return 1 + static_cast<ext>(-0.49999999999984723) * x2;
  return x == 0 ? 1.0L : Inexact(1.0L);
}
inline ext SmallSin(ext x, ext ax) {
  const ext x2 = x * x;
  if (ax >= 0x1p-11L)
    return x + x * x2 * (-1.0L / 6 + x2 * (1.0L / 120 + x2 * (-1.0L / 5040 + x2 * (1.0L / 362880))));
  if (ax >= 0x1p-19L) return x + x * x2 * (-1.0L / 6 + x2 * (1.0L / 120));
  if (ax >= 0x1p-75L) return x + static_cast<ext>(-0.16666666666663611) * x2 * x;
  if (x == 0) return x;
  return (0x1p75L * x - x) * 0x1p-75L;
}

// |x| = n pi/4 + hi + lo with n even, for 2^-5 <= |x| < inf.
trigparts::Reduced Reduce(ext ax) {
  if (ax >= 0x1p30L) {
    double r[2];
    const int32_t n = TrigReduceExtended(ax, 0, r);
    return trigparts::Resplit(n, r[0], r[1]);
  }
  if (ax * kFourOverPi < 1) return trigparts::Resplit(0, ax, 0);
  return trigparts::ReduceMedium(ax, 0);
}

// Which of the two kernels, with which sign, gives sin |x| and cos |x| in
// each quadrant q = (n/2) mod 4.
struct Quadrant {
  bool sinFromCos;  // sin |x| = +-cos r (and cos |x| = -+sin r)
  bool sinNegative, cosNegative;
};
inline Quadrant QuadrantOf(int32_t n) {
  switch ((n >> 1) & 3) {
    case 0: return {false, false, false};
    case 1: return {true, false, true};
    case 2: return {false, true, true};
    default: return {true, true, false};
  }
}

}  // namespace

void SinCosExtended(ext x, ext* sine, ext* cosine) {
  const ext ax = x87::Fabs(x);
  if (!__builtin_isless(ax, kInfinity)) {
    const ext v = IsNaNExtended(x) ? Quiet(x) : InvalidNaN();
    *sine = v;
    *cosine = v;
    return;
  }
  if (ax < 0x1p-5L) {
    *sine = SmallSin(x, ax);
    *cosine = SmallCos(x, ax);
    return;
  }
  const trigparts::Reduced red = Reduce(ax);
  const Quadrant q = QuadrantOf(red.n);
  const ext s = SinKernel(red.hi, red.lo), c = CosKernel(red.hi, red.lo);
  const ext sinAbs = q.sinFromCos ? c : s;
  const ext cosAbs = q.sinFromCos ? s : c;
  *sine = (q.sinNegative != (x < 0)) ? -sinAbs : sinAbs;
  *cosine = q.cosNegative ? -cosAbs : cosAbs;
}

ext SinExtended(ext x) {
  const ext ax = x87::Fabs(x);
  if (!__builtin_isless(ax, kInfinity)) return IsNaNExtended(x) ? Quiet(x) : InvalidNaN();
  if (ax < 0x1p-5L) return SmallSin(x, ax);
  const trigparts::Reduced red = Reduce(ax);
  const Quadrant q = QuadrantOf(red.n);
  const ext v = q.sinFromCos ? CosKernel(red.hi, red.lo) : SinKernel(red.hi, red.lo);
  return (q.sinNegative != (x < 0)) ? -v : v;
}

ext CosExtended(ext x) {
  const ext ax = x87::Fabs(x);
  if (!__builtin_isless(ax, kInfinity)) return IsNaNExtended(x) ? Quiet(x) : InvalidNaN();
  if (ax < 0x1p-5L) return SmallCos(x, ax);
  const trigparts::Reduced red = Reduce(ax);
  const Quadrant q = QuadrantOf(red.n);
  const ext v = q.sinFromCos ? SinKernel(red.hi, red.lo) : CosKernel(red.hi, red.lo);
  return q.cosNegative ? -v : v;
}

}  // namespace qmt::cx
