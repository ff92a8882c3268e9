// Round for float arrays: the nearest integer, halves away from zero.
//
// Classification as in Trunc (d = |bits| - bits(1.0)). Middle: t, the
// pattern with its f fraction bits cleared; when the half bit (bit f - 1) is
// set the fraction is at least 1/2 and t moves one unit away from zero by
// the exact addition t +- 1.0. Only the half bit is looked at, so exact
// halves go away from zero. Tiny: |x| >= 0.5 (d >= bits(0.5) - bits(1.0))
// gives 1.0 with the sign of x, below it 0 with the sign of x. Integral
// elements, NaNs included, are copied bit for bit.
//
// The AVX2 blocks add t and the step in every lane, with both +0.0 outside
// the middle class (+0 + +0 is +0 and exact), and select per lane.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

inline float RoundElement(uint32_t b) {
  const uint32_t sign = b & kSign32;
  const uint32_t d = (b & kAbs32) - kOne32;
  if (d < kMiddleSpan32) {
    const uint32_t f = FractionBits32(Exponent32(b));
    const float t = FloatOf(b & (~0u << f));
    return t + UnitStep32((b >> (f - 1)) & 1, sign);  // half bit set: t +- 1.0
  }
  if (static_cast<int32_t>(d) < 0)
    return FloatOf(static_cast<int32_t>(d) >= kHalfOffset32 ? sign | kOne32 : sign);
  return FloatOf(b);
}

// Blocks of eight; returns the number of elements done.
__attribute__((target("avx2"))) int32_t RoundBlocks(const float* src, float* dst, int32_t len) {
  using namespace avx2;
  const __m256i one = Splat32(kOne32), ones = Splat32(~0u);
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const Floats8 c = Classify8(Load8(src + i));
    const __m256i t = Keep(c.middle, _mm256_and_si256(c.b, c.mask));
    const __m256i half = _mm256_srlv_epi32(c.b, _mm256_add_epi32(c.f, ones));  // bit f - 1 at 0
    const __m256i move = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(half, Lsb32(c.middle)));
    const __m256i step = _mm256_and_si256(move, _mm256_or_si256(c.sign, one));
    const __m256i moved = AsBits(_mm256_add_ps(AsFloats(t), AsFloats(step)));
    const __m256i atLeastHalf = _mm256_cmpgt_epi32(c.abs, Splat32(kHalf32 - 1));
    const __m256i tiny = _mm256_or_si256(c.sign, Keep(atLeastHalf, one));
    Store8(dst + i, Select(c.integral, c.b, Select(c.tiny, tiny, moved)));
  }
  return i;
}

// Four lanes by SSE4.1: t from the rounding instruction, the half test on
// the exact difference x - t of the middle lanes (+0.0 elsewhere), and the
// same exact addition t +- 1.0.
__attribute__((target("sse4.1"))) int32_t RoundSse41(const float* src, float* dst, int32_t len) {
  using namespace sse41;
  const __m128i one = Splat32(kOne32), belowHalf = Splat32(kHalf32 - 1);
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m128 x = _mm_loadu_ps(src + i);
    const __m128i abs = Abs4(x);
    if (__builtin_expect(NanLanes4(abs) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = RoundElement(BitsOf(src[k]));
      continue;
    }
    const __m128i b = AsBits(x), sign = _mm_andnot_si128(Splat32(kAbs32), b);
    const __m128i tiny = _mm_cmpgt_epi32(one, abs);
    const __m128i integral = _mm_cmpgt_epi32(abs, Splat32((kFirstIntegral32 << 23) - 1));
    const __m128i middle = _mm_xor_si128(_mm_or_si128(tiny, integral), Splat32(~0u));
    const __m128i t = Keep(middle, AsBits(_mm_round_ps(x, kTowardZero)));
    const __m128i fraction = AsBits(_mm_sub_ps(AsFloats(Keep(middle, b)), AsFloats(t)));
    const __m128i halfUp = _mm_cmpgt_epi32(_mm_and_si128(fraction, Splat32(kAbs32)), belowHalf);
    const __m128i step = Keep(halfUp, _mm_or_si128(sign, one));
    const __m128i moved = AsBits(_mm_add_ps(AsFloats(t), AsFloats(step)));
    const __m128i tinyResult = _mm_or_si128(sign, Keep(_mm_cmpgt_epi32(abs, belowHalf), one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(integral, b, Select(tiny, tinyResult, moved)));
  }
  return i;
}

}  // namespace

Status Round_32f(const float* src, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(float) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2: i = RoundBlocks(src, dst, len); break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = RoundSse41(src, dst, len);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = RoundElement(BitsOf(src[i]));
  return StatusOk;
}

}  // namespace qmt::kernels
