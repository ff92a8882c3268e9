// Trunc for float arrays: the integer part toward zero, by masks alone.
//
// d = |bits| - bits(1.0) sorts the element in one unsigned and one signed
// comparison: middle elements keep their pattern with the f fraction bits
// cleared; tiny ones become 0 with their sign; integral ones (NaNs too,
// signalling or not) are copied. No floating-point operation is made, so
// no flag is ever raised. The AVX2 blocks make the same three choices per
// lane with masks.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

inline uint32_t TruncElement(uint32_t b) {
  const uint32_t d = (b & kAbs32) - kOne32;
  if (d < kMiddleSpan32) return b & (~0u << FractionBits32(Exponent32(b)));  // t
  if (static_cast<int32_t>(d) < 0) return b & kSign32;  // tiny: 0 with the sign of x
  return b;                                             // integral: copied
}

// Blocks of eight; returns the number of elements done.
__attribute__((target("avx2"))) int32_t TruncBlocks(const float* src, float* dst, int32_t len) {
  using namespace avx2;
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const Floats8 c = Classify8(Load8(src + i));
    const __m256i t = _mm256_and_si256(c.b, c.mask);
    Store8(dst + i, Select(c.integral, c.b, Select(c.tiny, c.sign, t)));
  }
  return i;
}

// Four lanes by SSE4.1's rounding instruction (the integer steps need
// variable shifts); a block with a NaN keeps to the one-element steps, which
// copy it.
__attribute__((target("sse4.1"))) int32_t TruncSse41(const float* src, float* dst, int32_t len) {
  using namespace sse41;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m128 x = _mm_loadu_ps(src + i);
    if (__builtin_expect(NanLanes4(Abs4(x)) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = FloatOf(TruncElement(BitsOf(src[k])));
      continue;
    }
    _mm_storeu_ps(dst + i, _mm_round_ps(x, kTowardZero));
  }
  return i;
}

}  // namespace

Status Trunc_32f(const float* src, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(float) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2: i = TruncBlocks(src, dst, len); break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = TruncSse41(src, dst, len);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = FloatOf(TruncElement(BitsOf(src[i])));
  return StatusOk;
}

}  // namespace qmt::kernels
