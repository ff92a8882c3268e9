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
// Error. The rational approximation itself is within 0.47 ulp of tan r; P
// and Q, each rounded to double before the division, add up to half an ulp
// each, and the final rounding another half: up to 2.14 ulp measured
// against MPFR over 6e6 arguments (x = 12026.799807897731), 0.96 ulp if P
// and Q stayed in extended precision. The kernel's results are the exact
// results of these steps (an independent model of them agrees bit for bit),
// so the error above is that of the method, not of its evaluation.
//
// On AVX2 and FMA processors the ordinary blocks of four go through lanes
// that reproduce these steps and decide the stored doubles
// (tan_64f_lanes.cpp); the blocks they leave keep the steps below.
//
// Zeros stay on this path and are stored as they are (P alone would give +0
// for -0: its correction term ((u1 w) r) is +0 then). Hand-over: |x| >=
// 128000.0 (high word of |x| at least 0x40FF4000), infinities and NaNs go to
// dTan_LA (A50) or dTan_HA (A53) after an x87 reinitialisation; a NaN sets
// the status to 19 there without a report. A50 loads the control word
// 0x037F again after each hand-over.
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/trig/lanes_walk_64f.h"
#include "real/trig/large_arg.h"
#include "real/trig/sin_cos_64f_lanes.h"
#include "real/trig/trig_common.h"
#include "real/trig/tan_64f_constants.h"
#include "real/trig/tan_64f_lanes.h"

namespace qmt::kernels {
namespace {

using trig::HandOver64;

constexpr uint16_t kReinitControlWord = 0x037F;

inline const trig::HalfPi64Constants& Constants() { return *trig::Launder(&trig::kHalfPi64Constants); }
inline const trig::Tan64Coefficients& Coefficients() { return *trig::Launder(&trig::kTan64Coefficients); }

// P and Q of one element, each rounded to double, and N.
inline int32_t Evaluate(double x, double* p, double* q) {
  const trig::HalfPi64Constants& c = Constants();
  const trig::Tan64Coefficients& k = Coefficients();
  const long double xl = x;
  const long double m = trig::X87Rint(xl * c.twoOverPi);
  const int32_t n = x87::Fistp(m);
  long double r = xl - m * c.halfPi[0];
  r = r - m * c.halfPi[1];
  r = r - m * c.halfPi[2];
  r = r - m * c.halfPi[3];
  const long double w = r * r;
  *p = static_cast<double>((((w * k.u3 + k.u2) * w + k.u1) * w) * r + r);
  *q = static_cast<double>(((w * k.d3 + k.d2) * w + k.d1) * w + 1.0L);
  return n;
}

// Numerator B and denominator A chosen by the parity (no branch: an x87
// conditional move).
struct Fraction {
  double b, a;  // exact: both are doubles
};
inline long double SelectIf(bool cond, long double ifTrue, long double ifFalse) {
  asm("test %2, %2\n\tfcmovne %%st(1), %%st" : "+t"(ifFalse) : "u"(ifTrue), "q"(cond) : "cc");
  return ifFalse;
}
inline Fraction Select(double p, double q, int32_t n) {
  const bool odd = n & 1;
  const long double pl = p, ql = q;
  return {static_cast<double>(SelectIf(odd, ql, pl)), static_cast<double>(SelectIf(odd, pl, ql))};
}

// The steps of the hand-over rule: a block with any |x| at or above the
// hand-over threshold (or an infinity or NaN) goes whole to the entry point,
// after the unit is reinitialised.
template <bool kA50>
struct Steps {
  const double* src;
  double* dst;
  Status* status;
  x87::ReinitScope& reinit;

  // The arguments are read before the first store: with dst == src a
  // zero's tangent (the zero itself) would otherwise be taken from the
  // stored result, +0 for -0.
  bool tryBlock(int32_t i) const {
    const double x[4] = {src[i], src[i + 1], src[i + 2], src[i + 3]};
    if (HandOver64(x[0]) || HandOver64(x[1]) || HandOver64(x[2]) || HandOver64(x[3]))
      return false;
    double p[4], q[4];
    int32_t n[4];
    for (int l = 0; l < 4; ++l) n[l] = Evaluate(x[l], &p[l], &q[l]);
    Fraction f[4];
    for (int l = 0; l < 4; ++l) f[l] = Select(p[l], q[l], n[l]);
    // Extended products and quotients of the double numerators and
    // denominators (each double is read as a memory operand).
    const long double m01 = static_cast<long double>(f[0].a) * f[1].a;
    const long double m23 = static_cast<long double>(f[2].a) * f[3].a;
    const long double d = m01 * m23;
    if (d == 0) {
      for (int l = 0; l < 4; ++l)
        dst[i + l] = static_cast<double>(static_cast<long double>(f[l].b) / f[l].a);
    } else {
      const long double rd = 1.0L / d;
      const long double q01 = m23 * rd;
      const long double q23 = m01 * rd;
      dst[i] = static_cast<double>((static_cast<long double>(f[0].b) * f[1].a) * q01);
      dst[i + 1] = static_cast<double>((static_cast<long double>(f[1].b) * f[0].a) * q01);
      dst[i + 2] = static_cast<double>((static_cast<long double>(f[2].b) * f[3].a) * q23);
      dst[i + 3] = static_cast<double>((static_cast<long double>(f[3].b) * f[2].a) * q23);
    }
    for (int l = 0; l < 4; ++l) trig::FlipSignStored(dst + i + l, n[l]);
    for (int l = 0; l < 4; ++l)
      if (trig::IsZero64(x[l])) dst[i + l] = x[l];
    return true;
  }
  bool tryOne(int32_t i) const {
    const double x = src[i];
    if (HandOver64(x)) return false;
    double p, q;
    const int32_t n = Evaluate(x, &p, &q);
    const Fraction f = Select(p, q, n);
    const long double a = f.a;
    const long double aa = a * a;
    const long double inv = aa * (1.0L / (aa * aa));
    dst[i] = static_cast<double>((static_cast<long double>(f.b) * a) * inv);
    trig::FlipSignStored(dst + i, n);
    if (trig::IsZero64(x)) dst[i] = x;
    return true;
  }
  void special(int32_t i, int n) const {
    const auto entry = kA50 ? trig::dTan_LA : trig::dTan_HA;
    reinit.reinit();
    for (int l = 0; l < n; ++l) entry(i + l, src, dst, status);
    if (kA50) WriteX87ControlWord(kReinitControlWord);
  }
};

template <bool kA50>
Status Run(const double* src, double* dst, int32_t len) {
  // Read from the caller's floating-point state, before the guard.
  const bool lanes = sin_cos64_lanes::LanesApply(src, dst, len);
  return Frame1_1<Guard::SSE_X87_64, x87::ReinitScope>(
      src, dst, len, [&](Reporter<double>& rep, x87::ReinitScope& reinit) {
        Steps<kA50> k{src, dst, rep.statusSlot(), reinit};
        if (lanes) {
          LanesThenSteps<tan64_lanes::kChunk>(
              k, [&](int32_t at, int32_t n) { return tan64_lanes::TanChunk(src + at, dst + at, n); },
              len);
          return;
        }
        BlocksOrWhole<4>(len, k);
      });
}

}  // namespace

Status Tan_64f_A50(const double* src, double* dst, int32_t len) { return Run<true>(src, dst, len); }
Status Tan_64f_A53(const double* src, double* dst, int32_t len) { return Run<false>(src, dst, len); }

}  // namespace qmt::kernels
