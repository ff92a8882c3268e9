// Round for double arrays: the nearest integer, halves away from zero.
//
// The class comes from the high word, d = |hi| - hi(1.0) (see Trunc).
// Middle: t, the pattern with its f = 1075 - e fraction bits cleared, moved
// one unit away from zero when the half bit f - 1 is set. The move, t +- 1.0,
// is made as the exact addition of 2^f to the pattern of t, so it is exact
// at any x87 precision setting too.
// Tiny: |x| >= 0.5 (d >= hi(0.5) - hi(1.0)) gives 1.0 with the sign of x,
// below it 0 with the sign of x. Integral finite elements are copied;
// infinities and NaNs are multiplied by 1.0, which quietens a NaN and keeps
// its sign and payload (copying rather than multiplying the finite ones keeps
// them whole on the x87 unit at a 24-bit precision setting).
//
// The AVX2 blocks run the same integer steps on four patterns; a block with
// an infinity or NaN goes one element at a time, for the multiplication.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

inline double RoundElement(double x, double one) {
  const uint64_t b = BitsOf(x);
  const uint64_t sign = b & kSign64;
  const uint32_t d = (static_cast<uint32_t>(b >> 32) & 0x7FFFFFFFu) - kOneHigh64;
  if (d < kMiddleSpan64) {
    const uint32_t f = FractionBits64(Exponent64(b));
    // Half bit set: t +- 1.0, made as 2^f added to the pattern of t.
    const uint64_t half = (b >> (f - 1)) & 1;
    return DoubleOf((b & (~0ull << f)) + (half << f));
  }
  if (static_cast<int32_t>(d) < 0)
    return DoubleOf(static_cast<int32_t>(d) >= kHalfOffset64 ? sign | kOne64 : sign);
  return Exponent64(b) == kMaxExponent64 ? x * one : x;
}

// Blocks of four; returns the number of elements done.
__attribute__((target("avx2"))) int32_t RoundBlocks(const double* src, double* dst, int32_t len,
                                                    double one) {
  using namespace avx2;
  const __m256i unit = Splat64(kOne64), bit0 = Splat64(1);
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const Doubles4 c = Classify4(Load4(src + i));
    if (__builtin_expect(InfOrNanLanes4(c) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = RoundElement(src[k], one);
      continue;
    }
    const __m256i half = _mm256_and_si256(_mm256_srlv_epi64(c.b, _mm256_sub_epi64(c.f, bit0)), bit0);
    const __m256i moved = _mm256_add_epi64(_mm256_and_si256(c.b, c.mask), _mm256_sllv_epi64(half, c.f));
    const __m256i atLeastHalf = _mm256_cmpgt_epi64(c.abs, Splat64(kHalf64 - 1));
    const __m256i tiny = _mm256_or_si256(c.sign, Keep(atLeastHalf, unit));
    Store4(dst + i, Select(c.integral, c.b, Select(c.tiny, tiny, moved)));
  }
  return i;
}

// Two lanes by SSE4.1: t from the rounding instruction, the half test on
// the exact difference x - t of the middle lanes (+0.0 elsewhere), and the
// exact addition t +- 1.0 (the value of 2^f added to the pattern).
__attribute__((target("sse4.1"))) int32_t RoundSse41(const double* src, double* dst, int32_t len,
                                                     double one) {
  using namespace sse41;
  const __m128i unit = _mm_set1_epi64x(static_cast<long long>(kOne64));
  const __m128i signBit = _mm_set1_epi64x(static_cast<long long>(kSign64));
  const __m128i belowHalf = Splat32(static_cast<uint32_t>(kHalf64 >> 32) - 1);
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    const __m128d x = _mm_loadu_pd(src + i);
    const __m128i absHigh = AbsHigh2(x);
    if (__builtin_expect(InfOrNanLanes2(absHigh) != 0, 0)) {
      for (int32_t k = i; k < i + 2; ++k) dst[k] = RoundElement(src[k], one);
      continue;
    }
    const __m128i b = AsBits(x), sign = _mm_and_si128(signBit, b);
    const __m128i tiny = High2(_mm_cmpgt_epi32(Splat32(kOneHigh64), absHigh));
    const __m128i integral = High2(_mm_cmpgt_epi32(absHigh, Splat32(kOneHigh64 + kMiddleSpan64 - 1)));
    const __m128i middle = _mm_xor_si128(_mm_or_si128(tiny, integral), Splat32(~0u));
    const __m128i t = Keep(middle, AsBits(_mm_round_pd(x, kTowardZero)));
    const __m128d fraction = _mm_sub_pd(AsDoubles(Keep(middle, b)), AsDoubles(t));
    const __m128i halfUp = High2(_mm_cmpgt_epi32(AbsHigh2(fraction), belowHalf));
    const __m128i step = Keep(halfUp, _mm_or_si128(sign, unit));
    const __m128i moved = AsBits(_mm_add_pd(AsDoubles(t), AsDoubles(step)));
    const __m128i tinyResult = _mm_or_si128(sign, Keep(High2(_mm_cmpgt_epi32(absHigh, belowHalf)), unit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Select(integral, b, Select(tiny, tinyResult, moved)));
  }
  return i;
}

}  // namespace

Status Round_64f(const double* src, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const double one = OpaqueOne();
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(double) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2: i = RoundBlocks(src, dst, len, one); break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = RoundSse41(src, dst, len, one);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = RoundElement(src[i], one);
  return StatusOk;
}

}  // namespace qmt::kernels
