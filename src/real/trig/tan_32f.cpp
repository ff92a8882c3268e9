// tan x for float arrays.
//
// Method. N = rint(x * 2/pi), r = x - N pi/2 (pi/2 = HI + LO, HI with 35
// significant bits), |r| <= pi/4, and with w = r^2 one rational
// approximation
//   tan r ~ P/Q,  P = r + r w a1,  Q = 1 + w (b1 + w b2),
// so that tan x = P/Q for even N and -Q/P (= -cot r) for odd N.
//
//   A11, A21 (shared kernel): N in packed single precision, r on the x87
//     unit (64-bit significand) rounded to float, P and Q in packed single
//     precision; numerator and denominator are chosen by the parity mask and
//     the quotient is multiplied by -1 or 1. A block whose four |x| are all
//     at most pi/4 skips the reduction (r = x, N = 0); tan(0.785398185) is
//     then 1.00000012 (0x3F800001). The one-element tail always reduces.
//   A24: in double arithmetic; the quotient P/Q or Q/P is rounded to float
//     and its sign flipped by bit 0 of N. The x87 guard selects a 53-bit
//     significand; the operations run as packed SSE2 double operations,
//     which give the same results for every float argument (no intermediate
//     value leaves the normal double range).
//
// Measured against MPFR (samples on [-2^20, 2^20], next to multiples of
// pi/2 and over all floats): A11/A21 2.68 ulp (x = -126947.055, got
// 125.864014), A24 0.89 ulp (x = -116037.141, got 0.887074769).
//
// Hand-over to sTan_LA (A11, A21) or sTan_HA (A24): |x| above 500000.0
// (A11, A21) or 128000.0 (A24), every infinity and NaN, and both zeros
// (which come back unchanged from the large-argument path). Near the poles
// the result is a large finite value of the right sign; nothing is reported.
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

using trig::FlipSign;
using trig::kHalfPiHiBits;
using trig::kHalfPiLoBits;
using trig::LanesAbove;


using namespace trig::tan32;

// Lanes to hand over: |x| above the threshold, or a zero of either sign.
inline int HandOverLanes(__m128 x, uint32_t threshold) {
  const __m128i mag = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
  const int zero = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(mag, _mm_setzero_si128())));
  return LanesAbove(x, threshold) | zero;
}


// ---- A11, A21 -------------------------------------------------------------

inline __m128 Finish32(__m128 r, __m128i n) {
  const __m128 w = _mm_mul_ps(r, r);
  const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(r, w), trig::Splat<kA1_32Bits>()), r);
  __m128 q = _mm_add_ps(_mm_mul_ps(trig::Splat<kB2_32Bits>(), w), trig::Splat<kB1_32Bits>());
  q = _mm_add_ps(_mm_mul_ps(q, w), trig::Splat<trig::kOne32Bits>());
  const __m128i one = _mm_set1_epi32(1);
  const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(n, one), one));
  __m128 num = p, den = q;
  trig::SwapWhere(odd, &num, &den);  // odd N: Q / P
  const __m128 sign = _mm_or_ps(_mm_and_ps(odd, trig::Splat<trig::kMinusOne32Bits>()),
                                _mm_andnot_ps(odd, trig::Splat<trig::kOne32Bits>()));
  return _mm_mul_ps(_mm_div_ps(num, den), sign);
}

// ---- A24 --------------------------------------------------------------------

// Two floats per packed double operation: IEEE double operations rounded to
// nearest, which is what the x87 unit does with a 53-bit significand here
// (for float arguments every intermediate value is a normal double, so the
// results are the same bit for bit).
inline __m128 Half24(__m128 xf, int upper, __m128i* nOut) {
  const __m128d x = _mm_cvtps_pd(upper ? _mm_movehl_ps(xf, xf) : xf);
  const __m128i n = _mm_cvtpd_epi32(_mm_mul_pd(x, trig::Splat64<kTwoOverPi64Bits>()));
  const __m128d m = _mm_cvtepi32_pd(n);
  const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(m, trig::Splat64<kHalfPiHiBits>())),
                               _mm_mul_pd(m, trig::Splat64<kHalfPiLoBits>()));
  const __m128d w = _mm_mul_pd(r, r);
  const __m128d p = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, w), trig::Splat64<kA1_64Bits>()));
  const __m128d q = _mm_add_pd(
      trig::Splat64<trig::kOne64Bits>(),
      _mm_mul_pd(w, _mm_add_pd(trig::Splat64<kB1_64Bits>(),
                               _mm_mul_pd(trig::Splat64<kB2_64Bits>(), w))));
  // Odd N: Q / P; even N: P / Q (the lanes of n are the low two words).
  const __m128i odd32 = _mm_cmpeq_epi32(_mm_and_si128(n, _mm_set1_epi32(1)), _mm_set1_epi32(1));
  const __m128d odd = _mm_castsi128_pd(_mm_unpacklo_epi32(odd32, odd32));
  const __m128d num = _mm_or_pd(_mm_and_pd(odd, q), _mm_andnot_pd(odd, p));
  const __m128d den = _mm_or_pd(_mm_and_pd(odd, p), _mm_andnot_pd(odd, q));
  *nOut = n;
  return _mm_cvtpd_ps(_mm_div_pd(num, den));
}

// The quotient rounded to float, its sign exclusive-ORed with bit 0 of N.
inline __m128 Evaluate24(__m128 x) {
  __m128i n0, n1;
  const __m128 lo = Half24(x, 0, &n0);
  const __m128 hi = Half24(x, 1, &n1);
  const __m128i n = _mm_unpacklo_epi64(n0, n1);
  return _mm_xor_ps(_mm_movelh_ps(lo, hi), _mm_castsi128_ps(_mm_slli_epi32(n, 31)));
}

// The steps of the hand-over rule: a block with an argument above the
// threshold (or a zero, an infinity or a NaN) goes whole to the entry point.
struct Steps32 {
  const float* src;
  float* dst;
  Status* status;

  bool tryBlock(int32_t i) const {
    const __m128 x = _mm_loadu_ps(src + i);
    if (HandOverLanes(x, kThreshold32Bits)) return false;
    const trig::HalfPiReduced32 red = trig::ReduceBlockByHalfPi32(x);
    _mm_storeu_ps(dst + i, Finish32(red.r, red.n));
    return true;
  }
  bool tryOne(int32_t i) const {
    if (HandOverLanes(_mm_set_ss(src[i]), kThreshold32Bits) & 1) return false;
    const trig::HalfPiReduced32 red = trig::ReduceOneByHalfPi32(src[i]);
    _mm_store_ss(dst + i, Finish32(red.r, red.n));
    return true;
  }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) trig::sTan_LA(i + l, src, dst, status);
  }
};

struct Steps24 {
  const float* src;
  float* dst;
  Status* status;

  bool tryBlock(int32_t i) const {
    const __m128 x = _mm_loadu_ps(src + i);
    if (HandOverLanes(x, kThreshold24Bits)) return false;
    _mm_storeu_ps(dst + i, Evaluate24(x));
    return true;
  }
  bool tryOne(int32_t i) const {
    const __m128 x = _mm_set_ss(src[i]);
    if (HandOverLanes(x, kThreshold24Bits) & 1) return false;
    _mm_store_ss(dst + i, Evaluate24(x));
    return true;
  }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) trig::sTan_HA(i + l, src, dst, status);
  }
};

}  // namespace

Status Tan_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_64>(src, dst, len, [&](Reporter<float>& rep) {
    Steps32 k{src, dst, rep.statusSlot()};
    BlocksOrWhole<4>(len, k);
  });
}

Status Tan_32f_A24(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Steps24 k{src, dst, rep.statusSlot()};
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
