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

}  // namespace

Status Modf_64f(const double* src, double* intPart, double* fracPart, int32_t len) {
  if (Status s = CheckArgs(len, src, intPart, fracPart)) return s;
  const size_t bytes = sizeof(double) * len;
  int32_t i = 0;
  if (UseAvx2Lanes() && BlocksKeepOrder(src, intPart, bytes) && BlocksKeepOrder(src, fracPart, bytes) &&
      SameOrApart(intPart, fracPart, bytes))
    i = ModfBlocks(src, intPart, fracPart, len);
  for (; i < len; ++i) ModfElement(src[i], intPart + i, fracPart + i);
  return StatusOk;
}

}  // namespace qmt::kernels
