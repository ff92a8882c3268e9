// sqrt(a^2 + b^2) for float arrays (all three classes share this kernel).
//
// Method, in double arithmetic (the x87 unit with a 53-bit significand):
// s = a a + b b (both squares exact, the sum rounded once), then sqrt(s) by
// the seed table, three Goldschmidt steps and Dekker's correction
// (hypot_common.h), and the result root 2^(n - t) rounded to float once.
// The root is nearly correctly rounded in double, so the float result is
// correctly rounded in practice: 0.5 ulp over the sampled intervals of
// tests/data/ulp_max.txt, and none misrounded of 2^28 random pairs
// (against MPFR).
//
// A sum below the smallest normal float (s rounded to float has a zero
// exponent field) is multiplied by 2^200, and t = 100. (Every float sum of
// squares is a normal double, and the even shift changes neither the
// significand nor the parity of the exponent, so the scaling leaves every
// result as it is.)
//
// Special arguments: +-0 and +-0 give +0; an infinity gives +inf whatever
// the other argument, a NaN included (IEEE 754 hypot(inf, NaN) = inf; a
// signalling NaN beside it still raises invalid); otherwise a NaN gives a
// NaN, a a for a NaN a, b b for a NaN b, a b or (-a) b for two. A
// hypotenuse above the largest float becomes +inf when stored, one below
// the normal range a subnormal or zero. Nothing is reported.
//
// Every finite element gives the same bits in SSE2 double arithmetic (all
// intermediate values are normal doubles, and the rescaling is the
// identity). When the MXCSR rounds to nearest without FTZ or DAZ they run
// without the rescaling, in blocks of sixteen as AVX2 groups of four lanes
// where the processor has AVX2, in blocks of eight as SSE2 pairs
// otherwise. A block with a special element, the tail, and every element
// under another MXCSR setting take the x87 path one element at a time.
#include <emmintrin.h>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/roots/hypot_common.h"
#include "real/roots/hypot_tables.h"

namespace qmt::kernels {

namespace {

using namespace hypot_tables;

inline bool IsNaN(float x) { return (BitsOf(x) << 1) > 0xFF000000u; }
inline bool Finite(float x) { return (BitsOf(x) & 0x7F800000) != 0x7F800000; }

// x x on the x87 unit, for its flags only.
inline void Square87(const float& x) {
  long double r;
  asm volatile("flds %1\n\tfmul %%st(0), %%st" : "=t"(r) : "m"(x));
  (void)r;
}

// 2^-126 - 2^-150, the midpoint between the largest subnormal float and the
// smallest normal one (it rounds to the normal one).
constexpr long double kBelowNormal32 = 0x1.fffffep-127L;

[[gnu::noinline]] float NonFinite(float a, float b) {
  const bool aInf = (BitsOf(a) << 1) == 0xFF000000u;
  const bool bInf = (BitsOf(b) << 1) == 0xFF000000u;
  if (aInf || bInf) {
    if (IsNaN(a)) Square87(a);
    if (IsNaN(b)) Square87(b);
    return FloatOf(0x7F800000);
  }
  // Held on the x87 stack, so that no product is narrowed to an SSE one.
  const long double la = x87::Opaque(a), lb = x87::Opaque(b);
  if (IsNaN(a)) {
    if (!IsNaN(b)) return static_cast<float>(la * la);
    return static_cast<float>(((BitsOf(a) ^ BitsOf(b)) >> 31) ? (-la) * lb : la * lb);
  }
  return static_cast<float>(lb * lb);
}

float OneElement(float a, float b) {
  if (!Finite(a) || !Finite(b)) return NonFinite(a, b);
  // Both zero, on the bits: an SSE comparison would take subnormals for
  // zeros under denormals-are-zero.
  if (((BitsOf(a) | BitsOf(b)) << 1) == 0) return 0;
  // Held on the x87 stack, so that no product is narrowed to an SSE one.
  const long double la = x87::Opaque(a), lb = x87::Opaque(b);
  long double s = la * la + lb * lb;
  int32_t t = 0;
  // s rounded to float has a zero exponent field exactly when s is below
  // the midpoint between the largest subnormal float and 2^-126; a
  // comparison tells it without the rounding, which would raise underflow,
  // or overflow for a sum beyond the float range, although the hypotenuse
  // is a normal float.
  if (s < kBelowNormal32) {
    s = s * DoubleOf(kSmallScale32Bits);
    t = 100;
  }
  const hypot::Reduced r = hypot::Reduce(static_cast<double>(s));
  const long double root = hypot::Root<long double>(r.mPrime, r.seed);
  return static_cast<float>(root * hypot::Pow2(r.n - t));
}

inline bool PackedElement(float a, float b) {
  return Finite(a) && Finite(b) && ((BitsOf(a) | BitsOf(b)) << 1) != 0;
}

// PackedElement for eight elements at once.
inline bool PackedBlockTest(const float* a, const float* b) {
  const __m128i expMask = _mm_set1_epi32(0x7F800000);
  __m128i bad = _mm_setzero_si128();
  for (int k = 0; k < 2; ++k) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * k));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * k));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(va, expMask), expMask));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(vb, expMask), expMask));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_slli_epi32(_mm_or_si128(va, vb), 1),
                                            _mm_setzero_si128()));
  }
  return _mm_movemask_epi8(bad) == 0;
}

// Eight elements as four packed pairs.
inline void PackedBlock(const float* a, const float* b, float* dst) {
  __m128d s[4], root[4];
  for (int k = 0; k < 2; ++k) {
    const __m128 va = _mm_loadu_ps(a + 4 * k), vb = _mm_loadu_ps(b + 4 * k);
    const __m128d a0 = _mm_cvtps_pd(va), a1 = _mm_cvtps_pd(_mm_movehl_ps(va, va));
    const __m128d b0 = _mm_cvtps_pd(vb), b1 = _mm_cvtps_pd(_mm_movehl_ps(vb, vb));
    s[2 * k] = _mm_add_pd(_mm_mul_pd(a0, a0), _mm_mul_pd(b0, b0));
    s[2 * k + 1] = _mm_add_pd(_mm_mul_pd(a1, a1), _mm_mul_pd(b1, b1));
  }
  hypot::Sqrt2<4>(s, root);  // no rescaling: see above
  for (int k = 0; k < 2; ++k)
    _mm_storeu_ps(dst + 4 * k, _mm_movelh_ps(_mm_cvtpd_ps(root[2 * k]), _mm_cvtpd_ps(root[2 * k + 1])));
}

// Sixteen elements as four groups of four lanes, in AVX2 arithmetic.
__attribute__((target("avx2"))) void PackedBlock16(const float* a, const float* b,
                                                   float* dst) {
  __m256d s[4], root[4];
  for (int k = 0; k < 4; ++k) {
    const __m256d va = _mm256_cvtps_pd(_mm_loadu_ps(a + 4 * k));
    const __m256d vb = _mm256_cvtps_pd(_mm_loadu_ps(b + 4 * k));
    s[k] = _mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb));
  }
  hypot::Sqrt4<4>(s, root);  // no rescaling: see above
  for (int k = 0; k < 4; ++k) _mm_storeu_ps(dst + 4 * k, _mm256_cvtpd_ps(root[k]));
}

struct PackedSteps {
  const float* a;
  const float* b;
  float* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    if (!PackedBlockTest(a + i, b + i)) return false;
    PackedBlock(a + i, b + i, dst + i);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(a[k], b[k]);
  }
};

// Blocks of sixteen in AVX2 arithmetic.
struct Avx2Steps {
  const float* a;
  const float* b;
  float* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    if (!(PackedBlockTest(a + i, b + i) && PackedBlockTest(a + i + 8, b + i + 8))) return false;
    PackedBlock16(a + i, b + i, dst + i);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(a[k], b[k]);
  }
};

}  // namespace

Status Hypot_32f(const float* a, const float* b, float* dst, int32_t len) {
  return Frame2_1<Guard::X87_53>(a, b, dst, len, [&](Reporter<float>&) {
    if (hypot::SseMatchesX87(ReadMxcsr()) && hypot::HasAvx2()) {
      Avx2Steps k{a, b, dst};
      BlocksOrWhole<16>(len, k);
    } else if (hypot::SseMatchesX87(ReadMxcsr())) {
      PackedSteps k{a, b, dst};
      BlocksOrWhole<8>(len, k);
    } else {
      for (int32_t i = 0; i < len; ++i) dst[i] = OneElement(a[i], b[i]);
    }
  });
}

}  // namespace qmt::kernels
