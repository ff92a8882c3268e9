// Ceil and Floor for float arrays.
//
// Tiny elements (|x| < 1): zeros are copied, any other gives the pair of its
// sign: Ceil +1.0 / -0.0, Floor +0.0 / -1.0.
//
// Middle elements, by a magic-number rounding:
//  - 2^22 <= |x| < 2^23 (e = 149): the only possible fraction is 1/2, present
//    when the lowest pattern bit is set; then x + 0.5 (Ceil) or x - 0.5
//    (Floor) is the exact result, otherwise x is copied.
//  - 1 <= |x| < 2^22: s = x + 1.5 * 2^23 rounded to float in the caller's
//    direction, then d = s - 1.5 * 2^23, an integer within one of x (exact).
//    Ceil stores d + 1 when x > d, else d; Floor d - 1 when x < d, else d.
//    The compare makes the result independent of the rounding direction
//    (and, where the sum is formed on the x87 unit, of its precision
//    control: the exact sum is rounded once, by the store to float).
//    |x| < 2^22 keeps s below 2^24, where floats are still one apart. The
//    rounding of s raises the inexact flag for a non-integral x; nothing
//    else is inexact.
//
// Integral elements (|x| >= 2^23, infinities, NaNs) are copied bit for bit;
// a NaN is also loaded onto the x87 unit, so a signalling one raises the
// invalid flag there while its bits are stored unchanged.
//
// The AVX2 blocks run these steps on eight lanes with the same
// floating-point operations in the lanes that have them (see the blocks).
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

constexpr uint32_t kMagic32Bits = 0x4B400000u;  // 12582912.0 = 1.5 * 2^23
constexpr uint32_t kHalfOnly32 = 149;           // e of 2^22: fraction 0 or 1/2

constexpr uint32_t kCeilTiny32[2] = {kOne32, kSign32};           // +1.0, -0.0
constexpr uint32_t kFloorTiny32[2] = {0x00000000u, kMinusOne32};  // +0.0, -1.0

// A float sum rounded to float: SSE arithmetic rounds every operation, x87
// arithmetic keeps excess precision until a store, so force one there.
inline float RoundedToFloat(float v) {
#if !defined(__SSE_MATH__)
  asm("" : "+m"(v));
#endif
  return v;
}

template <bool kCeil>
struct CeilFloorSteps {
  static constexpr uint32_t kStepBits = kCeil ? kOne32 : kMinusOne32;
  static constexpr const uint32_t* kTiny = kCeil ? kCeilTiny32 : kFloorTiny32;
  static constexpr float kHalf = kCeil ? 0.5f : -0.5f;

  static float One(const float* x, float magic) {
    const uint32_t b = BitsOf(*x);
    const uint32_t e = Exponent32(b);
    if (e < kFirstMiddle32) return FloatOf((b & kAbs32) == 0 ? b : kTiny[b >> 31]);
    if (e < kHalfOnly32) {
      const float s = RoundedToFloat(*x + magic);
      const float d = s - magic;
      const uint32_t adjust = kCeil ? *x > d : *x < d;
      return d + FloatOf((0u - adjust) & kStepBits);  // d + 0 is d: |d| >= 1
    }
    if (e == kHalfOnly32) return b & 1 ? *x + kHalf : FloatOf(b);
    if (e == kMaxExponent32) LoadOntoX87(x);
    return FloatOf(b);
  }
};

// Blocks of eight; returns the number of elements done. The magic sum sees
// the lanes of 1 <= |x| < 2^22 and +0.0 elsewhere (0 + magic is exact), so
// it is inexact exactly where one element's sum is; the half-only lanes add
// +-0.5 where their lowest bit is set. A block with a NaN goes one element
// at a time, for the load onto the x87 unit.
template <bool kCeil>
__attribute__((target("avx2"))) int32_t CeilFloorBlocks(const float* src, float* dst, int32_t len,
                                                        float magicValue) {
  using namespace avx2;
  using Steps = CeilFloorSteps<kCeil>;
  const __m256 magic = _mm256_set1_ps(magicValue);
  const __m256i stepBits = Splat32(Steps::kStepBits), halfBits = Splat32(BitsOf(Steps::kHalf));
  const __m256i tinyPositive = Splat32(Steps::kTiny[0]), tinyNegative = Splat32(Steps::kTiny[1]);
  const __m256i halfOnlyLow = Splat32(kHalfOnly32 << 23), bit0 = Splat32(1);
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const Floats8 c = Classify8(Load8(src + i));
    if (__builtin_expect(NanLanes8(c) != 0, 0)) {
      for (int32_t k = i; k < i + 8; ++k) dst[k] = Steps::One(src + k, magicValue);
      continue;
    }
    // e = 149 splits the middle class: the magic lanes below, the half-only lanes at it.
    const __m256i halfOnly = _mm256_andnot_si256(c.integral, _mm256_cmpgt_epi32(c.abs, _mm256_sub_epi32(halfOnlyLow, bit0)));
    const __m256i magicLanes = _mm256_andnot_si256(halfOnly, c.middle);
    const __m256 x = AsFloats(Keep(magicLanes, c.b));
    const __m256 d = _mm256_sub_ps(_mm256_add_ps(x, magic), magic);
    const __m256i adjust = AsBits(kCeil ? _mm256_cmp_ps(x, d, _CMP_GT_OQ) : _mm256_cmp_ps(x, d, _CMP_LT_OQ));
    // Base and step of the one exact addition per lane: d +- 1.0, or x +- 0.5.
    const __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(c.b, bit0), bit0);
    const __m256i base = Select(halfOnly, c.b, AsBits(d));  // d is -0.0 there when rounding down
    const __m256i step = _mm256_or_si256(Keep(adjust, stepBits), Keep(_mm256_and_si256(halfOnly, odd), halfBits));
    const __m256i middle = AsBits(_mm256_add_ps(AsFloats(base), AsFloats(step)));
    const __m256i tiny = Select(_mm256_cmpeq_epi32(c.abs, _mm256_setzero_si256()), c.b,
                                Select(_mm256_cmpeq_epi32(c.sign, _mm256_setzero_si256()), tinyPositive, tinyNegative));
    Store8(dst + i, Select(c.integral, c.b, Select(c.tiny, tiny, middle)));
  }
  return i;
}

// The same by the rounding instruction (DAZ clear): the lanes of
// 1 <= |x| < 2^22 are rounded with the precision exception, seeing +0.0
// elsewhere, so that the flag is raised exactly where a magic sum would be
// inexact; every other lane is rounded without it.
template <bool kCeil>
__attribute__((target("avx2"))) int32_t CeilFloorRounded(const float* src, float* dst, int32_t len,
                                                         float magicValue) {
  using namespace avx2;
  using Steps = CeilFloorSteps<kCeil>;
  constexpr int kQuiet = kCeil ? kUpward : kDownward;
  constexpr int kWithPrecision = kCeil ? _MM_FROUND_TO_POS_INF : _MM_FROUND_TO_NEG_INF;
  const __m256i belowOne = Splat32(kOne32 - 1), belowHalfOnly = Splat32((kHalfOnly32 << 23) - 1);
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const __m256 x = _mm256_loadu_ps(src + i);
    const __m256i abs = _mm256_and_si256(AsBits(x), Splat32(kAbs32));
    if (__builtin_expect(_mm256_movemask_ps(AsFloats(_mm256_cmpgt_epi32(abs, Splat32(0x7F800000u)))) != 0, 0)) {
      for (int32_t k = i; k < i + 8; ++k) dst[k] = Steps::One(src + k, magicValue);
      continue;
    }
    const __m256i magicLanes = _mm256_andnot_si256(_mm256_cmpgt_epi32(abs, belowHalfOnly),
                                                   _mm256_cmpgt_epi32(abs, belowOne));
    const __m256 withFlag = _mm256_round_ps(AsFloats(Keep(magicLanes, AsBits(x))), kWithPrecision);
    const __m256 quiet = _mm256_round_ps(x, kQuiet);
    _mm256_storeu_ps(dst + i, _mm256_blendv_ps(quiet, withFlag, AsFloats(magicLanes)));
  }
  return i;
}

// Four lanes by SSE4.1, as the AVX2 form above.
template <bool kCeil>
__attribute__((target("sse4.1"))) int32_t CeilFloorSse41(const float* src, float* dst, int32_t len,
                                                         float magicValue) {
  using namespace sse41;
  using Steps = CeilFloorSteps<kCeil>;
  constexpr int kQuiet = kCeil ? kUpward : kDownward;
  constexpr int kWithPrecision = kCeil ? _MM_FROUND_TO_POS_INF : _MM_FROUND_TO_NEG_INF;
  const __m128i belowOne = Splat32(kOne32 - 1), belowHalfOnly = Splat32((kHalfOnly32 << 23) - 1);
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m128 x = _mm_loadu_ps(src + i);
    const __m128i abs = Abs4(x);
    if (__builtin_expect(NanLanes4(abs) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = Steps::One(src + k, magicValue);
      continue;
    }
    const __m128i magicLanes = _mm_andnot_si128(_mm_cmpgt_epi32(abs, belowHalfOnly), _mm_cmpgt_epi32(abs, belowOne));
    const __m128 withFlag = _mm_round_ps(AsFloats(Keep(magicLanes, AsBits(x))), kWithPrecision);
    const __m128 quiet = _mm_round_ps(x, kQuiet);
    _mm_storeu_ps(dst + i, _mm_blendv_ps(quiet, withFlag, AsFloats(magicLanes)));
  }
  return i;
}

template <bool kCeil>
Status CeilFloor32(const float* src, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const float magic = FloatOf(kMagic32Bits);
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(float) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2:
        i = DenormalsAreZero() ? CeilFloorBlocks<kCeil>(src, dst, len, magic)
                               : CeilFloorRounded<kCeil>(src, dst, len, magic);
        break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = CeilFloorSse41<kCeil>(src, dst, len, magic);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = CeilFloorSteps<kCeil>::One(src + i, magic);
  return StatusOk;
}

}  // namespace

Status Ceil_32f(const float* src, float* dst, int32_t len) { return CeilFloor32<true>(src, dst, len); }
Status Floor_32f(const float* src, float* dst, int32_t len) { return CeilFloor32<false>(src, dst, len); }

}  // namespace qmt::kernels
