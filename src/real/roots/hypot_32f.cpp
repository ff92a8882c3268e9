// sqrt(a^2 + b^2) for float arrays (all three classes share this kernel).
//
// Method, in double arithmetic (the x87 unit with a 53-bit significand):
// s = a a + b b (both squares exact, the sum rounded once), then sqrt(s) by
// the seed table, three Goldschmidt steps and Dekker's correction
// (hypot_common.h), and the result root 2^(n - t) rounded to float once.
// The root is nearly correctly rounded in double, so the float result is
// correctly rounded but where the double lies within about 2^-29 ulp of a
// float rounding boundary.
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
// identity); when the MXCSR rounds to nearest without FTZ or DAZ they run
// two at a time in packed SSE2 operations, without the rescaling.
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
  if ((BitsOf(static_cast<float>(s)) & 0x7F800000) == 0) {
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

inline void PackedPair(const float* a, const float* b, float* dst) {
  const __m128d va = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a))));
  const __m128d vb = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(b))));
  const __m128d s = _mm_add_pd(_mm_mul_pd(va, va), _mm_mul_pd(vb, vb));
  alignas(16) double sl[2];
  _mm_store_pd(sl, s);
  const hypot::Reduced r0 = hypot::Reduce(sl[0]), r1 = hypot::Reduce(sl[1]);
  const __m128d root =
      hypot::Root2(_mm_set_pd(r1.mPrime, r0.mPrime), _mm_set_pd(r1.seed, r0.seed));
  const __m128d v = _mm_mul_pd(root, _mm_set_pd(hypot::Pow2(r1.n), hypot::Pow2(r0.n)));
  _mm_storel_pi(reinterpret_cast<__m64*>(dst), _mm_cvtpd_ps(v));
}

struct PackedSteps {
  const float* a;
  const float* b;
  float* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    if (!PackedElement(a[i], b[i]) || !PackedElement(a[i + 1], b[i + 1])) return false;
    PackedPair(a + i, b + i, dst + i);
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
    if (hypot::SseMatchesX87(ReadMxcsr())) {
      PackedSteps k{a, b, dst};
      BlocksOrWhole<2>(len, k);
    } else {
      for (int32_t i = 0; i < len; ++i) dst[i] = OneElement(a[i], b[i]);
    }
  });
}

}  // namespace qmt::kernels
