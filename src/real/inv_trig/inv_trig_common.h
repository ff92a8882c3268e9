// Pieces shared by the Asin, Acos, Atan and Atan2 kernels.
#pragma once
#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>

#include "frame/bits.h"
#include "frame/report.h"
#include "frame/status.h"

namespace qmt::inv_trig {

// Packed constants from bit patterns.
inline __m128 Lanes32(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }
inline __m128d Lanes64(uint64_t bits) {
  return _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(bits)));
}

constexpr uint32_t kSignMask32 = 0x80000000;
constexpr uint32_t kAbsMask32 = 0x7FFFFFFF;
constexpr uint32_t kOne32 = 0x3F800000;        // 1.0f
constexpr uint32_t kHalf32 = 0x3F000000;       // 0.5f
constexpr uint32_t kTwo32 = 0x40000000;        // 2.0f
constexpr uint32_t kMinusOne32 = 0xBF800000;   // -1.0f
constexpr uint32_t kPlusInf32 = 0x7F800000;
constexpr uint32_t kDefaultNaN32 = 0xFFC00000;  // what sqrtps / rsqrtps give for x < 0
constexpr uint32_t kHalfPi32 = 0x3FC90FDB;     // 1.57079637, pi/2 rounded
constexpr uint32_t kPi32 = 0x40490FDB;         // 3.14159274, pi rounded

// a = |x| and the sign bit of x, per lane.
inline __m128 Abs(__m128 x) { return _mm_and_ps(x, Lanes32(kAbsMask32)); }
inline __m128 SignBit(__m128 x) { return _mm_and_ps(x, Lanes32(kSignMask32)); }

// mask ? a : b.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128d Select(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// atan u ~ u Q(u^2) on |u| <= 1, Q(z) = k0 + k1 z + ... + k8 z^8, of the
// Atan and Atan2 float kernels A11 and A21; evaluated as E(w) + z O(w) with
// w = z^2:  E = (((k8 w + k6) w + k4) w + k2) w + k0,
//           O = (((k7 w + k5) w + k3) w + k1) z.
constexpr uint32_t kAtanQ[9] = {
    0x3F800000,  // k0 1
    0xBEAAAA53,  // k1 -0.333330721
    0x3E4CB974,  // k2 0.199926198
    0xBE117200,  // k3 -0.142036438
    0x3DD9ED24,  // k4 0.106409341
    0xBD99B01E,  // k5 -0.0750429481
    0x3D2EDD4E,  // k6 0.0426915213
    0xBC83A25C,  // k7 -0.0160686299
    0x3B3AC537,  // k8 0.00284988969
};

inline __m128 AtanQ(__m128 z) {
  const __m128 w = _mm_mul_ps(z, z);
  __m128 e = _mm_add_ps(_mm_mul_ps(Lanes32(kAtanQ[8]), w), Lanes32(kAtanQ[6]));
  e = _mm_add_ps(_mm_mul_ps(e, w), Lanes32(kAtanQ[4]));
  e = _mm_add_ps(_mm_mul_ps(e, w), Lanes32(kAtanQ[2]));
  e = _mm_add_ps(_mm_mul_ps(e, w), Lanes32(kAtanQ[0]));
  __m128 o = _mm_add_ps(_mm_mul_ps(Lanes32(kAtanQ[7]), w), Lanes32(kAtanQ[5]));
  o = _mm_add_ps(_mm_mul_ps(o, w), Lanes32(kAtanQ[3]));
  o = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(o, w), Lanes32(kAtanQ[1])), z);
  return _mm_add_ps(e, o);
}

// The same on eight lanes of an AVX register: the operations of AtanQ
// lane by lane, so the same bits.
__attribute__((target("avx2"))) inline __m256 Lanes32x8(uint32_t bits) {
  return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(bits)));
}
__attribute__((target("avx2"))) inline __m256 AtanQ(__m256 z) {
  const __m256 w = _mm256_mul_ps(z, z);
  __m256 e = _mm256_add_ps(_mm256_mul_ps(Lanes32x8(kAtanQ[8]), w), Lanes32x8(kAtanQ[6]));
  e = _mm256_add_ps(_mm256_mul_ps(e, w), Lanes32x8(kAtanQ[4]));
  e = _mm256_add_ps(_mm256_mul_ps(e, w), Lanes32x8(kAtanQ[2]));
  e = _mm256_add_ps(_mm256_mul_ps(e, w), Lanes32x8(kAtanQ[0]));
  __m256 o = _mm256_add_ps(_mm256_mul_ps(Lanes32x8(kAtanQ[7]), w), Lanes32x8(kAtanQ[5]));
  o = _mm256_add_ps(_mm256_mul_ps(o, w), Lanes32x8(kAtanQ[3]));
  o = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(o, w), Lanes32x8(kAtanQ[1])), z);
  return _mm256_add_ps(e, o);
}

// The instruction set of the packed float kernels that have an AVX2 form
// beside their SSE one: AVX2 where the processor has it (chosen once from
// CPUID), the same operations lane by lane in either form.
bool UseAvx2();
// For tests: true makes those kernels take their SSE form, false gives the
// choice back to the processor check.
void ForceSseForTesting(bool force);

// Whether the double kernels that decide per block between their x87 steps
// and a form on AVX2 and FMA lanes may use the lanes: the processor has
// both (chosen once from CPUID) and no test forces the x87 steps.
bool UseLanes64();
// For tests: true makes those kernels run their x87 steps throughout, false
// gives the choice back to the processor check.
void ForceX87StepsForTesting(bool force);

// Reports one float element while keeping the x87 unit as it was: the whole
// x87 state is saved (fnsave, which also reinitialises the unit for the
// hook), the element is reported, the state is restored, and the invalid
// flag that the restore took away again is raised once more by loading the
// signalling NaN 0x7FBFFFFF as a single. Used by kernels that compute only
// with SSE and report domain errors.
void ReportDomainKeepingX87(Reporter<float>& rep, int32_t index);

// atan2(y, x) of two floats on the x87 unit under the current control word
// (the Atan2 kernels' 53-bit setting); the caller rounds it to single.
long double Atan2Special32(float y, float x);

}  // namespace qmt::inv_trig
