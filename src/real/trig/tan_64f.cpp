// tan x for double arrays.
//
// Method, on the x87 unit with a 64-bit significand:
//   N = rint(x 2/pi),  r = (((x - N P1) - N P2) - N P3) - N P4,  |r| <= pi/4
// (pi/2 = P1 + P2 + P3 + P4, as in the SinCos kernel), w = r^2, and one
// rational approximation of tan r on |r| <= pi/4:
//   P = (((u3 w + u2) w + u1) w) r + r,   Q = ((d3 w + d2) w + d1) w + 1,
// each rounded to double. tan x = P/Q for even N and -Q/P for odd N: the
// numerator B and the denominator A are chosen by the parity, the sign by
// bit 0 of N (exclusive-ORed into the stored double).
//
// One division serves a block of four: with m01 = A0 A1, m23 = A2 A3 and
// R = 1/(m01 m23), the results are (B0 A1)(m23 R), (B1 A0)(m23 R),
// (B2 A3)(m01 R) and (B3 A2)(m01 R) (each B_i / A_i directly if m01 m23 is
// zero). One element alone: (B A)((A A) / ((A A)(A A))), the same scheme.
//
// Zeros stay on this path and are stored as they are (P alone would give +0
// for -0: its correction term ((u1 w) r) is +0 then). Hand-over: |x| >=
// 128000.0 (high word of |x| at least 0x40FF4000), infinities and NaNs go to
// dTan_LA (A50) or dTan_HA (A53) after an x87 reinitialisation; a NaN sets
// the status to 19 there without a report. A50 loads the control word
// 0x037F again after each hand-over.
#include "bits.h"
#include "fpenv.h"
#include "kernels.h"
#include "large_arg.h"
#include "report.h"
#include "trig_common.h"

namespace qmt::kernels {
namespace {

using trig::HandOver64;
using trig::X87RoundToInt;

constexpr uint64_t kTwoOverPiBits = 0x3FE45F306DC9C883;  // 2/pi 0.63661977236758138
constexpr uint64_t kHalfPiBits[4] = {
    0x3FF921FB40000000,  // P1 1.5707962512969971
    0x3E74442D00000000,  // P2 7.5497894158615964e-08
    0x3CF8469880000000,  // P3 5.3903025299577648e-15
    0x3B78CC51701B839A,  // P4 3.2820035428735005e-22
};
constexpr uint64_t kU1Bits = 0xBFC06B97BF03648A;  // u1 -0.12828347040957438
constexpr uint64_t kU2Bits = 0x3F66FC6FE2982A7B;  // u2 0.0028059182411699891
constexpr uint64_t kU3Bits = 0xBEDF637DEA7C0B2C;  // u3 -7.483634966612065e-06
constexpr uint64_t kD1Bits = 0xBFDD8B2134D70767;  // d1 -0.46161680374290487
constexpr uint64_t kD2Bits = 0x3F97E7B68D9A55F3;  // d2 0.023344852822068728
constexpr uint64_t kD3Bits = 0xBF2B525B10D0A168;  // d3 -0.00020844804422038708
constexpr uint16_t kReinitControlWord = 0x037F;

inline long double Ld(uint64_t bits) { return DoubleOf(bits); }

// Numerator B, denominator A (rounded to double) and N of one element.
struct Fraction {
  long double b, a;
  int32_t n;
};

inline Fraction Evaluate(double x) {
  const long double xl = x;
  const int32_t n = X87RoundToInt(xl * Ld(kTwoOverPiBits));
  const long double m = n;
  long double r = xl - m * Ld(kHalfPiBits[0]);
  r = r - m * Ld(kHalfPiBits[1]);
  r = r - m * Ld(kHalfPiBits[2]);
  r = r - m * Ld(kHalfPiBits[3]);
  const long double w = r * r;
  const long double pp = (((Ld(kU3Bits) * w + Ld(kU2Bits)) * w + Ld(kU1Bits)) * w) * r + r;
  const long double qq = ((Ld(kD3Bits) * w + Ld(kD2Bits)) * w + Ld(kD1Bits)) * w + 1.0L;
  // Numerator and denominator chosen by the parity mask (no branch).
  const uint64_t p = BitsOf(static_cast<double>(pp));
  const uint64_t q = BitsOf(static_cast<double>(qq));
  const uint64_t oddMask = 0 - static_cast<uint64_t>(n & 1);
  const double b = DoubleOf((q & oddMask) | (p & ~oddMask));
  const double a = DoubleOf((p & oddMask) | (q & ~oddMask));
  return Fraction{b, a, n};
}

template <bool kA50>
Status Run(const double* src, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  trig::X87ReinitScope reinit;
  SseX87Guard<X87Precision::P64> guard;
  const auto entry = kA50 ? trig::dTan_LA : trig::dTan_HA;
  Status status = StatusOk;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    Fraction f[4];
    for (int l = 0; l < 4; ++l) f[l] = Evaluate(src[i + l]);
    if (HandOver64(src[i]) || HandOver64(src[i + 1]) || HandOver64(src[i + 2]) ||
        HandOver64(src[i + 3])) {
      reinit.reinit();
      for (int l = 0; l < 4; ++l) entry(i + l, src, dst, &status);
      if (kA50) WriteX87ControlWord(kReinitControlWord);
      continue;
    }
    const long double m01 = f[0].a * f[1].a;
    const long double m23 = f[2].a * f[3].a;
    const long double d = m01 * m23;
    if (d == 0) {
      for (int l = 0; l < 4; ++l) dst[i + l] = static_cast<double>(f[l].b / f[l].a);
    } else {
      const long double rd = 1.0L / d;
      const long double q01 = m23 * rd;
      const long double q23 = m01 * rd;
      dst[i] = static_cast<double>((f[0].b * f[1].a) * q01);
      dst[i + 1] = static_cast<double>((f[1].b * f[0].a) * q01);
      dst[i + 2] = static_cast<double>((f[2].b * f[3].a) * q23);
      dst[i + 3] = static_cast<double>((f[3].b * f[2].a) * q23);
    }
    for (int l = 0; l < 4; ++l) trig::FlipSignStored(dst + i + l, f[l].n);
    for (int l = 0; l < 4; ++l)
      if (trig::IsZero64(src[i + l])) dst[i + l] = src[i + l];
  }
  for (; i < len; ++i) {
    if (HandOver64(src[i])) {
      reinit.reinit();
      entry(i, src, dst, &status);
      if (kA50) WriteX87ControlWord(kReinitControlWord);
      continue;
    }
    const Fraction f = Evaluate(src[i]);
    const long double aa = f.a * f.a;
    const long double q = aa * (1.0L / (aa * aa));
    dst[i] = static_cast<double>((f.b * f.a) * q);
    trig::FlipSignStored(dst + i, f.n);
    if (trig::IsZero64(src[i])) dst[i] = src[i];
  }
  return status;
}

}  // namespace

Status Tan_64f_A50(const double* src, double* dst, int32_t len) { return Run<true>(src, dst, len); }
Status Tan_64f_A53(const double* src, double* dst, int32_t len) { return Run<false>(src, dst, len); }

}  // namespace qmt::kernels
