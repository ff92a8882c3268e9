// Modf for double arrays: x = integer part + fraction, both with the sign of x.
//
//   class      integer part            fraction
//   tiny       0 with the sign of x    x (copied; zeros give two copies)
//   middle     t                       x - t (exact), or 0 with the sign of
//                                      x when no fraction bit was set
//   integral   x (copied)              0 with the sign of x
//   NaN        x + x                   x + x
//
// t is the pattern with its f = 1075 - e fraction bits cleared. x + x
// quietens a NaN, keeping its sign and payload (a signalling one raises
// invalid). Nothing else raises a flag.
//
// The AVX2 blocks run the integer steps on four patterns per step and store
// the integer parts, then the fractions, of each block.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"
#include "real/rounding/rounding_lanes.h"

namespace qmt::kernels {

namespace {

using namespace rounding;

inline void ModfElement(double x, double* intPart, double* fracPart) {
  const uint64_t b = BitsOf(x);
  const uint32_t e = Exponent64(b);
  const uint64_t sign = b & kSign64;
  double whole, fraction;
  if (e < kFirstMiddle64) {
    whole = DoubleOf(sign);
    fraction = x;
  } else if (e < kFirstIntegral64) {
    const uint64_t t = b & (~0ull << FractionBits64(e));
    whole = DoubleOf(t);
    fraction = t == b ? DoubleOf(sign) : x - whole;
  } else if ((b & kAbs64) <= 0x7FF0000000000000ull) {
    whole = x;
    fraction = DoubleOf(sign);
  } else {
    whole = fraction = x + x;
  }
  *intPart = whole;
  *fracPart = fraction;
}

// Blocks of four; returns the number of elements done. The subtraction
// sees x and t in the middle lanes and +0.0 elsewhere (exact, no flag). A
// block with an infinity or NaN goes one element at a time.
__attribute__((target("avx2"))) int32_t ModfBlocks(const double* src, double* intPart,
                                                   double* fracPart, int32_t len) {
  using namespace avx2;
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const Doubles4 c = Classify4(Load4(src + i));
    if (__builtin_expect(InfOrNanLanes4(c) != 0, 0)) {
      for (int32_t k = i; k < i + 4; ++k) ModfElement(src[k], intPart + k, fracPart + k);
      continue;
    }
    const __m256i t = Keep(c.middle, _mm256_and_si256(c.b, c.mask));
    const __m256i x = Keep(c.middle, c.b);
    const __m256i rest = AsBits(_mm256_sub_pd(AsDoubles(x), AsDoubles(t)));
    const __m256i cleared = _mm256_cmpeq_epi64(t, c.b);  // middle, no fraction bit set
    const __m256i whole = Select(c.tiny, c.sign, Select(c.integral, c.b, t));
    const __m256i fraction = Select(c.tiny, c.b, Select(_mm256_or_si256(c.integral, cleared), c.sign, rest));
    Store4(intPart + i, whole);
    Store4(fracPart + i, fraction);
  }
  return i;
}

// Two lanes by SSE4.1: the integer part from the rounding instruction (t
// in the middle, 0 with the sign of x below, x above), the fraction as the
// exact difference of the middle lanes (+0.0 elsewhere).
__attribute__((target("sse4.1"))) int32_t ModfSse41(const double* src, double* intPart,
                                                    double* fracPart, int32_t len) {
  using namespace sse41;
  const __m128i signBit = _mm_set1_epi64x(static_cast<long long>(kSign64));
  int32_t i = 0;
  for (; len - i >= 2; i += 2) {
    const __m128d x = _mm_loadu_pd(src + i);
    const __m128i absHigh = AbsHigh2(x);
    if (__builtin_expect(InfOrNanLanes2(absHigh) != 0, 0)) {
      for (int32_t k = i; k < i + 2; ++k) ModfElement(src[k], intPart + k, fracPart + k);
      continue;
    }
    const __m128i b = AsBits(x), sign = _mm_and_si128(signBit, b);
    const __m128i tiny = High2(_mm_cmpgt_epi32(Splat32(kOneHigh64), absHigh));
    const __m128i integral = High2(_mm_cmpgt_epi32(absHigh, Splat32(kOneHigh64 + kMiddleSpan64 - 1)));
    const __m128i middle = _mm_xor_si128(_mm_or_si128(tiny, integral), Splat32(~0u));
    const __m128i whole = AsBits(_mm_round_pd(x, kTowardZero));
    const __m128i rest = AsBits(_mm_sub_pd(AsDoubles(Keep(middle, b)), AsDoubles(Keep(middle, whole))));
    const __m128i cleared = _mm_cmpeq_epi64(whole, b);  // no fraction bit set (or integral)
    const __m128i fraction = Select(tiny, b, Select(_mm_or_si128(integral, cleared), sign, rest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(intPart + i), whole);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fracPart + i), fraction);
  }
  return i;
}

}  // namespace

Status Modf_64f(const double* src, double* intPart, double* fracPart, int32_t len) {
  if (Status s = CheckArgs(len, src, intPart, fracPart)) return s;
  const size_t bytes = sizeof(double) * len;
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
