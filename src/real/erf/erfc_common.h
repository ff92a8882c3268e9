// The element routine of the Erfc kernels, for the double kernel and for
// the float one (a float is widened exactly, its double result rounded to
// float when stored; it has its own two thresholds and no subnormal step).
// See erfc_tables.h for the method.
//
// Everything runs in SSE double arithmetic, which gives the bits of the x87
// unit under a 53-bit significand here: every intermediate stays in the
// normal double range (the smallest are products of two low parts, above
// 2^-300), 2^m stays normal wherever it is used (m >= -1017 below
// 26.543258454250982, and beyond it the scale is 2^(m + 200)), and the only
// subnormal results are formed by a product with a power of two, where a
// 53-bit x87 value stored to double and the SSE product round alike.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "real/erf/erf_isa.h"
#include "real/erf/erfc_tables.h"
#include "frame/fpenv.h"

#define QMT_ERFC_INLINE inline __attribute__((always_inline))

namespace qmt::erfc_detail {

using namespace erfc_tables;
using exact::FastTwoSum;
using exact::PairOf;
using exact::Split;
using exact::TwoSum;

// Q(a - p) of row e in double-double: (h, l).
QMT_ERFC_INLINE PairOf<double> Polynomial(const double* r, double a) {
  const auto tt = TwoSum(a, r[kNegPoint]);
  const double t = tt.hi;
  const auto ts = Split(t);
  const double th = ts.hi, tau = tt.lo + ts.lo;  // t + tl = th + tau
  double q = r[kB15];
  for (int k = kB15 - 1; k >= kB6; --k) q = q * t + r[k];
  q = q * t;
  const auto s5 = FastTwoSum(r[kB5Hi], q);
  double h = s5.hi, l = s5.lo + r[kB5Lo];
  // (h + l) (th + tau) + bk for k = 4 .. 0; the product's low terms in Z.
  // The sum bk + P takes the exact two-sum of either order: where the
  // expansion point lies outside its interval (rows 3 and 4, p = 1.25 on
  // [0.68, 1] and p = 1.5 on [1, 1.38]), |P| = |h t| exceeds |b0| (at
  // x = 1.16, P = 0.066 against b0 = 0.034), and the error of a sum that
  // assumes |bk| >= |P| is not exact: results then miss by up to 1 ulp
  // (18% of that interval not correctly rounded). Wherever |bk| >= |P| the
  // two sums give the same pair.
  for (int k = 4; k >= 0; --k) {
    const auto hs = Split(h);
    const double u = l + hs.lo;
    const double p = hs.hi * th;  // 26 x 26 bits: exact
    const double z = k > 0 ? ((u * tau) + hs.hi * tau) + u * th
                           : u * th + (hs.hi * tau + u * tau);
    const auto s = TwoSum(r[kB0Hi + 2 * k], p);
    h = s.hi;
    l = (z + s.lo) + r[kB0Hi + 2 * k + 1];
  }
  return FastTwoSum(h, l);
}

struct Scaled {
  PairOf<double> f;  // erfc(a) 2^-m as Fh + Fl
  int32_t m;
};

// erfc(a) = (Ph + Pl) e^(-x^2) for rows 6..19: e^(-x^2) = 2^m (Gh + Gl).
QMT_ERFC_INLINE Scaled TimesExpMinusSquare(PairOf<double> pp, double x) {
  const auto xs = Split(x);
  const double y = -(xs.hi * xs.hi);  // exact
  const double yl = (xs.lo * xs.lo + xs.hi * xs.lo) + xs.lo * xs.hi;  // -x^2 = y - yl
  const double bigN = y * kInvLn2Over64 + kShifter;
  const double n = bigN - kShifter;
  const int32_t ni = static_cast<int32_t>(LowWord(bigN));
  const int32_t j = ni & 63, m = ni >> 6;
  const double u = y - DoubleOf(kLn2Over64Hi) * n;  // 36 x 17 bits, and Sterbenz: exact
  const double v = -(n * kLn2Over64Lo);
  const auto r1 = TwoSum(u, v);
  const auto rr = TwoSum(r1.hi, -yl);
  const double r = rr.hi, rho = r1.lo + rr.lo;
  const double g = ((((kG6 * r + kG5) * r + kG4) * r + kG3) * r + kG2) * r * r;
  const double e1 = r + g;
  const double e1l = r + (g - e1);
  const auto es = Split(e1);
  const double el = rho + (e1l + es.lo);
  const double th = kErfcExpHi[j], tl = kErfcExpLo[j];
  const double gl0 = (tl * el + th * el) + tl * es.hi;
  const auto gs = TwoSum(th, th * es.hi);  // 26 x 26 bits: exact
  const double gl = gl0 + (gs.lo + tl);
  const auto ps = Split(pp.hi), qs = Split(gs.hi);
  const double fh = ps.hi * qs.hi;  // exact
  const double pl = pp.lo + ps.lo, ql = gl + qs.lo;
  const double fl = (pl * qs.hi) + ((pl * ql) + ps.hi * ql);
  return {{fh, fl}, m};
}

// 2^k for a biased exponent field k (1..2046).
QMT_ERFC_INLINE double Pow2Field(int32_t field) {
  return DoubleOf(static_cast<uint64_t>(field & 0x7FF) << 52);
}

// The double routine's thresholds, or the float one's.
struct Double {
  static constexpr uint64_t kLower = kLower64, kUpper = kUpper64;
  static constexpr bool kSubnormalStep = true;
};
struct Single {
  static constexpr uint64_t kLower = kLower32, kUpper = kUpper32;
  static constexpr bool kSubnormalStep = false;
};

// erfc(x). *underflow is set when the result was flushed to zero (to be
// reported); NaN, infinities and every other element leave it alone.
template <class P>
QMT_ERFC_INLINE double Erfc(double x, bool* underflow) {
  const uint64_t bits = BitsOf(x);
  const uint64_t absBits = bits & 0x7FFFFFFFFFFFFFFFull;
  const uint32_t highAbs = static_cast<uint32_t>(absBits >> 32);
  if (__builtin_expect(highAbs >= kExpAllOnesHigh, 0)) {
    if (absBits > 0x7FF0000000000000ull) return x * x;  // the quiet NaN
    return (bits >> 63) ? 2.0 : 0.0;
  }
  if (__builtin_expect(highAbs < kTinyHigh, 0)) return 1.0 + x;
  const double tiny = DoubleOf(kSmallestNormalPlus);
  if (x <= DoubleOf(P::kLower)) return 2.0 - tiny;
  if (__builtin_expect(x >= DoubleOf(P::kUpper), 0)) {
    *underflow = true;
    double t = tiny;
    asm("" : "+x"(t));  // at run time: raises underflow and inexact
    return t * t;
  }
  const double a = DoubleOf(absBits);
  const double one = 1.0 + a;
  const double sq = one * one;
  const double w = sq * sq;
  const int32_t e = static_cast<int32_t>(HighWord(w) >> 20) - 1023;
  const PairOf<double> pp = Polynomial(kErfcTable[e], a);
  PairOf<double> f = pp;
  int32_t m = 0;
  if (e > kLastPlainRow) {
    const Scaled s = TimesExpMinusSquare(pp, x);
    f = s.f;
    m = s.m;
  }
  if (bits >> 63) {
    const double scale = Pow2Field(m + 1023);
    const auto aa = FastTwoSum(2.0, -(scale * f.hi));
    const auto bb = TwoSum(aa.hi, -(scale * f.lo));
    return bb.hi + (aa.lo + bb.lo);
  }
  if (!P::kSubnormalStep || x < DoubleOf(kSubnormal64)) return (f.hi + f.lo) * Pow2Field(m + 1023);
  // A subnormal result: on a copy scaled by 2^200.
  const double up = Pow2Field(m + 1223);
  const double hs = f.hi * up, ls = f.lo * up;
  const double down = DoubleOf(dd::kTwoM200Bits);
  if (x > DoubleOf(kDirect64)) {
    // Below 2^-1034: the scaled sum rounded, then rounded to the subnormal
    // format by the product; v^2 (zero) raises the underflow flag.
    double v = (hs + ls) * down;
    asm("" : "+x"(v));
    return v + v * v;
  }
  const double s = hs + ls;
  const double d = (hs - s) + ls;
  return dd::UnscaleOnce(s, d);
}


#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // lanes stay inside inlined code
// ---- lanes --------------------------------------------------------------
// The same steps for N ordinary arguments at once (2^-70 <= |x|, x above
// the lower threshold, x below 26.543258454250982 or the float upper
// threshold, no NaN): each lane reads its own table row, both the plain and
// the e^(-x^2) forms are evaluated and each lane keeps its own, and so do
// the positive and negative forms. Lane by lane the operations are those of
// Erfc() above, so the bits are the same. The e^(-x^2) chain, which needs
// only x, comes first in the text so that the processor overlaps it with
// the polynomial's chain instead of waiting for it at the end; the rows'
// entries come as lanes from a transposition of the rows
// (dd::TransposedRows).
template <int N>
QMT_ERFC_INLINE dd::Lanes<N> Gather(const double* table, const int32_t (&idx)[N]) {
  dd::Lanes<N> v;
  for (int l = 0; l < N; ++l) v[l] = table[idx[l]];
  return v;
}

// G groups of N lanes side by side: the two polynomial chains, whose steps
// depend each on the one before, are written step by step for all groups,
// so that the chains of the groups interleave.
// With kSubnormals, lanes of 26.543258454250982 <= x < 27.226017111108366
// (where the double routine takes its subnormal step) get that step too:
// on those lanes only (the others put zeros through it, which raises
// nothing), the operations of Erfc()'s two subnormal forms on the lane's
// own Fh, Fl and m, so the same bits and flags as that routine there.
template <int N, int G, bool kSubnormals = false>
QMT_ERFC_INLINE void ErfcLanes(const dd::Lanes<N> (&x)[G], dd::Lanes<N> (&result)[G]) {
  using LanesT = dd::Lanes<N>;
  using LanesTi = dd::LanesI<N>;
  LanesTi signMask[G], e[G], mv[G];
  LanesT a[G], row[G][kRowLength], gsHi[G], gl[G];
  for (int gi = 0; gi < G; ++gi) {
    const LanesTi bits = dd::BitsOfLanes<N>(x[gi]);
    signMask[gi] = bits >> 63;  // all ones for negative lanes
    a[gi] = dd::LanesOfBits<N>(bits & 0x7FFFFFFFFFFFFFFFll);
    const LanesT one = 1.0 + a[gi];
    const LanesT sq = one * one;
    const LanesT w = sq * sq;
    LanesTi ei = (dd::BitsOfLanes<N>(w) >> 52) - 1023;
    // Lanes that are not ordinary (fixed up after the block) may find no
    // row: keep their index inside the table. Ordinary lanes have
    // 0 <= e <= 19.
    ei = ei < 0 ? 0 : ei;
    ei = ei > kRows - 1 ? kRows - 1 : ei;
    e[gi] = ei;
    const double* rows[N];
    for (int l = 0; l < N; ++l) rows[l] = kErfcTable[ei[l]];
    dd::TransposedRowsAll<N, kRowLength>(rows, row[gi]);  // entry k of each lane's row
    // e^(-x^2) = 2^m (Gh + Gl), for the lanes of rows 6..19.
    const PairOf<LanesT> xs = dd::SplitLanes(x[gi]);
    const LanesT y = -(xs.hi * xs.hi);
    const LanesT yl = (xs.lo * xs.lo + xs.hi * xs.lo) + xs.lo * xs.hi;
    const LanesT bigN = y * kInvLn2Over64 + kShifter;
    const LanesT n = bigN - kShifter;
    const LanesTi nb = dd::BitsOfLanes<N>(bigN);
    int32_t j[N];
    for (int l4 = 0; l4 < N; ++l4) {
      const int32_t ni = static_cast<int32_t>(static_cast<uint32_t>(nb[l4]));
      j[l4] = ni & 63;
      mv[gi][l4] = ni >> 6;
    }
    const LanesT u = y - DoubleOf(kLn2Over64Hi) * n;
    const LanesT v = -(n * kLn2Over64Lo);
    const PairOf<LanesT> r1 = TwoSum(u, v);
    const PairOf<LanesT> rr = TwoSum(r1.hi, -yl);
    const LanesT r = rr.hi, rho = r1.lo + rr.lo;
    const LanesT g = ((((kG6 * r + kG5) * r + kG4) * r + kG3) * r + kG2) * r * r;
    const LanesT e1 = r + g;
    const LanesT e1l = r + (g - e1);
    const PairOf<LanesT> es = dd::SplitLanes(e1);
    const LanesT el = rho + (e1l + es.lo);
    const LanesT th2 = Gather<N>(kErfcExpHi, j);
    const LanesT tl2 = Gather<N>(kErfcExpLo, j);
    const LanesT gl0 = (tl2 * el + th2 * el) + tl2 * es.hi;
    const PairOf<LanesT> gs = TwoSum(th2, th2 * es.hi);
    gsHi[gi] = gs.hi;
    gl[gi] = gl0 + (gs.lo + tl2);
  }
  // Q(a - p) in double-double.
  LanesT t[G], th[G], tau[G], q[G], h[G], l[G];
  for (int gi = 0; gi < G; ++gi) {
    const PairOf<LanesT> tt = TwoSum(a[gi], row[gi][kNegPoint]);
    t[gi] = tt.hi;
    const PairOf<LanesT> ts = dd::SplitLanes(t[gi]);
    th[gi] = ts.hi;
    tau[gi] = tt.lo + ts.lo;
    q[gi] = row[gi][kB15];
  }
  for (int k = kB15 - 1; k >= kB6; --k)
    for (int gi = 0; gi < G; ++gi) q[gi] = q[gi] * t[gi] + row[gi][k];
  for (int gi = 0; gi < G; ++gi) {
    q[gi] = q[gi] * t[gi];
    const PairOf<LanesT> s5 = FastTwoSum(row[gi][kB5Hi], q[gi]);
    h[gi] = s5.hi;
    l[gi] = s5.lo + row[gi][kB5Lo];
  }
  for (int k = 4; k >= 0; --k) {
    for (int gi = 0; gi < G; ++gi) {
      const PairOf<LanesT> hs = dd::SplitLanes(h[gi]);
      const LanesT u = l[gi] + hs.lo;
      const LanesT p = hs.hi * th[gi];
      const LanesT z = k > 0 ? ((u * tau[gi]) + hs.hi * tau[gi]) + u * th[gi]
                             : u * th[gi] + (hs.hi * tau[gi] + u * tau[gi]);
      const PairOf<LanesT> s = TwoSum(row[gi][kB0Hi + 2 * k], p);
      h[gi] = s.hi;
      l[gi] = (z + s.lo) + row[gi][kB0Hi + 2 * k + 1];
    }
  }
  for (int gi = 0; gi < G; ++gi) {
    const PairOf<LanesT> pp = FastTwoSum(h[gi], l[gi]);
    const PairOf<LanesT> ps = dd::SplitLanes(pp.hi), qs = dd::SplitLanes(gsHi[gi]);
    const LanesT fhE = ps.hi * qs.hi;
    const LanesT pl = pp.lo + ps.lo, ql = gl[gi] + qs.lo;
    const LanesT flE = (pl * qs.hi) + ((pl * ql) + ps.hi * ql);
    const LanesTi scaled = e[gi] > kLastPlainRow;  // all ones where e^(-x^2) applies
    const LanesT fh = dd::Select<N>(scaled, fhE, pp.hi);
    const LanesT fl = dd::Select<N>(scaled, flE, pp.lo);
    const LanesTi field = ((scaled & mv[gi]) + 1023) & 0x7FF;
    const LanesT scale = dd::LanesOfBits<N>(field << 52);
    // x > 0: (Fh + Fl) 2^m; x < 0: 2 - 2^m (Fh + Fl) in double-double.
    const LanesT positive = (fh + fl) * scale;
    const PairOf<LanesT> aa = FastTwoSum(LanesT{} + 2.0, -(scale * fh));
    const PairOf<LanesT> bb = TwoSum(aa.hi, -(scale * fl));
    const LanesT negative = bb.hi + (aa.lo + bb.lo);
    result[gi] = dd::Select<N>(signMask[gi], negative, positive);
    if constexpr (kSubnormals) {
      // Positive lanes compare by their bits (no flag for any lane).
      const LanesTi xb = dd::BitsOfLanes<N>(x[gi]);
      const LanesTi sub = (xb >= static_cast<int64_t>(kSubnormal64)) & (xb < static_cast<int64_t>(kUpper64));
      bool any = false;
      for (int l = 0; l < N; ++l) any |= sub[l] != 0;
      if (__builtin_expect(any, 0)) {
        const LanesTi direct = sub & (xb > static_cast<int64_t>(kDirect64));
        const LanesTi once = sub & ~direct;
        const LanesT zero = LanesT{} + 0.0, one = LanesT{} + 1.0;
        const LanesT up = dd::Select<N>(sub, dd::LanesOfBits<N>(((mv[gi] + 1223) & 0x7FF) << 52), one);
        const LanesT hs = dd::Select<N>(sub, fh, zero) * up, ls = dd::Select<N>(sub, fl, zero) * up;
        const double down = DoubleOf(dd::kTwoM200Bits);
        // Below 2^-1034: the scaled sum rounded, then rounded to the
        // subnormal format by the product; v^2 raises the underflow flag.
        const LanesT hd = dd::Select<N>(direct, hs, zero), ld = dd::Select<N>(direct, ls, zero);
        const LanesT v = (hd + ld) * down;
        const LanesT viaDirect = v + v * v;
        // Otherwise dd::UnscaleOnce of the renormalised pair.
        const LanesT ho = dd::Select<N>(once, hs, zero), lo = dd::Select<N>(once, ls, zero);
        const LanesT sum = ho + lo;
        const LanesT d = (ho - sum) + lo;
        const PairOf<LanesT> h = dd::SplitLanes(sum);
        const LanesT viaOnce = h.hi * down + (d + h.lo) * down;
        result[gi] = dd::Select<N>(direct, viaDirect, dd::Select<N>(once, viaOnce, result[gi]));
      }
    }
  }
}

// Bit l set for each lane of x[0..N-1] that is not ordinary in the sense of
// ErfcLanes (the thresholds of P).
template <class P, int N>
QMT_ERFC_INLINE int SpecialLanes(const double* x) {
  int flags = 0;
  const double upper = P::kSubnormalStep ? DoubleOf(kSubnormal64) : DoubleOf(P::kUpper);
  for (int l = 0; l < N; ++l) {
    const double v = x[l];
    const uint32_t highAbs = HighWord(v) & 0x7FFFFFFF;
    const bool ordinary = highAbs >= kTinyHigh && v > DoubleOf(P::kLower) && v < upper;
    flags |= ordinary ? 0 : (1 << l);
  }
  return flags;
}

// The lanes to fix up in the four-block walk, with the flags of
// SpecialLanes, on AVX2 values: SpecialLanes compares (signalling, as its relational operators) only
// lanes of |x| >= 2^-70, and the upper bound only where the lower one
// held; here every lane is compared, the others on 1.0 in place of x,
// which raises nothing (SpecialLanes' compares raise invalid for a NaN,
// the lower compare here too, and denormal for no lane).
// Four blocks at once, block b's lanes in bits 4 b .. 4 b + 3 (a call of
// its own: code for AVX2, which the baseline walk around it may call).
template <class P>
__attribute__((target("avx2"))) inline int SpecialLanesAvx2(const double* x) {
  // The double routine's subnormal lanes are the four-block walk's own
  // (ErfcLanes with kSubnormals): only from the upper threshold on flagged.
  const double upper = DoubleOf(P::kUpper);
  int flags = 0;
  for (int b = 0; b < 4; ++b) {
    const __m256d v = _mm256_loadu_pd(x + 4 * b);
    const __m256i abs = _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256d notTiny = _mm256_castsi256_pd(
        _mm256_cmpgt_epi64(abs, _mm256_set1_epi64x((static_cast<int64_t>(kTinyHigh) << 32) - 1)));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d v1 = _mm256_blendv_pd(one, v, notTiny);
    const __m256d above = _mm256_cmp_pd(v1, _mm256_set1_pd(DoubleOf(P::kLower)), _CMP_GT_OS);
    const __m256d v2 = _mm256_blendv_pd(one, v1, above);
    const __m256d below = _mm256_cmp_pd(v2, _mm256_set1_pd(upper), _CMP_LT_OS);
    const int ordinary = _mm256_movemask_pd(_mm256_and_pd(notTiny, _mm256_and_pd(above, below)));
    flags |= (~ordinary & 15) << (4 * b);
  }
  return flags;
}

// The ordinary lanes of 4 G arguments (G = 1 or 2 blocks of four), results
// not stored: on AVX2 processors as G four-lane groups in 256-bit
// registers, elsewhere as 2 G two-lane groups in SSE2 registers; chosen
// once from CPUID (erf_isa.h). Same bits either way (the guard's MXCSR
// setting governs both).
template <int G, bool kSubnormals = false>
__attribute__((target("avx2"))) inline void LanesAvx2(const double* x, double* y) {
  typedef double Unaligned __attribute__((vector_size(32), aligned(8)));
  dd::Lanes<4> v[G], r[G];
  for (int g = 0; g < G; ++g) v[g] = *reinterpret_cast<const Unaligned*>(x + 4 * g);
  ErfcLanes<4, G, kSubnormals>(v, r);
  for (int g = 0; g < G; ++g)
    for (int l = 0; l < 4; ++l) y[4 * g + l] = r[g][l];
}
template <int G>
inline void LanesSse2(const double* x, double* y) {
  typedef double Unaligned __attribute__((vector_size(16), aligned(8)));
  dd::Lanes<2> v[2 * G], r[2 * G];
  for (int g = 0; g < 2 * G; ++g) v[g] = *reinterpret_cast<const Unaligned*>(x + 2 * g);
  ErfcLanes<2, 2 * G>(v, r);
  for (int g = 0; g < 2 * G; ++g)
    for (int l = 0; l < 2; ++l) y[2 * g + l] = r[g][l];
}

// Blocks of four as BlocksWithFixUps<4> walks them (each block's lanes
// computed and stored, then its flagged lanes fixed up in lane order, the
// last len mod 4 elements one at a time), the lanes of two consecutive
// blocks computed together, or with kFour (AVX2 processors, callers whose
// MXCSR masks every exception) those of four, so that more chains
// interleave: the same operations, stores and fix-ups in the same order,
// the lanes of the third and fourth blocks only computed before the first
// two blocks' fix-ups (no trap can see that). k supplies flagged(i) (lanes
// to fix up in the block from i), store(i, results) and fixUp(i, x); T is
// the element type, widened exactly for the lanes.
template <bool kAvx2, class T, class Steps, bool kFour = false>
QMT_ERFC_INLINE void Walk(const T* src, int32_t len, Steps& k) {
  int32_t i = 0;
  auto fixUps = [&](int32_t at, int flagged, const T* x) __attribute__((always_inline)) {
    for (int l = 0; l < 4; ++l)
      if (flagged & (1 << l)) k.fixUp(at + l, x[l]);
  };
  if constexpr (kFour) {
    for (; len - i >= 16; i += 16) {
      T x[16];
      double wide[16], r[16];
      int f[4];
      for (int l = 0; l < 16; ++l) x[l] = src[i + l], wide[l] = static_cast<double>(x[l]);
      const int flagged = SpecialLanesAvx2<typename Steps::Thresholds>(wide);
      for (int b = 0; b < 4; ++b) f[b] = (flagged >> (4 * b)) & 15;
      LanesAvx2<4, Steps::Thresholds::kSubnormalStep>(wide, r);
      for (int b = 0; b < 4; ++b) {
        k.store(i + 4 * b, r + 4 * b);
        if (__builtin_expect(f[b] != 0, 0)) fixUps(i + 4 * b, f[b], x + 4 * b);
      }
    }
  }
  for (; len - i >= 8; i += 8) {
    T x[8];
    double wide[8], r[8];
    for (int l = 0; l < 8; ++l) x[l] = src[i + l], wide[l] = static_cast<double>(x[l]);
    const int f0 = k.flagged(wide), f1 = k.flagged(wide + 4);
    if constexpr (kAvx2) LanesAvx2<2>(wide, r); else LanesSse2<2>(wide, r);
    k.store(i, r);
    if (__builtin_expect(f0 != 0, 0)) fixUps(i, f0, x);
    k.store(i + 4, r + 4);
    if (__builtin_expect(f1 != 0, 0)) fixUps(i + 4, f1, x + 4);
  }
  for (; len - i >= 4; i += 4) {
    T x[4];
    double wide[4], r[4];
    for (int l = 0; l < 4; ++l) x[l] = src[i + l], wide[l] = static_cast<double>(x[l]);
    const int f = k.flagged(wide);
    if constexpr (kAvx2) LanesAvx2<1>(wide, r); else LanesSse2<1>(wide, r);
    k.store(i, r);
    if (__builtin_expect(f != 0, 0)) fixUps(i, f, x);
  }
  for (; i < len; ++i) k.fixUp(i, src[i]);
}

// The four-block walk's calls: on x86-64 processors with AVX2, every MXCSR
// exception masked, arrays identical or disjoint (it reads four blocks
// before it stores the first).
template <class T>
inline bool FourBlocksFit(const T* src, const T* dst, int32_t len) {
  constexpr uint32_t kMasks = 0x1F80;
  if (!erf_isa::UseReordered() || (ReadMxcsr() & kMasks) != kMasks) return false;
  if (src == dst) return true;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(T);
  return s + bytes <= d || d + bytes <= s;
}

#pragma GCC diagnostic pop

}  // namespace qmt::erfc_detail
