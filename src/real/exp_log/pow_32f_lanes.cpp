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
// keeps products and sums apart).
// Every lane helper is inlined: no four-lane value crosses a call between
// the AVX2 code and the baseline code, whose conventions for it differ.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "real/exp_log/pow_32f_lanes.h"

#include <emmintrin.h>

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

// Pow's runs; the exponents are classified where the base is negative, as
// in the x87 groups. The AVX2 form tries two groups at a time and takes
// one where the pair does not go whole.
template <int NL>
QMT_INLINE int32_t PowRun(const float* a, const float* b, float* dst, int32_t i, int32_t len) {
  if constexpr (NL == 4) {
    while (len - i >= 2 * kLanes) {
      if (GroupPair<true>(a + i, Load<U32>(b + i), Load<U32>(b + i + kLanes),
                    [&](int k) { return pow_common::Classify(b[i + k]); }, dst + i)) {
        i += 2 * kLanes;
        continue;
      }
      if (!Group<NL, true>(a + i, Load<U32>(b + i), [&](int k) { return pow_common::Classify(b[i + k]); },
                     dst + i))
        return i;
      i += kLanes;
    }
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!Group<NL, true>(a + i, Load<U32>(b + i), [&](int k) { return pow_common::Classify(b[i + k]); },
                   dst + i))
      break;
  return i;
}

template <int NL>
QMT_INLINE int32_t PowxRun(const float* a, float y, ExponentClass cls, float* dst, int32_t i,
                           int32_t len) {
  const U32 yb = U32{} + BitsOf(y);
  auto classes = [cls](int) { return cls; };
  if constexpr (NL == 4) {
    while (len - i >= 2 * kLanes) {
      if (GroupPair<false>(a + i, yb, yb, classes, dst + i)) {
        i += 2 * kLanes;
        continue;
      }
      if (!Group<NL, false>(a + i, yb, classes, dst + i)) return i;
      i += kLanes;
    }
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!Group<NL, false>(a + i, yb, classes, dst + i)) break;
  return i;
}

#if !defined(__clang__)
// The same steps for AVX2. (clang will not inline the baseline lane helpers
// into AVX2 code: there the SSE2 form runs.)
__attribute__((target("avx2"))) int32_t PowRunAvx2(const float* a, const float* b, float* dst,
                                                   int32_t i, int32_t len) {
  return PowRun<4>(a, b, dst, i, len);
}
__attribute__((target("avx2"))) int32_t PowxRunAvx2(const float* a, float y, ExponentClass cls,
                                                    float* dst, int32_t i, int32_t len) {
  return PowxRun<4>(a, y, cls, dst, i, len);
}
#endif


std::atomic<bool> forceSse{false};

#if !defined(__clang__)
bool UseAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceSse.load(std::memory_order_relaxed);
}
#endif

}  // namespace

int32_t PowGroups(const float* a, const float* b, float* dst, int32_t i, int32_t len) {
#if !defined(__clang__)
  if (UseAvx2()) return PowRunAvx2(a, b, dst, i, len);
#endif
  return PowRun<2>(a, b, dst, i, len);
}

int32_t PowxGroups(const float* a, float y, ExponentClass cls, float* dst, int32_t i,
                   int32_t len) {
#if !defined(__clang__)
  if (UseAvx2()) return PowxRunAvx2(a, y, cls, dst, i, len);
#endif
  return PowxRun<2>(a, y, cls, dst, i, len);
}

void ForceSseForTesting(bool force) { forceSse.store(force, std::memory_order_relaxed); }

}  // namespace qmt::pow32
