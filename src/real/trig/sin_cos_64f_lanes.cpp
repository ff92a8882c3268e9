// The double Sin and Cos kernels' x87 steps (sin_and_cos_64f.cpp) emulated
// on four AVX2 lanes with fused multiply-add, and the double they store
// decided per element.
//
// The x87 steps of an ordinary element x (64-bit significand, to nearest;
// u = 2^-64 below is half an ulp of a 64-bit significand, relative):
//   t = x IP (Sin) or (x + HP) IP (Cos), each step rounded, HP and IP the
//     doubles nearest pi/2 and 1/pi; N = t rounded to an integer (ties to
//     even), m = N (Sin) or N - 1/2 (Cos);
//   r = (((x - m P1) - m P2) - m P3) - m P4, each step rounded;
//   k = |r 127/pi| rounded to an integer, w = r^2,
//   q = c0 + w (c1 + w (c2 + w (c3 + w c4))) from row k, each step rounded,
//   v = r + (w q) r, rounded; the result is v rounded to double, its sign
//   exclusive-ORed with bit 0 of N.
//
// The lanes (per element, all in doubles):
// (1) N and k exactly. p = x IP (or (x + HP) IP) in doubles differs from t
// by less than 2^-35 (|t| < 2^15.4), so N = rint(p) when |p - rint(p)| <
// 1/2 - 2^-30. The element is also required to have |p - rint(p)| > 2^-30
// (Cos) or that or N = 0 (Sin): then t is not an integer (or is a nonzero
// value below 1/2), the x87 rounding of t is inexact and raises the inexact
// flag, whatever the later steps do. k is rint(|rh| 127/pi) when that
// product lies more than 2^-30 from a half-integer (r 127/pi on the x87
// differs from it by less than 2^-43).
// (2) r* = x - m (P1 + P2 + P3 + P4) as a pair rh + rl: m P1, m P2, m P3
// are exact doubles (P1, P2, P3 have 23, 21, 22 significant bits, |2m| <
// 2^17), m P4 is split exactly by fma, and the five terms are summed by
// exact two-sums, the low parts added in doubles: |rh + rl - r*| < 2^-101,
// within 2^-71 |r*| for |r*| >= 2^-30, which the lanes require (but for
// N = 0 of Sin, where r* = x exactly).
// (3) z = r* + w* Q(w*) r*, w* = r*^2, with the table's row k: c4 w + c3 in
// a double (its rounding reaches z at most 2^-65.5 |z|, at |r| = pi/2), the
// steps to c2, c1 and c0, the products by w and by r in pairs (exact head
// products by fma). |z - v*| <= 2^-65 |z|, with v* the value of the steps
// after the reduction in exact arithmetic (same N, k and row).
//
// The bound: v differs from v* by the roundings of the x87 steps.
// - r: m P1 and m P2 and the first two differences are exact (x - m P1 and
//   then - m P2 are multiples of 2^-63 below 2 for |x| >= 2^-11 with m != 0;
//   N = 0 of Sin leaves r = x), the third difference and the last rounding
//   add at most u |r| each (m P3 is exact, m P4's rounding is below 2^-119):
//   the relative error rho of r is at most 2.0001 u. For Cos with |x| <
//   2^-11 (m = +-1/2, |r*| near pi/2) all four differences may round: rho
//   <= 4.0001 u.
// - C = (w q) r against C* = w* Q(w*) r*: 3 rho from r^2 and r, u from w,
//   0.15 (2 rho + u) from Q's slope (|w Q'/Q| < 0.141 on these rows), 1.5 u
//   from the roundings of q (c0 dominates: |w (c1 + ...)| < 0.021 < 0.141
//   |q|), 2 u from the two products: 11.25 u |C*| (rho = 2.0001 u) or
//   17.9 u |C*| (rho = 4.0001 u).
// - v = r + C rounded: u |v|.
// So |v - v*| <= u (2.0001 |r| + 11.25 |C| + |v|), or u (4.0001 |r| + 17.9
// |C| + |v|) for Cos with |x| < 2^-11. The margin, more than twice that
// plus the emulation's error 2^-65 |z|, is M = 2^-63 (2.05 |rh| + 11.3 |C|
// + 1.3 |zh|), or M = 2^-63 (4.1 |rh| + 18.1 |C| + 1.3 |zh|) (|C| the
// head of the lanes' correction): between about 2^-9 U and 2^-6 U. About 3.6 % of the blocks of
// uniformly drawn arguments go to the x87 steps.
//
// The decision: z = zh + zl, zh the double nearest z, U the ulp of the
// double just below |zh| (half of zh's ulp where |zh| is a power of two).
// When |zl| < U/2 - M, v lies on the same side of every rounding midpoint
// as z, and the x87 steps store zh (sign-flipped with N). The elements
// that the lanes store are normal, with 2^-200 <= |x| < 128000 (the
// hand-over bound): every x87 step sees normal operands and results, so the
// only flag the steps raise for them is inexact (by (1)). Any other element
// (zero, subnormal, large, infinity, NaN) or one that fails a test sends its
// block to the x87 steps.
//
// The SinCos kernel (sincos_64f.cpp) in the same way: N = rint(x 2/pi), t
// = x (2/pi) rounded, r = (((x - N P1) - N P2) - N P3) - N P4 with pi/2 in
// four parts (23, 21, 22 and 53 significant bits), k = |r 576/pi| rounded,
// and from row k
//   c = (((((d3 w + d2) w + d1) w + d0) w - 1/2) w) + 1,
//   s = ((((e3 w + e2) w + e1) w + e0) w) r + r,
// each step rounded; sin x and cos x are s and c, exchanged for odd N and
// negated as N mod 4 says. N, k, r* and the inexact flag as in (1) and (2)
// (|x - N P1| < 0.8 and |N| >= 1 give |x| > 0.78: the first two differences
// are multiples of 2^-53 below 1, exact, and rho <= 2.0001 u). The lanes
// evaluate c as pairs from d1 on (d3 w + d2 in a double: its rounding
// reaches c at most 2^-68.5) and s as the Sin kernel's sum, |z - v*| <=
// 2^-65 |z| for both.
// - s: as the Sin kernel's v with rho = 2.0001 u (|w S'/S| < 0.04 here):
//   |s - s*| <= u (2.0001 |r| + 11.25 |C| + |s|), margin as there.
// - c (w <= 0.617, |-1/2 + w D| <= 1/2, |w (-1/2 + w D)| <= 0.309): the
//   error of w (2 rho + u relative) moves c by at most 0.309 (5.0002 u) =
//   1.55 u; the roundings of the last three steps add 0.309 u, 0.309 u and
//   u |c|, those of D and of D w below 0.04 u: |c - c*| <= u (|c| + 2.2).
//   Margin M = 2^-63 (1.3 |zc| + 2.25) (c lies in [0.7, 1], so M < 2^-8.1 U).
// A block is stored when all eight results are decided.
#include "real/trig/sin_cos_64f_lanes.h"

#include <atomic>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "real/trig/kernel_constants.h"
#include "real/trig/trig_poly_tables.h"
#include "real/trig/trig_64f_lanes_common.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qmt::sin_cos64_lanes {
namespace {

std::atomic<bool> forceX87{false};

}  // namespace

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

#if defined(__x86_64__)
namespace {

using namespace trig::sin_cos64;
using namespace trig_lanes64;

constexpr double kLastRow = 64.0;
constexpr double kLastPairRow = 144.0;
// M = 2^-63 (a |r| + b |C| + 1.3 |z|): a = 2.05 and b = 11.3 where the
// first two differences of the reduction are exact, a = 4.1 and b = 18.1
// for Cos with |x| < 2^-11.
constexpr double kMarginOfR2 = 2.05 * Pow2(-63);
constexpr double kMarginOfC2 = 11.3 * Pow2(-63);
constexpr double kMarginOfR4 = 4.1 * Pow2(-63);
constexpr double kMarginOfC4 = 18.1 * Pow2(-63);
constexpr double kMarginOfZ = 1.3 * Pow2(-63);
constexpr double kExactSteps = Pow2(-11);
// SinCos's cosine: M = 2^-63 (1.3 |z| + 2.25).
constexpr double kMarginOfCos = 2.25 * Pow2(-63);

// The table's rows as the lanes read them: c0..c3 of row k in one aligned
// 32-byte slot, c4 after them (copied once from the kernel's table).
struct alignas(32) Row {
  double c[4];
  double c4, unused[3];
};
struct Rows {
  Row rows[66];
};
Rows Build() {
  Rows t{};
  const trig::SinPoly64& s = trig::kSinPoly64Table;
  for (int k = 0; k < 66; ++k) {
    for (int j = 0; j < 4; ++j) t.rows[k].c[j] = s.c[j][k];
    t.rows[k].c4 = s.c[4][k];
  }
  return t;
}
const Rows& LaneRows() {
  static const Rows rows = Build();
  return rows;
}

// Four elements after the reduction: r* as a pair, the row of each lane,
// the margin's factor of |r| and the sign; ok the lanes not rejected yet.
struct Reduced {
  __m256d ok, rh, rl, sign, ofR, ofC;
  __m256i k;
};

template <bool kCos>
QMT_LANES Reduced Reduce(const double* src) {
  const __m256d x = _mm256_loadu_pd(src);
  const __m256d ax = Abs(x);
  __m256d ok = And(_mm256_cmp_pd(ax, Set(kSmallest), _CMP_GE_OQ), Less(ax, Set(kHandOver)));

  // N, and m = N or N - 1/2.
  const __m256d p = kCos ? _mm256_mul_pd(_mm256_add_pd(x, D(kHalfPiBits)), D(kInvPiBits))
                         : _mm256_mul_pd(x, D(kInvPiBits));
  const __m256d sn = _mm256_add_pd(p, Set(kShifter52));
  const __m256d nd = _mm256_sub_pd(sn, Set(kShifter52));
  const __m256d af = Abs(_mm256_sub_pd(p, nd));
  ok = And(ok, Less(af, Set(kNearHalf)));
  const __m256d inexact = Less(Set(kNearInteger), af);
  ok = And(ok, kCos ? inexact : Or(inexact, _mm256_cmp_pd(nd, _mm256_setzero_pd(), _CMP_EQ_OQ)));
  const __m256d m = kCos ? _mm256_sub_pd(nd, Set(0.5)) : nd;

  // r* = x - m (P1 + P2 + P3 + P4) as a pair.
  const __m256d neg = Set(-0.0);
  const Dd a = TwoSum(x, _mm256_mul_pd(m, _mm256_xor_pd(D(kPiBits[0]), neg)));
  const Dd b = TwoSum(a.hi, _mm256_mul_pd(m, _mm256_xor_pd(D(kPiBits[1]), neg)));
  const Dd c = TwoSum(b.hi, _mm256_mul_pd(m, _mm256_xor_pd(D(kPiBits[2]), neg)));
  const __m256d p4 = _mm256_mul_pd(m, D(kPiBits[3]));
  const __m256d p4l = _mm256_fmsub_pd(m, D(kPiBits[3]), p4);
  const Dd d = TwoSum(c.hi, _mm256_xor_pd(p4, neg));
  const __m256d low =
      _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(c.lo, d.lo)), p4l);
  const Dd r = FastTwoSum(d.hi, low);
  const __m256d ar = Abs(r.hi);
  ok = And(ok, Or(_mm256_cmp_pd(Set(kSmallestR), ar, _CMP_LE_OQ),
                  _mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_EQ_OQ)));

  // k, clamped to the table (a NaN goes to the last row) for the loads of
  // the elements not taken.
  const __m256d y = _mm256_min_pd(_mm256_mul_pd(ar, D(kScaleBits)), Set(kLastRow));
  const __m256d sk = _mm256_add_pd(y, Set(kShifter52));
  const __m256d kd = _mm256_sub_pd(sk, Set(kShifter52));
  ok = And(ok, Less(Abs(_mm256_sub_pd(y, kd)), Set(kNearHalf)));
  const __m256i k = _mm256_and_si256(_mm256_castpd_si256(sk), _mm256_set1_epi64x(127));

  // The margin's factors of |r| and |C|: Cos with |x| < 2^-11 rounds all
  // four differences of the reduction.
  __m256d ofR = Set(kMarginOfR2), ofC = Set(kMarginOfC2);
  if (kCos) {
    const __m256d exact = _mm256_cmp_pd(ax, Set(kExactSteps), _CMP_GE_OQ);
    ofR = _mm256_blendv_pd(Set(kMarginOfR4), ofR, exact);
    ofC = _mm256_blendv_pd(Set(kMarginOfC4), ofC, exact);
  }
  // The sign: bit 0 of N (the low bit of sn's significand).
  const __m256d sign = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(sn), 63));
  return {ok, r.hi, r.lo, sign, ofR, ofC, k};
}

QMT_LANES __m256d Finish(const Rows& table, const Reduced& red, __m256d* decided) {
  const Dd r = {red.rh, red.rl};
  const __m256d ar = Abs(r.hi);

  // The rows: c0..c3 of each lane by one load, transposed; c4 by scalar loads.
  alignas(32) uint64_t at[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), red.k);
  const Row* rows = table.rows;
  const __m256d l0 = _mm256_load_pd(rows[at[0]].c), l1 = _mm256_load_pd(rows[at[1]].c);
  const __m256d l2 = _mm256_load_pd(rows[at[2]].c), l3 = _mm256_load_pd(rows[at[3]].c);
  const __m256d t0 = _mm256_unpacklo_pd(l0, l1), t1 = _mm256_unpackhi_pd(l0, l1);
  const __m256d t2 = _mm256_unpacklo_pd(l2, l3), t3 = _mm256_unpackhi_pd(l2, l3);
  const __m256d c0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  const __m256d c1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  const __m256d c2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  const __m256d c3 = _mm256_permute2f128_pd(t1, t3, 0x31);
  const __m256d c4 = _mm256_setr_pd(rows[at[0]].c4, rows[at[1]].c4, rows[at[2]].c4, rows[at[3]].c4);

  // w* = r*^2 and Q(w*).
  const __m256d wh = _mm256_mul_pd(r.hi, r.hi);
  const Dd w = {wh, _mm256_fmadd_pd(_mm256_add_pd(r.hi, r.hi), r.lo, _mm256_fmsub_pd(r.hi, r.hi, wh))};
  const Dd q3 = {_mm256_fmadd_pd(c4, wh, c3), _mm256_setzero_pd()};
  const Dd q2 = Step(q3, w, c2);
  const Dd q1 = Step(q2, w, c1);
  const Dd q0 = Step(q1, w, c0);

  // z = r* + (w* Q) r*.
  const Dd corr = Times(Times(q0, w), r);
  const Dd zs = FastTwoSum(r.hi, corr.hi);
  const Dd z = FastTwoSum(zs.hi, _mm256_add_pd(zs.lo, _mm256_add_pd(r.lo, corr.lo)));

  // U: the ulp of the double below |zh|.
  const __m256d az = Abs(z.hi);
  const __m256d ex = And(az, SetBits(0x7FF0000000000000));
  const __m256d halfU = _mm256_mul_pd(
      ex, _mm256_blendv_pd(Set(Pow2(-53)), Set(Pow2(-54)), _mm256_cmp_pd(az, ex, _CMP_EQ_OQ)));
  const __m256d margin = _mm256_fmadd_pd(
      ar, red.ofR, _mm256_fmadd_pd(Abs(corr.hi), red.ofC, _mm256_mul_pd(az, Set(kMarginOfZ))));
  *decided = And(red.ok, Less(Abs(z.lo), _mm256_sub_pd(halfU, margin)));
  return _mm256_xor_pd(z.hi, red.sign);
}

// n elements from src (n a multiple of 4, at most kChunk), in two passes
// over the groups of four (the reduction first, the polynomial and the
// decision after: shorter chains of dependent steps, so that the groups
// overlap): each group the lanes decide in all four elements is stored.
template <bool kCos>
__attribute__((target("avx2,fma"))) uint64_t ChunkAvx2(const double* src, double* dst, int32_t n) {
  const Rows& table = LaneRows();
  Reduced red[kChunk / 4];
  for (int32_t i = 0; i < n; i += 4) red[i / 4] = Reduce<kCos>(src + i);
  uint64_t left = 0;
  for (int32_t i = 0; i < n; i += 4) {
    __m256d decided;
    const __m256d v = Finish(table, red[i / 4], &decided);
    if (_mm256_movemask_pd(decided) == 15)
      _mm256_storeu_pd(dst + i, v);
    else
      left |= uint64_t{1} << (i >> 2);
  }
  return left;
}

// ---- SinCos ---------------------------------------------------------------
// The table's rows as the lanes read them: d0..d3 and e0..e3 of row k in two
// aligned 32-byte slots (copied once from the kernel's table).
struct alignas(64) PairRow {
  double d[4], e[4];
};
struct PairRows {
  PairRow rows[146];
};
PairRows BuildPairRows() {
  PairRows t{};
  const trig::SinCosPoly64& s = trig::kSinCosPoly64Table;
  for (int k = 0; k < 146; ++k)
    for (int j = 0; j < 4; ++j) {
      t.rows[k].d[j] = s.c[j][k];
      t.rows[k].e[j] = s.c[4 + j][k];
    }
  return t;
}
const PairRows& LanePairRows() {
  static const PairRows rows = BuildPairRows();
  return rows;
}

// Four 32-byte slots transposed: out[j] holds element j of each slot.
QMT_LANES void Transpose(const double* a, const double* b, const double* c, const double* d,
                         __m256d out[4]) {
  const __m256d l0 = _mm256_load_pd(a), l1 = _mm256_load_pd(b);
  const __m256d l2 = _mm256_load_pd(c), l3 = _mm256_load_pd(d);
  const __m256d t0 = _mm256_unpacklo_pd(l0, l1), t1 = _mm256_unpackhi_pd(l0, l1);
  const __m256d t2 = _mm256_unpacklo_pd(l2, l3), t3 = _mm256_unpackhi_pd(l2, l3);
  out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

struct PairReduced {
  __m256d ok, rh, rl, n;  // n: N + 1.5 2^52 (its low bits are those of N)
  __m256i k;
};

QMT_LANES PairReduced ReducePair(const double* src) {
  namespace sc = trig::sincos64;
  const __m256d x = _mm256_loadu_pd(src);
  const __m256d ax = Abs(x);
  __m256d ok = And(_mm256_cmp_pd(ax, Set(kSmallest), _CMP_GE_OQ), Less(ax, Set(kHandOver)));

  const HalfPiReduced h = ReduceByHalfPi(x, ok, D(sc::kTwoOverPiBits), D(sc::kHalfPiBits[0]),
                                          D(sc::kHalfPiBits[1]), D(sc::kHalfPiBits[2]),
                                          D(sc::kHalfPiBits[3]));
  ok = h.ok;
  const __m256d ar = Abs(h.rh);
  const __m256d y = _mm256_min_pd(_mm256_mul_pd(ar, D(sc::kScaleBits)), Set(kLastPairRow));
  const __m256d sk = _mm256_add_pd(y, Set(kShifter52));
  const __m256d kd = _mm256_sub_pd(sk, Set(kShifter52));
  ok = And(ok, Less(Abs(_mm256_sub_pd(y, kd)), Set(kNearHalf)));
  const __m256i k = _mm256_and_si256(_mm256_castpd_si256(sk), _mm256_set1_epi64x(255));
  return {ok, h.rh, h.rl, h.sn, k};
}

QMT_LANES __m256d FinishPair(const PairRows& table, const PairReduced& red, __m256d* sinOut,
                             __m256d* cosOut) {
  const Dd r = {red.rh, red.rl};
  const __m256d ar = Abs(r.hi);
  alignas(32) uint64_t at[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), red.k);
  const PairRow* rows = table.rows;
  __m256d dc[4], ec[4];
  Transpose(rows[at[0]].d, rows[at[1]].d, rows[at[2]].d, rows[at[3]].d, dc);
  Transpose(rows[at[0]].e, rows[at[1]].e, rows[at[2]].e, rows[at[3]].e, ec);

  const __m256d wh = _mm256_mul_pd(r.hi, r.hi);
  const Dd w = {wh, _mm256_fmadd_pd(_mm256_add_pd(r.hi, r.hi), r.lo, _mm256_fmsub_pd(r.hi, r.hi, wh))};

  // cos r* = 1 + w (-1/2 + w (d0 + w (d1 + w (d2 + w d3)))).
  const Dd f = {_mm256_fmadd_pd(dc[3], wh, dc[2]), _mm256_setzero_pd()};
  const Dd e1 = Step(f, w, dc[1]);
  const Dd d0 = Step(e1, w, dc[0]);
  const Dd g = Step(d0, w, Set(-0.5));
  const Dd cz = Step(g, w, Set(1.0));
  const Dd cv = FastTwoSum(cz.hi, cz.lo);

  // sin r* = r + (w (e0 + w (e1 + w (e2 + w e3)))) r.
  const Dd t = {_mm256_fmadd_pd(ec[3], wh, ec[2]), _mm256_setzero_pd()};
  const Dd t1 = Step(t, w, ec[1]);
  const Dd t0 = Step(t1, w, ec[0]);
  const Dd corr = Times(Times(t0, w), r);
  const Dd zs = FastTwoSum(r.hi, corr.hi);
  const Dd sv = FastTwoSum(zs.hi, _mm256_add_pd(zs.lo, _mm256_add_pd(r.lo, corr.lo)));

  const __m256d sinMargin = _mm256_fmadd_pd(
      ar, Set(kMarginOfR2),
      _mm256_fmadd_pd(Abs(corr.hi), Set(kMarginOfC2), _mm256_mul_pd(Abs(sv.hi), Set(kMarginOfZ))));
  const __m256d cosMargin = _mm256_fmadd_pd(Abs(cv.hi), Set(kMarginOfZ), Set(kMarginOfCos));
  const __m256d ok = And(red.ok, And(Decided(sv, sinMargin), Decided(cv, cosMargin)));

  // N mod 4: odd swaps the two; sin x is negated for N mod 4 = 2, 3, cos x
  // for N mod 4 = 1, 2.
  const __m256i nb = _mm256_castpd_si256(red.n);
  const __m256d odd = _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_setzero_si256(),
                                                           _mm256_and_si256(nb, _mm256_set1_epi64x(1))));
  const __m256i n1 = _mm256_srli_epi64(nb, 1);
  const __m256i n0 = _mm256_and_si256(nb, _mm256_set1_epi64x(1));
  const __m256d sinSign = _mm256_castsi256_pd(_mm256_slli_epi64(n1, 63));
  const __m256d cosSign = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_xor_si256(n1, n0), 63));
  *sinOut = _mm256_xor_pd(_mm256_blendv_pd(sv.hi, cv.hi, odd), sinSign);
  *cosOut = _mm256_xor_pd(_mm256_blendv_pd(cv.hi, sv.hi, odd), cosSign);
  return ok;
}

__attribute__((target("avx2,fma"))) uint64_t PairChunkAvx2(const double* src, double* sinDst,
                                                           double* cosDst, int32_t n) {
  const PairRows& table = LanePairRows();
  PairReduced red[kChunk / 4];
  for (int32_t i = 0; i < n; i += 4) red[i / 4] = ReducePair(src + i);
  uint64_t left = 0;
  for (int32_t i = 0; i < n; i += 4) {
    __m256d sv, cv;
    const __m256d ok = FinishPair(table, red[i / 4], &sv, &cv);
    if (_mm256_movemask_pd(ok) == 15) {
      _mm256_storeu_pd(sinDst + i, sv);
      _mm256_storeu_pd(cosDst + i, cv);
    } else {
      left |= uint64_t{1} << (i >> 2);
    }
  }
  return left;
}

bool HasAvx2Fma() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

}  // namespace

bool LanesApply(const double* src, const double* dst, int32_t len) {
  if (len < 4 || !HasAvx2Fma() || forceX87.load(std::memory_order_relaxed)) return false;
  // Rounding to nearest, no FTZ or DAZ, every exception masked.
  if ((ReadMxcsr() & 0xFFC0) != fpenv::kMxcsrExceptionMasks) return false;
  if ((ReadX87ControlWord() & fpenv::kX87ExceptionMasks) != fpenv::kX87ExceptionMasks) return false;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return d == s || d + bytes <= s || s + bytes <= d;
}

uint64_t SinChunk(const double* src, double* dst, int32_t n) { return ChunkAvx2<false>(src, dst, n); }
uint64_t CosChunk(const double* src, double* dst, int32_t n) { return ChunkAvx2<true>(src, dst, n); }

bool PairLanesApply(const double* src, const double* sinDst, const double* cosDst, int32_t len) {
  if (!LanesApply(src, sinDst, len) || !LanesApply(src, cosDst, len)) return false;
  const uintptr_t s = reinterpret_cast<uintptr_t>(sinDst), c = reinterpret_cast<uintptr_t>(cosDst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return s + bytes <= c || c + bytes <= s;
}

uint64_t SinCosChunk(const double* src, double* sinDst, double* cosDst, int32_t n) {
  return PairChunkAvx2(src, sinDst, cosDst, n);
}

#else

bool LanesApply(const double*, const double*, int32_t) { return false; }
uint64_t SinChunk(const double*, double*, int32_t n) { return n == 0 ? 0 : ~uint64_t{0} >> (64 - n / 4); }
uint64_t CosChunk(const double*, double*, int32_t n) { return n == 0 ? 0 : ~uint64_t{0} >> (64 - n / 4); }
bool PairLanesApply(const double*, const double*, const double*, int32_t) { return false; }
uint64_t SinCosChunk(const double*, double*, double*, int32_t n) {
  return n == 0 ? 0 : ~uint64_t{0} >> (64 - n / 4);
}

#endif

}  // namespace qmt::sin_cos64_lanes
