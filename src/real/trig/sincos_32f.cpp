// sin x and cos x together for float arrays.
//
// Method. N = rint(x * 2/pi), r = x - N pi/2 with pi/2 = HI + LO (HI with
// 35 significant bits, so N HI is exact on the x87 unit for N < 2^29 with
// a 64-bit significand), |r| <= pi/4, and with w = r^2
//   sin r ~ r + r w (S1 + w (S2 + w S3))              (odd, degree 7),
//   cos r ~ 1 + w (C1 + w (C2 + w (C3 + w C4)))       (even, degree 8),
// fitted on |r| <= pi/4. With odd = N mod 2, sin x is cos r (odd) or sin r,
// negated when N mod 4 is 2 or 3 (bit 1 of N - odd); cos x is sin r (odd)
// or cos r, negated when N mod 4 is 1 or 2 (bit 1 of N + odd).
//
//   A11, A21 (shared kernel): N in packed single precision, r on the x87
//     unit rounded to float, the polynomials in packed single precision. A
//     block whose four |x| are all at most pi/4 (single) skips the
//     reduction: r = x, N = 0. The one-element tail always reduces.
//   A24: in double arithmetic, sin r = r + (r w)(S1 + w (S2 + w S3)),
//     cos r = (1 - w/2) + w^2 (C2 + w (C3 + w C4)), each rounded to float.
//     The x87 guard selects a 53-bit significand; the operations run as
//     packed SSE2 double operations, which give the same results for every
//     float argument (no intermediate value leaves the normal double range).
//
// Reduction. N HI is a multiple of 2^-34 (the last bit of HI), so a 53-bit
// product holds it exactly while it stays below 2^19, and a 64-bit one while
// it stays below 2^30. A11 and A21 form it on the x87 unit with a 64-bit
// significand: exact for every N below their hand-over threshold. A24 forms
// it in double: exact for |x| <= 2^19 (N <= 333772), which is where A24
// hands over; above, an odd N would round N HI by 2^-34, and next to an odd
// multiple of pi/2, where cos x = -+sin r and |r| falls to 2^-22, that is
// thousands of ulps of the cosine (8192 at x = 801176.812, bits 0x4943998d).
//
// Measured against MPFR over all 2^32 floats: A24 0.563 ulp for the sine
// (x = 20904.4102) and for the cosine (x = 10984.3262), 99.865% of the sines
// and 99.893% of the cosines correctly rounded. A11/A21 (samples on
// [-2^20, 2^20], next to multiples of pi/2 and over all floats): 1.47 ulp
// (x = 804770.0625).
//
// Hand-over: |x| above 1000000.0 (A11, A21) or above 524288.0 = 2^19 (A24),
// every infinity and NaN, and -0 (whose block goes to the large-argument
// path, which returns sine -0 and cosine 1): the whole block goes to
// sSinCos_LA (A11, A21) or sSinCos_HA (A24), whose reduction is exact for
// every argument.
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

using namespace trig::sincos32;

// Lanes to hand over: |x| above the threshold, or x = -0.
template <uint32_t kThreshold>
inline int HandOverLanes(__m128 x) {
  const __m128i negZero = _mm_cmpeq_epi32(_mm_castps_si128(x),
                                          _mm_set1_epi32(static_cast<int>(kNegativeZeroBits)));
  return LanesAbove(x, kThreshold) | _mm_movemask_ps(_mm_castsi128_ps(negZero));
}

// ---- A11, A21 -------------------------------------------------------------


// Sine and cosine of x from r and N, four lanes.
inline void Finish32(__m128 r, __m128i n, __m128* sinOut, __m128* cosOut) {
  const __m128 w = _mm_mul_ps(r, r);
  __m128 s = _mm_add_ps(_mm_mul_ps(trig::Splat<kS32Bits[2]>(), w), trig::Splat<kS32Bits[1]>());
  s = _mm_add_ps(_mm_mul_ps(s, w), trig::Splat<kS32Bits[0]>());
  s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, w), r), r);
  __m128 c = _mm_add_ps(_mm_mul_ps(trig::Splat<kC32Bits[4]>(), w), trig::Splat<kC32Bits[3]>());
  c = _mm_add_ps(_mm_mul_ps(c, w), trig::Splat<kC32Bits[2]>());
  c = _mm_add_ps(_mm_mul_ps(c, w), trig::Splat<kC32Bits[1]>());
  c = _mm_add_ps(_mm_mul_ps(c, w), trig::Splat<kC32Bits[0]>());
  const __m128i one = _mm_set1_epi32(1);
  const __m128i odd = _mm_and_si128(n, one);
  const __m128 oddMask = _mm_castsi128_ps(_mm_cmpeq_epi32(odd, one));
  // Bit 1 of N - odd and of N + odd, moved to the sign.
  const __m128i sinSign = _mm_slli_epi32(_mm_srli_epi32(_mm_sub_epi32(n, odd), 1), 31);
  const __m128i cosSign = _mm_slli_epi32(_mm_srli_epi32(_mm_add_epi32(n, odd), 1), 31);
  trig::SwapWhere(oddMask, &s, &c);  // odd N: sin x from cos r, cos x from sin r
  *sinOut = _mm_xor_ps(s, _mm_castsi128_ps(sinSign));
  *cosOut = _mm_xor_ps(c, _mm_castsi128_ps(cosSign));
}

// ---- A24 --------------------------------------------------------------------

// Sine and cosine of four floats, two per packed double operation: IEEE
// double operations rounded to nearest, which is what the x87 unit does with
// a 53-bit significand here (for float arguments every intermediate value is
// a normal double, so the results are the same bit for bit).
inline void Half24(__m128 xf, int upper, __m128* sv, __m128* cv, __m128i* nOut) {
  const __m128d x = _mm_cvtps_pd(upper ? _mm_movehl_ps(xf, xf) : xf);
  const __m128i n = _mm_cvtpd_epi32(_mm_mul_pd(x, trig::Splat64<kTwoOverPi64Bits>()));
  const __m128d m = _mm_cvtepi32_pd(n);
  const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(m, trig::Splat64<kHalfPiHiBits>())),
                               _mm_mul_pd(m, trig::Splat64<kHalfPiLoBits>()));
  const __m128d w = _mm_mul_pd(r, r);
  __m128d ps = _mm_add_pd(_mm_mul_pd(trig::Splat64<kS64Bits[2]>(), w),
                          trig::Splat64<kS64Bits[1]>());
  ps = _mm_add_pd(_mm_mul_pd(ps, w), trig::Splat64<kS64Bits[0]>());
  const __m128d s = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, w), ps));
  __m128d pc = _mm_add_pd(_mm_mul_pd(trig::Splat64<kC64Bits[2]>(), w),
                          trig::Splat64<kC64Bits[1]>());
  pc = _mm_add_pd(_mm_mul_pd(pc, w), trig::Splat64<kC64Bits[0]>());
  const __m128d c = _mm_add_pd(_mm_sub_pd(trig::Splat64<trig::kOne64Bits>(),
                                          _mm_mul_pd(trig::Splat64<trig::kHalf64Bits>(), w)),
                               _mm_mul_pd(_mm_mul_pd(w, w), pc));
  *sv = _mm_cvtpd_ps(s);
  *cv = _mm_cvtpd_ps(c);
  *nOut = n;
}

// Rounded to float, then selected and signed as in Finish32.
inline void Evaluate24(__m128 x, __m128* sinOut, __m128* cosOut) {
  __m128 s0, c0, s1, c1;
  __m128i n0, n1;
  Half24(x, 0, &s0, &c0, &n0);
  Half24(x, 1, &s1, &c1, &n1);
  const __m128 s = _mm_movelh_ps(s0, s1);
  const __m128 c = _mm_movelh_ps(c0, c1);
  const __m128i n = _mm_unpacklo_epi64(n0, n1);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i odd = _mm_and_si128(n, one);
  const __m128 oddMask = _mm_castsi128_ps(_mm_cmpeq_epi32(odd, one));
  const __m128i sinSign = _mm_slli_epi32(_mm_srli_epi32(_mm_sub_epi32(n, odd), 1), 31);
  const __m128i cosSign = _mm_slli_epi32(_mm_srli_epi32(_mm_add_epi32(n, odd), 1), 31);
  __m128 sv = s, cv = c;
  trig::SwapWhere(oddMask, &sv, &cv);
  *sinOut = _mm_xor_ps(sv, _mm_castsi128_ps(sinSign));
  *cosOut = _mm_xor_ps(cv, _mm_castsi128_ps(cosSign));
}

// The steps of the hand-over rule: a block with an argument above the
// hand-over threshold (or an infinity or NaN) goes whole to the entry point.
struct Steps32 {
  const float* src;
  float* sinDst;
  float* cosDst;
  Status* status;

  bool tryBlock(int32_t i) const {
    const __m128 x = _mm_loadu_ps(src + i);
    if (HandOverLanes<kThresholdBits>(x)) return false;
    const trig::HalfPiReduced32 red = trig::ReduceBlockByHalfPi32(x);
    __m128 sv, cv;
    Finish32(red.r, red.n, &sv, &cv);
    _mm_storeu_ps(sinDst + i, sv);
    _mm_storeu_ps(cosDst + i, cv);
    return true;
  }
  bool tryOne(int32_t i) const {
    if (HandOverLanes<kThresholdBits>(_mm_set_ss(src[i])) & 1) return false;
    const trig::HalfPiReduced32 red = trig::ReduceOneByHalfPi32(src[i]);
    __m128 sv, cv;
    Finish32(red.r, red.n, &sv, &cv);
    _mm_store_ss(sinDst + i, sv);
    _mm_store_ss(cosDst + i, cv);
    return true;
  }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) trig::sSinCos_LA(i + l, src, sinDst, cosDst, status);
  }
};

struct Steps24 {
  const float* src;
  float* sinDst;
  float* cosDst;
  Status* status;

  bool tryBlock(int32_t i) const {
    const __m128 x = _mm_loadu_ps(src + i);
    if (HandOverLanes<kThreshold24Bits>(x)) return false;
    __m128 sv, cv;
    Evaluate24(x, &sv, &cv);
    _mm_storeu_ps(sinDst + i, sv);
    _mm_storeu_ps(cosDst + i, cv);
    return true;
  }
  bool tryOne(int32_t i) const {
    const __m128 x = _mm_set_ss(src[i]);
    if (HandOverLanes<kThreshold24Bits>(x) & 1) return false;
    __m128 sv, cv;
    Evaluate24(x, &sv, &cv);
    _mm_store_ss(sinDst + i, sv);
    _mm_store_ss(cosDst + i, cv);
    return true;
  }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) trig::sSinCos_HA(i + l, src, sinDst, cosDst, status);
  }
};

}  // namespace

Status SinCos_32f(const float* src, float* sinDst, float* cosDst, int32_t len) {
  return Frame1_2<Guard::SSE_X87_64>(src, sinDst, cosDst, len, [&](Reporter<float>& rep) {
    Steps32 k{src, sinDst, cosDst, rep.statusSlot()};
    BlocksOrWhole<4>(len, k);
  });
}

Status SinCos_32f_A24(const float* src, float* sinDst, float* cosDst, int32_t len) {
  return Frame1_2<Guard::SSE_X87_53>(src, sinDst, cosDst, len, [&](Reporter<float>& rep) {
    Steps24 k{src, sinDst, cosDst, rep.statusSlot()};
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
