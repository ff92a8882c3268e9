// Rint and NearbyInt for float arrays (one kernel under both names): the
// integer nearest x in the caller's rounding direction.
//
// The direction comes from RoundingDirectionProbe at the start of every call
// (before the length is looked at; its additions raise the inexact flag, the
// only flag these functions raise). Elements are then rounded by integer
// operations, one loop per direction:
//
//   direction    tiny, not zero                     middle: t, or t moved one
//                                                   unit away from zero when
//   nearest      |x| <= 0.5: 0 with the sign of x;  half bit set and (a lower
//                0.5 < |x| < 1: 1.0 with the sign   bit set or units bit set)
//   downward     +0.0 / -1.0                        x < 0, fraction nonzero
//   upward       +1.0 / -0.0                        x > 0, fraction nonzero
//   toward zero  0 with the sign of x               never
//
// The move, t +- 1.0, is made as the exact addition of 2^f to the pattern
// of t (bit f weighs one; a carry into the exponent lands on the next
// power of two). Zeros and integral elements (NaNs too, signalling or not)
// are copied bit for bit.
//
// The AVX2 blocks run the same integer steps on eight floats or four
// doubles per step.
//
// A null pointer with a positive length is rejected with
// StatusNullPointerError; a length below 1 returns StatusOk untouched.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

// Tiny results by sign, per direction (nearest: above one half).
constexpr uint32_t kNearestTiny32[2] = {kOne32, kMinusOne32};
constexpr uint32_t kDownwardTiny32[2] = {0x00000000u, kMinusOne32};
constexpr uint32_t kUpwardTiny32[2] = {kOne32, kSign32};

template <RoundingDirection D>
inline float RintElement(uint32_t b) {
  const uint32_t e = Exponent32(b);
  const uint32_t sign = b >> 31;
  if (e < kFirstMiddle32) {
    if ((b & kAbs32) == 0) return FloatOf(b);
    switch (D) {
      case RoundingDirection::kToNearest:
        return FloatOf((b & kAbs32) <= kHalf32 ? b & kSign32 : kNearestTiny32[sign]);
      case RoundingDirection::kDownward: return FloatOf(kDownwardTiny32[sign]);
      case RoundingDirection::kUpward: return FloatOf(kUpwardTiny32[sign]);
      case RoundingDirection::kTowardZero: return FloatOf(b & kSign32);
    }
  }
  if (e >= kFirstIntegral32) return FloatOf(b);
  const uint32_t f = FractionBits32(e);
  const uint32_t mask = ~0u << f;
  const uint32_t fraction = b & ~mask;
  const uint32_t any = fraction != 0;
  uint32_t away = 0;  // 0 or 1, computed without branches
  switch (D) {
    case RoundingDirection::kToNearest: {
      // Above one half, or exactly one half with an odd units bit: exactly
      // when fraction + (half - 1) + units reaches 2^f.
      const uint32_t units = (b >> f) & 1;
      away = (fraction + (~mask >> 1) + units) >> f;
      break;
    }
    case RoundingDirection::kDownward: away = sign & any; break;
    case RoundingDirection::kUpward: away = (sign ^ 1) & any; break;
    case RoundingDirection::kTowardZero: break;
  }
  // t moved one unit away from zero: 2^f added to its pattern is t +- 1.0.
  return FloatOf((b & mask) + (away << f));
}

// Blocks of eight; returns the number of elements done. The same integer
// steps per lane, the tiny results by sign picked per direction.
template <RoundingDirection D>
__attribute__((target("avx2"))) int32_t RintBlocks(const float* src, float* dst, int32_t len) {
  using namespace avx2;
  const __m256i zero = _mm256_setzero_si256(), ones = Splat32(~0u), bit0 = Splat32(1);
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const Floats8 c = Classify8(Load8(src + i));
    const __m256i fraction = _mm256_andnot_si256(c.mask, c.b);
    const __m256i any = _mm256_xor_si256(_mm256_cmpeq_epi32(fraction, zero), ones);
    const __m256i negative = _mm256_srli_epi32(c.b, 31);
    __m256i away = zero, tiny = c.sign;
    switch (D) {
      case RoundingDirection::kToNearest: {
        const __m256i units = _mm256_and_si256(_mm256_srlv_epi32(c.b, c.f), bit0);
        const __m256i belowHalf = _mm256_srli_epi32(_mm256_andnot_si256(c.mask, ones), 1);
        away = _mm256_srlv_epi32(_mm256_add_epi32(_mm256_add_epi32(fraction, belowHalf), units), c.f);
        const __m256i aboveHalf = _mm256_cmpgt_epi32(c.abs, Splat32(kHalf32));
        tiny = _mm256_or_si256(c.sign, Keep(aboveHalf, Splat32(kOne32)));
        break;
      }
      case RoundingDirection::kDownward:
        away = _mm256_and_si256(negative, any);
        tiny = Select(_mm256_cmpeq_epi32(c.sign, zero), zero, Splat32(kMinusOne32));
        break;
      case RoundingDirection::kUpward:
        away = _mm256_andnot_si256(negative, Lsb32(any));
        tiny = Select(_mm256_cmpeq_epi32(c.sign, zero), Splat32(kOne32), c.sign);
        break;
      case RoundingDirection::kTowardZero: break;
    }
    tiny = Select(_mm256_cmpeq_epi32(c.abs, zero), c.b, tiny);  // zeros copied
    const __m256i middle = _mm256_add_epi32(_mm256_and_si256(c.b, c.mask), _mm256_sllv_epi32(away, c.f));
    Store8(dst + i, Select(c.integral, c.b, Select(c.tiny, tiny, middle)));
  }
  return i;
}

// The same by the rounding instruction in direction D (DAZ clear); a block
// with a NaN keeps to the one-element steps, which copy it.
template <RoundingDirection D>
__attribute__((target("avx2"))) int32_t RintRounded(const float* src, float* dst, int32_t len) {
  using namespace avx2;
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const __m256 x = _mm256_loadu_ps(src + i);
    const __m256i abs = _mm256_and_si256(AsBits(x), Splat32(kAbs32));
    if (__builtin_expect(_mm256_movemask_ps(AsFloats(_mm256_cmpgt_epi32(abs, Splat32(0x7F800000u)))) != 0, 0)) {
      for (int32_t k = i; k < i + 8; ++k) dst[k] = RintElement<D>(BitsOf(src[k]));
      continue;
    }
    _mm256_storeu_ps(dst + i, _mm256_round_ps(x, RoundingImmediate(D)));
  }
  return i;
}

// Four lanes by SSE4.1.
template <RoundingDirection D>
__attribute__((target("sse4.1"))) int32_t RintSse41(const float* src, float* dst, int32_t len) {
  using namespace sse41;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m128 x = _mm_loadu_ps(src + i);
    if (__builtin_expect(NanLanes4(Abs4(x)) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = RintElement<D>(BitsOf(src[k]));
      continue;
    }
    _mm_storeu_ps(dst + i, _mm_round_ps(x, RoundingImmediate(D)));
  }
  return i;
}

template <RoundingDirection D>
void RintLoop(const float* src, float* dst, int32_t len) {
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(float) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2: i = DenormalsAreZero() ? RintBlocks<D>(src, dst, len) : RintRounded<D>(src, dst, len); break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = RintSse41<D>(src, dst, len);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = RintElement<D>(BitsOf(src[i]));
}

}  // namespace

Status Rint_32f(const float* src, float* dst, int32_t len) {
  const RoundingDirection direction = RoundingDirectionProbe();
  if (len < 1) return StatusOk;
  if (Status s = CheckArgs(len, src, dst)) return s;
  switch (direction) {
    case RoundingDirection::kToNearest: RintLoop<RoundingDirection::kToNearest>(src, dst, len); break;
    case RoundingDirection::kDownward: RintLoop<RoundingDirection::kDownward>(src, dst, len); break;
    case RoundingDirection::kUpward: RintLoop<RoundingDirection::kUpward>(src, dst, len); break;
    case RoundingDirection::kTowardZero: RintLoop<RoundingDirection::kTowardZero>(src, dst, len); break;
  }
  return StatusOk;
}

}  // namespace qmt::kernels
