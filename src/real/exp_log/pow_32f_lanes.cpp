// The general case of the accurate float power in packed double lanes (see
// pow_32f_lanes.h for why the bits are those of the x87 groups).
//
// A group of four elements: the argument tests, the subnormal bases, the
// first table index and the exponent in 32-bit integer lanes; then every
// step of GeneralCases lane by lane in double lanes, in two halves of two
// lanes (SSE2) or in one register of four (AVX2), each later table index
// read from the lanes' bits. The halves, or two groups in the AVX2 form,
// go step by step side by side so that their long chains overlap. The
// AVX2 form is the same code compiled for AVX2 (without FMA: the build
// keeps products and sums apart). On processors with FMA a third form
// (below) takes blocks of four groups, with fused operations for the exact
// products' low parts only.
// Every lane helper is inlined: no four-lane value crosses a call between
// the AVX2 code and the baseline code, whose conventions for it differ.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "real/exp_log/pow_32f_lanes.h"

#include <immintrin.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
#include "frame/skeleton.h"
#include "real/exp_log/pow_lanes.h"
#include "real/exp_log/pow_tables.h"

namespace qmt::pow32 {
namespace {

using namespace pow_tables;
using pow_common::ExponentClass;


constexpr int kLanes = kLaneGroup;
typedef float F __attribute__((vector_size(4 * kLanes)));
typedef uint32_t U32 __attribute__((vector_size(4 * kLanes)));
typedef int32_t S32 __attribute__((vector_size(4 * kLanes)));

using pow_lanes::AnyOf;
using pow_lanes::As;
using pow_lanes::Load;

// Whether any lane of a mask (all ones or zero per 32-bit lane) is set.
QMT_INLINE bool AnyLane(S32 mask) { return AnyOf(mask); }

constexpr uint32_t kFloatInf = 0x7F800000;
constexpr uint32_t kFloatOne = 0x3F800000;
// |n| beyond 1000: v 2^n is an infinity or a zero in float either way.
constexpr int32_t kScaleLimit = 1000;

// The bits of the bases as the x87 groups use them: |x|, a subnormal one
// times 2^24 (exactly, by integer operations), and the exponent correction.
__attribute__((noinline)) void NormaliseSubnormals(uint32_t (&bx)[kLanes], int32_t (&adjust)[kLanes]) {
  for (int k = 0; k < kLanes; ++k) {
    if (bx[k] >= 0x00800000) continue;
    const int p = 31 - __builtin_clz(bx[k]);  // leading bit, 0..22 (bx is not zero)
    bx[k] = (static_cast<uint32_t>(p + 2) << 23) | ((bx[k] << (23 - p)) & 0x7FFFFF);
    adjust[k] = -24;
  }
}

// A group's arguments after the tests: the significands and exponent
// fields, the first index and the signs of the results.
struct Arguments {
  F m;       // significands in [1, 2)
  S32 ea;    // exponents (plus 1 above 1.484375)
  U32 i1;    // first factor's index
  F y;       // exponents of the power
  U32 signs; // 0x80000000 where sigma is -1
};

// The invalid flag of Pow's groups for a signalling NaN base
// (pow_32f_lanes.h SignallingNaNIn).
__attribute__((noinline, cold)) void RaiseForSignallingBase() { RaiseX87Flags(0x01); }

// The tests of one group; false when OrdinaryGroup would not take it.
// yb holds the exponents' bits; cls(k) gives the class of lane k's exponent
// for a negative base. kBasesRaise: the group raises the invalid flag for a
// signalling NaN base, as Pow's x87 groups do (Powx's do not).
template <bool kBasesRaise, class Classes>
QMT_INLINE bool Prepare(const float* x, U32 yb, Classes cls, Arguments& g) {
  const U32 xb = Load<U32>(x);
  U32 bx = xb & 0x7FFFFFFF;
  if (kBasesRaise && __builtin_expect(AnyLane(As<S32>(bx > kFloatInf) & As<S32>((bx & 0x400000) == 0)), 0))
    RaiseForSignallingBase();
  const U32 ay = yb & 0x7FFFFFFF;
  // Finite and nonzero: 0 <= bits - 1 < 0x7F7FFFFF; and |x| not 1.
  const S32 xm1 = As<S32>(bx - 1), ym1 = As<S32>(ay - 1);
  const int32_t finiteLimit = static_cast<int32_t>(kFloatInf - 2);
  S32 off = (xm1 < 0) | (xm1 > finiteLimit) | (ym1 < 0) | (ym1 > finiteLimit) |
            As<S32>(bx == kFloatOne);
  g.signs = U32{};
  if (__builtin_expect(AnyLane(As<S32>(xb)), 0)) {
    // Negative bases: the class decides the domain and the sign.
    for (int k = 0; k < kLanes; ++k) {
      if (!(xb[k] >> 31)) continue;
      const ExponentClass c = cls(k);
      if (c == pow_common::kNotInteger) off[k] = -1;
      if (c == pow_common::kOdd) g.signs[k] = 0x80000000u;
    }
  }
  if (AnyLane(off)) return false;
  S32 adjust = {};
  if (__builtin_expect(AnyLane(As<S32>(bx < 0x00800000)), 0)) {
    uint32_t b[kLanes];
    int32_t e[kLanes] = {};
    __builtin_memcpy(b, &bx, sizeof b);
    NormaliseSubnormals(b, e);
    __builtin_memcpy(&bx, b, sizeof b);
    __builtin_memcpy(&adjust, e, sizeof e);
  }
  g.m = As<F>((bx & 0x7FFFFF) | kFloatOne);
  g.i1 = ((bx & 0x7E0000) + 0x20000) >> 18;
  // The exponent of |x|, plus 1 when m >= 1.484375 (0x3F3E0000 is 1.484375 / 2).
  g.ea = (As<S32>(bx - 0x3F3E0000) >> 23) + adjust;
  g.y = As<F>(yb);
  return true;
}

// NL doubles (2: one SSE2 register; 4: one AVX2 register) of lanes H * NL
// onwards of a group.
template <int NL>
struct Part {
  using V = dd::Lanes<NL>;
  using U = typename pow_lanes::BitsOfLanes<NL>::U;
  using S32x2 = typename pow_lanes::BitsOfLanes<NL>::S32;

  // Lanes H * NL.. of four floats or integers, widened exactly.
  template <int H>
  static QMT_INLINE V Widen(F v) {
    if constexpr (NL == 2) {
      const __m128 f = As<__m128>(v);
      return _mm_cvtps_pd(H == 0 ? f : _mm_movehl_ps(f, f));
    } else {
      return __builtin_convertvector(v, V);
    }
  }
  template <int H>
  static QMT_INLINE V Widen(S32 v) {
    if constexpr (NL == 2) {
      const __m128i i = As<__m128i>(v);
      return _mm_cvtepi32_pd(H == 0 ? i : _mm_srli_si128(i, 8));
    } else {
      return __builtin_convertvector(v, V);
    }
  }
  // Lanes H * NL.. of the signs, as the sign bits of doubles.
  template <int H>
  static QMT_INLINE U Signs(U32 v) {
    if constexpr (NL == 2) {
      const __m128i i = As<__m128i>(v), zero = _mm_setzero_si128();
      return As<U>(H == 0 ? _mm_unpacklo_epi32(zero, i) : _mm_unpackhi_epi32(zero, i));
    } else {
      return __builtin_convertvector(v, U) << 32;
    }
  }
  // The doubles at byte offsets off[k] from base.
  template <class Offsets, size_t... K>
  static QMT_INLINE V AtOf(const void* base, Offsets off, std::index_sequence<K...>) {
    const char* b = static_cast<const char*>(base);
    return V{Load<double>(b + off[K])...};
  }
  template <class Offsets>
  static QMT_INLINE V At(const void* base, Offsets off) {
    return AtOf(base, off, std::make_index_sequence<NL>{});
  }
  template <int H, size_t... K>
  static QMT_INLINE U LanesOfOf(U32 v, std::index_sequence<K...>) {
    return U{v[H * NL + K]...};
  }

  // The log part: up to h = base + d and the huge and tiny test.
  V m, r1, r2, r3, m3, d, delta, y;
  exact::PairOf<V> h;
  U o1, o2, o3;  // table indices times 8

  // False when some lane meets the huge or tiny bound.
  template <int H>
  QMT_INLINE bool Log(const Arguments& g) {
    o1 = LanesOfOf<H>(g.i1 << 3, std::make_index_sequence<NL>{});
    m = Widen<H>(g.m);
    r1 = At(kR1, o1);
    const V m1 = m * r1;
    o2 = ((((As<U>(m1) >> 32) & 0xFC00) + 0x400) >> 11) << 3;
    r2 = At(kR2, o2);
    const V m2 = m1 * r2;
    o3 = ((((As<U>(m2) >> 32) & 0xFF0) + 0x10) >> 5) << 3;
    r3 = At(kR3, o3);
    m3 = m2 * r3;
    d = m3 - DoubleOf(kGBits);
    const V eaD = Widen<H>(g.ea);
    // kL1 and the like hold hi, lo pairs: twice the offset.
    const V l1h = At(&kL1[0].hi, o1 + o1);
    const V l2h = At(&kL2[0].hi, o2 + o2);
    const V l3h = At(&kL3[0].hi, o3 + o3);
    const V base = ((eaD + l1h) + l2h) + l3h;

    const V factors = (r1 * r2) * r3;
    const exact::PairOf<V> mp = dd::TwoProductSplit(m, dd::SplitLanes(m), factors, dd::SplitLanes(factors));
    delta = (mp.hi - m3) + mp.lo;
    h = exact::TwoSum(base, d);

    // The exponent fields of y and h: their sum decides huge and tiny (in
    // the low half of each 64-bit lane; the high half holds a sum that
    // passes).
    y = Widen<H>(g.y);  // exact (a subnormal float becomes a normal double)
    const U sum = ((As<U>(y) >> 52) & 0x7FF) + ((As<U>(h.hi) >> 52) & 0x7FF) +
                  (static_cast<uint64_t>(kTinyExponentSum) << 32);
    const S32x2 s32 = As<S32x2>(sum);
    return !AnyOf((s32 > static_cast<int32_t>(kHugeExponentSum - 1)) |
                  (s32 < static_cast<int32_t>(kTinyExponentSum)));
  }

  // The rest: lambda, t, 2^t, the scaled result rounded to float.
  template <int H>
  QMT_INLINE void Finish(const Arguments& g, float* out) const {
    const V u = d + delta;
    const V tail = u * (kD1 + u * (kD2 + u * (kD3 + u * kD4)));
    const V l1l = At(&kL1[0].lo, o1 + o1);
    const V l2l = At(&kL2[0].lo, o2 + o2);
    const V l3l = At(&kL3[0].lo, o3 + o3);
    const V lows = ((l1l + l2l) + l3l) + h.lo;
    const exact::PairOf<V> lambda = exact::FastTwoSum(h.hi, (lows + delta) + tail);

    const exact::PairOf<V> t =
        dd::TwoProductSplit(y, dd::SplitLanes(y), lambda.hi, dd::SplitLanes(lambda.hi));
    const V tlo = t.lo + y * lambda.lo;
    const V s = t.hi + kShifter128;
    // k = t 128 rounded, the low word of s; j = k & 127, n = k >> 7; the
    // scale 2^n with the sign of sigma, n clamped to [-1000, 1000] (which
    // matters only for |t| near 1000 or beyond).
    const U sb = As<U>(s);
    const U oj = (sb & 127) << 4;  // kExp2Of128 holds hi, lo pairs
    const U sign = Signs<H>(g.signs);
    U scale = {};
    const U big = As<U>(As<V>(As<U>(t.hi) & 0x7FFFFFFFFFFFFFFFull) >= static_cast<double>(kScaleLimit - 1));
    if (__builtin_expect(AnyOf(big), 0)) {
      for (int k = 0; k < NL; ++k) {
        int32_t n = static_cast<int32_t>(static_cast<uint32_t>(sb[k])) >> 7;
        n = n < -kScaleLimit ? -kScaleLimit : n > kScaleLimit ? kScaleLimit : n;
        scale[k] = static_cast<uint64_t>(n + 1023) << 52;
      }
      scale |= sign;
    } else {
      // (k + 2^31) >> 7 is n + 2^24 for the 32-bit k.
      const U biased = (((sb + 0x80000000u) & 0xFFFFFFFFu) >> 7) + (1023 - (1u << 24));
      scale = (biased << 52) | sign;
    }
    const V r = (t.hi - (s - kShifter128)) + tlo;

    const V xh = At(&kExp2Of128[0].hi, oj);
    const V xl = At(&kExp2Of128[0].lo, oj);
    const V p = r * (kF1 + r * (kF2 + r * (kF3 + r * (kF4 + r * kF5))));
    const V v = xh + (xh * p + xl);
    // v 2^n exact, its sign that of sigma; one rounding to float.
    const V scaled = v * As<V>(scale);
    if constexpr (NL == 2) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + H * NL), _mm_castps_si128(_mm_cvtpd_ps(scaled)));
    } else {
      const F result = __builtin_convertvector(scaled, F);
      __builtin_memcpy(out, &result, sizeof result);
    }
  }
};

// The general case of one group: false, with nothing stored, unless
// OrdinaryGroup would take the group whole. NL = 4: the four lanes in one
// AVX2 register; NL = 2: two halves in SSE2 registers.
template <int NL, bool kBasesRaise, class Classes>
QMT_INLINE bool Group(const float* x, U32 yb, Classes cls, float* out) {
  Arguments g;
  if (!Prepare<kBasesRaise>(x, yb, cls, g)) return false;
  if constexpr (NL == 4) {
    Part<4> p;
    if (!p.Log<0>(g)) return false;
    p.Finish<0>(g, out);
  } else {
    Part<2> p0, p1;
    const bool fits0 = p0.Log<0>(g);
    if (!fits0) return false;
    if (!p1.Log<1>(g)) return false;
    p0.Finish<0>(g, out);
    p1.Finish<1>(g, out);
  }
  return true;
}

// Two groups at once in AVX2 registers, so that their chains overlap:
// false, with nothing stored, unless each group is one that Group<4>
// takes.
template <bool kBasesRaise, class Classes>
QMT_INLINE bool GroupPair(const float* x, U32 ybA, U32 ybB, Classes cls, float* out) {
  Arguments ga, gb;
  if (!Prepare<kBasesRaise>(x, ybA, cls, ga)) return false;
  if (!Prepare<kBasesRaise>(x + kLanes, ybB, [&](int k) { return cls(kLanes + k); }, gb)) return false;
  Part<4> pa, pb;
  const bool fitsA = pa.Log<0>(ga);
  const bool fitsB = pb.Log<0>(gb);
  if (!fitsA || !fitsB) return false;
  pa.Finish<0>(ga, out);
  pb.Finish<0>(gb, out + kLanes);
  return true;
}

// The AVX2 form on processors with FMA: the same steps, with two changes
// that keep every value. The low parts of the two exact products (m times
// R1 R2 R3, and y lambda_hi) come from one fused multiply-subtract each in
// place of Dekker's product: both are the exact error of the rounded
// product, which is representable (no product or error of the general
// case leaves the normal range). And the table rows are read by scalar
// loads at indices taken once from the lanes, each hi, lo pair by one
// 16-byte load (a transposition gives the heads and the tails). Four
// groups go step by step side by side (a block), so that their chains
// overlap; the sums and products of table values are formed as the values
// come, in the same order.
//
// Flags: every step but the products' low parts is common to both forms
// and gives the same value, so the same flags; the fused operation is
// exact and raises none; Dekker's splits raise at most the inexact flag.
// So the FMA form raises a subset of the Dekker form's flags, short of the
// inexact flag at most. A block is stored here only when, in each group,
// some result's conversion to float is inexact for sure (a double with a
// nonzero bit among its low 29 bits has more than 24 significant bits):
// then both forms raise the inexact flag there. Otherwise nothing is
// stored and the Dekker form (the AVX2 form's pairs) takes the block.
// A block that fails the argument tests or the huge and tiny test goes
// group by group, and a group that fails them goes to the x87 unit, which
// takes every step up to the test for each ordinary element, so raising
// every flag that either form raised before it; steps after the test are
// taken only for blocks that pass it, as in the AVX2 form.
#define QMT_AVX2_FMA __attribute__((target("avx2,fma"), always_inline)) inline

namespace fma4 {

typedef uint64_t U4 __attribute__((vector_size(32)));
typedef dd::Lanes<4> V4;  // (not __m256d, whose attributes a template argument drops)

// The rows of a table at byte offsets o[k] = 8 i[k] (lane k: row i[k]);
// a table of hi, lo pairs at 2 o[k], as heads and tails (a 16-byte load a
// row and a transposition).
template <class Offset>
QMT_AVX2_FMA V4 Rows(const double* t, const Offset (&o)[4]) {
  const char* b = reinterpret_cast<const char*>(t);
  return _mm256_setr_pd(Load<double>(b + o[0]), Load<double>(b + o[1]), Load<double>(b + o[2]),
                        Load<double>(b + o[3]));
}
template <class Offset>
QMT_AVX2_FMA void PairRows(const HiLo* t, const Offset (&o)[4], int scale, V4& hi, V4& lo) {
  const char* b = reinterpret_cast<const char*>(t);
  const V4 r02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(reinterpret_cast<const double*>(b + scale * o[0]))),
                                      _mm_loadu_pd(reinterpret_cast<const double*>(b + scale * o[2])), 1);
  const V4 r13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(reinterpret_cast<const double*>(b + scale * o[1]))),
                                      _mm_loadu_pd(reinterpret_cast<const double*>(b + scale * o[3])), 1);
  hi = _mm256_unpacklo_pd(r02, r13);
  lo = _mm256_unpackhi_pd(r02, r13);
}
// The lanes as scalars (to index the tables).
template <class T, class Vec, int E>
QMT_AVX2_FMA void LanesOf(Vec v, T (&o)[E]) {
  static_assert(sizeof(Vec) == sizeof(o), "same width");
  __builtin_memcpy(o, &v, sizeof o);
}
QMT_AVX2_FMA V4 Splat(double v) { return _mm256_set1_pd(v); }
// A 64-bit pattern in every lane (a constant in memory, which the
// operations read in place).
template <uint64_t kBits>
QMT_AVX2_FMA U4 SplatBits() {
  static constexpr U4 v = {kBits, kBits, kBits, kBits};
  return v;
}

// K groups, each step taken for every group before the next step, so that
// the K chains overlap.
template <int K>
struct Block {
  V4 m[K], m3[K], d[K], delta[K], y[K], l1l[K], l2l[K], l3l[K];
  exact::PairOf<V4> h[K];

  // Part::Log's steps; false when some lane meets the huge or tiny bound.
  // (The sums and products of table values are formed as the values come:
  // the same operations in the same order.)
  QMT_AVX2_FMA bool Log(const Arguments (&g)[K]) {
    V4 m1[K], m2[K], r12[K], base[K];
    for (int k = 0; k < K; ++k) {
      uint32_t o1[4];  // 8 i1
      LanesOf(g[k].i1 << 3, o1);
      m[k] = _mm256_cvtps_pd(As<__m128>(g[k].m));
      const V4 r1 = Rows(kR1, o1);
      m1[k] = m[k] * r1;
      V4 l1h;
      PairRows(kL1, o1, 2, l1h, l1l[k]);
      base[k] = _mm256_cvtepi32_pd(As<__m128i>(g[k].ea)) + l1h;
      r12[k] = r1;
    }
    // The indices from the high words: ((H & 0xFC00) + 0x400) >> 11 and
    // ((H & 0xFF0) + 0x10) >> 5, on the whole 64-bit lane (times 8).
    for (int k = 0; k < K; ++k) {
      uint64_t o2[4];
      LanesOf((((As<U4>(m1[k]) & SplatBits<0xFC00ull << 32>()) + SplatBits<0x400ull << 32>()) >> 43) << 3, o2);
      const V4 r2 = Rows(kR2, o2);
      m2[k] = m1[k] * r2;
      V4 l2h;
      PairRows(kL2, o2, 2, l2h, l2l[k]);
      base[k] = base[k] + l2h;
      r12[k] = r12[k] * r2;
    }
    for (int k = 0; k < K; ++k) {
      uint64_t o3[4];
      LanesOf((((As<U4>(m2[k]) & SplatBits<0xFF0ull << 32>()) + SplatBits<0x10ull << 32>()) >> 37) << 3, o3);
      const V4 r3 = Rows(kR3, o3);
      m3[k] = m2[k] * r3;
      d[k] = m3[k] - Splat(DoubleOf(kGBits));
      V4 l3h;
      PairRows(kL3, o3, 2, l3h, l3l[k]);
      base[k] = base[k] + l3h;
      const V4 factors = r12[k] * r3;
      const V4 mpHi = m[k] * factors;
      const V4 mpLo = _mm256_fmsub_pd(m[k], factors, mpHi);  // exact
      delta[k] = (mpHi - m3[k]) + mpLo;
    }
    for (int k = 0; k < K; ++k) h[k] = exact::TwoSum(base[k], d[k]);
    // e(y) + e(h) - kTinyExponentSum must lie in [0, huge - tiny): a lane
    // outside has its sign bit set in the mask.
    __m256i outside = _mm256_setzero_si256();
    for (int k = 0; k < K; ++k) {
      y[k] = _mm256_cvtps_pd(As<__m128>(g[k].y));
      const U4 sum = ((As<U4>(y[k]) << 1) >> 53) + ((As<U4>(h[k].hi) << 1) >> 53) -
                     SplatBits<kTinyExponentSum>();
      const __m256i above = _mm256_cmpgt_epi64(
          As<__m256i>(sum), _mm256_set1_epi64x(kHugeExponentSum - kTinyExponentSum - 1));
      outside = _mm256_or_si256(outside, _mm256_or_si256(above, As<__m256i>(sum)));
    }
    return _mm256_movemask_pd(As<__m256d>(outside)) == 0;
  }

  // Part::Finish's steps up to the results rounded to float; false when
  // every result of some group may be exact in float.
  QMT_AVX2_FMA bool Finish(const Arguments (&g)[K], __m128 (&result)[K]) const {
    V4 tail[K], tHi[K], tlo[K], s[K], xh[K], xl[K], r[K], scaled[K];
    U4 scale[K];
    exact::PairOf<V4> lambda[K];
    for (int k = 0; k < K; ++k) {
      const V4 u = d[k] + delta[k];
      tail[k] = u * (Splat(kD1) + u * (Splat(kD2) + u * (Splat(kD3) + u * Splat(kD4))));
    }
    for (int k = 0; k < K; ++k) {
      const V4 lows = ((l1l[k] + l2l[k]) + l3l[k]) + h[k].lo;
      lambda[k] = exact::FastTwoSum(h[k].hi, (lows + delta[k]) + tail[k]);
    }
    for (int k = 0; k < K; ++k) {
      tHi[k] = y[k] * lambda[k].hi;
      const V4 tLo = _mm256_fmsub_pd(y[k], lambda[k].hi, tHi[k]);  // exact
      tlo[k] = tLo + y[k] * lambda[k].lo;
      s[k] = tHi[k] + Splat(kShifter128);
    }
    // |t| at 999 or beyond in some lane: the scales with n clamped (the
    // same scales for the other lanes).
    V4 big = {};
    for (int k = 0; k < K; ++k) {
      uint64_t oj[4];  // 16 j
      LanesOf((As<U4>(s[k]) & 127) << 4, oj);
      PairRows(kExp2Of128, oj, 1, xh[k], xl[k]);
      const V4 magnitude = As<V4>(As<U4>(tHi[k]) & SplatBits<0x7FFFFFFFFFFFFFFFull>());
      big = _mm256_or_pd(big, _mm256_cmp_pd(magnitude, Splat(kScaleLimit - 1), _CMP_GE_OQ));
    }
    const bool anyBig = _mm256_movemask_pd(big) != 0;
    for (int k = 0; k < K; ++k) {
      const U4 sign = __builtin_convertvector(g[k].signs, U4) << 32;
      if (__builtin_expect(anyBig, 0)) {
        U4 clamped = {};
        const U4 sb = As<U4>(s[k]);
        for (int l = 0; l < 4; ++l) {
          int32_t n = static_cast<int32_t>(static_cast<uint32_t>(sb[l])) >> 7;
          n = n < -kScaleLimit ? -kScaleLimit : n > kScaleLimit ? kScaleLimit : n;
          clamped[l] = static_cast<uint64_t>(n + 1023) << 52;
        }
        scale[k] = clamped | sign;
      } else {
        // n = k >> 7 for the low 19 bits of k in the low word of s: (n +
        // 1023) << 52 as (k << 45) with its low 52 bits cleared, plus 1023 << 52
        // (n + 1023 lies in [23, 2022] here).
        scale[k] = (((As<U4>(s[k]) << 45) & SplatBits<0xFFF0000000000000ull>()) +
                    SplatBits<0x3FF0000000000000ull>()) | sign;
      }
    }
    for (int k = 0; k < K; ++k) r[k] = (tHi[k] - (s[k] - Splat(kShifter128))) + tlo[k];
    for (int k = 0; k < K; ++k) {
      const V4 p = r[k] * (Splat(kF1) + r[k] * (Splat(kF2) + r[k] * (Splat(kF3) + r[k] * (Splat(kF4) + r[k] * Splat(kF5)))));
      const V4 v = xh[k] + (xh[k] * p + xl[k]);
      scaled[k] = v * As<V4>(scale[k]);
    }
    bool inexact = true;
    for (int k = 0; k < K; ++k) {
      result[k] = _mm256_cvtpd_ps(scaled[k]);
      inexact &= !_mm256_testz_si256(As<__m256i>(scaled[k]), As<__m256i>(SplatBits<0x1FFFFFFF>()));
    }
    return inexact;
  }
};

}  // namespace fma4

// Prepare for two groups at once, in eight 32-bit lanes: the bases
// positive, normal and finite (no lane to classify, no subnormal to
// normalise, no NaN to raise the invalid flag for) take the steps of
// Prepare here; any other base sends both groups through Prepare itself.
// False when Prepare would refuse either group.
template <bool kBasesRaise, class Classes>
QMT_AVX2_FMA bool PreparePair(const float* x, U32 ybA, U32 ybB, Classes cls, Arguments& ga,
                              Arguments& gb) {
  const __m256i xb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
  const __m256i plain = _mm256_and_si256(_mm256_cmpgt_epi32(xb, _mm256_set1_epi32(0x007FFFFF)),
                                         _mm256_cmpgt_epi32(_mm256_set1_epi32(kFloatInf), xb));
  if (__builtin_expect(_mm256_movemask_ps(_mm256_castsi256_ps(plain)) != 0xFF, 0))
    return Prepare<kBasesRaise>(x, ybA, cls, ga) &&
           Prepare<kBasesRaise>(x + kLanes, ybB, [&](int k) { return cls(kLanes + k); }, gb);
  const __m256i yb = _mm256_setr_m128i(As<__m128i>(ybA), As<__m128i>(ybB));
  const __m256i ay = _mm256_and_si256(yb, _mm256_set1_epi32(0x7FFFFFFF));
  // |y| finite and nonzero, x not 1.
  const __m256i yFits = _mm256_and_si256(_mm256_cmpgt_epi32(ay, _mm256_setzero_si256()),
                                         _mm256_cmpgt_epi32(_mm256_set1_epi32(kFloatInf), ay));
  const __m256i fits = _mm256_andnot_si256(_mm256_cmpeq_epi32(xb, _mm256_set1_epi32(kFloatOne)), yFits);
  if (_mm256_movemask_ps(_mm256_castsi256_ps(fits)) != 0xFF) return false;
  const __m256i m = _mm256_or_si256(_mm256_and_si256(xb, _mm256_set1_epi32(0x7FFFFF)),
                                    _mm256_set1_epi32(kFloatOne));
  const __m256i i1 = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_and_si256(xb, _mm256_set1_epi32(0x7E0000)), _mm256_set1_epi32(0x20000)), 18);
  const __m256i ea = _mm256_srai_epi32(_mm256_sub_epi32(xb, _mm256_set1_epi32(0x3F3E0000)), 23);
  ga.m = As<F>(_mm256_castsi256_si128(m));
  gb.m = As<F>(_mm256_extracti128_si256(m, 1));
  ga.i1 = As<U32>(_mm256_castsi256_si128(i1));
  gb.i1 = As<U32>(_mm256_extracti128_si256(i1, 1));
  ga.ea = As<S32>(_mm256_castsi256_si128(ea));
  gb.ea = As<S32>(_mm256_extracti128_si256(ea, 1));
  ga.y = As<F>(ybA);
  gb.y = As<F>(ybB);
  ga.signs = U32{};
  gb.signs = U32{};
  return true;
}

// K consecutive groups (K = 1, 2 or 4) in the FMA form: false, with nothing
// stored, unless each group is one that Group takes. ybOf(k) gives group
// k's exponent bits, cls(k) the class of element k of the K groups. When
// some group must go to the Dekker form (see above), the K groups go there
// as the AVX2 runs take them: by pairs, or one group.
template <int K, bool kBasesRaise, class Exponents, class Classes>
QMT_AVX2_FMA bool GroupsFma(const float* x, Exponents ybOf, Classes cls, float* out) {
  Arguments g[K];
  if constexpr (K == 1) {
    if (!Prepare<kBasesRaise>(x, ybOf(0), cls, g[0])) return false;
  } else {
    for (int k = 0; k < K; k += 2)
      if (!PreparePair<kBasesRaise>(x + k * kLanes, ybOf(k), ybOf(k + 1),
                                    [&](int e) { return cls(k * kLanes + e); }, g[k], g[k + 1]))
        return false;
  }
  fma4::Block<K> block;
  if (!block.Log(g)) return false;
  __m128 r[K];
  if (__builtin_expect(!block.Finish(g, r), 0)) {
    if constexpr (K == 1) {
      return Group<4, kBasesRaise>(x, ybOf(0), cls, out);
    } else {
      // (Each pair goes whole: its tests are the ones passed here.)
      for (int k = 0; k < K; k += 2)
        GroupPair<kBasesRaise>(x + k * kLanes, ybOf(k), ybOf(k + 1),
                               [&](int e) { return cls(k * kLanes + e); }, out + k * kLanes);
      return true;
    }
  }
  for (int k = 0; k < K; ++k) _mm_storeu_ps(out + k * kLanes, r[k]);
  return true;
}

// The forms of the runs: SSE2 halves, AVX2 (and AVX2 with FMA, whose runs
// are below).
enum class Form { kSse2, kAvx2 };

template <Form kForm, bool kBasesRaise, class Classes>
QMT_INLINE bool OneGroup(const float* x, U32 yb, Classes cls, float* out) {
  return Group<kForm == Form::kSse2 ? 2 : 4, kBasesRaise>(x, yb, cls, out);
}

// Pow's runs; the exponents are classified where the base is negative, as
// in the x87 groups. The AVX2 forms try two groups at a time and take
// one where the pair does not go whole.
template <Form kForm>
QMT_INLINE int32_t PowRun(const float* a, const float* b, float* dst, int32_t i, int32_t len) {
  if constexpr (kForm != Form::kSse2) {
    while (len - i >= 2 * kLanes) {
      if (GroupPair<true>(a + i, Load<U32>(b + i), Load<U32>(b + i + kLanes),
                                 [&](int k) { return pow_common::Classify(b[i + k]); }, dst + i)) {
        i += 2 * kLanes;
        continue;
      }
      if (!OneGroup<kForm, true>(a + i, Load<U32>(b + i),
                                 [&](int k) { return pow_common::Classify(b[i + k]); }, dst + i))
        return i;
      i += kLanes;
    }
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!OneGroup<kForm, true>(a + i, Load<U32>(b + i),
                               [&](int k) { return pow_common::Classify(b[i + k]); }, dst + i))
      break;
  return i;
}

template <Form kForm>
QMT_INLINE int32_t PowxRun(const float* a, float y, ExponentClass cls, float* dst, int32_t i,
                           int32_t len) {
  const U32 yb = U32{} + BitsOf(y);
  auto classes = [cls](int) { return cls; };
  if constexpr (kForm != Form::kSse2) {
    while (len - i >= 2 * kLanes) {
      if (GroupPair<false>(a + i, yb, yb, classes, dst + i)) {
        i += 2 * kLanes;
        continue;
      }
      if (!OneGroup<kForm, false>(a + i, yb, classes, dst + i)) return i;
      i += kLanes;
    }
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!OneGroup<kForm, false>(a + i, yb, classes, dst + i)) break;
  return i;
}

#if !defined(__clang__)
// The same steps for AVX2, and for AVX2 with FMA. (clang will not inline
// the baseline lane helpers into AVX2 code: there the SSE2 form runs.)
__attribute__((target("avx2"))) int32_t PowRunAvx2(const float* a, const float* b, float* dst,
                                                   int32_t i, int32_t len) {
  return PowRun<Form::kAvx2>(a, b, dst, i, len);
}
__attribute__((target("avx2"))) int32_t PowxRunAvx2(const float* a, float y, ExponentClass cls,
                                                    float* dst, int32_t i, int32_t len) {
  return PowxRun<Form::kAvx2>(a, y, cls, dst, i, len);
}
// The runs of the FMA form: blocks of kBlock groups, and a block that does
// not go whole group by group. (Four groups in step hide most of the
// chains' latency; eight gain little more.)
constexpr int kBlock = 4;

__attribute__((target("avx2,fma"))) int32_t PowRunAvx2Fma(const float* a, const float* b,
                                                          float* dst, int32_t i, int32_t len) {
  auto exponents = [&](int k) { return Load<U32>(b + i + k * kLanes); };
  auto classes = [&](int k) { return pow_common::Classify(b[i + k]); };
  while (len - i >= kBlock * kLanes) {
    if (GroupsFma<kBlock, true>(a + i, exponents, classes, dst + i)) {
      i += kBlock * kLanes;
      continue;
    }
    for (int k = 0; k < kBlock; ++k, i += kLanes)
      if (!GroupsFma<1, true>(a + i, exponents, classes, dst + i)) return i;
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!GroupsFma<1, true>(a + i, exponents, classes, dst + i)) break;
  return i;
}
__attribute__((target("avx2,fma"))) int32_t PowxRunAvx2Fma(const float* a, float y,
                                                           ExponentClass cls, float* dst,
                                                           int32_t i, int32_t len) {
  const U32 yb = U32{} + BitsOf(y);
  auto exponents = [yb](int) { return yb; };
  auto classes = [cls](int) { return cls; };
  while (len - i >= kBlock * kLanes) {
    if (GroupsFma<kBlock, false>(a + i, exponents, classes, dst + i)) {
      i += kBlock * kLanes;
      continue;
    }
    for (int k = 0; k < kBlock; ++k, i += kLanes)
      if (!GroupsFma<1, false>(a + i, exponents, classes, dst + i)) return i;
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!GroupsFma<1, false>(a + i, exponents, classes, dst + i)) break;
  return i;
}
#endif

std::atomic<int> forced{static_cast<int>(LaneForm::kAuto)};

#if !defined(__clang__)
// Whether dst starts inside src after its first element: then a group's
// results may be bases or exponents of later groups, and the runs keep the
// order of the AVX2 form (a pair read, then written), which the FMA form's
// blocks do not.
bool PartlyOverlaps(const float* src, const float* dst, int32_t len) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  return d > s && d < s + static_cast<uintptr_t>(len) * sizeof(float);
}

LaneForm Chosen(bool overlapping) {
  static const LaneForm best = !__builtin_cpu_supports("avx2") ? LaneForm::kSse2
                               : __builtin_cpu_supports("fma") ? LaneForm::kAvx2Fma
                                                               : LaneForm::kAvx2;
  const LaneForm f = static_cast<LaneForm>(forced.load(std::memory_order_relaxed));
  if (f == LaneForm::kAuto || f == LaneForm::kAvx2Fma)
    return overlapping && best == LaneForm::kAvx2Fma ? LaneForm::kAvx2 : best;
  // A form that the processor lacks is not taken.
  if (f == LaneForm::kAvx2 && best == LaneForm::kSse2) return best;
  return f;
}
#endif

}  // namespace

int32_t PowGroups(const float* a, const float* b, float* dst, int32_t i, int32_t len) {
#if !defined(__clang__)
  switch (Chosen(PartlyOverlaps(a, dst, len) || PartlyOverlaps(b, dst, len))) {
    case LaneForm::kAvx2Fma: return PowRunAvx2Fma(a, b, dst, i, len);
    case LaneForm::kAvx2: return PowRunAvx2(a, b, dst, i, len);
    default: break;
  }
#endif
  return PowRun<Form::kSse2>(a, b, dst, i, len);
}

int32_t PowxGroups(const float* a, float y, ExponentClass cls, float* dst, int32_t i,
                   int32_t len) {
#if !defined(__clang__)
  switch (Chosen(PartlyOverlaps(a, dst, len))) {
    case LaneForm::kAvx2Fma: return PowxRunAvx2Fma(a, y, cls, dst, i, len);
    case LaneForm::kAvx2: return PowxRunAvx2(a, y, cls, dst, i, len);
    default: break;
  }
#endif
  return PowxRun<Form::kSse2>(a, y, cls, dst, i, len);
}

void ForceSseForTesting(bool force) {
  forced.store(static_cast<int>(force ? LaneForm::kSse2 : LaneForm::kAuto), std::memory_order_relaxed);
}
void ForceFormForTesting(LaneForm form) { forced.store(static_cast<int>(form), std::memory_order_relaxed); }

}  // namespace qmt::pow32
