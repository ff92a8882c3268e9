// asin x and acos x for float arrays, classes A11 and A21 (one kernel per
// function, shared by both classes).
//
// Method, in packed single precision, eight elements per step (two vectors),
// then one at a time with the same operations on one lane. With a = |x|:
//   a < 1/2:   z = a^2,            u = a,
//   a >= 1/2:  z = (1 - a)/2,      u = sqrt(z)   (the exact sqrtps),
// and asin u ~ A = u + u P(z), by the half-angle identity
//   asin a = pi/2 - 2 asin(sqrt((1 - a)/2)).
// P is odd-free in z: degree 4 for Acos, degree 5 for Asin, evaluated as two
// interleaved halves in z^2 (coefficients below, fitted for each function).
// Both ranges are computed for every lane and selected with masks:
//   Asin:  A (a < 1/2),  pi/2 - 2A (a >= 1/2),  then the sign bit of x ORed in;
//   Acos:  pi/2 - A or pi/2 + A (a < 1/2),  2A or pi - 2A (a >= 1/2), the
//          second form where x <= 0 (so a zero takes pi/2 + 0 and a NaN the
//          first form).
//
// A step whose lanes include one with a >= 1 or a NaN is stored, then those
// lanes are fixed up in lane order: a = 1 gives exactly 0 or pi (Acos) and
// +-pi/2 (Asin); a NaN gives the argument's own bits (a signalling NaN
// too); a > 1 (infinities included) gives the default NaN 0xFFC00000 and is
// reported as a domain error, with the x87 state kept around the report.
//
// Measured over all floats against MPFR: Asin 2.31 ulp (x = 0.500880361,
// got 0.524615765, want 0.52461563), Acos 2.62 ulp (x = 0.543038666, got
// 0.996744871, want 0.99674471); see tests/data/ulp_max.txt for the samples.
#include <emmintrin.h>

#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

using namespace inv_trig;

// P(z) = c1 z + c2 z^2 + c3 z^3 + c4 z^4 (+ c5 z^5).
struct Series {
  uint32_t c1, c2, c3, c4, c5;
};
constexpr Series kAcosSeries = {
    0x3E2AA7C4,  // c1 0.1666556
    0x3D9A712E,  // c2 0.0754111856
    0x3D23CA80,  // c3 0.0399880409
    0x3D4D100E,  // c4 0.0500641391
    0,           // (degree 4)
};
constexpr Series kAsinSeries = {
    0x3E2AAAE6,  // c1 0.166667551
    0x3D998079,  // c2 0.0749520734
    0x3D3A4C23,  // c3 0.0454827659
    0x3CC589DB,  // c4 0.0241135862
    0x3D2D33ED,  // c5 0.0422858484
};

template <bool kAcos>
inline __m128 Evaluate(__m128 x) {
  const Series& c = kAcos ? kAcosSeries : kAsinSeries;
  const __m128 half = Lanes32(kHalf32);
  const __m128 a = Abs(x);
  const __m128 big = _mm_cmpge_ps(a, half);
  const __m128 t = _mm_mul_ps(_mm_sub_ps(Lanes32(kOne32), a), half);
  const __m128 s = _mm_sqrt_ps(t);
  const __m128 z = Select(big, t, _mm_mul_ps(a, a));
  const __m128 u = Select(big, s, a);
  const __m128 z2 = _mm_mul_ps(z, z);
  // Odd half: (c3 z^2 + c1) z, or ((c5 z^2 + c3) z^2 + c1) z.
  __m128 odd = _mm_mul_ps(Lanes32(kAcos ? c.c3 : c.c5), z2);
  if (!kAcos) odd = _mm_mul_ps(_mm_add_ps(odd, Lanes32(c.c3)), z2);
  odd = _mm_mul_ps(_mm_add_ps(odd, Lanes32(c.c1)), z);
  // Even half: (c4 z^2 + c2) z^2.
  const __m128 even = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(Lanes32(c.c4), z2), Lanes32(c.c2)), z2);
  const __m128 p = _mm_add_ps(odd, even);
  const __m128 A = _mm_add_ps(_mm_mul_ps(p, u), u);
  if (kAcos) {
    // result = K + M A. "Positive" is !(x <= 0): a NaN counts as positive,
    // a zero as negative; a negative x flips M and moves K from 0 to pi.
    const __m128 negative = _mm_cmple_ps(x, _mm_setzero_ps());
    const __m128 m = _mm_xor_ps(Select(big, Lanes32(kTwo32), Lanes32(kMinusOne32)),
                                _mm_and_ps(negative, Lanes32(kSignMask32)));
    const __m128 k = Select(big, _mm_and_ps(negative, Lanes32(kPi32)), Lanes32(kHalfPi32));
    return _mm_add_ps(k, _mm_mul_ps(m, A));
  }
  const __m128 m = Select(big, Lanes32(0xC0000000), Lanes32(kOne32));  // -2 or 1
  const __m128 k = _mm_and_ps(big, Lanes32(kHalfPi32));                // pi/2 or 0
  return _mm_or_ps(_mm_add_ps(k, _mm_mul_ps(m, A)), SignBit(x));
}

// Lanes with a >= 1 or a NaN.
inline int SpecialLanes(__m128 x) { return _mm_movemask_ps(_mm_cmpnlt_ps(Abs(x), Lanes32(kOne32))); }

// The stored bits of an element with a >= 1 or a NaN.
template <bool kAcos>
inline uint32_t SpecialResult(uint32_t xBits, uint32_t computed) {
  const uint32_t a = xBits & kAbsMask32;
  if (a < kOne32) return computed;
  if (a == kOne32) {
    if (kAcos) return (xBits >> 31) ? kPi32 : 0u;
    return kHalfPi32 | (xBits & kSignMask32);
  }
  if (a > kPlusInf32) return xBits;  // NaN: its own bits
  return kDefaultNaN32;
}

inline bool DomainError(uint32_t xBits) {
  const uint32_t a = xBits & kAbsMask32;
  return a > kOne32 && a <= kPlusInf32;
}

// The steps of the block rule: eight lanes per step, flagged when a >= 1 or
// a NaN; a flagged lane gets its special value and, for a > 1, its report.
template <bool kAcos>
struct Steps {
  const float* src;
  float* dst;
  Reporter<float>& rep;

  int flagged(int32_t i) const {
    return SpecialLanes(_mm_loadu_ps(src + i)) | (SpecialLanes(_mm_loadu_ps(src + i + 4)) << 4);
  }
  void block(int32_t i) const {
    const __m128 r0 = Evaluate<kAcos>(_mm_loadu_ps(src + i));
    const __m128 r1 = Evaluate<kAcos>(_mm_loadu_ps(src + i + 4));
    _mm_storeu_ps(dst + i, r0);
    _mm_storeu_ps(dst + i + 4, r1);
  }
  bool flaggedOne(float x) const { return SpecialLanes(_mm_set_ss(x)) & 1; }
  void one(int32_t i) const { _mm_store_ss(dst + i, Evaluate<kAcos>(_mm_load_ss(src + i))); }
  void fixUp(int32_t i, float x) const {
    const uint32_t xb = BitsOf(x);
    dst[i] = FloatOf(SpecialResult<kAcos>(xb, BitsOf(dst[i])));
    if (DomainError(xb)) ReportDomainKeepingX87(rep, i);
  }
};

template <bool kAcos>
inline Status AsinAcos32(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>& rep) {
    Steps<kAcos> k{src, dst, rep};
    BlocksWithFixUps<8>(src, len, k);
  });
}

}  // namespace

Status Asin_32f(const float* src, float* dst, int32_t len) { return AsinAcos32<false>(src, dst, len); }
Status Acos_32f(const float* src, float* dst, int32_t len) { return AsinAcos32<true>(src, dst, len); }

}  // namespace qmt::kernels
