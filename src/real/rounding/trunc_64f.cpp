// Trunc for double arrays: the integer part toward zero.
//
// The class comes from the high word, d = |hi| - hi(1.0): d < 0x03400000
// (unsigned) is the middle class, whose pattern loses its f = 1075 - e
// fraction bits; d < 0 (signed) is tiny, giving 0 with the sign of x.
// Integral finite elements are copied; infinities and NaNs are multiplied
// by 1.0, so a NaN comes back quiet with its sign and payload (a signalling
// one raises invalid). Multiplying the finite ones too would give the same
// values in SSE arithmetic, but on the x87 unit at a 24-bit precision
// setting it would round them.
//
// The AVX2 blocks classify four whole patterns per step (the same classes:
// the high word decides them); a block with an infinity or NaN goes one
// element at a time, for the multiplication.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

inline double TruncElement(double x, double one) {
  const uint64_t b = BitsOf(x);
  const uint32_t d = (static_cast<uint32_t>(b >> 32) & 0x7FFFFFFFu) - kOneHigh64;
  if (d < kMiddleSpan64) return DoubleOf(b & (~0ull << FractionBits64(Exponent64(b))));  // t
  if (static_cast<int32_t>(d) < 0) return DoubleOf(b & kSign64);  // tiny: 0 with the sign of x
  return Exponent64(b) == kMaxExponent64 ? x * one : x;           // integral
}

// Blocks of four; returns the number of elements done.
__attribute__((target("avx2"))) int32_t TruncBlocks(const double* src, double* dst, int32_t len,
                                                    double one) {
  using namespace avx2;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const Doubles4 c = Classify4(Load4(src + i));
    if (__builtin_expect(InfOrNanLanes4(c) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = TruncElement(src[k], one);
      continue;
    }
    const __m256i t = _mm256_and_si256(c.b, c.mask);
    Store4(dst + i, Select(c.integral, c.b, Select(c.tiny, c.sign, t)));
  }
  return i;
}

// The same by the rounding instruction (DAZ clear).
__attribute__((target("avx2"))) int32_t TruncRounded(const double* src, double* dst, int32_t len,
                                                     double one) {
  using namespace avx2;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const __m256d x = _mm256_loadu_pd(src + i);
    const __m256i abs = _mm256_and_si256(AsBits(x), Splat64(kAbs64));
    if (__builtin_expect(_mm256_movemask_pd(AsDoubles(_mm256_cmpgt_epi64(abs, Splat64(0x7FEFFFFFFFFFFFFFull)))) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) dst[k] = TruncElement(src[k], one);
      continue;
    }
    _mm256_storeu_pd(dst + i, _mm256_round_pd(x, kTowardZero));
  }
  return i;
}

// Two lanes by SSE4.1.
__attribute__((target("sse4.1"))) int32_t TruncSse41(const double* src, double* dst, int32_t len,
                                                     double one) {
  using namespace sse41;
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    const __m128d x = _mm_loadu_pd(src + i);
    if (__builtin_expect(InfOrNanLanes2(AbsHigh2(x)) != 0, 0)) {
      for (int32_t k = i; k < i + 2; ++k) dst[k] = TruncElement(src[k], one);
      continue;
    }
    _mm_storeu_pd(dst + i, _mm_round_pd(x, kTowardZero));
  }
  return i;
}

}  // namespace

Status Trunc_64f(const double* src, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const double one = OpaqueOne();
  int32_t i = 0;
  if (BlocksKeepOrder(src, dst, sizeof(double) * len)) {
    switch (LanesInUse()) {
      case Lanes::kAvx2:
        i = DenormalsAreZero() ? TruncBlocks(src, dst, len, one) : TruncRounded(src, dst, len, one);
        break;
      case Lanes::kSse41:
        if (!DenormalsAreZero()) i = TruncSse41(src, dst, len, one);
        break;
      case Lanes::kOneAtATime: break;
    }
  }
  for (; i < len; ++i) dst[i] = TruncElement(src[i], one);
  return StatusOk;
}

}  // namespace qmt::kernels
