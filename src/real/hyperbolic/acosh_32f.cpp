// acosh x for float arrays (the three classes share the kernel).
//
// Method (see inv_hyperbolic_32f_common.h): ln y with y = x + sqrt(x x - 1).
//   Four-lane path for blocks with 4 < x < inf in every lane (from
//   9.99999998e18 on, y = x and ln 2 is added).
//   Scalar path for every other block: 1 <= x < inf ordinary (x = 1 gives
//   exactly 0: y = 1 meets row 0, the Taylor cubic about 1); x < 1, zeros,
//   negative values and -inf store the NaN 0x7FFFFFFF and are reported as
//   domain errors (19); NaNs (negative ones too) and +inf give x, a NaN
//   quiet.
//
// Measured over every float against MPFR: four-lane path 0.918 ulp at
// x = 16.6657276 (got 3.50560045, want 3.50560023), 85.5% correctly
// rounded; scalar path 0.611 ulp at x = 1.00000548 (row 0, where the
// Taylor cubic is furthest from ln), 99.9998% correctly rounded.
#include "frame/kernels.h"
#include "real/hyperbolic/inv_hyperbolic_32f_common.h"

namespace qmt::kernels {
namespace {

namespace ih = inv_hyperbolic32;

constexpr uint32_t kMinusOne = 0xBF800000;
constexpr uint32_t kDomainNaN = 0x7FFFFFFF;

struct Acosh {
  static constexpr bool kMagnitude = false;
  static constexpr uint32_t kLow = 0x40800000;   // 4
  static constexpr uint32_t kHigh = 0x7F800000;  // +inf
  static constexpr uint32_t kStandIn = 0x40000000;  // 2

  static __m128 FourLane(__m128 x) { return ih::RootLog4<kMinusOne>(x); }

  // 1 <= x < inf, on the signed pattern.
  static __m128i ScalarOrdinary(__m128i p) {
    return _mm_andnot_si128(_mm_cmplt_epi32(p, ih::SplatI<ih::kOne>()),
                            _mm_cmplt_epi32(p, ih::SplatI<0x7F800000>()));
  }
  static __m128d ScalarY(__m128d x) {
    const __m128d t = _mm_sub_pd(_mm_mul_pd(x, x), ih::Splat64<ih::kDoubleOne>());
    return _mm_add_pd(x, _mm_sqrt_pd(t));
  }
  static __m128d ScalarFinal(__m128d lny) { return lny; }

  static uint32_t Special(uint32_t b, int32_t i, float* dst, Reporter<float>& rep) {
    if (static_cast<int32_t>(b) >= static_cast<int32_t>(ih::kOne) || b > 0xFF800000u) {
      return ih::ThroughX87(b);  // +inf, NaNs
    }
    return ih::ReportAndReadBack(kDomainNaN, StatusDomain, i, dst, rep);
  }
};

}  // namespace

Status Acosh_32f(const float* src, float* dst, int32_t len) {
  return inv_hyperbolic32::Run<Acosh>(src, dst, len);
}

}  // namespace qmt::kernels
