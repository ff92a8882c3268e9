// e^x for float arrays (all three classes share this kernel).
//
// Method, on the x87 unit with a 53-bit significand:
//   s = x log2 e + S32, S32 = 1.5 * 2^17; t = s rounded to float, so that
//   t = S32 + k/64 with k = round(64 x log2 e) in the low bits of t.
//   r = s - t (|r| <= 1/128), j = k & 63, n = floor(k / 64),
//   e^x = 2^n * T32[j] * (r*(r + B1) + B0),   T32[j] = c2 2^(j/64).
// The quadratic's error on |r| <= 1/128 is below 2.7e-8 relative, so the
// result is within 0.72 ulp (measured maximum in tests/data/ulp_max.txt).
//
// Special elements: |x| >= 88.7228394 (0x42B17218) and not NaN. They are
// found per block of 4 by a packed compare and fixed up after the block's
// ordinary results are stored: +inf -> +inf, -inf -> +0, overflow -> +inf
// (status 12), x < -103.972076 -> +0 (status 17); between -103.972076 and
// -88.7228394 the ordinary result (a subnormal or tiny normal) is kept.
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/exp_log/exp_tables.h"

namespace qmt::kernels {
namespace {

using namespace exp_tables;

struct Exp32Constants {
  long double log2e = x87::Log2e();
  long double shifter = FloatOf(kShifter32Bits);
  long double b1 = DoubleOf(kB1Bits);
  long double b0 = DoubleOf(kB0Bits);
};

inline float Evaluate(const Exp32Constants& c, const float& x) {
  const long double u = static_cast<long double>(x) * c.log2e;
  const long double s = u + c.shifter;
  const float t = static_cast<float>(s);
  const long double r = s - static_cast<long double>(t);
  const uint32_t tb = BitsOf(t);
  const uint32_t j = tb & 63;
  // n + 1023 in the exponent field: ((k + 1023*64) & (2047 << 6)) << 14.
  const double scale = DoubleFromWords(((tb + 0xFFC0) & 0x1FFC0) << 14, 0);
  long double q = r + c.b1;
  q = r * q;
  q = q + c.b0;
  q = q * static_cast<long double>(kT32[j]);
  q = q * static_cast<long double>(scale);
  return static_cast<float>(q);
}

// The fix-up of an element whose |x| is at least the threshold (not NaN).
// Its ordinary result is already in *out.
inline void FixUp(float x, float* out, int32_t index, Reporter<float>& rep) {
  const uint32_t bits = BitsOf(x);
  const uint32_t mag = bits & kAbsMask32;
  if (bits == 0x7F800000) {
    *out = FloatOf(0x7F800000);
  } else if (bits == 0xFF800000) {
    *out = 0.0f;
  } else if (static_cast<int32_t>(bits) >= static_cast<int32_t>(kThreshold32Bits)) {
    *out = FloatOf(0x7F800000);
    rep.report(StatusOverflow, index);
  } else if (mag > kUnderflow32Bits) {
    *out = 0.0f;
    rep.report(StatusUnderflow, index);
  }
}

// The steps of the block rule: the flagged lanes by one packed ordered
// compare (false for NaN lanes), four evaluations stored together.
struct Steps {
  const Exp32Constants c;
  const float* src;
  float* dst;
  Reporter<float>& rep;

  int flagged(const ArgBlock<float, 4>& x) const {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kAbsMask32)));
    const __m128 threshold = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kThreshold32Bits)));
    return _mm_movemask_ps(_mm_cmpge_ps(_mm_and_ps(x.v, absMask), threshold));
  }
  void block(int32_t i) const {
    const float r0 = Evaluate(c, src[i]);
    const float r1 = Evaluate(c, src[i + 1]);
    const float r2 = Evaluate(c, src[i + 2]);
    const float r3 = Evaluate(c, src[i + 3]);
    dst[i] = r0;
    dst[i + 1] = r1;
    dst[i + 2] = r2;
    dst[i + 3] = r3;
  }
  bool flaggedOne(float x) const {
    const uint32_t mag = BitsOf(x) & kAbsMask32;
    return mag >= kThreshold32Bits && mag <= 0x7F800000;
  }
  void one(int32_t i) const { dst[i] = Evaluate(c, src[i]); }
  void fixUp(int32_t i, float x) const { FixUp(x, dst + i, i, rep); }
};

}  // namespace

Status Exp_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Steps k{Exp32Constants{}, src, dst, rep};
    BlocksWithFixUps<4>(src, len, k);
  });
}

}  // namespace qmt::kernels
