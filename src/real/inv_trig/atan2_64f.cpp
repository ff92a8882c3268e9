// atan2(y, x) for double arrays (A50 and A53 share the kernel).
//
// Method, on the x87 unit with a 64-bit significand (rounded to double when
// stored), four elements per step, then one at a time. A block with an
// element whose |x| or |y| has its high word below 0x00200000 (below
// 2^-1021, zeros included) or above 0x7FB00000 (above about 2^1020,
// infinities and NaNs included) is computed whole by the partial-arctangent
// instruction fpatan, which gives every special value of atan2 (the C99
// table: atan2(+-0, -0) = +-pi, atan2(+-inf, -inf) = +-3pi/4, NaNs quiet).
//
// Otherwise, with ax = |x|, ay = |y|, the ratio ay/ax is reduced around the
// points of the double Atan kernel without dividing: j = 4 when the high
// word of ay exceeds that of 2.4375 ax, otherwise j = the number of the
// multiples 0.4375 ax, 0.6875 ax, 1.1875 ax whose high word that of ay
// exceeds;
//   j = 4:  r = -ax/ay;   j < 4:  r = (ay - c_j ax) / (ax + c_j ay),
// then with the series s1, s2 of the double Atan kernel
//   theta = atanhi_j - (((s1 + s2) r - atanlo_j) - r)   (atan(ay/ax)),
//   result = (atanhi_j - ((((s1 + s2) r - atanlo_j) - r) - sx pi_lo)) sx + pi_hi,
// where sx = -1, pi_hi + pi_lo = pi for x with its sign bit set (sx = 1 and
// zeros otherwise), which is pi - theta or theta; the sign bit of y is ORed
// into the stored result.
//
// Measured against MPFR (samples): 0.56 ulp (y = 0x1.b63d0428fd164p-2, got
// 0x1.a3890365a662ap-2, want ...629p-2).
//
// Where the processor has AVX2 and FMA, ordinary blocks are computed on
// packed doubles that reproduce the x87 results (see the lanes below); the
// x87 steps stay for every element the lanes cannot decide.
#pragma GCC diagnostic ignored "-Wpsabi"  // 32-byte lanes never cross a call (forced inline)

#include <immintrin.h>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/sse_for_x87.h"
#include "frame/x87.h"
#include "real/inv_trig/inv_trig_common.h"
#include "real/inv_trig/lanes_64f.h"

namespace qmt::kernels {
namespace {

struct Atan2Constants {
  double c[5];
  double hi[5], lo[5];
  double bound[4];  // multiples of ax: 0.4375, 0.6875, 1.1875, 2.4375
  double aT[11];
  double pi, piLo;
};
const Atan2Constants kC = {
    {0.0, 0.5, 1.0, 1.5, 0.0},
    {0.0, 0x1.dac670561bb4fp-2, 0x1.921fb54442d18p-1, 0x1.f730bd281f69bp-1, 0x1.921fb54442d18p+0},
    {0.0, 0x1.a2b7f222f65e2p-56, 0x1.1a62633145c07p-55, 0x1.007887af0cbbdp-56,
     0x1.1a62633145c07p-54},
    {0.4375, 0.6875, 1.1875, 2.4375},
    {0x1.5555555555509p-2,   // aT0  0.3333333333333291
     -0x1.999999998e492p-3,  // aT1  -0.19999999999871371
     0x1.2492491fdfc9cp-3,   // aT2  0.1428571427204347
     -0x1.c71c6fd40e520p-4,  // aT3  -0.11111110384890255
     0x1.745cdae905490p-4,   // aT4  0.090908866041291114
     -0x1.3b0f1459b9fd4p-4,  // aT5  -0.076918677801244784
     0x1.10d58403897a0p-4,   // aT6  0.066609874419184312
     -0x1.ddd7216b6a1b8p-5,  // aT7  -0.058330121300346816
     0x1.9785816ac714dp-5,   // aT8  0.049746277587675004
     -0x1.2ad8f0c29b3cbp-5,  // aT9  -0.03648039840195557
     0x1.0a0140b247b6ep-6},  // aT10 0.016235650234303227
    0x1.921fb54442d18p+1,    // pi 3.1415926535897931
    0x1.1a62633145c06p-53,   // 1.224646799147353e-16
};

// sx, pi_hi, pi_lo by the sign bit of x (a load instead of a branch on a
// sign that is as often set as not).
struct Quadrant {
  double sx, hi, lo;
};
const Quadrant kQuadrants[2] = {{1.0, 0.0, 0.0}, {-1.0, kC.pi, kC.piLo}};

// Zeros, tiny, huge, infinite and NaN elements go to fpatan.
inline bool Special(double y, double x) {
  const uint32_t hx = HighWord(x) & 0x7FFFFFFF, hy = HighWord(y) & 0x7FFFFFFF;
  return hx - 0x00200000u > 0x7FB00000u - 0x00200000u || hy - 0x00200000u > 0x7FB00000u - 0x00200000u;
}

inline double Evaluate(double y, double x) {
  const double axd = DoubleOf(BitsOf(x) & 0x7FFFFFFFFFFFFFFFull);
  const uint32_t hy = HighWord(y) & 0x7FFFFFFF;
  const long double ax = x87::Fabs(x), ay = x87::Fabs(y);
  long double r;
  int j;
  if (hy > HighWord(kC.bound[3] * axd)) {
    j = 4;
    r = -(ax / ay);
  } else {
    j = (hy > HighWord(kC.bound[0] * axd)) + (hy > HighWord(kC.bound[1] * axd)) +
        (hy > HighWord(kC.bound[2] * axd));
    r = (ay - kC.c[j] * ax) / (ax + kC.c[j] * ay);
  }
  const double* aT = kC.aT;
  const long double z = r * r;
  const long double w = z * z;
  long double e = aT[10] * w + aT[8];
  e = e * w + aT[6];
  e = e * w + aT[4];
  e = e * w + aT[2];
  e = e * w + aT[0];
  const long double s1 = z * e;
  long double o = aT[9] * w + aT[7];
  o = o * w + aT[5];
  o = o * w + aT[3];
  o = o * w + aT[1];
  const long double s2 = w * o;
  const Quadrant& q = kQuadrants[HighWord(x) >> 31];
  const long double t = (((s1 + s2) * r - kC.lo[j]) - r) - q.sx * q.lo;
  const double v = static_cast<double>((kC.hi[j] - t) * q.sx + q.hi);
  return DoubleFromWords(HighWord(v) | (HighWord(y) & 0x80000000u), LowWord(v));
}

inline double Partial(double y, double x) { return static_cast<double>(x87::Fpatan(y, x)); }

// ---- the ordinary blocks on AVX2 and FMA lanes ----------------------------
// The steps above in exact arithmetic give v*; the x87 unit stores v, its
// value of the same steps with each result rounded to a 64-bit significand
// (u = 2^-64 relative), rounded once to double. The lanes compute z, within
// 0.3 u |v*| of v*, and store RN53(z) wherever that provably is RN53(v).
//
// Bound on |v - v*|. ay - c_j ax and ax + c_j ay are exact on the unit
// (c_j ax has at most 55 bits, ay / ax lies within [0.43, 2.44] for j = 1,
// 2, 3, so both fit in 60 bits; c_0 = 0), so r = r* (1 + e), |e| <= u.
// |r| <= 0.4375 in every interval, and with S = s1 + s2 = z P(z),
// P(z) = aT0 + aT1 z + ... + aT10 z^10, |S r| <= 0.064 |r|. z, w carry 3u
// and 7u; E and O 1.1u each; s1 5.1u, s2 9.1u with |s2| <= 0.115 s1 of the
// other sign, so S 8u, S r 10u, which is 0.64u |r|. The five roundings
// after it (- atanlo, - r, - sx pilo, atanhi -, + pihi) each add u of their
// own magnitude:
//   x positive, j = 0: atanhi = atanlo = pilo = pihi = 0, so only - r
//     rounds (u |v|); with |r| <= 1.07 |v|: 1.07u + 0.68u + u = 2.75u |v|;
//   x positive, j > 0: |v| >= 0.41 and |r| <= 0.36 |v| in each interval:
//     0.36 (1 + 0.64 + 2) u + u = 2.31u |v|;
//   x negative: |v| >= pi/2 >= theta, |r| <= 0.28 |v|: the steps up to
//     - sx pilo 0.28 (1.64 + 2)u, atanhi - 1u, + pihi 1u: 3.02u |v|.
// So |v - v*| <= 3.1 u |v*| (second-order terms included); measured over
// 10^6 inputs over the intervals against MPFR: at most 1.94 u.
//
// The lanes: r = N / D as a double-double (one division for 1 / D_hi and a
// correction from the exact residual, 2^-100 relative), z = r^2 as a
// double-double, aT3 + aT4 z + ... + aT10 z^7 in double by Estrin's scheme
// (three roundings of at most 2^-57 each on its value near aT3, so 2^-55.3
// with the error of z), the steps for aT2, aT1, aT0 in double-double (each
// multiplies the error before it by |z| <= 0.19: 2^-62.5 on P), then z P,
// r z P, theta and pi - theta with exact sums: |z - v*| <= 0.084 |r| 2^-62.5
// + 2^-100 |v*| <= 0.3u |v*|. Together 3.4u |v*| < 2^-62.2 |z_hi|.
//
// Decision: z = z_hi + z_lo after a last exact sum; H is half the ulp of
// the double below z_hi; with the margin m = 2^-61 z_hi (above twice the
// bound) the lane is taken only if m < |z_lo| < H - m (the rounding of
// |z_lo| + m, 2^-106 |z_hi|, is far inside the slack). Then v lies strictly
// between z_hi - H and z_hi + H and is not z_hi: RN53(v) = z_hi, and the
// store was inexact (as it is on the unit). A lane outside these tests, or
// whose result is below 2^-900, is computed by the x87 steps of that
// element (the steps of one element do not depend on the others of its
// block); a block with an |x| or |y| outside [2^-960, 2^960) (where 1 / D
// could leave the normal range; below 2^-900 the lanes' underflowing tail
// terms are far below the margin), a special one included, goes whole to
// the x87 steps as before. About 1.1 % of the elements go to the x87 steps
// (inputs in [-10, 10]).
//
// Flags: the lanes raise only the precision flag (and intermediate ones in
// MXCSR, which the caller puts back); the x87 steps raise the precision flag
// of the unit for every element, and the precision flag of MXCSR where one
// of their SSE products of a bound by ax is inexact (2.4375 ax always, the
// other three when j < 4); the lanes report the same from the exact
// residual of each product.
#define QMT_LANES QMT_LANES64
using namespace inv_trig::lanes64;

QMT_LANES __m256d L(double v) { return _mm256_set1_pd(v); }

// The constants of the lanes, copied from kC.
struct LaneConstants {
  Quad bound[4], c[4], hi[5], lo[5], aT[11], pi, piLo, one, lowest, above, tiny, margin;
};
LaneConstants MakeLaneConstants() {
  LaneConstants l;
  for (int k = 0; k < 4; ++k) l.bound[k] = Q(kC.bound[k]), l.c[k] = Q(kC.c[k]);
  for (int k = 0; k < 5; ++k) l.hi[k] = Q(kC.hi[k]), l.lo[k] = Q(kC.lo[k]);
  for (int k = 0; k < 11; ++k) l.aT[k] = Q(kC.aT[k]);
  l.pi = Q(kC.pi);
  l.piLo = Q(kC.piLo);
  l.one = Q(1.0);
  l.lowest = Q(0x1p-960);  // the lanes' range of |x| and |y|
  l.above = Q(0x1p960);
  l.tiny = Q(0x1p-900);    // the smallest result they store
  l.margin = Q(0x1p-61);   // the decision's margin relative to the result
  return l;
}
const LaneConstants kL = MakeLaneConstants();

// high word of a > high word of b, per lane (both positive).
QMT_LANES __m256d HighAbove(__m256d a, __m256d b) {
  const __m256i ha = _mm256_srli_epi64(_mm256_castpd_si256(a), 32);
  const __m256i hb = _mm256_srli_epi64(_mm256_castpd_si256(b), 32);
  return _mm256_castsi256_pd(_mm256_cmpgt_epi64(ha, hb));
}
QMT_LANES __m256d Inexact(const Quad& b, __m256d a, __m256d p) {
  return _mm256_cmp_pd(_mm256_fmsub_pd(L(b), a, p), _mm256_setzero_pd(), _CMP_NEQ_UQ);
}

// t[j] by the interval tests (g0 >= g1 >= g2 lane by lane: the bounds
// increase); t[0] = 0.
QMT_LANES __m256d Pick(const Quad* t, __m256d g0, __m256d g1, __m256d g2) {
  __m256d v = _mm256_and_pd(g0, L(t[1]));
  v = _mm256_blendv_pd(v, L(t[2]), g1);
  return _mm256_blendv_pd(v, L(t[3]), g2);
}

// The block of four elements at y, x: stores RN53 of each lane that the
// decision takes and returns the mask of the others (0: all stored), or
// stores nothing and returns kWholeBlock (an element outside the lanes'
// range, or a special one). With Track, ORs into *precision the stored
// lanes where the x87 steps raise MXCSR's precision flag.
template <bool Track>
QMT_LANES int LaneBlock(const double* y, const double* x, double* dst, __m256d* precision) {
  const __m256d abs = Bits(kAbs);
  const __m256d vy = _mm256_loadu_pd(y), vx = _mm256_loadu_pd(x);
  const __m256d ay = _mm256_and_pd(vy, abs), ax = _mm256_and_pd(vx, abs);
  const __m256d lowest = L(kL.lowest), above = L(kL.above);
  const __m256d inRange =
      _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(ax, lowest, _CMP_GE_OQ), _mm256_cmp_pd(ax, above, _CMP_LT_OQ)),
                    _mm256_and_pd(_mm256_cmp_pd(ay, lowest, _CMP_GE_OQ), _mm256_cmp_pd(ay, above, _CMP_LT_OQ)));
  if (_mm256_movemask_pd(inRange) != 0xF) return kWholeBlock;

  // The interval: the same products and high-word tests as the x87 steps.
  const __m256d p3 = _mm256_mul_pd(L(kL.bound[3]), ax);
  const __m256d p0 = _mm256_mul_pd(L(kL.bound[0]), ax);
  const __m256d p1 = _mm256_mul_pd(L(kL.bound[1]), ax);
  const __m256d p2 = _mm256_mul_pd(L(kL.bound[2]), ax);
  const __m256d big = HighAbove(ay, p3);
  const __m256d g0 = HighAbove(ay, p0), g1 = HighAbove(ay, p1), g2 = HighAbove(ay, p2);
  const __m256d c = Pick(kL.c, g0, g1, g2);
  const __m256d hi = _mm256_blendv_pd(Pick(kL.hi, g0, g1, g2), L(kL.hi[4]), big);
  const __m256d lo = _mm256_blendv_pd(Pick(kL.lo, g0, g1, g2), L(kL.lo[4]), big);

  // N = ay - c ax and D = ax + c ay exactly (ay - c ax rounded is exact:
  // the two lie within a factor 2), or -ax and ay.
  const __m256d cx = _mm256_mul_pd(c, ax), cy = _mm256_mul_pd(c, ay);
  const Lanes n = TwoSum(_mm256_sub_pd(ay, cx), _mm256_fnmadd_pd(c, ax, cx));
  const Lanes d = TwoSum(ax, cy);
  const __m256d nh = _mm256_blendv_pd(n.hi, _mm256_xor_pd(ax, Bits(kSign)), big);
  const __m256d nl = _mm256_andnot_pd(big, n.lo);
  const __m256d dh = _mm256_blendv_pd(d.hi, ay, big);
  const __m256d dl = _mm256_andnot_pd(big, _mm256_add_pd(d.lo, _mm256_fmsub_pd(c, ay, cy)));
  // r = q1 + q2.
  const __m256d inv = _mm256_div_pd(L(kL.one), dh);
  const __m256d q1 = _mm256_mul_pd(nh, inv);
  const __m256d rem = _mm256_add_pd(_mm256_fnmadd_pd(q1, dh, nh), _mm256_fnmadd_pd(q1, dl, nl));
  const __m256d q2 = _mm256_mul_pd(rem, inv);
  // z = r^2 and P(z).
  const __m256d zh = _mm256_mul_pd(q1, q1);
  const __m256d zl = _mm256_fmadd_pd(_mm256_add_pd(q1, q1), q2, _mm256_fmsub_pd(q1, q1, zh));
  // aT3 + aT4 z + ... + aT10 z^7 by pairs (Estrin's scheme).
  const Quad* aT = kL.aT;
  const __m256d z2 = _mm256_mul_pd(zh, zh);
  const __m256d e0 = _mm256_fmadd_pd(L(aT[4]), zh, L(aT[3]));
  const __m256d e1 = _mm256_fmadd_pd(L(aT[6]), zh, L(aT[5]));
  const __m256d e2 = _mm256_fmadd_pd(L(aT[8]), zh, L(aT[7]));
  const __m256d e3 = _mm256_fmadd_pd(L(aT[10]), zh, L(aT[9]));
  const __m256d f0 = _mm256_fmadd_pd(e1, z2, e0), f1 = _mm256_fmadd_pd(e3, z2, e2);
  const __m256d t = _mm256_fmadd_pd(f1, _mm256_mul_pd(z2, z2), f0);
  Lanes p = Step(aT[2], zh, zl, {t, _mm256_setzero_pd()});
  p = Step(aT[1], zh, zl, p);
  p = Step(aT[0], zh, zl, p);
  // r z P.
  const __m256d m = _mm256_mul_pd(zh, p.hi);
  const __m256d ml = _mm256_add_pd(_mm256_fmsub_pd(zh, p.hi, m), _mm256_fmadd_pd(zh, p.lo, _mm256_mul_pd(zl, p.hi)));
  const __m256d s = _mm256_mul_pd(q1, m);
  const __m256d sl = _mm256_add_pd(_mm256_fmsub_pd(q1, m, s), _mm256_fmadd_pd(q1, ml, _mm256_mul_pd(q2, m)));
  // theta = atanhi + (atanlo + (r - r z P)); for negative x, pi - theta.
  const Lanes a = FastTwoSum(q1, _mm256_xor_pd(s, Bits(kSign)));
  const __m256d al = _mm256_add_pd(a.lo, _mm256_sub_pd(q2, sl));
  const Lanes th = FastTwoSum(hi, a.hi);
  const __m256d tl = _mm256_add_pd(th.lo, _mm256_add_pd(al, lo));
  const Lanes ph = FastTwoSum(L(kL.pi), _mm256_xor_pd(th.hi, Bits(kSign)));
  const __m256d pl = _mm256_add_pd(ph.lo, _mm256_sub_pd(L(kL.piLo), tl));
  const Lanes v = FastTwoSum(_mm256_blendv_pd(th.hi, ph.hi, vx), _mm256_blendv_pd(tl, pl, vx));

  // The decision.
  const __m256d ok = Taken(v, _mm256_mul_pd(v.hi, L(kL.margin)), L(kL.tiny));
  const int left = StoreTaken(dst, ok, _mm256_or_pd(v.hi, _mm256_and_pd(vy, Bits(kSign))));
  if (Track) {
    const __m256d inexact = _mm256_or_pd(
        Inexact(kL.bound[3], ax, p3),
        _mm256_andnot_pd(big, _mm256_or_pd(_mm256_or_pd(Inexact(kL.bound[0], ax, p0), Inexact(kL.bound[1], ax, p1)),
                                           Inexact(kL.bound[2], ax, p2))));
    *precision = _mm256_or_pd(*precision, _mm256_and_pd(ok, inexact));
  }
  return left;
}

// The blocks from i on while the lanes take them: a block whose lanes the
// decision does not all take has the others noted in pending[] (its start
// and the mask of its lanes left) for the x87 steps. Returns the start of
// the first block of the x87 steps whole (*whole set; nothing of it
// stored), or of the last len mod 4 elements, or of the block after the
// one that filled pending[]. *precision (with Track): whether the x87
// steps of the elements stored raise MXCSR's precision flag.
template <bool Track>
__attribute__((target("avx2,fma"), noinline)) int32_t LaneBlocks(const double* y, const double* x, double* dst,
                                                                  int32_t i, int32_t len, Pending* pending,
                                                                  int* count, bool* whole, bool* precision) {
  __m256d pe = _mm256_setzero_pd();
  int n = 0;
  *whole = false;
  for (; len - i >= 4; i += 4) {
    const int rest = LaneBlock<Track>(y + i, x + i, dst + i, &pe);
    if (__builtin_expect(rest == kWholeBlock, 0)) {
      *whole = true;
      break;
    }
    pending[n] = {i, rest};
    n += rest != 0;
    if (__builtin_expect(n == kPending, 0)) {
      i += 4;
      break;
    }
  }
  *count = n;
  *precision = Track && _mm256_movemask_pd(pe) != 0;
  return i;
}

// Whether the lanes may run for this call: AVX2 and FMA, the caller's
// floating-point state, and no destination that overlaps a source other
// than by being it.
bool LanesApply(const double* y, const double* x, const double* dst, int32_t len) {
  return inv_trig::UseLanes64() && StateAllows() && Apart(dst, y, len) && Apart(dst, x, len);
}

}  // namespace

Status Atan2_64f(const double* y, const double* x, double* dst, int32_t len) {
  return Frame2_1<Guard::X87_64>(y, x, dst, len, [&](Reporter<double>&) {
    auto tryBlock = [&](int32_t i) {
      if (Special(y[i], x[i]) | Special(y[i + 1], x[i + 1]) | Special(y[i + 2], x[i + 2]) |
          Special(y[i + 3], x[i + 3]))
        return false;
      const double r0 = Evaluate(y[i], x[i]);
      const double r1 = Evaluate(y[i + 1], x[i + 1]);
      const double r2 = Evaluate(y[i + 2], x[i + 2]);
      const double r3 = Evaluate(y[i + 3], x[i + 3]);
      dst[i] = r0;
      dst[i + 1] = r1;
      dst[i + 2] = r2;
      dst[i + 3] = r3;
      return true;
    };
    auto tryOne = [&](int32_t i) {
      if (Special(y[i], x[i])) return false;
      dst[i] = Evaluate(y[i], x[i]);
      return true;
    };
    auto special = [&](int32_t i, int n) {
      for (int l = 0; l < n; ++l) dst[i + l] = Partial(y[i + l], x[i + l]);
    };
    if (LanesApply(y, x, dst, len)) {
      // Runs of blocks on the lanes; a block they do not take, and the
      // last elements, go to the x87 steps as before.
      auto runs = RunSteps(
          [&](int32_t i) {
            for (;;) {
              Pending pending[kPending];
              int count;
              bool whole, precision;
              const uint32_t mxcsr = ReadMxcsr();
              const int32_t end = (mxcsr & SseForX87Scope::kPrecisionFlag)
                                      ? LaneBlocks<false>(y, x, dst, i, len, pending, &count, &whole, &precision)
                                      : LaneBlocks<true>(y, x, dst, i, len, pending, &count, &whole, &precision);
              WriteMxcsr(precision ? mxcsr | SseForX87Scope::kPrecisionFlag : mxcsr);
              if (end > i) x87::RaiseInexact();
              // The lanes the decision left, from the x87 steps (their
              // sources are not stored to: a destination is its source or
              // apart from it).
              for (int k = 0; k < count; ++k)
                for (int l = 0; l < 4; ++l)
                  if (pending[k].lanes & (1 << l)) {
                    const int32_t e = pending[k].at + l;
                    dst[e] = Evaluate(y[e], x[e]);
                  }
              i = end;
              if (whole || len - i < 4) return i;
            }
          },
          tryOne,
          [&](int32_t i, int n) {
            if (n == 4 && tryBlock(i)) return;
            special(i, n);
          });
      BlocksOrWhole<4, Walk::Runs>(len, runs);
      return;
    }
    auto k = WholeBlockSteps(tryBlock, tryOne, special);
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
