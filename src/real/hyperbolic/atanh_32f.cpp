// atanh x for float arrays (the three classes share the kernel). atanh is
// odd: every result is computed for a = |x| and gets the sign bit of x.
//
// Method (see inv_hyperbolic_32f_common.h): 1/2 ln y with
// y = (1 + a)/(1 - a) (1 - a is exact).
//   Four-lane path for blocks with 0.769999981 < a < 0.99999994 in every
//   lane.
//   Scalar path for every other block: 2^-28 <= a < 1 ordinary; below
//   2^-28 atanh x rounds to x (the next term, a^3/3, is below 2^-57 a);
//   a NaN gives x, quiet. a = 1 stores infinity with the sign of x and is
//   reported as a singularity (18); a > 1, infinities included, stores
//   0x7F800001 with the sign of x and is reported as a domain error (19).
//   The value read back after the report passes through the x87 unit, so
//   that NaN is stored as the quiet 0x7FC00001 (0xFFC00001).
//
// Measured over every float against MPFR: four-lane path 0.925 ulp at
// x = 0.836736739 (got 1.21019077, want 1.21019088), 88.7% correctly
// rounded; scalar path 0.735 ulp at x = 0.0019199755 (got 0.00191997795,
// want 0.00191997786), 99.92% correctly rounded.
#include "frame/kernels.h"
#include "real/hyperbolic/inv_hyperbolic_32f_common.h"

namespace qmt::kernels {
namespace {

namespace ih = inv_hyperbolic32;

constexpr uint32_t kTiny = 0x31800000;  // 2^-28
constexpr uint32_t kInfinity = 0x7F800000;

struct Atanh {
  static constexpr bool kMagnitude = true;
  static constexpr uint32_t kLow = 0x3F451EB8;   // 0.769999981
  static constexpr uint32_t kHigh = 0x3F7FFFFF;  // 0.99999994
  static constexpr uint32_t kStandIn = 0x3F000000;  // 0.5

  static __m128 FourLane(__m128 x) {
    const __m128 a = _mm_and_ps(x, ih::Splat<ih::kMagnitudeMask>());
    const __m128 one = ih::Splat<ih::kOne>();
    const __m128 y = _mm_div_ps(_mm_add_ps(one, a), _mm_sub_ps(one, a));
    return _mm_or_ps(_mm_mul_ps(ih::Log4(y), ih::Splat<ih::kHalf>()),
                     _mm_and_ps(x, ih::Splat<ih::kSignMask>()));
  }

  // 2^-28 <= a < 1.
  static __m128i ScalarOrdinary(__m128i a) {
    return _mm_andnot_si128(_mm_cmplt_epi32(a, ih::SplatI<kTiny>()),
                            _mm_cmplt_epi32(a, ih::SplatI<ih::kOne>()));
  }
  static __m128d ScalarY(__m128d a) {
    const __m128d one = ih::Splat64<ih::kDoubleOne>();
    return _mm_div_pd(_mm_add_pd(one, a), _mm_sub_pd(one, a));
  }
  static __m128d ScalarFinal(__m128d lny) {
    return _mm_mul_pd(lny, ih::Splat64<ih::kDoubleHalf>());
  }

  static uint32_t Special(uint32_t b, int32_t i, float* dst, Reporter<float>& rep) {
    const uint32_t a = b & ih::kMagnitudeMask;
    if (a < kTiny || a > kInfinity) return ih::ThroughX87(b);  // tiny, NaN: x
    const uint32_t sign = b & ih::kSignMask;
    if (a == ih::kOne) {
      return ih::ReportAndReadBack(sign | kInfinity, StatusSingularity, i, dst, rep);
    }
    return ih::ReportAndReadBack(sign | kInfinity | 1, StatusDomain, i, dst, rep);
  }
};

}  // namespace

Status Atanh_32f(const float* src, float* dst, int32_t len) {
  return inv_hyperbolic32::Run<Atanh>(src, dst, len);
}

}  // namespace qmt::kernels
