// asinh x for float arrays (the three classes share the kernel). asinh is
// odd: every result is computed for a = |x| and gets the sign bit of x.
//
// Method (see inv_hyperbolic_32f_common.h): ln y with y = a + sqrt(a a + 1).
//   Four-lane path for blocks with 4 < a < inf in every lane (from
//   9.99999998e18 on, y = a and ln 2 is added).
//   Scalar path for every other block: 2^-27 <= a < inf ordinary; below
//   2^-27 asinh x rounds to x (the next term, a^3/6, is below 2^-55 a), and
//   infinities and NaNs give x (a NaN quiet). Nothing is reported.
//
// Measured over every float against MPFR: four-lane path 0.951 ulp at
// x = 5.60914898 (got 2.4253993, want 2.42539908), 85.5% correctly
// rounded; scalar path 0.744 ulp at x = 0.00387789402 (got 0.00387788448,
// want 0.0038778843), 99.91% correctly rounded.
#include "frame/kernels.h"
#include "real/hyperbolic/inv_hyperbolic_32f_common.h"

namespace qmt::kernels {
namespace {

namespace ih = inv_hyperbolic32;

constexpr uint32_t kTiny = 0x32000000;  // 2^-27

struct Asinh {
  static constexpr bool kMagnitude = true;
  static constexpr uint32_t kLow = 0x40800000;   // 4
  static constexpr uint32_t kHigh = 0x7F800000;  // inf
  static constexpr uint32_t kStandIn = 0x40000000;  // 2

  static __m128 FourLane(__m128 x) {
    const __m128 a = _mm_and_ps(x, ih::Splat<ih::kMagnitudeMask>());
    return _mm_or_ps(ih::RootLog4<ih::kOne>(a), _mm_and_ps(x, ih::Splat<ih::kSignMask>()));
  }

  // 2^-27 <= a < inf.
  static __m128i ScalarOrdinary(__m128i a) {
    return _mm_andnot_si128(_mm_cmplt_epi32(a, ih::SplatI<kTiny>()),
                            _mm_cmplt_epi32(a, ih::SplatI<0x7F800000>()));
  }
  static __m128d ScalarY(__m128d a) {
    const __m128d t = _mm_add_pd(_mm_mul_pd(a, a), ih::Splat64<ih::kDoubleOne>());
    return _mm_add_pd(a, _mm_sqrt_pd(t));
  }
  static __m128d ScalarFinal(__m128d lny) { return lny; }

  static uint32_t Special(uint32_t b, int32_t, float*, Reporter<float>&) {
    return ih::ThroughX87(b);  // tiny, infinite or NaN: x
  }
};

}  // namespace

Status Asinh_32f(const float* src, float* dst, int32_t len) {
  return inv_hyperbolic32::Run<Asinh>(src, dst, len);
}

}  // namespace qmt::kernels
