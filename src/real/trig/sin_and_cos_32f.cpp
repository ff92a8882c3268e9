// sin x and cos x for float arrays.
//
// Method. cos x = sin(x + pi/2), so both reduce by a multiple of pi:
//   Sin: N = rint(x / pi),             r = x - N pi,
//   Cos: N = rint((x + pi/2) / pi),    r = x - (N - 1/2) pi,
// with |r| <= pi/2 and sin x = (-1)^N sin r. pi = PI_HI + PI_LO, PI_HI with
// 35 significant bits, so N PI_HI is exact on the x87 unit below the
// hand-over thresholds (N < 2^19 with a 64-bit significand; with a 53-bit
// one N < 2^18, which holds for the A24 Sin threshold of 500000). Then
//   sin r ~ r (K0 + w (K1 + w (K2 + w (K3 + w K4)))),  w = r^2,
// an odd polynomial of degree 9 fitted on |r| <= pi/2, and the sign of the
// result is bit 0 of N.
//
//   A11, A21 (shared kernel): N from packed single precision (x + pi/2 and
//     the product by 1/pi rounded to float), r on the x87 unit with a
//     64-bit significand rounded to float, the polynomial in packed single
//     precision. cos 0 gives 1.00000012 (0x3F800001): N = 0, r = pi/2.
//   A24: everything in double arithmetic, the double coefficients, one
//     rounding to float at the store. The x87 guard selects a 53-bit
//     significand; the operations run as packed SSE2 double operations,
//     which give the same results for every float argument (no
//     intermediate value leaves the normal double range).
//
// Measured against MPFR (samples on [-2^20, 2^20], next to multiples of
// pi/2 and over all floats): Sin A11/A21 2.71 ulp (x = -11433.8262, got
// 1.00000012: the polynomial overshoots 1 near the peaks), Sin A24 0.79 ulp;
// Cos A11/A21 2.66 ulp (x = 1174.95593, got 1.00000012), Cos A24 0.80 ulp.
// For Cos A24, m = N - 1/2 has 19 bits above 2^17, so m PI_HI may round
// once (by at most 2^-35) for |x| above about 411775.
//
// Hand-over: |x| above 10048 (Cos A11/A21), 500000 (A24) or 1000000 (Sin
// A11/A21), and every infinity and NaN: the whole block of four goes to the
// large-argument entry point (sCos_LA, sCos_HA, sSin_LA, sSin_HA), which
// also reports infinities (status 19).
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/trig/kernel_constants.h"
#include "real/trig/large_arg.h"
#include "real/trig/trig_common.h"

namespace qmt::kernels {
namespace {

using trig::LanesAbove;

using namespace trig::sin_cos32;

using EntryPoint = void (*)(int32_t, const float*, float*, Status*);

// ---- A11, A21 -------------------------------------------------------------

template <bool kCos>
struct Kernel32 {
  static constexpr uint32_t kThreshold = kCos ? kCosThreshold32Bits : kSinThreshold32Bits;
  static constexpr EntryPoint kEntry = kCos ? trig::sCos_LA : trig::sSin_LA;
};


// N per lane: rint((x [+ pi/2]) * (1/pi)) in single precision.
template <bool kCos>
inline __m128i Multiple32(__m128 x) {
  const __m128 t = kCos ? _mm_add_ps(x, trig::Splat<kHalfPi32Bits>()) : x;
  return _mm_cvtps_epi32(_mm_mul_ps(t, trig::Splat<kInvPi32Bits>()));
}

// m = N [- 1/2] per lane, formed exactly in single precision (|N| < 2^19).
template <bool kCos>
inline __m128 Offset32(__m128i n) {
  const __m128 m = _mm_cvtepi32_ps(n);
  return kCos ? _mm_sub_ps(m, trig::Splat<trig::kHalf32Bits>()) : m;
}

// sin r for four lanes, and the sign of (-1)^N.
inline __m128 SinPoly32(__m128 r, __m128i n) {
  const __m128 w = _mm_mul_ps(r, r);
  __m128 p = trig::Splat<kK32Bits[4]>();
  p = _mm_add_ps(_mm_mul_ps(p, w), trig::Splat<kK32Bits[3]>());
  p = _mm_add_ps(_mm_mul_ps(p, w), trig::Splat<kK32Bits[2]>());
  p = _mm_add_ps(_mm_mul_ps(p, w), trig::Splat<kK32Bits[1]>());
  p = _mm_add_ps(_mm_mul_ps(p, w), trig::Splat<kK32Bits[0]>());
  p = _mm_mul_ps(p, r);
  return _mm_xor_ps(p, _mm_castsi128_ps(_mm_slli_epi32(n, 31)));
}

// The steps of the hand-over rule: a block with an argument above the
// threshold (or an infinity or NaN) goes whole to the entry point.
template <bool kCos>
struct Steps32 {
  using K = Kernel32<kCos>;
  const float* src;
  float* dst;
  Status* status;

  bool tryBlock(int32_t i) const {
    const __m128 x = _mm_loadu_ps(src + i);
    if (LanesAbove(x, K::kThreshold)) return false;
    const __m128i n = Multiple32<kCos>(x);
    const __m128 r = trig::ReduceFourOnX87(x, Offset32<kCos>(n), trig::kPiTwoPart);
    _mm_storeu_ps(dst + i, SinPoly32(r, n));
    return true;
  }
  bool tryOne(int32_t i) const {
    const __m128 x = _mm_set_ss(src[i]);
    if (LanesAbove(x, K::kThreshold) & 1) return false;
    const __m128i n = Multiple32<kCos>(x);
    const float m = _mm_cvtss_f32(Offset32<kCos>(n));
    const float r = trig::ReduceOneOnX87(src[i], m, trig::kPiTwoPart);
    _mm_store_ss(dst + i, SinPoly32(_mm_set_ss(r), n));
    return true;
  }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) K::kEntry(i + l, src, dst, status);
  }
};

template <bool kCos>
Status Run32(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_64>(src, dst, len, [&](Reporter<float>& rep) {
    Steps32<kCos> k{src, dst, rep.statusSlot()};
    BlocksOrWhole<4>(len, k);
  });
}

// ---- A24 --------------------------------------------------------------------

// Four elements, two per packed double operation. Every operation is an
// IEEE double operation rounded to nearest, exactly what the x87 unit does
// with a 53-bit significand here: for float arguments every intermediate
// value is a normal double (|r| >= 2^-149, w >= 2^-298), so the wider x87
// exponent range never matters and the results are the same bit for bit.
template <bool kCos>
inline __m128d Half24(__m128 xf, int upper, __m128i* nOut) {
  const __m128d x = _mm_cvtps_pd(upper ? _mm_movehl_ps(xf, xf) : xf);
  const __m128d t = kCos ? _mm_add_pd(x, trig::Splat64<kHalfPi64Bits>()) : x;
  const __m128i n = _mm_cvtpd_epi32(_mm_mul_pd(t, trig::Splat64<kInvPi64Bits>()));
  __m128d m = _mm_cvtepi32_pd(n);
  if (kCos) m = _mm_sub_pd(m, trig::Splat64<trig::kHalf64Bits>());
  const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(m, trig::Splat64<kPiHiBits>())),
                               _mm_mul_pd(m, trig::Splat64<kPiLoBits>()));
  const __m128d w = _mm_mul_pd(r, r);
  __m128d p = trig::Splat64<kK64Bits[4]>();
  p = _mm_add_pd(_mm_mul_pd(p, w), trig::Splat64<kK64Bits[3]>());
  p = _mm_add_pd(_mm_mul_pd(p, w), trig::Splat64<kK64Bits[2]>());
  p = _mm_add_pd(_mm_mul_pd(p, w), trig::Splat64<kK64Bits[1]>());
  p = _mm_add_pd(_mm_mul_pd(p, w), trig::Splat64<kK64Bits[0]>());
  *nOut = n;
  return _mm_mul_pd(p, r);
}

// sin or cos of four floats: each p rounded to float, then the sign of the
// stored value exclusive-ORed with bit 0 of N.
template <bool kCos>
inline __m128 Evaluate24(__m128 x) {
  __m128i nLo, nHi;
  const __m128d lo = Half24<kCos>(x, 0, &nLo);
  const __m128d hi = Half24<kCos>(x, 1, &nHi);
  const __m128 p = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  const __m128i n = _mm_unpacklo_epi64(nLo, nHi);
  return _mm_xor_ps(p, _mm_castsi128_ps(_mm_slli_epi32(n, 31)));
}

template <bool kCos>
struct Steps24 {
  const float* src;
  float* dst;
  Status* status;

  bool tryBlock(int32_t i) const {
    const __m128 x = _mm_loadu_ps(src + i);
    if (LanesAbove(x, kThreshold24Bits)) return false;
    _mm_storeu_ps(dst + i, Evaluate24<kCos>(x));
    return true;
  }
  bool tryOne(int32_t i) const {
    const __m128 x = _mm_set_ss(src[i]);
    if (LanesAbove(x, kThreshold24Bits) & 1) return false;
    _mm_store_ss(dst + i, Evaluate24<kCos>(x));
    return true;
  }
  void special(int32_t i, int n) const {
    const EntryPoint entry = kCos ? trig::sCos_HA : trig::sSin_HA;
    for (int l = 0; l < n; ++l) entry(i + l, src, dst, status);
  }
};

template <bool kCos>
Status Run24(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Steps24<kCos> k{src, dst, rep.statusSlot()};
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace

Status Sin_32f(const float* src, float* dst, int32_t len) { return Run32<false>(src, dst, len); }
Status Cos_32f(const float* src, float* dst, int32_t len) { return Run32<true>(src, dst, len); }
Status Sin_32f_A24(const float* src, float* dst, int32_t len) { return Run24<false>(src, dst, len); }
Status Cos_32f_A24(const float* src, float* dst, int32_t len) { return Run24<true>(src, dst, len); }

}  // namespace qmt::kernels
