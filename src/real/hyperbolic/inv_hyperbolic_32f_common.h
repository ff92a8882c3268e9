// The frame shared by the float inverse hyperbolic kernels (acosh, asinh,
// atanh). Each function is a logarithm of a transformed argument y,
//   acosh x  = ln(x + sqrt(x^2 - 1)),
//   asinh |x| = ln(|x| + sqrt(x^2 + 1)),
//   atanh |x| = 1/2 ln((1 + |x|) / (1 - |x|)),
// and each kernel has two ways to compute it.
//
// Four-lane path, packed single precision, for a block of four elements that
// all lie where ln y is well away from zero (acosh, asinh: 4 < |x| < inf;
// atanh: 0.77 < |x| < 0.99999994). y = 2^e' m' with sqrt(1/2) <= m' < sqrt(2)
// by integer lane operations, u = m' - 1, s = u/(u + 2) from the processor's
// reciprocal estimate refined once, and
//   ln y = e' ln2hi - ((s (u - Q) - e' ln2lo) - u)
//        = e' ln2 + 2s + s Q,   Q = L1 s^2 + L2 s^4 + L3 s^6,
// the series of ln((1 + s)/(1 - s)). ln2hi has 8 significant bits, so
// e' ln2hi is exact for every |e'| < 2^16. Beyond 9.99999998e18 (where x x
// would leave the single range) y is the argument itself and ln 2 is added
// at the end. The reciprocal estimate differs between processor models, so
// results of this path may differ in the last bit from one model to another.
//
// Scalar path, every element of any other block: y and ln y in double
// arithmetic,
//   y = 2^e m, 1 <= m < 2, j = the top 8 fraction bits of m,
//   ln y = (((c3 m + c2) m + c1) m + c0) + e ln2,
// with the cubic row j of the Ln kernel's float table (within 6e-11 of ln m
// on its interval; rows 0 and 255 are the Taylor cubics about 1 and 2), ln 2
// the x87 unit's 64-bit constant, e ln2 rounded once, and one rounding to
// float at the end. The x87 guard selects a 53-bit significand for these
// operations; they run as packed SSE2 double operations, two elements per
// instruction, which round exactly as the x87 unit does at that precision:
// for every float argument that reaches them each intermediate value is a
// normal double (x x, a a >= 2^-54, y >= 1, |ln y| >= 2^-29), so the wider
// x87 exponent range never matters. e ln2 (|e| <= 129) is the one product
// with an operand wider than a double: it is e ln2_h + e ln2_l, both exact
// (32 + 8 bits each), added with one rounding, which is the single rounding
// of e ln2 that the x87 product makes.
//
// A block that takes the scalar path first computes and stores all four
// ordinary results (special lanes evaluated on a harmless stand-in), then
// finishes its special elements one at a time in lane order, each
// overwriting its own result and, where it is an error, reporting it.
// The last length mod 4 elements go one at a time: the same range test on
// the element alone picks the four-lane arithmetic on one lane or the
// scalar path.
//
// A kernel supplies a traits type F with
//   kLow, kHigh:   the four-lane range, exclusive, on the signed pattern
//                  (kMagnitude: on the magnitude's pattern);
//   kStandIn:      a float whose scalar path is ordinary;
//   FourLane(x):   the four-lane results;
//   ScalarOrdinary(b): whether pattern b takes the scalar arithmetic;
//   ScalarY(x):    y from two ordinary elements (|x| for odd functions) as
//                  doubles; ScalarFinal(lny): the result before the sign;
//   Special(x, i, dst, rep): the result of a special element, with its
//                  report.
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "frame/bits.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/exp_log/log_tables.h"

namespace qmt::inv_hyperbolic32 {

template <uint32_t B>
inline __m128 Splat() {
  return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(B)));
}
template <uint32_t B>
inline __m128i SplatI() {
  return _mm_set1_epi32(static_cast<int32_t>(B));
}
template <uint64_t B>
inline __m128d Splat64() {
  return _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(B)));
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {  // mask ? a : b
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// ---- four-lane constants --------------------------------------------------
constexpr uint32_t kL1 = 0x3F2AAABD;          // 0.666667759
constexpr uint32_t kL2 = 0x3ECCAF68;          // 0.399775743
constexpr uint32_t kL3 = 0x3E98F06F;          // 0.298709363
constexpr uint32_t kLn2Hi = 0x3F310000;       // 0.69140625 (8 bits)
constexpr uint32_t kLn2Lo = 0x3AE42FF0;       // 0.0017409306
constexpr uint32_t kLn2 = 0x3F317218;         // 0.693147182
constexpr uint32_t kTwo = 0x40000000;         // 2
constexpr uint32_t kOne = 0x3F800000;         // 1, also the pattern of exponent 0
constexpr uint32_t kHalf = 0x3F000000;        // 0.5
constexpr uint32_t kBias = 127;
constexpr uint32_t kFractionMask = 0x007FFFFF;
// f + 0x4AFB10 carries into bit 23 exactly when f >= 0x3504F0, that is when
// the significand 1.f is at least 1.41421318, four patterns below sqrt(2):
// those significands are halved and the exponent raised by one.
constexpr uint32_t kRootTwoOffset = 0x004AFB10;
constexpr uint32_t kImplicitBit = 0x00800000;
constexpr uint32_t kHugeBound = 0x5F0AC723;   // 9.99999998e18
constexpr uint32_t kSignMask = 0x80000000;
constexpr uint32_t kMagnitudeMask = 0x7FFFFFFF;

// ln y for four positive finite normal y.
inline __m128 Log4(__m128 y) {
  const __m128i b = _mm_castps_si128(y);
  const __m128i f = _mm_and_si128(b, SplatI<kFractionMask>());
  const __m128i k =
      _mm_and_si128(_mm_add_epi32(f, SplatI<kRootTwoOffset>()), SplatI<kImplicitBit>());
  const __m128i e = _mm_add_epi32(_mm_sub_epi32(_mm_srli_epi32(b, 23), SplatI<kBias>()),
                                  _mm_srli_epi32(k, 23));
  const __m128 m = _mm_castsi128_ps(_mm_or_si128(f, _mm_xor_si128(SplatI<kOne>(), k)));
  const __m128 u = _mm_sub_ps(m, Splat<kOne>());
  const __m128 d = _mm_add_ps(u, Splat<kTwo>());
  const __m128 r = _mm_rcp_ps(d);
  const __m128 s = _mm_mul_ps(_mm_sub_ps(Splat<kTwo>(), _mm_mul_ps(d, r)), _mm_mul_ps(r, u));
  const __m128 s2 = _mm_mul_ps(s, s);
  const __m128 s4 = _mm_mul_ps(s2, s2);
  const __m128 q = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(Splat<kL3>(), s4), Splat<kL1>()), s2),
      _mm_mul_ps(Splat<kL2>(), s4));
  const __m128 ef = _mm_cvtepi32_ps(e);
  const __m128 t = _mm_sub_ps(_mm_mul_ps(s, _mm_sub_ps(u, q)), _mm_mul_ps(ef, Splat<kLn2Lo>()));
  return _mm_sub_ps(_mm_mul_ps(ef, Splat<kLn2Hi>()), _mm_sub_ps(t, u));
}

// y = z + sqrt(z z + c) with c = -1 (acosh) or +1 (asinh), for positive
// lanes above 4; from kHugeBound on, y = z and ln 2 is added to ln y. Lanes
// at or above the bound are evaluated on the bound itself (so z z never
// overflows), and their y replaced by z.
template <uint32_t C>
inline __m128 RootLog4(__m128 z) {
  const __m128 huge = _mm_castsi128_ps(
      _mm_cmpgt_epi32(_mm_castps_si128(z), SplatI<kHugeBound - 1>()));
  const __m128 zc = _mm_min_ps(z, Splat<kHugeBound>());
  const __m128 root = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(zc, zc), Splat<C>()));
  const __m128 y = Select(huge, z, _mm_add_ps(zc, root));
  return _mm_add_ps(Log4(y), _mm_and_ps(huge, Splat<kLn2>()));
}

// ---- scalar-path constants ------------------------------------------------
// ln 2 as the x87 unit holds it, 0xB17217F7D1CF79AC 2^-64, in two exact
// halves of 32 significant bits each.
constexpr uint64_t kLn2High = 0x3FE62E42FEE00000;  // 0.69314718060195446
constexpr uint64_t kLn2Low = 0x3DEA39EF35800000;   // 1.9082149292705877e-10
constexpr uint64_t kDoubleFraction = 0x000FFFFFFFFFFFFF;
constexpr uint64_t kDoubleOne = 0x3FF0000000000000;
constexpr uint64_t kDoubleTwo = 0x4000000000000000;
constexpr uint64_t kDoubleHalf = 0x3FE0000000000000;

// ln y for two positive finite normal doubles y.
inline __m128d LogCubic2(__m128d y) {
  const __m128i b = _mm_castpd_si128(y);
  const __m128i top = _mm_and_si128(_mm_srli_epi64(b, 44), _mm_set1_epi64x(255));
  const log_tables::CubicRow& r0 = log_tables::LogCubicTable[_mm_cvtsi128_si32(top)];
  const log_tables::CubicRow& r1 =
      log_tables::LogCubicTable[_mm_cvtsi128_si32(_mm_unpackhi_epi64(top, top))];
  const __m128d m = _mm_or_pd(_mm_and_pd(y, Splat64<kDoubleFraction>()), Splat64<kDoubleOne>());
  const __m128d lo0 = _mm_loadu_pd(&r0.a0), lo1 = _mm_loadu_pd(&r1.a0);
  const __m128d hi0 = _mm_loadu_pd(&r0.a2), hi1 = _mm_loadu_pd(&r1.a2);
  const __m128d c0 = _mm_unpacklo_pd(lo0, lo1), c1 = _mm_unpackhi_pd(lo0, lo1);
  const __m128d c2 = _mm_unpacklo_pd(hi0, hi1), c3 = _mm_unpackhi_pd(hi0, hi1);
  __m128d p = _mm_add_pd(_mm_mul_pd(c3, m), c2);
  p = _mm_add_pd(_mm_mul_pd(p, m), c1);
  p = _mm_add_pd(_mm_mul_pd(p, m), c0);
  // e = biased exponent - 1023, from the high words of the two lanes.
  const __m128i high = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128d e = _mm_cvtepi32_pd(_mm_sub_epi32(_mm_srli_epi32(high, 20), _mm_set1_epi32(1023)));
  const __m128d ek = _mm_add_pd(_mm_mul_pd(e, Splat64<kLn2High>()), _mm_mul_pd(e, Splat64<kLn2Low>()));
  return _mm_add_pd(p, ek);
}

// A float NaN as the x87 unit stores it after loading it: quiet; any other
// value unchanged.
inline uint32_t ThroughX87(uint32_t b) {
  return (b & kMagnitudeMask) > 0x7F800000u ? b | 0x00400000u : b;
}

template <class F>
inline bool FourLaneBlock(__m128 x) {
  __m128i p = _mm_castps_si128(x);
  if (F::kMagnitude) p = _mm_and_si128(p, SplatI<kMagnitudeMask>());
  const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(p, SplatI<F::kLow>()),
                                       _mm_cmplt_epi32(p, SplatI<F::kHigh>()));
  return _mm_movemask_ps(_mm_castsi128_ps(inside)) == 0xF;
}

// The reported elements: the result is stored, the element reported, and
// the value then read back from the destination passes through the x87
// unit on its way to the store (so a signalling NaN comes out quiet).
inline uint32_t ReportAndReadBack(uint32_t result, int32_t code, int32_t i, float* dst,
                                  Reporter<float>& rep) {
  dst[i] = FloatOf(result);
  rep.report(code, i);
  return ThroughX87(BitsOf(dst[i]));
}

// The steps of the block rule with fix-ups. flagged() decides the path of
// the block (kept for block()): a four-lane block has no flagged lane; a
// scalar block flags the lanes that the scalar arithmetic does not cover,
// which block() evaluates on the stand-in and fixUp() then finishes.
template <class F>
struct Steps {
  const float* src;
  float* dst;
  Reporter<float>& rep;
  bool fourLane = false;

  static __m128 Magnitudes(__m128 x) {
    return F::kMagnitude ? _mm_and_ps(x, Splat<kMagnitudeMask>()) : x;
  }
  static __m128 ScalarOrdinaryMask(__m128 x) {
    return _mm_castsi128_ps(F::ScalarOrdinary(_mm_castps_si128(Magnitudes(x))));
  }
  // The scalar results of four lanes (flagged lanes on the stand-in).
  static __m128 Scalar4(__m128 x) {
    const __m128 z = Select(ScalarOrdinaryMask(x), Magnitudes(x), Splat<F::kStandIn>());
    const __m128d lo = F::ScalarFinal(LogCubic2(F::ScalarY(_mm_cvtps_pd(z))));
    const __m128d hi = F::ScalarFinal(LogCubic2(F::ScalarY(_mm_cvtps_pd(_mm_movehl_ps(z, z)))));
    const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    return F::kMagnitude ? _mm_or_ps(r, _mm_and_ps(x, Splat<kSignMask>())) : r;
  }

  QMT_INLINE int flagged(int32_t i) {
    const __m128 x = _mm_loadu_ps(src + i);
    fourLane = FourLaneBlock<F>(x);
    return fourLane ? 0 : (~_mm_movemask_ps(ScalarOrdinaryMask(x)) & 0xF);
  }
  QMT_INLINE void block(int32_t i) {
    const __m128 x = _mm_loadu_ps(src + i);
    _mm_storeu_ps(dst + i, fourLane ? F::FourLane(x) : Scalar4(x));
  }
  // One element in lane 0, the stand-in in the others.
  static __m128 Lane0(float x) { return _mm_move_ss(Splat<F::kStandIn>(), _mm_set_ss(x)); }
  QMT_INLINE bool flaggedOne(float x) {
    const __m128 v = Lane0(x);
    fourLane = FourLaneBlock<F>(_mm_shuffle_ps(v, v, 0));
    return !fourLane && !(_mm_movemask_ps(ScalarOrdinaryMask(v)) & 1);
  }
  QMT_INLINE void one(int32_t i) {
    const __m128 v = Lane0(src[i]);
    _mm_store_ss(dst + i, fourLane ? F::FourLane(v) : Scalar4(v));
  }
  QMT_INLINE void fixUp(int32_t i, float x) {
    dst[i] = FloatOf(F::Special(BitsOf(x), i, dst, rep));
  }
};

template <class F>
QMT_INLINE Status Run(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Steps<F> k{src, dst, rep};
    BlocksWithFixUps<4>(src, len, k);
  });
}

}  // namespace qmt::inv_hyperbolic32
