// The ordinary groups of the fast float power in AVX2 double lanes (see
// pow_fast_32f_lanes.h for why the bits and flags are those of the x87
// groups of pow_fast_32f.cpp).
//
// A group of four elements: the argument test, the exponent, the
// significand and the cubic's row in 32-bit integer lanes; every later step
// of OrdinaryLog2, the range test and Exp2Lanes in four double lanes. Four
// groups go step by step side by side, so that their chains overlap; a
// block of four with a group that the x87 groups would not take goes group
// by group.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "real/exp_log/pow_fast_32f_lanes.h"

#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include "frame/bits.h"
#include "real/exp_log/pow_lanes.h"
#include "real/exp_log/pow_tables.h"

namespace qmt::pow_fast32 {
namespace {

using namespace pow_tables;
using pow_lanes::As;

#define QMT_AVX2 __attribute__((target("avx2"), always_inline)) inline

typedef double V4 __attribute__((vector_size(32)));
typedef uint64_t U4 __attribute__((vector_size(32)));
typedef uint32_t W4 __attribute__((vector_size(16)));  // 32-bit lanes
typedef int32_t S4 __attribute__((vector_size(16)));
typedef int64_t I4 __attribute__((vector_size(32)));

constexpr int kLanes = kLaneGroup;
constexpr int kBlock = 4;  // groups in step

QMT_AVX2 V4 Splat(double v) { return _mm256_set1_pd(v); }

// One group's arguments after the test.
struct Arguments {
  W4 xb, yb;
};

// Whether OrdinaryGroup takes the group: x positive, normal and finite, y
// finite.
QMT_AVX2 bool Ordinary(const float* x, const float* y, Arguments& g) {
  g.xb = pow_lanes::Load<W4>(x);
  g.yb = pow_lanes::Load<W4>(y);
  const S4 xs = As<S4>(g.xb);
  const S4 fits = (xs > 0x007FFFFF) & (xs < 0x7F800000) & ((g.yb & 0x7F800000) != 0x7F800000);
  return _mm_movemask_ps(As<__m128>(fits)) == 0xF;
}

// The group's lanes: t = y log2 x, and the steps of Exp2Lanes from it.
struct Lanes {
  V4 t;

  // OrdinaryLog2(bx) y; false when some |t| is beyond 512 (the high word
  // of t above kFastTHighLimit).
  QMT_AVX2 bool Log(const Arguments& g) {
    const W4 bx = g.xb;
    const V4 e = _mm256_cvtepi32_pd(As<__m128i>((bx >> 23) - 127));
    const V4 m = _mm256_cvtps_pd(As<__m128>((bx & 0x7FFFFF) | 0x3F800000));
    // Row j = (bx >> 15) & 255 of the cubics, 32 bytes a row: four loads and
    // a transposition give t0, t1, t2, t3 of the four lanes.
    uint32_t o[4];
    const W4 offsets = (bx >> 10) & (255u << 5);
    __builtin_memcpy(o, &offsets, sizeof o);
    const char* rows = reinterpret_cast<const char*>(kLog2Cubic);
    const V4 r0 = pow_lanes::Load<V4>(rows + o[0]), r1 = pow_lanes::Load<V4>(rows + o[1]);
    const V4 r2 = pow_lanes::Load<V4>(rows + o[2]), r3 = pow_lanes::Load<V4>(rows + o[3]);
    const V4 a = _mm256_unpacklo_pd(r0, r1), b = _mm256_unpackhi_pd(r0, r1);
    const V4 c = _mm256_unpacklo_pd(r2, r3), d = _mm256_unpackhi_pd(r2, r3);
    const V4 t0 = _mm256_permute2f128_pd(a, c, 0x20), t2 = _mm256_permute2f128_pd(a, c, 0x31);
    const V4 t1 = _mm256_permute2f128_pd(b, d, 0x20), t3 = _mm256_permute2f128_pd(b, d, 0x31);
    const V4 m2 = m * m;
    const V4 cubic = ((e + t0) + t2 * m2) + m * (t1 + t3 * m2);
    // log2 1 is 0 outright (the cubic's value there is not).
    const V4 one = As<V4>(__builtin_convertvector(bx == 0x3F800000, I4));
    const V4 log2x = _mm256_andnot_pd(one, cubic);
    t = log2x * _mm256_cvtps_pd(As<__m128>(g.yb));
    const U4 high = (As<U4>(t) >> 32) & 0x7FFFFFFF;
    return _mm256_movemask_pd(As<V4>(high > kFastTHighLimit)) == 0;
  }

  // Exp2Lanes with the scale rounded to float, and the result rounded to
  // float.
  QMT_AVX2 __m128 Exp2() const {
    const V4 shifter = Splat(FloatOf(kFastShifterBits));
    const V4 s = t + shifter;
    const __m128 k = _mm256_cvtpd_ps(s);
    const W4 kb = As<W4>(k);
    const U4 scaleBits = __builtin_convertvector(((kb + 0xFFC0) & 0x1FFC0) << 14, U4) << 32;
    uint32_t j[4];
    const W4 jw = kb & 63;
    __builtin_memcpy(j, &jw, sizeof j);
    const V4 x = _mm256_setr_pd(kExp2Of64[j[0]], kExp2Of64[j[1]], kExp2Of64[j[2]], kExp2Of64[j[3]]);
    V4 q = As<V4>(scaleBits) * x;
    // q below 2^128 rounded to float and widened again; the others kept
    // (and not converted: their conversion would overflow).
    const V4 small = _mm256_cmp_pd(q, Splat(0x1p128), _CMP_LT_OQ);
    const V4 rounded = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_blendv_pd(Splat(1.0), q, small)));
    q = _mm256_blendv_pd(q, rounded, small);
    const V4 r = t - (_mm256_cvtps_pd(k) - shifter);
    const V4 p = (Splat(DoubleOf(kE0Bits)) + r * (Splat(DoubleOf(kE1Bits)) + r * Splat(DoubleOf(kE2Bits)))) * q;
    return _mm256_cvtpd_ps(p);
  }
};

// K groups at once: false, with nothing stored, unless OrdinaryGroup takes
// each of them whole.
template <int K>
QMT_AVX2 bool Block(const float* a, const float* b, float* dst) {
  Arguments g[K];
  for (int k = 0; k < K; ++k)
    if (!Ordinary(a + k * kLanes, b + k * kLanes, g[k])) return false;
  Lanes l[K];
  bool inRange = true;
  for (int k = 0; k < K; ++k) inRange &= l[k].Log(g[k]);
  if (!inRange) return false;
  __m128 r[K];
  for (int k = 0; k < K; ++k) r[k] = l[k].Exp2();
  for (int k = 0; k < K; ++k) _mm_storeu_ps(dst + k * kLanes, r[k]);
  return true;
}

#if !defined(__clang__)
__attribute__((target("avx2"))) int32_t RunAvx2(const float* a, const float* b, float* dst,
                                                int32_t i, int32_t len) {
  while (len - i >= kBlock * kLanes) {
    if (Block<kBlock>(a + i, b + i, dst + i)) {
      i += kBlock * kLanes;
      continue;
    }
    for (int k = 0; k < kBlock; ++k, i += kLanes)
      if (!Block<1>(a + i, b + i, dst + i)) return i;
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!Block<1>(a + i, b + i, dst + i)) break;
  return i;
}
#endif

std::atomic<bool> forceX87{false};

[[maybe_unused]] bool PartlyOverlaps(const float* src, const float* dst, int32_t len) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  return d > s && d < s + static_cast<uintptr_t>(len) * sizeof(float);
}

}  // namespace

bool LanesFor(const float* a, const float* b, const float* dst, int32_t len) {
#if defined(__clang__)
  (void)a, (void)b, (void)dst, (void)len;
  return false;
#else
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceX87.load(std::memory_order_relaxed) && !PartlyOverlaps(a, dst, len) &&
         !PartlyOverlaps(b, dst, len);
#endif
}

int32_t Groups(const float* a, const float* b, float* dst, int32_t i, int32_t len) {
#if defined(__clang__)
  (void)a, (void)b, (void)dst, (void)len;
  return i;  // (not reached: LanesFor is false)
#else
  return RunAvx2(a, b, dst, i, len);
#endif
}

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

}  // namespace qmt::pow_fast32
