// The double Sinh and Cosh steps in four AVX2 lanes (see
// sinh_cosh_64f_lanes.h for why a stored lane has the x87 bits).
//
// Every function here is compiled for AVX2 and FMA and runs only after
// LanesApply has seen both on the processor; the helpers are forced inline
// into the two entry points, so no 32-byte value crosses a call. The FMAs
// are written out: each forms an exact product or residual, or one
// rounding that the analysis counts (the build does not contract).
#include "real/hyperbolic/sinh_cosh_64f_lanes.h"

#include <atomic>
#include <cstdint>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "real/hyperbolic/sinh_cosh_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qmt::sinh_cosh64 {
namespace {
std::atomic<bool> forceX87{false};
}  // namespace

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

#if defined(__x86_64__)
namespace {

using namespace sinh_cosh_tables;

#define QMT_LANES __attribute__((target("avx2,fma"), always_inline)) inline

// log2 e (the unit's 64-bit constant) as head + tail; the tail has 6 bits,
// so x times it is exact in two doubles.
constexpr double kLog2eHead = kLog2eSplit.head;
constexpr double kLog2eTail = kLog2eSplit.tail;
constexpr double kShifter = 412316860416.0;  // S64 = 1.5 * 2^38, unit 2^-14
// 1.5 * 2^-11: its unit is 2^-63, the 64-bit unit of the table products
// (which lie in [1, 2): 2^(16383/16384) < 2).
constexpr double kShifter63 = 0x1.8p-11;
// |t - n/16384| below this: t + S64 rounded to 64 bits (unit 2^-25) and
// then to double (unit 2^-14) gives the n of t's own rounding to 2^-14.
constexpr double kHalfStepLimit = 0x1p-15 - 0x1p-24;
// The distance of x log2 e from a 64-bit rounding midpoint, in units of
// half its 64-bit unit, below which the lanes give up: their sum of the
// residuals is within 2^-42.8 units.
constexpr double kTieLimit = 1.0 - 0x1p-39;
// The decision margin, in units of the double below |z|, and the largest
// tail that keeps that margin from the midpoint.
constexpr double kMargin = 0x1p-7;
constexpr double kMarginBelowHalf = 0.5 - 0x1p-7;

constexpr int64_t kAbsMask = 0x7FFFFFFFFFFFFFFF;
constexpr int64_t kSignBit = static_cast<int64_t>(0x8000000000000000ull);
constexpr int64_t kExpMask = 0x7FF0000000000000;
constexpr int64_t kMantMask = 0x000FFFFFFFFFFFFF;
constexpr int64_t kOneExponent = int64_t{1} << 52;
// The lanes' range of |x| as bit patterns: Sinh above its series bound
// (the x87 steps' own lower bound), Cosh from 2^-30 (below it x^2 terms
// would leave the normal double range); both below 707 (the double scale);
// the one-half form from 24 on.
constexpr int64_t kSinhLowBits = (int64_t{kSinhSmallHigh} + 1) << 32;
constexpr int64_t kCoshLowBits = 0x3E10000000000000;  // 2^-30
constexpr int64_t kHighBits = int64_t{kDoubleScaleHigh} << 32;
constexpr int64_t kLargeBits = 0x4038000000000000;  // 24.0

typedef __m256d V;
typedef __m256i I;

struct Pair {
  V hi, lo;
};

QMT_LANES V Dup(double v) { return _mm256_set1_pd(v); }
QMT_LANES I DupI(int64_t v) { return _mm256_set1_epi64x(v); }
QMT_LANES I Bits(V v) { return _mm256_castpd_si256(v); }
QMT_LANES V Dbl(I v) { return _mm256_castsi256_pd(v); }
QMT_LANES V Abs(V v) { return Dbl(_mm256_and_si256(Bits(v), DupI(kAbsMask))); }
QMT_LANES V Mask(V a, I m) { return Dbl(_mm256_and_si256(Bits(a), m)); }
QMT_LANES V Unmask(V a, I m) { return Dbl(_mm256_andnot_si256(m, Bits(a))); }

// Four entries of a table at byte offsets off[]: their heads, and their
// tails widened to double (exact).
QMT_LANES Pair Entries(const Ext80Split* table, const uint32_t* off) {
  const char* b = reinterpret_cast<const char*>(table);
  const __m128d e0 = _mm_loadu_pd(reinterpret_cast<const double*>(b + off[0]));
  const __m128d e1 = _mm_loadu_pd(reinterpret_cast<const double*>(b + off[1]));
  const __m128d e2 = _mm_loadu_pd(reinterpret_cast<const double*>(b + off[2]));
  const __m128d e3 = _mm_loadu_pd(reinterpret_cast<const double*>(b + off[3]));
  const V a = _mm256_insertf128_pd(_mm256_castpd128_pd256(e0), e2, 1);
  const V c = _mm256_insertf128_pd(_mm256_castpd128_pd256(e1), e3, 1);
  const V heads = _mm256_unpacklo_pd(a, c);
  const __m256 tails = _mm256_castpd_ps(_mm256_unpackhi_pd(a, c));
  const __m256 packed = _mm256_permutevar8x32_ps(tails, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0));
  return {heads, _mm256_cvtps_pd(_mm256_castps256_ps128(packed))};
}

// p = a b rounded to 64 bits, for a and b in [1, 2) with a product below 2,
// given as head + tail (the tail a multiple of 2^-63). The exact product
// is a.hi b.hi + (its residual + a.hi b.lo + a.lo b.hi) + a.lo b.lo; the
// last term (below 2^-105) is left out and the middle sum rounded twice
// (error below 2^-104), which decides no rounding of the table products
// (all 16384 are checked against the unit).
QMT_LANES Pair Product64(V ah, V al, V bh, V bl) {
  const V p = ah * bh;
  const V e = _mm256_fmsub_pd(ah, bh, p);
  const V rest = _mm256_fmadd_pd(ah, bl, _mm256_fmadd_pd(al, bh, e));
  const V shifter = Dup(kShifter63);
  return {p, (rest + shifter) - shifter};
}

// 2 E(n) = (T1[(n >> 4) & 31] T0[(n >> 9) & 31]) T2[n & 15], both products
// rounded to 64 bits as the x87 steps round them.
QMT_LANES Pair TableProducts(const uint32_t* n) {
  uint32_t o0[4], o1[4], o2[4];
  for (int k = 0; k < 4; ++k) {
    o1[k] = n[k] & 0x1F0;
    o0[k] = (n[k] >> 5) & 0x1F0;
    o2[k] = (n[k] << 4) & 0xF0;
  }
  const Pair t1 = Entries(kT1, o1), t0 = Entries(kT0, o0), t2 = Entries(kT2, o2);
  const Pair p = Product64(t1.hi, t1.lo, t0.hi, t0.lo);
  return Product64(p.hi, p.lo, t2.hi, t2.lo);
}

// 2^(m-1) for m = floor(n / 16384), from the low word of the shifted sum
// (or of its negation): the double scale of the x87 steps.
QMT_LANES V HalfScale(I n) {
  const I field = _mm256_and_si256(_mm256_add_epi64(n, DupI(kHalfScaleBias53)), DupI(kScaleMask53));
  return Dbl(_mm256_slli_epi64(field, 38));
}

QMT_LANES Pair Scaled(Pair p, V scale) { return {p.hi * scale, p.lo * scale}; }

// One group of four elements; returns the mask of the lanes not stored.
template <bool kSinh>
QMT_LANES uint32_t Group(const double* src, double* dst) {
  const V x = _mm256_loadu_pd(src);
  const I ax = _mm256_and_si256(Bits(x), DupI(kAbsMask));
  const I inRange = _mm256_andnot_si256(_mm256_cmpgt_epi64(DupI(kSinh ? kSinhLowBits : kCoshLowBits), ax),
                                        _mm256_cmpgt_epi64(DupI(kHighBits), ax));
  const I large = _mm256_cmpgt_epi64(ax, DupI(kLargeBits - 1));
  const I negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), Bits(x));

  // t = x log2 e rounded to 64 bits, as a0 + tr: x log2e = a0 + y exactly
  // up to the rounding of y (|y| < 0.57 units of a0), tr = y rounded to a
  // multiple of u = unit(a0) 2^-11 by the shifter 1.5 * 2^52 u.
  const V a0 = x * Dup(kLog2eHead);
  const V y = _mm256_fmadd_pd(x, Dup(kLog2eTail), _mm256_fmsub_pd(x, Dup(kLog2eHead), a0));
  const I ea = _mm256_and_si256(Bits(a0), DupI(kExpMask));
  const V shifterU = Dbl(_mm256_or_si256(_mm256_sub_epi64(ea, DupI(11 * kOneExponent)),
                                         DupI(int64_t{1} << 51)));
  const V tr = (y + shifterU) - shifterU;
  const V halfU = Dbl(_mm256_sub_epi64(ea, DupI(64 * kOneExponent)));
  const V nearTie = _mm256_cmp_pd(Abs(y - tr), halfU * Dup(kTieLimit), _CMP_GE_OQ);
  const I powerOfTwo = _mm256_cmpeq_epi64(_mm256_and_si256(Bits(a0), DupI(kMantMask)),
                                          _mm256_setzero_si256());

  // n from a0 + S64 (its low word, as the x87 steps read it from t + S64),
  // r = t - n/16384 = (a0 - n/16384) + tr, the first difference exact.
  const V w = a0 + Dup(kShifter);
  const V rh = a0 - (w - Dup(kShifter));
  const V nearHalf = _mm256_cmp_pd(Abs(rh), Dup(kHalfStepLimit), _CMP_GE_OQ);
  const V rH = rh + tr;
  const V rL = tr - (rH - rh);

  // B - 1 = P2 r^2 and D = r (ln 2 + P1 r^2) as dH + dL.
  const V rr = rH * rH;
  const V bm1 = Dup(kP2Split.head) * rr;
  const V aLo = _mm256_fmadd_pd(Dup(kP1Split.head), rr, Dup(static_cast<double>(kLn2Split.tail)));
  const V ln2 = Dup(kLn2Split.head);
  const V dH = rH * ln2;
  const V dL = _mm256_fmadd_pd(rH, aLo, _mm256_fmadd_pd(rL, ln2, _mm256_fmsub_pd(rH, ln2, dH)));

  alignas(32) uint64_t wb[4];
  _mm256_store_si256(reinterpret_cast<I*>(wb), Bits(w));
  uint32_t np[4], nm[4];
  for (int k = 0; k < 4; ++k) {
    np[k] = static_cast<uint32_t>(wb[k]);
    nm[k] = 0u - np[k];
  }
  const I scaleP = Bits(HalfScale(Bits(w)));
  const I scaleM = Bits(HalfScale(_mm256_sub_epi64(_mm256_setzero_si256(), Bits(w))));

  // F and G of z = (1 + (B - 1)) F + D G: Cosh F = E+ + E-, G = E+ - E-;
  // Sinh the other way round. From |x| = 24 on, the larger half E alone
  // with s the sign of x: Cosh F = E, G = s E; Sinh F = s E, G = E.
  Pair f, g;
  if (_mm256_movemask_pd(Dbl(large)) == 0xF) {
    const int signs = _mm256_movemask_pd(x);
    uint32_t nb[4];
    for (int k = 0; k < 4; ++k) nb[k] = (signs >> k) & 1 ? nm[k] : np[k];
    const Pair e = Scaled(TableProducts(nb), Dbl(_mm256_blendv_epi8(scaleP, scaleM, negative)));
    const I sign = _mm256_and_si256(Bits(x), DupI(kSignBit));
    const Pair se = {Dbl(_mm256_xor_si256(Bits(e.hi), sign)), Dbl(_mm256_xor_si256(Bits(e.lo), sign))};
    f = kSinh ? se : e;
    g = kSinh ? e : se;
  } else {
    Pair ep = TableProducts(np), em = TableProducts(nm);
    // The smaller half of a lane at 24 or beyond is zero, as the x87 steps
    // leave it out (zeroed before it is scaled out of the normal range).
    const I dropP = _mm256_and_si256(large, negative), dropM = _mm256_andnot_si256(negative, large);
    ep = {Unmask(ep.hi, dropP), Unmask(ep.lo, dropP)};
    em = {Unmask(em.hi, dropM), Unmask(em.lo, dropM)};
    ep = Scaled(ep, Dbl(scaleP));
    em = Scaled(em, Dbl(scaleM));
    // E+ + E- and E+ - E- as exact heads (two-sum) and rounded tails.
    const V sh = ep.hi + em.hi;
    const V sv = sh - ep.hi;
    const V se = (ep.hi - (sh - sv)) + (em.hi - sv);
    const Pair s = {sh, se + (ep.lo + em.lo)};
    const V dh = ep.hi - em.hi;
    const V dv = dh - ep.hi;
    const V de = (ep.hi - (dh - dv)) - (em.hi + dv);
    const Pair d = {dh, de + (ep.lo - em.lo)};
    f = kSinh ? d : s;
    g = kSinh ? s : d;
  }

  // z = F + D G + (B - 1) F: the head of F and the rounded D G summed
  // exactly (|F| exceeds |D G|), every smaller term in the tail.
  const V p = dH * g.hi;
  const V pe = _mm256_fmsub_pd(dH, g.hi, p);
  const V zh = f.hi + p;
  const V ze = p - (zh - f.hi);
  const V small = _mm256_fmadd_pd(bm1, f.hi, _mm256_fmadd_pd(dL, g.hi, _mm256_fmadd_pd(dH, g.lo, pe)));
  const V tail = ze + (small + f.lo);
  const V z = zh + tail;
  const V zl = tail - (z - zh);

  // Stored where the tail keeps the margin from 0 and from half a unit of
  // the double below |z|.
  const I below = _mm256_sub_epi64(_mm256_and_si256(Bits(z), DupI(kAbsMask)), DupI(1));
  const V unit = Dbl(_mm256_sub_epi64(_mm256_and_si256(below, DupI(kExpMask)), DupI(52 * kOneExponent)));
  const V azl = Abs(zl);
  const V clear = _mm256_and_pd(_mm256_cmp_pd(azl, unit * Dup(kMargin), _CMP_GT_OQ),
                                _mm256_cmp_pd(azl, unit * Dup(kMarginBelowHalf), _CMP_LT_OQ));
  const V bad = _mm256_or_pd(_mm256_or_pd(nearTie, nearHalf), Dbl(powerOfTwo));
  const I ok = _mm256_andnot_si256(Bits(bad), _mm256_and_si256(inRange, Bits(clear)));
  const uint32_t stored = static_cast<uint32_t>(_mm256_movemask_pd(Dbl(ok)));
  if (stored == 0xF)
    _mm256_storeu_pd(dst, z);
  else if (stored != 0)
    _mm256_maskstore_pd(dst, ok, z);
  return stored ^ 0xF;
}

template <bool kSinh>
__attribute__((target("avx2,fma"), noinline)) int32_t Run(const double* src, double* dst, int32_t i,
                                                          int32_t len, uint32_t* left) {
  const uint32_t mxcsr = _mm_getcsr();
  uint32_t l = 0;
  for (; len - i >= 4; i += 4) {
    l = Group<kSinh>(src + i, dst + i);
    if (l != 0) break;
  }
  _mm_setcsr(mxcsr);
  *left = l;
  return i;
}

__attribute__((target("avx2,fma"), noinline)) void Products(const uint32_t* n, double* head, double* tail) {
  const Pair p = TableProducts(n);
  _mm256_storeu_pd(head, p.hi);
  _mm256_storeu_pd(tail, p.lo);
}

bool ProcessorHasLanes() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

}  // namespace

bool LanesApply(const double* src, const double* dst, int32_t len) {
  if (len < 4 || !ProcessorHasLanes() || forceX87.load(std::memory_order_relaxed)) return false;
  // Rounding to nearest, no flush to zero, no denormals read as zero.
  constexpr uint32_t kMxcsrDaz = 0x0040;
  if (ReadMxcsr() & (fpenv::kMxcsrRoundingFlushMask | kMxcsrDaz)) return false;
  if (!AllExceptionsMasked()) return false;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return s == d || d + bytes <= s || s + bytes <= d;
}

int32_t SinhGroups(const double* src, double* dst, int32_t i, int32_t len, uint32_t* left) {
  return Run<true>(src, dst, i, len, left);
}
int32_t CoshGroups(const double* src, double* dst, int32_t i, int32_t len, uint32_t* left) {
  return Run<false>(src, dst, i, len, left);
}

void TableProductsForTesting(const uint32_t n[4], double head[4], double tail[4]) {
  Products(n, head, tail);
}

#else  // no lanes on this target

bool LanesApply(const double*, const double*, int32_t) { return false; }
int32_t SinhGroups(const double*, double*, int32_t i, int32_t, uint32_t* left) {
  *left = 0;
  return i;
}
int32_t CoshGroups(const double*, double*, int32_t i, int32_t, uint32_t* left) {
  *left = 0;
  return i;
}
void TableProductsForTesting(const uint32_t*, double*, double*) {}

#endif

}  // namespace qmt::sinh_cosh64
