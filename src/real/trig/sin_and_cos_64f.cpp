// sin x and cos x for double arrays (A50 and A53 share each kernel).
//
// Method, on the x87 unit with a 64-bit significand (results rounded to
// double when stored):
//   Sin: N = rint(x / pi), m = N;   Cos: N = rint((x + pi/2) / pi), m = N - 1/2;
//   r = (((x - m P1) - m P2) - m P3) - m P4,  |r| <= pi/2,
// with pi = P1 + P2 + P3 + P4 (P1 to P3 short, so m P1 and m P2 are exact
// for |m| < 2^17 and r is accurate to about 2^-64 relative). sin x =
// (-1)^N sin r, and sin r comes from a table of 65 short polynomials:
//   k = rint(|r| 127/pi) (0..64),  w = r^2,
//   sin r ~ r + (w Q_k(w)) r,  Q_k = c0 + w (c1 + w (c2 + w (c3 + w c4))),
// Q_k fitted on |r| within pi/254 of k pi/127 (SinPoly64Table): degree 11 in r
// without a long polynomial. The sign is bit 0 of N, exclusive-ORed into the
// stored double.
//
// sin(+-0) is the zero itself (the polynomial alone would give +0 for -0).
//
// Measured against MPFR (samples on [-2^20, 2^20], next to multiples of
// pi/2 and over all doubles): Sin 0.507 ulp (x = 690665.64650492743, got
// -0.80282364827725172), Cos 0.508 ulp (x = -11.742455460010129, got
// 0.67935343714108098).
//
// Hand-over: a block of four with any |x| >= 128000.0 (high word of |x| at
// least 0x40FF4000), infinity or NaN goes whole to dSin_HA / dCos_HA, after
// the x87 unit is reinitialised (empty stack, flags cleared, control word
// 0x037F); the caller's control word is loaded again on return.
#include <algorithm>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/trig/kernel_constants.h"
#include "real/trig/large_arg.h"
#include "real/trig/lanes_walk_64f.h"
#include "real/trig/sin_cos_64f_lanes.h"
#include "real/trig/trig_common.h"
#include "real/trig/trig_poly_tables.h"

namespace qmt::kernels {
namespace {

using trig::HandOver64;

using namespace trig::sin_cos64;

inline const trig::SinPoly64& Table() { return trig::kSinPoly64Table; }

inline long double Ld(uint64_t bits) { return DoubleOf(bits); }

struct Reduced {
  long double r;
  int32_t n;
};

template <bool kCos>
inline Reduced Reduce(double x) {
  const long double xl = x;
  const long double t = kCos ? (xl + Ld(kHalfPiBits)) * Ld(kInvPiBits) : xl * Ld(kInvPiBits);
  const long double nf = trig::X87Rint(t);
  const int32_t n = x87::Fistp(nf);
  const long double m = kCos ? nf - 0.5L : nf;
  long double r = xl - m * Ld(kPiBits[0]);
  r = r - m * Ld(kPiBits[1]);
  r = r - m * Ld(kPiBits[2]);
  r = r - m * Ld(kPiBits[3]);
  return {r, n};
}

inline int32_t Interval(long double r) {
  return x87::Fistp(x87::Fabs(r * Ld(kScaleBits)));
}

inline double Poly(long double r, int32_t k) {
  const trig::SinPoly64& t = Table();
  const long double w = r * r;
  long double q = static_cast<long double>(t.c[4][k]) * w + static_cast<long double>(t.c[3][k]);
  q = q * w + static_cast<long double>(t.c[2][k]);
  q = q * w + static_cast<long double>(t.c[1][k]);
  q = q * w + static_cast<long double>(t.c[0][k]);
  return static_cast<double>(r + (w * q) * r);
}

// Two polynomials side by side (the kernel evaluates them in pairs), so
// that their Horner steps overlap.
inline void Poly2(long double ra, int32_t ka, long double rb, int32_t kb, double* out) {
  const trig::SinPoly64& t = Table();
  const long double wa = ra * ra;
  const long double wb = rb * rb;
  long double qa = static_cast<long double>(t.c[4][ka]) * wa + static_cast<long double>(t.c[3][ka]);
  long double qb = static_cast<long double>(t.c[4][kb]) * wb + static_cast<long double>(t.c[3][kb]);
  qa = qa * wa + static_cast<long double>(t.c[2][ka]);
  qb = qb * wb + static_cast<long double>(t.c[2][kb]);
  qa = qa * wa + static_cast<long double>(t.c[1][ka]);
  qb = qb * wb + static_cast<long double>(t.c[1][kb]);
  qa = qa * wa + static_cast<long double>(t.c[0][ka]);
  qb = qb * wb + static_cast<long double>(t.c[0][kb]);
  out[0] = static_cast<double>(ra + (wa * qa) * ra);
  out[1] = static_cast<double>(rb + (wb * qb) * rb);
}

// The steps of the hand-over rule: a block with any |x| at or above the
// hand-over threshold (or an infinity or NaN) goes whole to the entry point,
// after the unit is reinitialised.
template <bool kCos>
struct Steps {
  const double* src;
  double* dst;
  Status* status;
  x87::ReinitScope& reinit;

  // The arguments are read before the first store: with dst == src a
  // zero's sine (the zero itself, the polynomial giving +0 for -0) would
  // otherwise be taken from the stored result.
  bool tryBlock(int32_t i) const {
    const double x[4] = {src[i], src[i + 1], src[i + 2], src[i + 3]};
    Reduced red[4];
    for (int l = 0; l < 4; ++l) red[l] = Reduce<kCos>(x[l]);
    if (HandOver64(x[0]) || HandOver64(x[1]) || HandOver64(x[2]) || HandOver64(x[3]))
      return false;
    int32_t k[4];
    for (int l = 0; l < 4; ++l) k[l] = Interval(red[l].r);
    Poly2(red[0].r, k[0], red[1].r, k[1], dst + i);
    Poly2(red[2].r, k[2], red[3].r, k[3], dst + i + 2);
    for (int l = 0; l < 4; ++l) trig::FlipSignStored(dst + i + l, red[l].n);
    if (!kCos)
      for (int l = 0; l < 4; ++l)
        if (trig::IsZero64(x[l])) dst[i + l] = x[l];
    return true;
  }
  bool tryOne(int32_t i) const {
    const double x = src[i];
    if (HandOver64(x)) return false;
    const Reduced red = Reduce<kCos>(x);
    dst[i] = Poly(red.r, Interval(red.r));
    trig::FlipSignStored(dst + i, red.n);
    if (!kCos && trig::IsZero64(x)) dst[i] = x;
    return true;
  }
  void special(int32_t i, int n) const {
    const auto entry = kCos ? trig::dCos_HA : trig::dSin_HA;
    reinit.reinit();
    for (int l = 0; l < n; ++l) entry(i + l, src, dst, status);
  }
};

template <bool kCos>
Status Run(const double* src, double* dst, int32_t len) {
  // Read from the caller's floating-point state, before the guard.
  const bool lanes = sin_cos64_lanes::LanesApply(src, dst, len);
  return Frame1_1<Guard::SSE_X87_64, x87::ReinitScope>(
      src, dst, len, [&](Reporter<double>& rep, x87::ReinitScope& reinit) {
        Steps<kCos> k{src, dst, rep.statusSlot(), reinit};
        if (lanes) {
          LanesThenSteps<sin_cos64_lanes::kChunk>(
              k, [&](int32_t at, int32_t n) {
                return kCos ? sin_cos64_lanes::CosChunk(src + at, dst + at, n)
                            : sin_cos64_lanes::SinChunk(src + at, dst + at, n);
              },
              len);
          return;
        }
        BlocksOrWhole<4>(len, k);
      });
}

}  // namespace

Status Sin_64f(const double* src, double* dst, int32_t len) { return Run<false>(src, dst, len); }
Status Cos_64f(const double* src, double* dst, int32_t len) { return Run<true>(src, dst, len); }

}  // namespace qmt::kernels
