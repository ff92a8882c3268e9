// Pieces shared by the double trigonometric kernels' AVX2 lanes (x86-64
// only; each function is compiled into its caller, which carries the
// target attributes): packed helpers, exact sums and products as pairs,
// and the decision of a pair against the double rounding midpoints.
#pragma once
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "frame/bits.h"

namespace qmt::trig_lanes64 {

constexpr double Pow2(int e) {
  double v = 1.0;
  for (; e > 0; --e) v *= 2.0;
  for (; e < 0; ++e) v *= 0.5;
  return v;
}

constexpr double kShifter52 = 1.5 * Pow2(52);  // rounds |y| < 2^51 to an integer
constexpr double kNearHalf = 0.5 - Pow2(-30);  // |p - N| below this: N is the x87's
constexpr double kNearInteger = Pow2(-30);     // |p - N| above this: t is not an integer
constexpr double kSmallestR = Pow2(-30);
constexpr double kSmallest = Pow2(-200);
constexpr double kHandOver = 128000.0;

#define QMT_LANES __attribute__((target("avx2,fma"), always_inline)) inline

QMT_LANES __m256d Set(double v) { return _mm256_set1_pd(v); }
QMT_LANES __m256d SetBits(uint64_t b) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<int64_t>(b)));
}
QMT_LANES __m256d Abs(__m256d v) { return _mm256_and_pd(v, SetBits(0x7FFFFFFFFFFFFFFF)); }
QMT_LANES __m256d Less(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
QMT_LANES __m256d And(__m256d a, __m256d b) { return _mm256_and_pd(a, b); }
QMT_LANES __m256d Or(__m256d a, __m256d b) { return _mm256_or_pd(a, b); }
QMT_LANES __m256d D(uint64_t bits) { return Set(DoubleOf(bits)); }

struct Dd {
  __m256d hi, lo;
};

// a + b exactly as a pair (any magnitudes).
QMT_LANES Dd TwoSum(__m256d a, __m256d b) {
  const __m256d s = _mm256_add_pd(a, b);
  const __m256d bb = _mm256_sub_pd(s, a);
  const __m256d e = _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, bb)), _mm256_sub_pd(b, bb));
  return {s, e};
}
// a + b exactly as a pair, |a| >= |b|.
QMT_LANES Dd FastTwoSum(__m256d a, __m256d b) {
  const __m256d s = _mm256_add_pd(a, b);
  return {s, _mm256_sub_pd(b, _mm256_sub_pd(s, a))};
}
// (a.hi + a.lo) (b.hi + b.lo) as a pair, not renormalised: the head
// product exact, a.lo b.lo dropped.
QMT_LANES Dd Times(Dd a, Dd b) {
  const __m256d h = _mm256_mul_pd(a.hi, b.hi);
  const __m256d e = _mm256_fmsub_pd(a.hi, b.hi, h);
  return {h, _mm256_fmadd_pd(a.hi, b.lo, _mm256_fmadd_pd(a.lo, b.hi, e))};
}
// a w + c, |c| > |a w|, as a pair.
QMT_LANES Dd Step(Dd a, Dd w, __m256d c) {
  const Dd p = Times(a, w);
  const Dd s = FastTwoSum(c, p.hi);
  return {s.hi, _mm256_add_pd(s.lo, p.lo)};
}

// Whether |z.lo| lies more than the margin inside half the ulp of the double
// below |z.hi|.
QMT_LANES __m256d Decided(Dd z, __m256d margin) {
  const __m256d az = Abs(z.hi);
  const __m256d ex = And(az, SetBits(0x7FF0000000000000));
  const __m256d halfU = _mm256_mul_pd(
      ex, _mm256_blendv_pd(Set(Pow2(-53)), Set(Pow2(-54)), _mm256_cmp_pd(az, ex, _CMP_EQ_OQ)));
  return Less(Abs(z.lo), _mm256_sub_pd(halfU, margin));
}

// x = N pi/2 + r for the kernels that reduce by pi/2 in four parts (P1,
// P2, P3 with 23, 21 and 22 significant bits, P4 a double): N from p = x
// (2/pi) in doubles, which lies within 2^-35 of the x87's t = x (2/pi)
// rounded (|t| < 2^16.4), so N = rint(p) when |p - rint(p)| < 1/2 - 2^-30;
// the lanes also require |p - rint(p)| > 2^-30 or N = 0 (t is not an
// integer, or a nonzero value below 1/2: the x87 rounding of t to an integer
// is inexact and raises the inexact flag). r* = x - N (P1 + P2 + P3 + P4)
// as the pair rh + rl: N P1, N P2, N P3 exact doubles (|N| < 2^17), N P4
// split exactly by fma, the five terms summed by exact two-sums, the low
// parts added in doubles: |rh + rl - r*| < 2^-101, within 2^-71 |r*| for
// |r*| >= 2^-30, which the lanes require unless N = 0 (r* = x exactly).
// sn holds N + 1.5 2^52 (its low bits are those of N); ok is cleared where
// a test fails.
struct HalfPiReduced {
  __m256d ok, rh, rl, sn;
};
QMT_LANES HalfPiReduced ReduceByHalfPi(__m256d x, __m256d ok, __m256d twoOverPi, __m256d p1,
                                       __m256d p2, __m256d p3, __m256d p4c) {
  const __m256d p = _mm256_mul_pd(x, twoOverPi);
  const __m256d sn = _mm256_add_pd(p, Set(kShifter52));
  const __m256d nd = _mm256_sub_pd(sn, Set(kShifter52));
  const __m256d af = Abs(_mm256_sub_pd(p, nd));
  const __m256d zeroN = _mm256_cmp_pd(nd, _mm256_setzero_pd(), _CMP_EQ_OQ);
  ok = And(ok, And(Less(af, Set(kNearHalf)), Or(Less(Set(kNearInteger), af), zeroN)));

  const __m256d neg = Set(-0.0);
  const Dd a = TwoSum(x, _mm256_mul_pd(nd, _mm256_xor_pd(p1, neg)));
  const Dd b = TwoSum(a.hi, _mm256_mul_pd(nd, _mm256_xor_pd(p2, neg)));
  const Dd c = TwoSum(b.hi, _mm256_mul_pd(nd, _mm256_xor_pd(p3, neg)));
  const __m256d p4 = _mm256_mul_pd(nd, p4c);
  const __m256d p4l = _mm256_fmsub_pd(nd, p4c, p4);
  const Dd d = TwoSum(c.hi, _mm256_xor_pd(p4, neg));
  const __m256d low =
      _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(c.lo, d.lo)), p4l);
  const Dd r = FastTwoSum(d.hi, low);
  ok = And(ok, Or(_mm256_cmp_pd(Set(kSmallestR), Abs(r.hi), _CMP_LE_OQ), zeroN));
  return {ok, r.hi, r.lo, sn};
}

}  // namespace qmt::trig_lanes64

#endif
