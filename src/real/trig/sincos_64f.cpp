// sin x and cos x together for double arrays (A50 and A53 share the kernel).
//
// Method, on the x87 unit with a 64-bit significand:
//   N = rint(x 2/pi),  r = (((x - N P1) - N P2) - N P3) - N P4,  |r| <= pi/4,
// with pi/2 = P1 + P2 + P3 + P4 (N P1 and N P2 exact below the hand-over
// threshold). From a table of 145 pairs of short polynomials,
//   k = rint(|r| 576/pi) (0..144),  w = r^2,
//   cos r ~ ((((d3 w + d2) w + d1) w + d0) w - 1/2) w + 1,
//   sin r ~ (((e3 w + e2) w + e1) w + e0) w r + r,
// fitted on |r| within pi/1152 of k pi/576 (SinCosPoly64Table), each rounded
// to double. With odd = N mod 2: sin x is cos r (odd) or sin r, negated when
// N mod 4 is 2 or 3; cos x is sin r (odd) or cos r, negated when N mod 4 is
// 1 or 2 (exclusive-ORs of the stored doubles' sign bits).
//
// Measured against MPFR (samples on [-2^20, 2^20], next to multiples of
// pi/2 and over all doubles): 0.508 ulp (x = -11.742455460010129, cosine
// 0.67935343714108098). A zero's sine is the zero itself.
//
// Hand-over: as the Sin and Cos kernels (|x| >= 128000.0, infinities, NaNs),
// to dSinCos_HA after an x87 reinitialisation.
#include <algorithm>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/trig/kernel_constants.h"
#include "real/trig/large_arg.h"
#include "real/trig/sin_cos_64f_lanes.h"
#include "real/trig/trig_common.h"
#include "real/trig/trig_poly_tables.h"

namespace qmt::kernels {
namespace {

using trig::HandOver64;

using namespace trig::sincos64;

inline const trig::SinCosPoly64& Table() { return trig::kSinCosPoly64Table; }

inline long double Ld(uint64_t bits) { return DoubleOf(bits); }

struct Reduced {
  long double r;
  int32_t n;
};

inline Reduced Reduce(double x) {
  const long double xl = x;
  const long double m = trig::X87Rint(xl * Ld(kTwoOverPiBits));
  const int32_t n = x87::Fistp(m);
  long double r = xl - m * Ld(kHalfPiBits[0]);
  r = r - m * Ld(kHalfPiBits[1]);
  r = r - m * Ld(kHalfPiBits[2]);
  r = r - m * Ld(kHalfPiBits[3]);
  return {r, n};
}

// Stores sin x and cos x of one element from its reduced argument.
inline void Finish(const Reduced& red, double* sinOut, double* cosOut) {
  const trig::SinCosPoly64& t = Table();
  const long double r = red.r;
  const int32_t k = x87::Fistp(x87::Fabs(r * Ld(kScaleBits)));
  const long double w = r * r;
  long double c = static_cast<long double>(t.c[3][k]) * w + static_cast<long double>(t.c[2][k]);
  c = c * w + static_cast<long double>(t.c[1][k]);
  c = c * w + static_cast<long double>(t.c[0][k]);
  c = (c * w - 0.5L) * w + 1.0L;
  long double s = static_cast<long double>(t.c[7][k]) * w + static_cast<long double>(t.c[6][k]);
  s = s * w + static_cast<long double>(t.c[5][k]);
  s = s * w + static_cast<long double>(t.c[4][k]);
  s = (s * w) * r + r;
  const uint64_t cv = BitsOf(static_cast<double>(c));
  const uint64_t sv = BitsOf(static_cast<double>(s));
  // Selection and signs as bit operations (no branch on the parity).
  const uint32_t n = static_cast<uint32_t>(red.n);
  const uint32_t odd = n & 1;
  const uint64_t oddMask = 0 - static_cast<uint64_t>(odd);
  const uint64_t sinSign = static_cast<uint64_t>(((n - odd) >> 1) & 1) << 63;
  const uint64_t cosSign = static_cast<uint64_t>(((n + odd) >> 1) & 1) << 63;
  *sinOut = DoubleOf(((cv & oddMask) | (sv & ~oddMask)) ^ sinSign);
  *cosOut = DoubleOf(((sv & oddMask) | (cv & ~oddMask)) ^ cosSign);
}

// Sine and cosine of one element; a zero's sine is the zero itself (the
// polynomial alone would give +0 for -0).
inline void Element(double x, const Reduced& red, double* sinOut, double* cosOut) {
  Finish(red, sinOut, cosOut);
  if (trig::IsZero64(x)) *sinOut = x;
}

// The steps of the hand-over rule: a block with any |x| at or above the
// hand-over threshold (or an infinity or NaN) goes whole to the entry point,
// after the unit is reinitialised.
struct Steps {
  const double* src;
  double* sinDst;
  double* cosDst;
  Status* status;
  x87::ReinitScope& reinit;

  bool tryBlock(int32_t i) const {
    if (HandOver64(src[i]) || HandOver64(src[i + 1]) || HandOver64(src[i + 2]) ||
        HandOver64(src[i + 3]))
      return false;
    Reduced red[4];
    for (int l = 0; l < 4; ++l) red[l] = Reduce(src[i + l]);
    for (int l = 0; l < 4; ++l) Element(src[i + l], red[l], sinDst + i + l, cosDst + i + l);
    return true;
  }
  bool tryOne(int32_t i) const {
    if (HandOver64(src[i])) return false;
    Element(src[i], Reduce(src[i]), sinDst + i, cosDst + i);
    return true;
  }
  void special(int32_t i, int n) const {
    reinit.reinit();
    for (int l = 0; l < n; ++l) trig::dSinCos_HA(i + l, src, sinDst, cosDst, status);
  }
};

// The walk with the lanes (as that of the Sin and Cos kernels): chunks of
// whole blocks of four through the lanes, then each block they leave through
// the steps, in index order; the last len mod 4 elements through the walk
// from there. MXCSR is put back after each chunk; the x87 inexact flag is
// raised before the last len mod 4 elements if the lanes stored a block
// after the last hand-over.
void LanesThenSteps(Steps& k, const double* src, double* sinDst, double* cosDst, int32_t len) {
  bool stored = false;
  int32_t i = 0;
  while (len - i >= 4) {
    const int32_t n = std::min(sin_cos64_lanes::kChunk, (len - i) & ~3);
    const uint32_t mxcsr = ReadMxcsr();
    uint64_t left = sin_cos64_lanes::SinCosChunk(src + i, sinDst + i, cosDst + i, n);
    if (ReadMxcsr() != mxcsr) WriteMxcsr(mxcsr);
    const uint64_t done = ~left & (~uint64_t{0} >> (64 - n / 4));
    stored |= done != 0;
    for (; left != 0; left &= left - 1) {
      const int b = __builtin_ctzll(left);
      const int32_t at = i + 4 * b;
      if (!k.tryBlock(at)) {
        k.special(at, 4);
        stored = (done >> b) != 0;
      }
    }
    i += n;
  }
  if (stored) x87::RaiseInexact();
  BlocksOrWholeFrom<4>(i, len, k);
}

}  // namespace

Status SinCos_64f(const double* src, double* sinDst, double* cosDst, int32_t len) {
  // Read from the caller's floating-point state, before the guard.
  const bool lanes = sin_cos64_lanes::PairLanesApply(src, sinDst, cosDst, len);
  return Frame1_2<Guard::SSE_X87_64, x87::ReinitScope>(
      src, sinDst, cosDst, len, [&](Reporter<double>& rep, x87::ReinitScope& reinit) {
        Steps k{src, sinDst, cosDst, rep.statusSlot(), reinit};
        if (lanes) {
          LanesThenSteps(k, src, sinDst, cosDst, len);
          return;
        }
        BlocksOrWhole<4>(len, k);
      });
}

}  // namespace qmt::kernels
