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
#include "real/hyperbolic/lanes_state.h"
#include "real/hyperbolic/sinh_cosh_tables.h"

#if defined(__x86_64__)
#include "real/hyperbolic/avx2_lanes.h"
#endif

namespace qmt::sinh_cosh64 {
namespace {
std::atomic<bool> forceX87{false};
}  // namespace

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

#if defined(__x86_64__)
namespace {

using namespace sinh_cosh_tables;
using namespace hyperbolic_lanes;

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

// The lanes' range of |x| as bit patterns: Sinh above its series bound
// (the x87 steps' own lower bound), Cosh from 2^-30 (below it x^2 terms
// would leave the normal double range); both below 707 (the double scale);
// the one-half form from 24 on.
constexpr int64_t kSinhLowBits = (int64_t{kSinhSmallHigh} + 1) << 32;
constexpr int64_t kCoshLowBits = 0x3E10000000000000;  // 2^-30
constexpr int64_t kHighBits = int64_t{kDoubleScaleHigh} << 32;
constexpr int64_t kLargeBits = 0x4038000000000000;  // 24.0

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

// Each step for the G groups of four side by side (four, then two and one
// for the last groups of a run), so that their chains (long, and mostly one
// step after the other within a group) overlap.
#define QMT_EACH for (int j = 0; j < G; ++j)

// G groups of four elements; left[j] gets the mask of the lanes of group j
// not stored.
template <bool kSinh, int G>
QMT_LANES void Groups(const double* src, double* dst, uint32_t* left) {
  V x[G];
  I inRange[G], large[G], negative[G];
  int allLarge = 0xF;
  QMT_EACH {
    x[j] = _mm256_loadu_pd(src + 4 * j);
    const I ax = _mm256_and_si256(Bits(x[j]), DupI(kAbsMask));
    inRange[j] = _mm256_andnot_si256(_mm256_cmpgt_epi64(DupI(kSinh ? kSinhLowBits : kCoshLowBits), ax),
                                     _mm256_cmpgt_epi64(DupI(kHighBits), ax));
    large[j] = _mm256_cmpgt_epi64(ax, DupI(kLargeBits - 1));
    negative[j] = _mm256_cmpgt_epi64(_mm256_setzero_si256(), Bits(x[j]));
    allLarge &= _mm256_movemask_pd(Dbl(large[j]));
  }

  // t = x log2 e rounded to 64 bits, as a0 + tr: x log2e = a0 + y exactly
  // up to the rounding of y (|y| < 0.57 units of a0), tr = y rounded to a
  // multiple of u = unit(a0) 2^-11 by the shifter 1.5 * 2^52 u.
  V a0[G], y[G], tr[G], bad[G];
  QMT_EACH {
    a0[j] = x[j] * Dup(kLog2eHead);
    y[j] = _mm256_fmadd_pd(x[j], Dup(kLog2eTail), _mm256_fmsub_pd(x[j], Dup(kLog2eHead), a0[j]));
  }
  QMT_EACH {
    const V shifterU = Shifter64(a0[j]);
    tr[j] = (y[j] + shifterU) - shifterU;
    const V nearTie = _mm256_cmp_pd(Abs(y[j] - tr[j]), HalfUnit64(a0[j]) * Dup(kTieLimit), _CMP_GE_OQ);
    bad[j] = _mm256_or_pd(nearTie, Dbl(PowerOfTwo(a0[j])));
  }

  // n from a0 + S64 (its low word, as the x87 steps read it from t + S64),
  // r = t - n/16384 = (a0 - n/16384) + tr, the first difference exact.
  V w[G];
  uint32_t np[G][4], nm[G][4];
  QMT_EACH {
    w[j] = a0[j] + Dup(kShifter);
    alignas(32) uint64_t wb[4];
    _mm256_store_si256(reinterpret_cast<I*>(wb), Bits(w[j]));
    for (int k = 0; k < 4; ++k) {
      np[j][k] = static_cast<uint32_t>(wb[k]);
      nm[j][k] = 0u - np[j][k];
    }
  }
  V rH[G], rL[G];
  QMT_EACH {
    const V rh = a0[j] - (w[j] - Dup(kShifter));
    bad[j] = _mm256_or_pd(bad[j], _mm256_cmp_pd(Abs(rh), Dup(kHalfStepLimit), _CMP_GE_OQ));
    rH[j] = rh + tr[j];
    rL[j] = tr[j] - (rH[j] - rh);
  }

  // B - 1 = P2 r^2 and D = r (ln 2 + P1 r^2) as dH + dL.
  V bm1[G], dH[G], dL[G];
  QMT_EACH {
    const V rr = rH[j] * rH[j];
    bm1[j] = Dup(kP2Split.head) * rr;
    const V aLo = _mm256_fmadd_pd(Dup(kP1Split.head), rr, Dup(static_cast<double>(kLn2Split.tail)));
    const V ln2 = Dup(kLn2Split.head);
    dH[j] = rH[j] * ln2;
    dL[j] = _mm256_fmadd_pd(rH[j], aLo, _mm256_fmadd_pd(rL[j], ln2, _mm256_fmsub_pd(rH[j], ln2, dH[j])));
  }

  // F and G of z = (1 + (B - 1)) F + D G: Cosh F = E+ + E-, G = E+ - E-;
  // Sinh the other way round. From |x| = 24 on, the larger half E alone
  // with s the sign of x: Cosh F = E, G = s E; Sinh F = s E, G = E.
  Pair f[G], g[G];
  if (allLarge == 0xF) {
    Pair e[G];
    QMT_EACH {
      const int signs = _mm256_movemask_pd(x[j]);
      uint32_t nb[4];
      for (int k = 0; k < 4; ++k) nb[k] = (signs >> k) & 1 ? nm[j][k] : np[j][k];
      e[j] = TableProducts(nb);
    }
    QMT_EACH {
      const I scale = _mm256_blendv_epi8(Bits(HalfScale(Bits(w[j]))),
                                         Bits(HalfScale(_mm256_sub_epi64(_mm256_setzero_si256(), Bits(w[j])))),
                                         negative[j]);
      e[j] = Scaled(e[j], Dbl(scale));
      const I sign = _mm256_and_si256(Bits(x[j]), DupI(kSignBit));
      const Pair se = {Dbl(_mm256_xor_si256(Bits(e[j].hi), sign)), Dbl(_mm256_xor_si256(Bits(e[j].lo), sign))};
      f[j] = kSinh ? se : e[j];
      g[j] = kSinh ? e[j] : se;
    }
  } else {
    Pair ep[G], em[G];
    QMT_EACH {
      ep[j] = TableProducts(np[j]);
      em[j] = TableProducts(nm[j]);
    }
    QMT_EACH {
      // The smaller half of a lane at 24 or beyond is zero, as the x87
      // steps leave it out (zeroed before it is scaled out of the normal
      // range).
      const I dropP = _mm256_and_si256(large[j], negative[j]);
      const I dropM = _mm256_andnot_si256(negative[j], large[j]);
      const Pair p = Scaled({Unmask(ep[j].hi, dropP), Unmask(ep[j].lo, dropP)}, HalfScale(Bits(w[j])));
      const Pair m = Scaled({Unmask(em[j].hi, dropM), Unmask(em[j].lo, dropM)},
                            HalfScale(_mm256_sub_epi64(_mm256_setzero_si256(), Bits(w[j]))));
      // E+ + E- and E+ - E- as exact heads (two-sum) and rounded tails.
      const V sh = p.hi + m.hi;
      const V sv = sh - p.hi;
      const V se = (p.hi - (sh - sv)) + (m.hi - sv);
      const Pair sum = {sh, se + (p.lo + m.lo)};
      const V dh = p.hi - m.hi;
      const V dv = dh - p.hi;
      const V de = (p.hi - (dh - dv)) - (m.hi + dv);
      const Pair diff = {dh, de + (p.lo - m.lo)};
      f[j] = kSinh ? diff : sum;
      g[j] = kSinh ? sum : diff;
    }
  }

  // z = F + D G + (B - 1) F: the head of F and the rounded D G summed
  // exactly (|F| exceeds |D G|), every smaller term in the tail.
  V z[G], zl[G];
  QMT_EACH {
    const V p = dH[j] * g[j].hi;
    const V pe = _mm256_fmsub_pd(dH[j], g[j].hi, p);
    const V zh = f[j].hi + p;
    const V ze = p - (zh - f[j].hi);
    const V small = _mm256_fmadd_pd(bm1[j], f[j].hi,
                                    _mm256_fmadd_pd(dL[j], g[j].hi, _mm256_fmadd_pd(dH[j], g[j].lo, pe)));
    const V tail = ze + (small + f[j].lo);
    z[j] = zh + tail;
    zl[j] = tail - (z[j] - zh);
  }

  // Stored where the tail keeps the margin from 0 and from half a unit of
  // the double below |z|.
  QMT_EACH {
    const I ok = _mm256_andnot_si256(Bits(bad[j]), _mm256_and_si256(inRange[j], Clear(z[j], zl[j])));
    const uint32_t stored = static_cast<uint32_t>(_mm256_movemask_pd(Dbl(ok)));
    if (stored == 0xF)
      _mm256_storeu_pd(dst + 4 * j, z[j]);
    else if (stored != 0)
      _mm256_maskstore_pd(dst + 4 * j, ok, z[j]);
    left[j] = stored ^ 0xF;
  }
}

#undef QMT_EACH

template <bool kSinh>
__attribute__((target("avx2,fma"), noinline)) bool Run(const double* src, double* dst, int32_t groups,
                                                       uint8_t* left) {
  const uint32_t mxcsr = _mm_getcsr();
  uint32_t all = 0xF;
  int32_t g = 0;
  for (; groups - g >= 4; g += 4) {
    uint32_t l[4];
    Groups<kSinh, 4>(src + 4 * g, dst + 4 * g, l);
    for (int q = 0; q < 4; ++q) {
      left[g + q] = static_cast<uint8_t>(l[q]);
      all &= l[q];
    }
  }
  for (; groups - g >= 2; g += 2) {
    uint32_t l[2];
    Groups<kSinh, 2>(src + 4 * g, dst + 4 * g, l);
    left[g] = static_cast<uint8_t>(l[0]);
    left[g + 1] = static_cast<uint8_t>(l[1]);
    all &= l[0] & l[1];
  }
  if (g < groups) {
    uint32_t l[1];
    Groups<kSinh, 1>(src + 4 * g, dst + 4 * g, l);
    left[g] = static_cast<uint8_t>(l[0]);
    all &= l[0];
  }
  _mm_setcsr(mxcsr);
  return all != 0xF;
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
  return ProcessorHasLanes() && !forceX87.load(std::memory_order_relaxed) &&
         hyperbolic_lanes::StateApplies(src, dst, len);
}

bool SinhGroups(const double* src, double* dst, int32_t groups, uint8_t* left) {
  return Run<true>(src, dst, groups, left);
}
bool CoshGroups(const double* src, double* dst, int32_t groups, uint8_t* left) {
  return Run<false>(src, dst, groups, left);
}

void TableProductsForTesting(const uint32_t n[4], double head[4], double tail[4]) {
  Products(n, head, tail);
}

#else  // no lanes on this target

bool LanesApply(const double*, const double*, int32_t) { return false; }
bool SinhGroups(const double*, double*, int32_t, uint8_t*) { return false; }
bool CoshGroups(const double*, double*, int32_t, uint8_t*) { return false; }
void TableProductsForTesting(const uint32_t*, double*, double*) {}

#endif

}  // namespace qmt::sinh_cosh64
