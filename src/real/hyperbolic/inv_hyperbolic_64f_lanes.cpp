// The double Acosh and Asinh steps in four AVX2 lanes (see
// inv_hyperbolic_64f_lanes.h for why a decided lane has the x87 bits).
//
// Every function here is compiled for AVX2 and FMA and runs only after
// LanesApply has seen both on the processor. The FMAs are written out: each
// forms an exact product or residual, or one rounding of a term the error
// analysis counts.
#include "real/hyperbolic/inv_hyperbolic_64f_lanes.h"

#include <atomic>
#include <cstdint>

#include "frame/bits.h"
#include "real/exp_log/log_tables.h"
#include "real/hyperbolic/lanes_state.h"

#if defined(__x86_64__)
#include "real/hyperbolic/avx2_lanes.h"
#endif

namespace qmt::inv_hyperbolic64 {
namespace {
std::atomic<bool> forceX87{false};
}  // namespace

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

#if defined(__x86_64__)
namespace {

using namespace hyperbolic_lanes;

// The lanes' range as bit patterns: Acosh from 1 + 2^-11 (the x87 steps'
// own bound), Asinh's |x| from 2^-9 (likewise); both below 2^500, so that
// x x and every unit below stay normal doubles.
constexpr int64_t kAcoshLowBits = 0x3FF0020000000000;
constexpr int64_t kAsinhLowBits = 0x3F60000000000000;
constexpr int64_t kHighBits = 0x5F30000000000000;  // 2^500
// Where the square root's tail lies within this many halves of its 64-bit
// unit from a midpoint, the lanes give up (its error is below 2^-40 of
// them).
constexpr double kRootTieLimit = 1.0 - 0x1p-36;
// ln 2 as the unit's fldln2 gives it, head + tail (11 bits): e times the
// tail is exact.
constexpr double kLn2Head = 0x1.62e42fefa39efp-1;
constexpr double kLn2Tail = 0x1.acp-56;
constexpr int64_t kTwo52Bits = 0x4330000000000000;  // 2^52

// t rounded to the 64-bit unit of head, and the multiple of that unit as an
// integer (|t| below 2^50 units).
struct Rounded {
  V v;
  I k;
};
QMT_LANES Rounded RoundTo64(V head, V t) {
  const V s = Shifter64(head);
  const V sum = t + s;
  return {sum - s, _mm256_sub_epi64(Bits(sum), Bits(s))};
}

// All ones where head is a power of two and t < 0: there the 64-bit unit
// of head + t is half that of head.
QMT_LANES I BinadeBelow(V head, V t) {
  return _mm256_and_si256(PowerOfTwo(head), Bits(_mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LT_OQ)));
}

// Unsigned integers below 2^52 as doubles (exact).
QMT_LANES V SmallToDouble(I n) {
  return Dbl(_mm256_or_si256(n, DupI(kTwo52Bits))) - Dup(0x1p52);
}

// Each step for the G groups of four side by side (four, then two and one
// for the last groups of a run), so that their long chains overlap.
#define QMT_EACH for (int j = 0; j < G; ++j)

// y = a + sqrt(a a + 1) (Asinh, a = |x|) or x + sqrt(x x - 1) (Acosh) for
// G groups of four elements, each rounding as the x87 steps round it: its
// 64-bit significand and its biased exponent; bad is all ones in the lanes
// the lanes must leave.
template <bool kAsinh, int G>
QMT_LANES void Transform(const V* x, I* sig, I* ebits, I* bad) {
  V a[G];
  QMT_EACH {
    const I ax = kAsinh ? _mm256_and_si256(Bits(x[j]), DupI(kAbsMask)) : Bits(x[j]);
    a[j] = Dbl(ax);
    // Acosh: the signed pattern, so negative x fall below.
    bad[j] = _mm256_or_si256(_mm256_cmpgt_epi64(DupI(kAsinh ? kAsinhLowBits : kAcoshLowBits), ax),
                             _mm256_cmpgt_epi64(ax, DupI(kHighBits - 1)));
  }

  // q = a a rounded to 64 bits: p + ql, ql the exact residual rounded.
  V p[G], ql[G];
  QMT_EACH {
    p[j] = a[j] * a[j];
    const V e = _mm256_fmsub_pd(a[j], a[j], p[j]);
    ql[j] = RoundTo64(p[j], e).v;
    bad[j] = _mm256_or_si256(bad[j], BinadeBelow(p[j], e));
  }

  // s = q +- 1 rounded to 64 bits: sh + sl. The head's error and ql sum
  // exactly (both multiples of ql's unit, within 2^29 of it).
  V sh[G], sl[G];
  QMT_EACH {
    V err;
    if (kAsinh) {
      const V big = _mm256_max_pd(p[j], Dup(1.0)), lit = _mm256_min_pd(p[j], Dup(1.0));
      sh[j] = big + lit;
      err = lit - (sh[j] - big);
    } else {
      sh[j] = p[j] - Dup(1.0);
      err = Dup(-1.0) - (sh[j] - p[j]);
    }
    const V rest = err + ql[j];
    sl[j] = RoundTo64(sh[j], rest).v;
    bad[j] = _mm256_or_si256(bad[j], BinadeBelow(sh[j], rest));
  }

  // r = sqrt(s) rounded to 64 bits: r0 + rl, r0 the double root, the tail
  // (s - r0^2) / (2 r0) from the exact residual.
  V r0[G], rl[G];
  QMT_EACH {
    r0[j] = _mm256_sqrt_pd(sh[j]);
    const V res = _mm256_fnmadd_pd(r0[j], r0[j], sh[j]);
    const V c = (res + sl[j]) / (r0[j] + r0[j]);
    rl[j] = RoundTo64(r0[j], c).v;
    const V nearTie = _mm256_cmp_pd(Abs(c - rl[j]), HalfUnit64(r0[j]) * Dup(kRootTieLimit), _CMP_GE_OQ);
    bad[j] = _mm256_or_si256(_mm256_or_si256(bad[j], Bits(nearTie)), BinadeBelow(r0[j], c));
  }

  // y = a + r rounded to 64 bits, as its 64-bit significand: the head's
  // significand shifted by 11 plus the tail in units. y's head is the sum
  // of a and r0 (the larger first), the tail its error plus rl (exact).
  QMT_EACH {
    const V big = kAsinh ? r0[j] : a[j], lit = kAsinh ? a[j] : r0[j];
    const V yh = big + lit;
    const V rest = (lit - (yh - big)) + rl[j];
    const Rounded t = RoundTo64(yh, rest);
    bad[j] = _mm256_or_si256(bad[j], BinadeBelow(yh, rest));
    const I m = _mm256_or_si256(_mm256_and_si256(Bits(yh), DupI(kMantMask)), DupI(kOneExponent));
    sig[j] = _mm256_add_epi64(_mm256_slli_epi64(m, 11), t.k);
    // A sum that reached 2^64 (the head's significand all ones) wraps to a
    // small value: top bit clear.
    bad[j] = _mm256_or_si256(bad[j], _mm256_cmpgt_epi64(sig[j], DupI(-1)));
    ebits[j] = _mm256_srli_epi64(Bits(yh), 52);
  }
}

// ln y for G groups of four elements.
template <bool kAsinh, int G>
QMT_LANES void Groups(const double* src, double* out, uint32_t* left) {
  const log_tables::LogRow* rows = log_tables::LogTable256;
  V x[G];
  I sig[G], ebits[G], bad[G];
  QMT_EACH x[j] = _mm256_loadu_pd(src + 4 * j);
  Transform<kAsinh, G>(x, sig, ebits, bad);

  // ln y = (e ln 2 + A_j) + B_j + v P(v), j the top 8 fraction bits of y's
  // significand, v = f 2^-63 R_j for f the other 55.
  V z[G], zl[G];
  QMT_EACH {
    alignas(32) uint64_t sb[4];
    _mm256_store_si256(reinterpret_cast<I*>(sb), sig[j]);
    const log_tables::LogRow* row[4];
    for (int k = 0; k < 4; ++k) row[k] = &rows[(sb[k] >> 55) & 255];
    const V ra = _mm256_setr_pd(row[0]->a, row[1]->a, row[2]->a, row[3]->a);
    const V rb = _mm256_setr_pd(row[0]->b, row[1]->b, row[2]->b, row[3]->b);
    const V rr = _mm256_setr_pd(row[0]->r, row[1]->r, row[2]->r, row[3]->r);
    // f 2^-63 = fh 2^-52 + fl 2^-63, fh its top 44 bits, fl the last 11.
    const V fh = SmallToDouble(_mm256_and_si256(_mm256_srli_epi64(sig[j], 11), DupI((int64_t{1} << 44) - 1))) *
                 Dup(0x1p-52);
    const V fl = SmallToDouble(_mm256_and_si256(sig[j], DupI(2047))) * Dup(0x1p-63);
    const V vh = fh * rr;
    const V vl = _mm256_fmadd_pd(fl, rr, _mm256_fmsub_pd(fh, rr, vh));
    // e ln 2 + A + B: the head of e ln 2 exact (FMA), the rest in the tail.
    const V e = SmallToDouble(ebits[j]) - Dup(1023.0);
    const V wh = e * Dup(kLn2Head);
    const V wl = _mm256_fmadd_pd(e, Dup(kLn2Tail), _mm256_fmsub_pd(e, Dup(kLn2Head), wh));
    const V s0 = wh + ra;
    const V sv = s0 - wh;
    const V se = (wh - (s0 - sv)) + (ra - sv);
    const V s1 = se + (wl + rb);
    // P(v) = 1 + v Q, Q = p1 + v R, R = p2 + v (p3 + v (p4 + v p5)):
    // R in doubles, Q and 1 + v Q as head + tail.
    using log_tables::kLnQ;
    V rpoly = _mm256_fmadd_pd(vh, Dup(DoubleOf(kLnQ[5])), Dup(DoubleOf(kLnQ[4])));
    rpoly = _mm256_fmadd_pd(vh, rpoly, Dup(DoubleOf(kLnQ[3])));
    rpoly = _mm256_fmadd_pd(vh, rpoly, Dup(DoubleOf(kLnQ[2])));
    const V vr = vh * rpoly;
    const V qh = Dup(DoubleOf(kLnQ[1])) + vr;
    const V qe = vr - (qh - Dup(DoubleOf(kLnQ[1])));
    const V vq = vh * qh;
    const V vqe = _mm256_fmadd_pd(vh, qe, _mm256_fmadd_pd(vl, qh, _mm256_fmsub_pd(vh, qh, vq)));
    const V th = Dup(1.0) + vq;
    const V te = (vq - (th - Dup(1.0))) + vqe;
    // v P(v) and the sum: s0 is 0 or at least ln(1 + 1/256) > v P(v).
    const V ph = vh * th;
    const V pe = _mm256_fmadd_pd(vh, te, _mm256_fmadd_pd(vl, th, _mm256_fmsub_pd(vh, th, ph)));
    const V zh = s0 + ph;
    const V ze = ph - (zh - s0);
    const V tail = ze + (s1 + pe);
    z[j] = zh + tail;
    zl[j] = tail - (z[j] - zh);
  }

  QMT_EACH {
    const I ok = _mm256_andnot_si256(bad[j], Clear(z[j], zl[j]));
    const V r = kAsinh ? Dbl(_mm256_or_si256(Bits(z[j]), _mm256_and_si256(Bits(x[j]), DupI(kSignBit))))
                       : z[j];
    _mm256_storeu_pd(out + 4 * j, r);
    left[j] = static_cast<uint32_t>(_mm256_movemask_pd(Dbl(ok))) ^ 0xF;
  }
}

#undef QMT_EACH

template <bool kAsinh>
__attribute__((target("avx2,fma"), noinline)) bool Run(const double* src, double* out, int32_t groups,
                                                       uint8_t* left) {
  const uint32_t mxcsr = _mm_getcsr();
  uint32_t all = 0xF;
  int32_t g = 0;
  for (; groups - g >= 4; g += 4) {
    uint32_t l[4];
    Groups<kAsinh, 4>(src + 4 * g, out + 4 * g, l);
    for (int q = 0; q < 4; ++q) {
      left[g + q] = static_cast<uint8_t>(l[q]);
      all &= l[q];
    }
  }
  for (; groups - g >= 2; g += 2) {
    uint32_t l[2];
    Groups<kAsinh, 2>(src + 4 * g, out + 4 * g, l);
    left[g] = static_cast<uint8_t>(l[0]);
    left[g + 1] = static_cast<uint8_t>(l[1]);
    all &= l[0] & l[1];
  }
  if (g < groups) {
    uint32_t l[1];
    Groups<kAsinh, 1>(src + 4 * g, out + 4 * g, l);
    left[g] = static_cast<uint8_t>(l[0]);
    all &= l[0];
  }
  _mm_setcsr(mxcsr);
  return all != 0xF;
}

__attribute__((target("avx2,fma"), noinline)) void Ys(bool asinh, const double* x, uint64_t* sig,
                                                      uint32_t* ebits, uint8_t* left) {
  const V v[1] = {_mm256_loadu_pd(x)};
  I s[1], e[1], bad[1];
  if (asinh)
    Transform<true, 1>(v, s, e, bad);
  else
    Transform<false, 1>(v, s, e, bad);
  alignas(32) uint64_t sb[4], eb[4];
  _mm256_store_si256(reinterpret_cast<I*>(sb), s[0]);
  _mm256_store_si256(reinterpret_cast<I*>(eb), e[0]);
  for (int k = 0; k < 4; ++k) {
    sig[k] = sb[k];
    ebits[k] = static_cast<uint32_t>(eb[k]);
  }
  *left = static_cast<uint8_t>(_mm256_movemask_pd(Dbl(bad[0])));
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

bool AcoshGroups(const double* src, double* out, int32_t groups, uint8_t* left) {
  return Run<false>(src, out, groups, left);
}
bool AsinhGroups(const double* src, double* out, int32_t groups, uint8_t* left) {
  return Run<true>(src, out, groups, left);
}

void YForTesting(bool asinh, const double x[4], uint64_t significand[4], uint32_t biasedExponent[4],
                 uint8_t* left) {
  Ys(asinh, x, significand, biasedExponent, left);
}

#else  // no lanes on this target

bool LanesApply(const double*, const double*, int32_t) { return false; }
bool AcoshGroups(const double*, double*, int32_t, uint8_t*) { return false; }
bool AsinhGroups(const double*, double*, int32_t, uint8_t*) { return false; }
void YForTesting(bool, const double*, uint64_t*, uint32_t*, uint8_t* left) { *left = 0xF; }

#endif

}  // namespace qmt::inv_hyperbolic64
