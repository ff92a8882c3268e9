// Modf for float arrays: x = integer part + fraction, both with the sign of x.
//
//   class      integer part            fraction
//   tiny       0 with the sign of x    x (copied; zeros give two copies)
//   middle     t                       x - t (exact), or 0 with the sign of
//                                      x when no fraction bit was set
//   integral   x (copied)              0 with the sign of x
//   NaN        x + x                   x + x
//
// t is the pattern with its f = 150 - e fraction bits cleared. The NaN sum
// runs on the x87 unit: a NaN comes back quiet with its sign and payload,
// and a signalling one raises the invalid flag there. Nothing else raises a
// flag.
//
// The AVX2 blocks run the integer steps on eight patterns per step and store
// the integer parts, then the fractions, of each block.
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/x87.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {

namespace {

using namespace rounding;

inline void ModfElement(float x, float* intPart, float* fracPart) {
  const uint32_t b = BitsOf(x);
  const uint32_t e = Exponent32(b);
  const uint32_t sign = b & kSign32;
  float whole, fraction;
  if (e < kFirstMiddle32) {
    whole = FloatOf(sign);
    fraction = x;
  } else if (e < kFirstIntegral32) {
    const uint32_t t = b & (~0u << FractionBits32(e));
    whole = FloatOf(t);
    fraction = t == b ? FloatOf(sign) : x - whole;
  } else if ((b & kAbs32) <= 0x7F800000u) {
    whole = x;
    fraction = FloatOf(sign);
  } else {
    const long double v = x87::Opaque(x);
    whole = fraction = static_cast<float>(v + v);
  }
  *intPart = whole;
  *fracPart = fraction;
}

// Blocks of eight; returns the number of elements done. The subtraction
// sees x and t in the middle lanes and +0.0 elsewhere (exact, no flag). A
// block with a NaN goes one element at a time, for the sum on the x87 unit.
__attribute__((target("avx2"))) int32_t ModfBlocks(const float* src, float* intPart, float* fracPart,
                                                   int32_t len) {
  using namespace avx2;
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const Floats8 c = Classify8(Load8(src + i));
    if (__builtin_expect(NanLanes8(c) != 0, 0)) {
      for (int32_t k = i; k < i + 8; ++k) ModfElement(src[k], intPart + k, fracPart + k);
      continue;
    }
    const __m256i t = Keep(c.middle, _mm256_and_si256(c.b, c.mask));
    const __m256i x = Keep(c.middle, c.b);
    const __m256i rest = AsBits(_mm256_sub_ps(AsFloats(x), AsFloats(t)));
    const __m256i cleared = _mm256_cmpeq_epi32(t, c.b);  // middle, no fraction bit set
    const __m256i whole = Select(c.tiny, c.sign, Select(c.integral, c.b, t));
    const __m256i fraction = Select(c.tiny, c.b, Select(_mm256_or_si256(c.integral, cleared), c.sign, rest));
    Store8(intPart + i, whole);
    Store8(fracPart + i, fraction);
  }
  return i;
}

// Four lanes by SSE4.1: the integer part from the rounding instruction (t
// in the middle, 0 with the sign of x below, x above), the fraction as the
// exact difference of the middle lanes (+0.0 elsewhere).
__attribute__((target("sse4.1"))) int32_t ModfSse41(const float* src, float* intPart, float* fracPart,
                                                    int32_t len) {
  using namespace sse41;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m128 x = _mm_loadu_ps(src + i);
    const __m128i abs = Abs4(x);
    if (__builtin_expect(NanLanes4(abs) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) ModfElement(src[k], intPart + k, fracPart + k);
      continue;
    }
    const __m128i b = AsBits(x), sign = _mm_andnot_si128(Splat32(kAbs32), b);
    const __m128i tiny = _mm_cmpgt_epi32(Splat32(kOne32), abs);
    const __m128i integral = _mm_cmpgt_epi32(abs, Splat32((kFirstIntegral32 << 23) - 1));
    const __m128i middle = _mm_xor_si128(_mm_or_si128(tiny, integral), Splat32(~0u));
    const __m128i whole = AsBits(_mm_round_ps(x, kTowardZero));
    const __m128i rest = AsBits(_mm_sub_ps(AsFloats(Keep(middle, b)), AsFloats(Keep(middle, whole))));
    const __m128i cleared = _mm_cmpeq_epi32(whole, b);  // no fraction bit set (or integral)
    const __m128i fraction = Select(tiny, b, Select(_mm_or_si128(integral, cleared), sign, rest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(intPart + i), whole);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fracPart + i), fraction);
  }
  return i;
}

}  // namespace

Status Modf_32f(const float* src, float* intPart, float* fracPart, int32_t len) {
  if (Status s = CheckArgs(len, src, intPart, fracPart)) return s;
  const size_t bytes = sizeof(float) * len;
  int32_t i = 0;
  if (BlocksKeepOrder(src, intPart, bytes) && BlocksKeepOrder(src, fracPart, bytes) &&
      SameOrApart(intPart, fracPart, bytes)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2: i = ModfBlocks(src, intPart, fracPart, len); break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = ModfSse41(src, intPart, fracPart, len);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) ModfElement(src[i], intPart + i, fracPart + i);
  return StatusOk;
}

}  // namespace qmt::kernels
