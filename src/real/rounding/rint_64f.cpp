// Rint and NearbyInt for double arrays (one kernel under both names): the
// integer nearest x in the caller's rounding direction.
//
// As for float (rint_32f.cpp): the direction from RoundingDirectionProbe at
// the start of every call (which raises the inexact flag), then per element
//
//   direction    tiny, not zero                     middle: t, or t moved one
//                                                   unit away from zero when
//   nearest      |x| <= 0.5: 0 with the sign of x;  half bit set and (a lower
//                0.5 < |x| < 1: 1.0 with the sign   bit set or units bit set)
//   downward     +0.0 / -1.0                        x < 0, fraction nonzero
//   upward       +1.0 / -0.0                        x > 0, fraction nonzero
//   toward zero  0 with the sign of x               never
//
// with t the pattern less its f = 1075 - e fraction bits and the move
// t +- 1.0 made as the exact addition of 2^f to the pattern of t. Zeros are
// copied, and so are integral finite elements; infinities and NaNs are
// multiplied by 1.0, which quietens a NaN (sign and payload kept; a
// signalling one raises invalid). Multiplying the finite ones too would give
// the same values in SSE arithmetic, but on the x87 unit at a 24-bit
// precision setting it would round them.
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

constexpr uint64_t kNearestTiny64[2] = {kOne64, kMinusOne64};
constexpr uint64_t kDownwardTiny64[2] = {0x0000000000000000ull, kMinusOne64};
constexpr uint64_t kUpwardTiny64[2] = {kOne64, kSign64};

template <RoundingDirection D>
inline double RintElement(double x, double one) {
  const uint64_t b = BitsOf(x);
  const uint32_t e = Exponent64(b);
  const uint32_t sign = SignOf64(b);
  if (e < kFirstMiddle64) {
    if ((b & kAbs64) == 0) return x;
    switch (D) {
      case RoundingDirection::kToNearest:
        return DoubleOf((b & kAbs64) <= kHalf64 ? b & kSign64 : kNearestTiny64[sign]);
      case RoundingDirection::kDownward: return DoubleOf(kDownwardTiny64[sign]);
      case RoundingDirection::kUpward: return DoubleOf(kUpwardTiny64[sign]);
      case RoundingDirection::kTowardZero: return DoubleOf(b & kSign64);
    }
  }
  if (e >= kFirstIntegral64) return e == kMaxExponent64 ? x * one : x;
  const uint32_t f = FractionBits64(e);
  const uint64_t mask = ~0ull << f;
  const uint64_t fraction = b & ~mask;
  const uint64_t any = fraction != 0;
  uint64_t away = 0;  // 0 or 1, computed without branches
  switch (D) {
    case RoundingDirection::kToNearest: {
      // Above one half, or exactly one half with an odd units bit: exactly
      // when fraction + (half - 1) + units reaches 2^f.
      const uint64_t units = (b >> f) & 1;
      away = (fraction + (~mask >> 1) + units) >> f;
      break;
    }
    case RoundingDirection::kDownward: away = sign & any; break;
    case RoundingDirection::kUpward: away = (sign ^ 1) & any; break;
    case RoundingDirection::kTowardZero: break;
  }
  // t moved one unit away from zero: 2^f added to its pattern is t +- 1.0.
  return DoubleOf((b & mask) + (away << f));
}

// Blocks of four; returns the number of elements done. The same integer
// steps per lane, the tiny results by sign picked per direction; a block
// with an infinity or NaN goes one element at a time.
template <RoundingDirection D>
__attribute__((target("avx2"))) int32_t RintBlocks(const double* src, double* dst, int32_t len,
                                                   double one) {
  using namespace avx2;
  const __m256i zero = _mm256_setzero_si256(), ones = Splat64(~0ull), bit0 = Splat64(1);
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const Doubles4 c = Classify4(Load4(src + i));
    if (__builtin_expect(InfOrNanLanes4(c) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = RintElement<D>(src[k], one);
      continue;
    }
    const __m256i fraction = _mm256_andnot_si256(c.mask, c.b);
    const __m256i any = _mm256_xor_si256(_mm256_cmpeq_epi64(fraction, zero), ones);
    const __m256i negative = _mm256_srli_epi64(c.b, 63);
    __m256i away = zero, tiny = c.sign;
    switch (D) {
      case RoundingDirection::kToNearest: {
        const __m256i units = _mm256_and_si256(_mm256_srlv_epi64(c.b, c.f), bit0);
        const __m256i belowHalf = _mm256_srli_epi64(_mm256_andnot_si256(c.mask, ones), 1);
        away = _mm256_srlv_epi64(_mm256_add_epi64(_mm256_add_epi64(fraction, belowHalf), units), c.f);
        const __m256i aboveHalf = _mm256_cmpgt_epi64(c.abs, Splat64(kHalf64));
        tiny = _mm256_or_si256(c.sign, Keep(aboveHalf, Splat64(kOne64)));
        break;
      }
      case RoundingDirection::kDownward:
        away = _mm256_and_si256(negative, any);
        tiny = Select(_mm256_cmpeq_epi64(c.sign, zero), zero, Splat64(kMinusOne64));
        break;
      case RoundingDirection::kUpward:
        away = _mm256_andnot_si256(negative, Lsb64(any));
        tiny = Select(_mm256_cmpeq_epi64(c.sign, zero), Splat64(kOne64), c.sign);
        break;
      case RoundingDirection::kTowardZero: break;
    }
    tiny = Select(_mm256_cmpeq_epi64(c.abs, zero), c.b, tiny);  // zeros copied
    const __m256i middle = _mm256_add_epi64(_mm256_and_si256(c.b, c.mask), _mm256_sllv_epi64(away, c.f));
    Store4(dst + i, Select(c.integral, c.b, Select(c.tiny, tiny, middle)));
  }
  return i;
}

// The same by the rounding instruction in direction D (DAZ clear).
template <RoundingDirection D>
__attribute__((target("avx2"))) int32_t RintRounded(const double* src, double* dst, int32_t len,
                                                    double one) {
  using namespace avx2;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m256d x = _mm256_loadu_pd(src + i);
    const __m256i abs = _mm256_and_si256(AsBits(x), Splat64(kAbs64));
    if (__builtin_expect(_mm256_movemask_pd(AsDoubles(_mm256_cmpgt_epi64(abs, Splat64(0x7FEFFFFFFFFFFFFFull)))) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = RintElement<D>(src[k], one);
      continue;
    }
    _mm256_storeu_pd(dst + i, _mm256_round_pd(x, RoundingImmediate(D)));
  }
  return i;
}

// Two lanes by SSE4.1.
template <RoundingDirection D>
__attribute__((target("sse4.1"))) int32_t RintSse41(const double* src, double* dst, int32_t len,
                                                    double one) {
  using namespace sse41;
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    const __m128d x = _mm_loadu_pd(src + i);
    if (__builtin_expect(InfOrNanLanes2(AbsHigh2(x)) != 0, 0)) {
      for (int32_t k = i; k < i + 2; ++k) dst[k] = RintElement<D>(src[k], one);
      continue;
    }
    _mm_storeu_pd(dst + i, _mm_round_pd(x, RoundingImmediate(D)));
  }
  return i;
}

template <RoundingDirection D>
void RintLoop(const double* src, double* dst, int32_t len) {
  const double one = OpaqueOne();
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(double) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2:
        i = DenormalsAreZero() ? RintBlocks<D>(src, dst, len, one) : RintRounded<D>(src, dst, len, one);
        break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = RintSse41<D>(src, dst, len, one);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = RintElement<D>(src[i], one);
}

}  // namespace

Status Rint_64f(const double* src, double* dst, int32_t len) {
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
