// Ceil and Floor for double arrays, by integer operations on the pattern.
//
// Tiny elements (|x| < 1): zeros are copied, any other gives the pair of its
// sign: Ceil +1.0 / -0.0, Floor +0.0 / -1.0.
// Middle elements: t = the pattern with its f = 1075 - e fraction bits
// cleared. When a cleared bit was set and x > 0 (Ceil) or x < 0 (Floor),
// 2^f is added to the pattern of t: the magnitude grows by exactly one, and
// a carry out of the fraction field gives the next power of two (Ceil of
// 2^52 - 0.5 is 2^52). Otherwise t is the result.
// Integral elements: finite ones are copied; infinities and NaNs are
// multiplied by 1.0, which quietens a NaN (a signalling one raises invalid)
// and keeps its sign and payload. Nothing else raises a flag.
// The AVX2 blocks run the integer steps on four patterns; a block with an
// infinity or NaN goes one element at a time.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

constexpr uint64_t kCeilTiny64[2] = {kOne64, kSign64};                  // +1.0, -0.0
constexpr uint64_t kFloorTiny64[2] = {0x0000000000000000ull, kMinusOne64};  // +0.0, -1.0

template <bool kCeil>
struct CeilFloorSteps {
  static constexpr const uint64_t* kTiny = kCeil ? kCeilTiny64 : kFloorTiny64;
  static constexpr uint32_t kAwaySign = kCeil ? 0 : 1;  // the sign whose magnitude grows

  static double One(double x, double one) {
    const uint64_t b = BitsOf(x);
    const uint32_t e = Exponent64(b);
    if (e < kFirstMiddle64) return (b & kAbs64) == 0 ? x : DoubleOf(kTiny[SignOf64(b)]);
    if (e < kFirstIntegral64) {
      const uint32_t f = FractionBits64(e);
      const uint64_t mask = ~0ull << f;
      const bool away = (b & ~mask) != 0 && SignOf64(b) == kAwaySign;
      return DoubleOf((b & mask) + (static_cast<uint64_t>(away) << f));
    }
    return e == kMaxExponent64 ? x * one : x;
  }
};

// Blocks of four; returns the number of elements done. A block with an
// infinity or NaN goes one element at a time, for the multiplication.
template <bool kCeil>
__attribute__((target("avx2"))) int32_t CeilFloorBlocks(const double* src, double* dst, int32_t len,
                                                        double one) {
  using namespace avx2;
  using Steps = CeilFloorSteps<kCeil>;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tinyPositive = Splat64(Steps::kTiny[0]), tinyNegative = Splat64(Steps::kTiny[1]);
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const Doubles4 c = Classify4(Load4(src + i));
    if (__builtin_expect(InfOrNanLanes4(c) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = Steps::One(src[k], one);
      continue;
    }
    const __m256i t = _mm256_and_si256(c.b, c.mask);
    const __m256i cleared = _mm256_cmpeq_epi64(t, c.b);  // no fraction bit was set
    const __m256i awaySide = kCeil ? _mm256_cmpeq_epi64(c.sign, zero) : _mm256_cmpgt_epi64(zero, c.b);
    const __m256i away = Lsb64(_mm256_andnot_si256(cleared, awaySide));
    const __m256i middle = _mm256_add_epi64(t, _mm256_sllv_epi64(away, c.f));
    const __m256i tiny = Select(_mm256_cmpeq_epi64(c.abs, zero), c.b,
                                Select(_mm256_cmpeq_epi64(c.sign, zero), tinyPositive, tinyNegative));
    Store4(dst + i, Select(c.integral, c.b, Select(c.tiny, tiny, middle)));
  }
  return i;
}

// The same by the rounding instruction (DAZ clear).
template <bool kCeil>
__attribute__((target("avx2"))) int32_t CeilFloorRounded(const double* src, double* dst, int32_t len,
                                                         double one) {
  using namespace avx2;
  using Steps = CeilFloorSteps<kCeil>;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m256d x = _mm256_loadu_pd(src + i);
    const __m256i abs = _mm256_and_si256(AsBits(x), Splat64(kAbs64));
    if (__builtin_expect(_mm256_movemask_pd(AsDoubles(_mm256_cmpgt_epi64(abs, Splat64(0x7FEFFFFFFFFFFFFFull)))) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = Steps::One(src[k], one);
      continue;
    }
    _mm256_storeu_pd(dst + i, _mm256_round_pd(x, kCeil ? kUpward : kDownward));
  }
  return i;
}

// Two lanes by SSE4.1.
template <bool kCeil>
__attribute__((target("sse4.1"))) int32_t CeilFloorSse41(const double* src, double* dst, int32_t len,
                                                         double one) {
  using namespace sse41;
  using Steps = CeilFloorSteps<kCeil>;
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    const __m128d x = _mm_loadu_pd(src + i);
    if (__builtin_expect(InfOrNanLanes2(AbsHigh2(x)) != 0, 0)) {
      for (int32_t k = i; k < i + 2; ++k) dst[k] = Steps::One(src[k], one);
      continue;
    }
    _mm_storeu_pd(dst + i, _mm_round_pd(x, kCeil ? kUpward : kDownward));
  }
  return i;
}

template <bool kCeil>
Status CeilFloor64(const double* src, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const double one = OpaqueOne();
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(double) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2:
        i = DenormalsAreZero() ? CeilFloorBlocks<kCeil>(src, dst, len, one)
                               : CeilFloorRounded<kCeil>(src, dst, len, one);
        break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = CeilFloorSse41<kCeil>(src, dst, len, one);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = CeilFloorSteps<kCeil>::One(src[i], one);
  return StatusOk;
}

}  // namespace

Status Ceil_64f(const double* src, double* dst, int32_t len) { return CeilFloor64<true>(src, dst, len); }
Status Floor_64f(const double* src, double* dst, int32_t len) { return CeilFloor64<false>(src, dst, len); }

}  // namespace qmt::kernels
