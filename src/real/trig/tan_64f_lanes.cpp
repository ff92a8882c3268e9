// The double Tan kernel's x87 steps (tan_64f.cpp) emulated on four AVX2
// lanes with fused multiply-add, and the double they store decided per
// element.
//
// The x87 steps of an ordinary element x (64-bit significand, to nearest;
// u = 2^-64, half an ulp of a 64-bit significand, relative):
//   t = x (2/pi) rounded, N = t rounded to an integer,
//   r = (((x - N P1) - N P2) - N P3) - N P4, each step rounded, w = r^2,
//   P = (((u3 w + u2) w + u1) w) r + r and Q = ((d3 w + d2) w + d1) w + 1,
//     each step rounded, then each rounded to double (the doubles Pd, Qd);
//   B, A = Pd, Qd (even N) or Qd, Pd (odd N);
//   in a block of four, with m01 = A0 A1, m23 = A2 A3, d = m01 m23,
//   R = 1/d, v0 = (B0 A1)(m23 R), v1 = (B1 A0)(m23 R), v2 = (B2 A3)(m01 R),
//   v3 = (B3 A2)(m01 R), each product and the quotient rounded; the result
//   is v rounded to double, its sign exclusive-ORed with bit 0 of N.
//
// The lanes, per element: N and r* = x - N (P1 + P2 + P3 + P4) as the pair
// rh + rl, exactly as for the SinCos kernel's lanes (the same reduction
// with the same four parts, trig_64f_lanes_common.h: |rh + rl - r*| <=
// 2^-71 |r*|, and the x87 rounding of t is inexact, so the x87 steps raise
// the inexact flag for each element the lanes store). Then P* and Q*, the
// values of the steps in exact arithmetic from r*, as pairs (every Horner
// step as a pair from u3 w and d3 w on, the head products exact by fma):
// within 2^-100 of P* and Q* relatively.
//
// The bounds on the x87 values before the rounding to double:
// - r: as for SinCos (|x - N P1| < 0.8 and |N| >= 1 give |x| > 0.78, the
//   first two differences are exact; N = 0 leaves r = x): relative error
//   rho <= 2.0001 u.
// - C = ((S w) r), S = (u3 w + u2) w + u1, against C* from r*: 3 rho from w
//   and r, u from w's rounding, 0.015 (2 rho + u) from S's slope (|w S'/S|
//   < 0.0144 for w <= 0.62), 1.05 u from S's roundings (u1 dominates,
//   |w (u2 + w u3)| < 0.0018), 2 u from the two products: below 10.2 u |C*|.
//   P = r + C rounded: |P - P*| <= u (2.0001 |r| + 10.2 |C| + |P|) (the
//   Sin kernel's form, whose margin 2^-63 (2.05 |r| + 11.3 |C| + 1.3 |z|)
//   the lanes use).
// - Q = 1 + w D, D = (d3 w + d2) w + d1, |w D| <= 0.285, Q in [0.71, 1]:
//   w's error (5.0002 u relative) moves Q by at most 0.285 (5.0002 u)
//   (1 + |w D'/D| < 1.032) = 1.471 u; the roundings of D's first steps add
//   below 0.02 u, of + d1 and of the product by w 0.285 u each, of + 1
//   u |Q|: |Q - Q*| <= u (|Q| + 2.07). Margin 2^-63 (1.3 |z| + 2.25), as
//   for the SinCos cosine.
// Where Pd and Qd are decided, B and A are known doubles and v differs from
// B/A by seven roundings of relative u (m01, m23, d, R, the product by R,
// B A, the last product): |v - B/A| <= 7.0001 u |B/A|. The lanes take q =
// B/A (vdivpd), its residual e = B - q A exactly (fma) and ql = e / A:
// |q + ql - B/A| <= 2^-105 |B/A|. Margin 2^-63 7.2 |q|, more than twice
// the bound.
//
// The decision (each of Pd, Qd and the result): z = zh + zl, U the ulp of
// the double below |zh|; when |zl| < U/2 - M the x87 value lies on the same
// side of every rounding midpoint as z and rounds to zh. About 2^-7 U for
// the quotient: some 6 % of the blocks of uniformly drawn arguments go to
// the x87 steps. The elements that the lanes store have 2^-200 <= |x| <
// 128000 (the hand-over bound): |r*| >= 2^-30 unless N = 0, so every
// x87 step sees normal operands and results (A >= 2^-31, the tangent below
// 2^32, the block's products above 2^-400), no zero divisor, and the only
// flag the steps raise is inexact. Any other element (zero, subnormal,
// large, infinity, NaN) or one that fails a test sends its block to the x87
// steps.
#include "real/trig/tan_64f_lanes.h"

#include "frame/bits.h"
#include "real/trig/tan_64f_constants.h"
#include "real/trig/trig_64f_lanes_common.h"

namespace qmt::tan64_lanes {

#if defined(__x86_64__)
namespace {

using namespace trig_lanes64;

constexpr double kMarginOfR = 2.05 * Pow2(-63);
constexpr double kMarginOfC = 11.3 * Pow2(-63);
constexpr double kMarginOfZ = 1.3 * Pow2(-63);
constexpr double kMarginOfQ = 2.25 * Pow2(-63);
constexpr double kMarginOfQuotient = 7.2 * Pow2(-63);

struct Reduced {
  __m256d ok, rh, rl, sn;
};

QMT_LANES Reduced Reduce(const double* src) {
  const trig::HalfPi64Constants& c = trig::kHalfPi64Constants;
  const __m256d x = _mm256_loadu_pd(src);
  const __m256d ax = Abs(x);
  const __m256d ok = And(_mm256_cmp_pd(ax, Set(kSmallest), _CMP_GE_OQ), Less(ax, Set(kHandOver)));
  const HalfPiReduced h = ReduceByHalfPi(x, ok, Set(c.twoOverPi), Set(c.halfPi[0]),
                                         Set(c.halfPi[1]), Set(c.halfPi[2]), Set(c.halfPi[3]));
  return {h.ok, h.rh, h.rl, h.sn};
}

// a w + c as a pair, |c| > |a w|, a a double.
QMT_LANES Dd StepOfDouble(__m256d a, Dd w, __m256d c) {
  const __m256d h = _mm256_mul_pd(a, w.hi);
  const __m256d e = _mm256_fmadd_pd(a, w.lo, _mm256_fmsub_pd(a, w.hi, h));
  const Dd s = FastTwoSum(c, h);
  return {s.hi, _mm256_add_pd(s.lo, e)};
}

QMT_LANES __m256d Finish(const Reduced& red, __m256d* decided) {
  const trig::Tan64Coefficients& k = trig::kTan64Coefficients;
  const Dd r = {red.rh, red.rl};
  const __m256d ar = Abs(r.hi);
  const __m256d wh = _mm256_mul_pd(r.hi, r.hi);
  const Dd w = {wh, _mm256_fmadd_pd(_mm256_add_pd(r.hi, r.hi), r.lo, _mm256_fmsub_pd(r.hi, r.hi, wh))};

  // P* = r* + ((u1 + w (u2 + w u3)) w) r*.
  const Dd s1 = StepOfDouble(Set(k.u3), w, Set(k.u2));
  const Dd s0 = Step(s1, w, Set(k.u1));
  const Dd corr = Times(Times(s0, w), r);
  const Dd ps = FastTwoSum(r.hi, corr.hi);
  const Dd p = FastTwoSum(ps.hi, _mm256_add_pd(ps.lo, _mm256_add_pd(r.lo, corr.lo)));
  const __m256d pMargin = _mm256_fmadd_pd(
      ar, Set(kMarginOfR),
      _mm256_fmadd_pd(Abs(corr.hi), Set(kMarginOfC), _mm256_mul_pd(Abs(p.hi), Set(kMarginOfZ))));

  // Q* = 1 + w (d1 + w (d2 + w d3)).
  const Dd e1 = StepOfDouble(Set(k.d3), w, Set(k.d2));
  const Dd e0 = Step(e1, w, Set(k.d1));
  const Dd qs = Step(e0, w, Set(1.0));
  const Dd q = FastTwoSum(qs.hi, qs.lo);
  const __m256d qMargin = _mm256_fmadd_pd(Abs(q.hi), Set(kMarginOfZ), Set(kMarginOfQ));

  // B / A, exchanged for odd N.
  const __m256d odd = _mm256_castsi256_pd(
      _mm256_sub_epi64(_mm256_setzero_si256(),
                       _mm256_and_si256(_mm256_castpd_si256(red.sn), _mm256_set1_epi64x(1))));
  const __m256d b = _mm256_blendv_pd(p.hi, q.hi, odd);
  const __m256d a = _mm256_blendv_pd(q.hi, p.hi, odd);
  const __m256d vh = _mm256_div_pd(b, a);
  const __m256d res = _mm256_fnmadd_pd(vh, a, b);
  const Dd v = {vh, _mm256_div_pd(res, a)};
  const __m256d vMargin = _mm256_mul_pd(Abs(vh), Set(kMarginOfQuotient));

  *decided = And(red.ok, And(Decided(p, pMargin), And(Decided(q, qMargin), Decided(v, vMargin))));
  const __m256d sign = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(red.sn), 63));
  return _mm256_xor_pd(vh, sign);
}

// Two passes over the groups of four, as for the Sin and Cos lanes (the
// reduction first, the rest and the decision after).
__attribute__((target("avx2,fma"))) uint64_t ChunkAvx2(const double* src, double* dst, int32_t n) {
  Reduced red[kChunk / 4];
  for (int32_t i = 0; i < n; i += 4) red[i / 4] = Reduce(src + i);
  uint64_t left = 0;
  for (int32_t i = 0; i < n; i += 4) {
    __m256d decided;
    const __m256d v = Finish(red[i / 4], &decided);
    if (_mm256_movemask_pd(decided) == 15)
      _mm256_storeu_pd(dst + i, v);
    else
      left |= uint64_t{1} << (i >> 2);
  }
  return left;
}

}  // namespace

uint64_t TanChunk(const double* src, double* dst, int32_t n) { return ChunkAvx2(src, dst, n); }

#else

uint64_t TanChunk(const double*, double*, int32_t n) { return n == 0 ? 0 : ~uint64_t{0} >> (64 - n / 4); }

#endif

}  // namespace qmt::tan64_lanes
