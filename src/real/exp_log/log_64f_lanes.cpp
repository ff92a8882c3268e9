// The decided lanes of the double Ln and Log10 kernels (see
// log_64f_lanes.h for the method, the bound and the margin).
#include "real/exp_log/log_64f_lanes.h"

#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include "frame/bits.h"

namespace qmt::log64 {
namespace {

LaneConstants Make(const log_tables::LogRow* rows, uint64_t k1, uint64_t k2,
                   const uint64_t (&q)[6], const uint64_t (&s)[6]) {
  LaneConstants c{rows, DoubleOf(k1), DoubleOf(k2), {}, {}};
  for (int n = 0; n < 6; ++n) {
    c.q[n] = DoubleOf(q[n]);
    c.s[n] = DoubleOf(s[n]);
  }
  return c;
}

std::atomic<bool> forceX87{false};

}  // namespace

const LaneConstants& LnLanes() {
  static const LaneConstants c = Make(log_tables::LogTable256, kLn2HeadBits, kLn2TailBits,
                                      log_tables::kLnQ, log_tables::kLnS);
  return c;
}

const LaneConstants& Log10Lanes() {
  static const LaneConstants c = Make(log_tables::Log10Table256, kLog2HeadBits, kLog2TailBits,
                                      log_tables::kLog10Q, log_tables::kLog10S);
  return c;
}

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

#if defined(__x86_64__)

namespace {

#define QMT_LANES inline __attribute__((always_inline, target("avx2,fma")))

struct DD {
  __m256d hi, lo;
};

// a + b exactly, |a| >= |b| or a = 0.
QMT_LANES DD QuickSum(__m256d a, __m256d b) {
  const __m256d s = _mm256_add_pd(a, b);
  return {s, _mm256_sub_pd(b, _mm256_sub_pd(s, a))};
}

QMT_LANES __m256d Broadcast(double v) { return _mm256_set1_pd(v); }

// r (c0 + r (c1 + ... + r c5)) for |r| < 2^-8 and r = rh + rl (|rl| <=
// 2^-53 |rh|), as r t with t = c0 + c1 r + r^2 t2 in double-double: c0 +
// c1 rh exactly (an FMA residual and a quick sum, |c0| > 2^8 |c1 r|), the
// rest (c1 rl, r^2 t2 with t2 = c2 + c3 r + r^2 (c4 + c5 r) from rh, below
// 2^-17.6 |t|) in the low part; then r t with the head product's residual.
// The roundings of t2, of r^2 and r^2 t2, of the low part of t and the two
// of the product's low part are each at most 2^-53 2^-17.6 |p| = 2^-70.6
// |p|, the dropped rl tl and the use of rh in t2 far less: with the two
// roundings of z's low part (log_64f_lanes.h), under 2^-67.5 |p|.
QMT_LANES DD Polynomial(DD r, const __m256d (&c)[6]) {
  const __m256d g = _mm256_mul_pd(c[1], r.hi);
  const __m256d gl = _mm256_fmadd_pd(c[1], r.lo, _mm256_fmsub_pd(c[1], r.hi, g));
  const __m256d r2 = _mm256_mul_pd(r.hi, r.hi);
  const __m256d t2 = _mm256_fmadd_pd(r2, _mm256_fmadd_pd(c[5], r.hi, c[4]),
                                     _mm256_fmadd_pd(c[3], r.hi, c[2]));
  const DD t0 = QuickSum(c[0], g);
  const DD t{t0.hi, _mm256_add_pd(_mm256_add_pd(t0.lo, gl), _mm256_mul_pd(r2, t2))};
  const __m256d ph = _mm256_mul_pd(r.hi, t.hi);
  return {ph, _mm256_fmadd_pd(r.lo, t.hi, _mm256_fmadd_pd(r.hi, t.lo, _mm256_fmsub_pd(r.hi, t.hi, ph)))};
}

// The table rows of four elements as three lane values.
struct Rows4 {
  __m256d a, b, r;
};

// The rows of src[0..3], from scalar indexes: four 16-byte loads of (A, B)
// and four of R.
QMT_LANES Rows4 RowsOf(const log_tables::LogRow* rows, const double* src) {
  const log_tables::LogRow* row[4];
  for (int l = 0; l < 4; ++l) {
    uint64_t bits;
    __builtin_memcpy(&bits, src + l, 8);
    row[l] = rows + ((bits >> 44) & 255);
  }
  const __m256d ab02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&row[0]->a)),
                                            _mm_loadu_pd(&row[2]->a), 1);
  const __m256d ab13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&row[1]->a)),
                                            _mm_loadu_pd(&row[3]->a), 1);
  const __m128d r01 = _mm_loadh_pd(_mm_load_sd(&row[0]->r), &row[1]->r);
  const __m128d r23 = _mm_loadh_pd(_mm_load_sd(&row[2]->r), &row[3]->r);
  return {_mm256_unpacklo_pd(ab02, ab13), _mm256_unpackhi_pd(ab02, ab13),
          _mm256_insertf128_pd(_mm256_castpd128_pd256(r01), r23, 1)};
}

constexpr int64_t kSmallestNormal = 0x0010000000000000;
constexpr int64_t kInfinity = 0x7FF0000000000000;
constexpr int64_t kNearOneTop = 0x3FEFF;  // bits >> 44 of 0.998046875 <= x < 1
constexpr int64_t kHalfTop = 0x3FE;       // bits >> 52 of 0.5 <= x < 1 (e = -1)
constexpr int64_t kExponent = 0x7FF0000000000000;
constexpr int64_t kLow44 = 0x00000FFFFFFFFFFF;
constexpr int64_t kOneBits = 0x3FF0000000000000;
constexpr int64_t kTwo52Bits = 0x4330000000000000;
// The margins as multiples of 2^E (U = 2^E 2^-52): 2^-7 U for e = -1,
// 3/512 U elsewhere, and the upper ends (1/2 - margin) U.
constexpr double kMarginHalf = 0x1p-59, kUpperHalf = 0x1p-53 - 0x1p-59;
constexpr double kMargin = 3.0 / 512 * 0x1p-52, kUpper = 0x1p-53 - 3.0 / 512 * 0x1p-52;

// The lanes' constants, in registers.
struct Lanes {
  const log_tables::LogRow* rows;
  __m256d k1, k2, q[6], s[6];
};

QMT_LANES Lanes LanesOf(const LaneConstants& c) {
  Lanes l{c.rows, Broadcast(c.k1), Broadcast(c.k2), {}, {}};
  for (int n = 0; n < 6; ++n) {
    l.q[n] = Broadcast(c.q[n]);
    l.s[n] = Broadcast(c.s[n]);
  }
  return l;
}

// Four elements: zh = RN(z), the double to store, and the decided lanes
// as movemask bits.
struct Values {
  __m256d zh;
  int decided;
};

QMT_LANES Values Evaluate(const Lanes& c, const double* src, const Rows4& row) {
  const __m256i b = _mm256_castpd_si256(_mm256_loadu_pd(src));
  // Positive, normal and finite: 2^-1022 <= x < inf as signed bits.
  const __m256i ordinary =
      _mm256_and_si256(_mm256_cmpgt_epi64(b, _mm256_set1_epi64x(kSmallestNormal - 1)),
                       _mm256_cmpgt_epi64(_mm256_set1_epi64x(kInfinity), b));
  const __m256i top12 = _mm256_srli_epi64(b, 52);
  // e from the exponent field, exactly, through 2^52.
  const __m256d e = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(top12, _mm256_set1_epi64x(kTwo52Bits))),
      Broadcast(0x1p52 + 1023.0));
  const __m256d m = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_and_si256(b, _mm256_set1_epi64x(kLow44)), _mm256_set1_epi64x(kOneBits)));
  const __m256d d = _mm256_sub_pd(m, Broadcast(1.0));  // exact
  const __m256d rh = _mm256_mul_pd(d, row.r);
  DD p = Polynomial(DD{rh, _mm256_fmsub_pd(d, row.r, rh)}, c.q);
  // w = e k1 + A_j + (e k2 + B_j): e k1 exact, and |e k1| >= A_j unless e = 0.
  const DD wk = QuickSum(_mm256_mul_pd(e, c.k1), row.a);
  DD w{wk.hi, _mm256_add_pd(wk.lo, _mm256_fmadd_pd(e, c.k2, row.b))};
  const __m256i near = _mm256_cmpeq_epi64(_mm256_srli_epi64(b, 44), _mm256_set1_epi64x(kNearOneTop));
  if (!_mm256_testz_si256(near, near)) {
    // Near one, x = (2 - 2^-8 + d) / 2: y = x - 1 = d / 2 - 2^-9 exactly
    // (from d, so that no lane meets x itself); no table, no e K.
    const __m256d y = _mm256_fmadd_pd(d, Broadcast(0.5), Broadcast(-0x1p-9));
    const DD pn = Polynomial(DD{y, _mm256_setzero_pd()}, c.s);
    const __m256d nm = _mm256_castsi256_pd(near);
    p.hi = _mm256_blendv_pd(p.hi, pn.hi, nm);
    p.lo = _mm256_blendv_pd(p.lo, pn.lo, nm);
    w.hi = _mm256_andnot_pd(nm, w.hi);
    w.lo = _mm256_andnot_pd(nm, w.lo);
  }
  // |w| >= |p| (or w = 0): for e = 0 and for e = -1, |ln c_j| and
  // |ln(c_j / 2)| exceed ln(c_(j+1) / c_j); elsewhere |w| > ln 2 - 2^-8.
  const DD s = QuickSum(w.hi, p.hi);
  const DD z = QuickSum(s.hi, _mm256_add_pd(s.lo, _mm256_add_pd(w.lo, p.lo)));
  // U = 2^E 2^-52 for the double below |zh| with exponent E (zh = 0 gives
  // an infinite U and is not decided).
  const __m256d sign = Broadcast(-0.0);
  const __m256i below = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_andnot_pd(sign, z.hi)),
                                         _mm256_set1_epi64x(1));
  const __m256d scale = _mm256_castsi256_pd(_mm256_and_si256(below, _mm256_set1_epi64x(kExponent)));
  const __m256d half = _mm256_castsi256_pd(_mm256_cmpeq_epi64(top12, _mm256_set1_epi64x(kHalfTop)));
  const __m256d low = _mm256_mul_pd(scale, _mm256_blendv_pd(Broadcast(kMargin), Broadcast(kMarginHalf), half));
  const __m256d high = _mm256_mul_pd(scale, _mm256_blendv_pd(Broadcast(kUpper), Broadcast(kUpperHalf), half));
  const __m256d tail = _mm256_andnot_pd(sign, z.lo);
  const __m256d far = _mm256_and_pd(_mm256_cmp_pd(tail, low, _CMP_GT_OQ), _mm256_cmp_pd(tail, high, _CMP_LT_OQ));
  return {z.hi, _mm256_movemask_pd(_mm256_and_pd(far, _mm256_castsi256_pd(ordinary)))};
}

QMT_LANES void StorePair(__m256d z, int k, double* out) {
  _mm_storeu_pd(out, k ? _mm256_extractf128_pd(z, 1) : _mm256_castpd256_pd128(z));
}

// The pairs that the lanes leave, kept for the x87 steps in their order.
struct Left {
  static constexpr int kCapacity = 64;
  int32_t pairs[kCapacity];
  int n = 0;
};

QMT_LANES void Leave(Left& left, int32_t i, PairSteps old, void* context) {
  left.pairs[left.n++] = i;
  if (left.n == Left::kCapacity) {
    old(context, left.pairs, left.n);
    left.n = 0;
  }
}

__attribute__((target("avx2,fma"))) int32_t DecidedPairsAvx2(const LaneConstants& constants,
                                                             const double* src, double* dst,
                                                             int32_t len, PairSteps old,
                                                             void* context, bool* stored) {
  const Lanes c = LanesOf(constants);
  Left left;
  int32_t i = 0;
  bool any = false;  // whether a pair was stored
  // Two blocks a step, the rows of the next two loaded ahead, so that the
  // long chains of one block overlap the others'.
  Rows4 next[2];
  if (len >= 8) next[0] = RowsOf(c.rows, src), next[1] = RowsOf(c.rows, src + 4);
  for (; len - i >= 8; i += 8) {
    const Rows4 row[2] = {next[0], next[1]};
    if (len - i >= 16) next[0] = RowsOf(c.rows, src + i + 8), next[1] = RowsOf(c.rows, src + i + 12);
    const Values v[2] = {Evaluate(c, src + i, row[0]), Evaluate(c, src + i + 4, row[1])};
    const int mask = v[0].decided | v[1].decided << 4;
    if (mask == 0xFF) {
      _mm256_storeu_pd(dst + i, v[0].zh);
      _mm256_storeu_pd(dst + i + 4, v[1].zh);
      any = true;
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      if (((mask >> (2 * k)) & 3) == 3) {
        StorePair(v[k / 2].zh, k % 2, dst + i + 2 * k);
        any = true;
      } else {
        Leave(left, i + 2 * k, old, context);
      }
    }
  }
  if (len - i >= 4) {
    const Values v = Evaluate(c, src + i, RowsOf(c.rows, src + i));
    for (int k = 0; k < 2; ++k) {
      if (((v.decided >> (2 * k)) & 3) == 3) {
        StorePair(v.zh, k, dst + i + 2 * k);
        any = true;
      } else {
        Leave(left, i + 2 * k, old, context);
      }
    }
    i += 4;
  }
  if (left.n > 0) old(context, left.pairs, left.n);
  *stored = any;
  return i;
}

}  // namespace

bool LanesAvailable() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2 && !forceX87.load(std::memory_order_relaxed);
}

int32_t DecidedPairs(const LaneConstants& c, const double* src, double* dst, int32_t len,
                     PairSteps old, void* context, bool* stored) {
  return DecidedPairsAvx2(c, src, dst, len, old, context, stored);
}

#else

bool LanesAvailable() { return false; }

int32_t DecidedPairs(const LaneConstants&, const double*, double*, int32_t, PairSteps, void*,
                     bool* stored) {
  *stored = false;
  return 0;
}

#endif

}  // namespace qmt::log64
