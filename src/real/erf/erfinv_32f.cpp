// erfinv(x) for float arrays (all three classes share this kernel).
//
// Every element is widened exactly to double; every operation rounds to 53
// bits and the result is rounded to float when stored. The method and its
// constants are in erfinv_tables.h. The arithmetic is SSE double, which
// gives the bits of the x87 unit under a 53-bit significand: a float's
// square is at least 2^-298, d = 1 - |x| at least 2^-24, and no other
// intermediate comes near the subnormal range.
//
// Blocks of four elements (eight on AVX2 processors) run on packed
// doubles, each lane with the operations of one element alone: the first
// two pieces share one rational form, whose constants each lane picks by
// its own |x|; when a lane of the block lies in the tail, the tail form
// runs for the block too and those lanes keep its result. No lane computes
// a form on an argument outside that form's interval: lanes of the other
// pieces put 0.5 into the rational form and 0.9375 into the tail form (the
// rational denominator, for one, comes near zero past 0.875), so a block
// raises the flags of its elements and no other (every tail element raises
// inexact). A block with a special element (|x| >= 1 or a NaN) goes whole,
// element by element, through the one-element routine, and so do the last
// len mod 4 (or 8) elements.
//
// Special elements: a NaN gives its quiet form (x x); +-1 give +-inf (x/0,
// not reported); |x| > 1 and +-inf give the NaN of 0/0, stored first and
// then reported with StatusDomain.
#include <emmintrin.h>
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erf_isa.h"
#include "real/erf/erfinv_tables.h"

// The lanes never cross a call (every lane routine is forced inline): no
// calling convention for 32-byte values is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

#define QMT_LANES_INLINE inline __attribute__((always_inline))

namespace qmt::kernels {
namespace {

using namespace erfinv_tables;

// Horner's rule from the top coefficient down.
template <int N>
inline double Horner(const double (&c)[N], double t) {
  double s = c[N - 1];
  for (int k = N - 2; k >= 0; --k) s = s * t + c[k];
  return s;
}

inline double Rational(const Rational32& r, double x, double a) {
  const double t = (a + r.a) * (a + r.b);
  const double p = Horner(r.p, t);
  const double q = Horner(r.q, t);
  return (x * p) / q;
}

// 0.875 <= a < 1.
inline double Tail(double x, double a) {
  // ln d, d = 1 - a (exact): d = 2^e m, m in [1, 2), j = m's top 4 fraction bits.
  const double d = 1.0 - a;
  const uint64_t db = BitsOf(d);
  const int e = static_cast<int>(db >> 52) - 1023;
  const int j = static_cast<int>(db >> 48) & 15;
  const double m = DoubleOf((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double r = m * kT1[j] - 1.0;
  const double pl = (((kLog32[4] * r + kLog32[3]) * r + kLog32[2]) * r + kLog32[1]) * r + kLog32[0];
  const double lnd = (static_cast<double>(e) * kLn2 + kT2[j]) + (r + (r * r) * pl);
  const double w = -lnd;  // ln 8 <= w < 16.7
  // sqrt w: w = 2^(2h + q) w', w' in [1, 4) with exponent q.
  const uint64_t wb = BitsOf(w);
  const int bigE = static_cast<int>(wb >> 52) - 1023;
  const int h = bigE >> 1, q = bigE - 2 * h;
  const double wp = DoubleOf((wb & 0x000FFFFFFFFFFFFFull) | (static_cast<uint64_t>(1023 + q) << 52));
  const int k = 16 * q + (static_cast<int>(wb >> 48) & 15);
  const double s = wp * kT1[k] - 1.0;
  const double ps = 1.0 + s * (kSqrt32[0] + s * (kSqrt32[1] + s * (kSqrt32[2] + s * (kSqrt32[3] + s * kSqrt32[4]))));
  const double scale = DoubleOf(static_cast<uint64_t>(1023 + h) << 52);
  const double y = (scale * kT3[k]) * ps;
  const double sy = (BitsOf(x) >> 63) ? -y : y;
  return (sy * Horner(kTailP32, y)) / Horner(kTailQ32, y);
}

// One element, any argument, stored to dst[i].
inline void OneElement(float xf, int32_t i, Reporter<float>& rep, float* dst) {
  const double x = static_cast<double>(xf);
  const double a = DoubleOf(BitsOf(x) & 0x7FFFFFFFFFFFFFFFull);
  if (a < kTailBound) {
    dst[i] = static_cast<float>(Rational(a < kSmallBound ? kSmall32 : kMiddle32, x, a));
    return;
  }
  if (a < 1.0) {
    dst[i] = static_cast<float>(Tail(x, a));
    return;
  }
  // NaN, |x| >= 1, infinities.
  double zero = 0.0;
  asm("" : "+x"(zero));  // the divisions at run time: they raise their flags
  if (a != a) {
    dst[i] = static_cast<float>(x * x);
  } else if (a == 1.0) {
    dst[i] = static_cast<float>(x / zero);
  } else {
    dst[i] = static_cast<float>(zero / zero);
    rep.report(StatusDomain, i);
  }
}

// ---- lanes ------------------------------------------------------------------
// The steps of Rational and Tail on N lanes (dd::Lanes), lane by lane the
// same operations.
template <int N> using V = dd::Lanes<N>;
template <int N> using I = dd::LanesI<N>;
template <int N> struct UnsignedOf {
  typedef uint64_t U __attribute__((vector_size(8 * N)));
};
template <int N> using U = typename UnsignedOf<N>::U;

template <int N>
QMT_LANES_INLINE V<N> Splat(double v) {
  return V<N>{} + v;
}
template <int N>
QMT_LANES_INLINE V<N> Pick(I<N> mask, V<N> a, V<N> b) {
  return mask ? a : b;
}
template <int N>
QMT_LANES_INLINE V<N> Pick(I<N> mask, double a, double b) {
  return mask ? Splat<N>(a) : Splat<N>(b);
}
// A small integer (|e| < 2^51) as a double, exactly: its sum with the
// pattern of 1.5 2^52 is that number plus e, minus which leaves e.
template <int N>
QMT_LANES_INLINE V<N> ToDouble(I<N> e) {
  constexpr int64_t kMagic = 0x4338000000000000ll;  // 1.5 2^52
  return dd::LanesOfBits<N>(e + kMagic) - DoubleOf(kMagic);
}
template <int N, int K>
QMT_LANES_INLINE V<N> HornerLanes(const double (&c)[K], V<N> t) {
  V<N> s = Splat<N>(c[K - 1]);
  for (int k = K - 2; k >= 0; --k) s = s * t + c[k];
  return s;
}
template <int N>
QMT_LANES_INLINE V<N> Gather(const double* table, I<N> index) {
  V<N> v;
  for (int l = 0; l < N; ++l) v[l] = table[index[l]];
  return v;
}

// Rational on every lane, the constants of each lane's piece: small lanes
// (a < 0.125) those of kSmall32, the others those of kMiddle32.
template <int N>
QMT_LANES_INLINE V<N> RationalLanes(V<N> x, V<N> a) {
  const I<N> small = a < kSmallBound;
  const V<N> t = (a + Pick<N>(small, kSmall32.a, kMiddle32.a)) * (a + Pick<N>(small, kSmall32.b, kMiddle32.b));
  V<N> p = Pick<N>(small, kSmall32.p[6], kMiddle32.p[6]);
  V<N> q = Pick<N>(small, kSmall32.q[6], kMiddle32.q[6]);
  for (int k = 5; k >= 0; --k) {
    p = p * t + Pick<N>(small, kSmall32.p[k], kMiddle32.p[k]);
    q = q * t + Pick<N>(small, kSmall32.q[k], kMiddle32.q[k]);
  }
  return (x * p) / q;
}

// Tail on every lane (each 0.875 <= a < 1).
template <int N>
QMT_LANES_INLINE V<N> TailLanes(V<N> x, V<N> a) {
  constexpr int64_t kFraction = 0x000FFFFFFFFFFFFFll;
  const V<N> d = 1.0 - a;
  const U<N> db = reinterpret_cast<U<N>>(dd::BitsOfLanes<N>(d));
  const I<N> e = reinterpret_cast<I<N>>(db >> 52) - 1023;
  const I<N> j = reinterpret_cast<I<N>>(db >> 48) & 15;
  const V<N> m = dd::LanesOfBits<N>((reinterpret_cast<I<N>>(db) & kFraction) | 0x3FF0000000000000ll);
  const V<N> r = m * Gather<N>(kT1, j) - 1.0;
  const V<N> pl = (((kLog32[4] * r + kLog32[3]) * r + kLog32[2]) * r + kLog32[1]) * r + kLog32[0];
  const V<N> lnd = (ToDouble<N>(e) * kLn2 + Gather<N>(kT2, j)) + (r + (r * r) * pl);
  const V<N> w = -lnd;
  const U<N> wb = reinterpret_cast<U<N>>(dd::BitsOfLanes<N>(w));
  const I<N> bigE = reinterpret_cast<I<N>>(wb >> 52) - 1023;  // 1 to 4
  const I<N> h = bigE >> 1, q = bigE - 2 * h;
  const V<N> wp = dd::LanesOfBits<N>((reinterpret_cast<I<N>>(wb) & kFraction) | ((1023 + q) << 52));
  const I<N> k = 16 * q + (reinterpret_cast<I<N>>(wb >> 48) & 15);
  const V<N> s = wp * Gather<N>(kT1, k) - 1.0;
  const V<N> ps = 1.0 + s * (kSqrt32[0] + s * (kSqrt32[1] + s * (kSqrt32[2] + s * (kSqrt32[3] + s * kSqrt32[4]))));
  const V<N> scale = dd::LanesOfBits<N>((1023 + h) << 52);
  const V<N> y = (scale * Gather<N>(kT3, k)) * ps;
  const I<N> signBit = dd::BitsOfLanes<N>(x) & static_cast<int64_t>(0x8000000000000000ull);
  const V<N> sy = dd::LanesOfBits<N>(dd::BitsOfLanes<N>(y) ^ signBit);
  return (sy * HornerLanes<N>(kTailP32, y)) / HornerLanes<N>(kTailQ32, y);
}

// Every lane's result, for lanes with |x| < 1.
template <int N>
QMT_LANES_INLINE V<N> ErfInvLanes(V<N> x) {
  const V<N> a = dd::LanesOfBits<N>(dd::BitsOfLanes<N>(x) & 0x7FFFFFFFFFFFFFFFll);
  const I<N> rational = a < kTailBound;
  const I<N> tail = a >= kTailBound;
  V<N> result = RationalLanes<N>(Pick<N>(rational, x, Splat<N>(0.5)), Pick<N>(rational, a, Splat<N>(0.5)));
  bool anyTail = false;
  for (int l = 0; l < N; ++l) anyTail |= tail[l] != 0;
  if (anyTail) {
    const V<N> safe = Splat<N>(0.9375);
    result = Pick<N>(tail, TailLanes<N>(Pick<N>(tail, x, safe), Pick<N>(tail, a, safe)), result);
  }
  return result;
}

// The lanes of one block: B floats in, B floats out, as B / N evaluations
// of N lanes.
template <int N, int B>
QMT_LANES_INLINE void BlockLanes(const float* src, float* dst) {
  float out[B];
  for (int g = 0; g < B; g += N) {
    V<N> x;
    for (int l = 0; l < N; ++l) x[l] = static_cast<double>(src[g + l]);
    const V<N> r = ErfInvLanes<N>(x);
    for (int l = 0; l < N; ++l) out[g + l] = static_cast<float>(r[l]);
  }
  for (int l = 0; l < B; ++l) dst[l] = out[l];
}

// Blocks of B elements on N lanes; a block with an element that has
// |x| >= 1 or is a NaN goes whole, element by element, through the
// one-element routine (so that its flags are those of its elements alone).
template <int N, int B>
struct Steps {
  const float* src;
  float* dst;
  Reporter<float>& rep;

  QMT_LANES_INLINE bool tryBlock(int32_t i) const {
    const __m128i limit = _mm_set1_epi32(0x3F7FFFFF);
    const __m128i abs = _mm_set1_epi32(0x7FFFFFFF);
    __m128i special = _mm_setzero_si128();
    for (int g = 0; g < B; g += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + g));
      special = _mm_or_si128(special, _mm_cmpgt_epi32(_mm_and_si128(x, abs), limit));
    }
    if (_mm_movemask_ps(_mm_castsi128_ps(special)) != 0) return false;
    BlockLanes<N, B>(src + i, dst + i);
    return true;
  }
  QMT_LANES_INLINE bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int32_t n) const {
    for (int32_t k = i; k < i + n; ++k) OneElement(src[k], k, rep, dst);
  }
};

// ---- tails apart (AVX2 processors) ------------------------------------------
// The same blocks of eight on four-lane groups, except that a tail element
// no longer makes its whole group run the tail form: every group runs the
// rational form as above (its tail lanes on 0.5), and the tail elements of
// successive ordinary blocks are collected, with their places, and run
// together, four to a group and up to three groups side by side, on the
// tail form (TailLanes, each lane the operations of its own element); their
// results replace the rational form's at their places. Flags: where a
// group held a tail element, the blocks above ran the tail form on it and
// on 0.9375 in the other lanes, which raises inexact and no other flag;
// here it runs on the tail elements and on copies of them (to fill the last
// group), which raise inexact (each tail element does) and no other flag:
// the same flags. The collected elements are completed before a special
// block or the last len mod 8 elements go element by element, so that
// every report finds the elements before it stored, and at the end. For
// callers whose MXCSR masks every exception (no trap sees the order of the
// operations), over identical or disjoint arrays.
constexpr int kTailList = 12;  // elements collected before they run

template <int G>
QMT_LANES_INLINE void TailGroups(const double* x, double* r) {
  V<4> xv[G], rv[G];
  for (int g = 0; g < G; ++g) __builtin_memcpy(&xv[g], x + 4 * g, sizeof xv[g]);
  for (int g = 0; g < G; ++g)
    rv[g] = TailLanes<4>(xv[g], dd::LanesOfBits<4>(dd::BitsOfLanes<4>(xv[g]) & 0x7FFFFFFFFFFFFFFFll));
  for (int g = 0; g < G; ++g) __builtin_memcpy(r + 4 * g, &rv[g], sizeof rv[g]);
}

struct CollectedTails {
  double x[kTailList + 8];
  int32_t at[kTailList + 8];
  int n = 0;

  // The first `count` elements (count = n, or kTailList when more are
  // collected), stored; the others moved to the front.
  QMT_LANES_INLINE void run(int count, float* dst) {
    double r[kTailList];
    for (int k = count; k % 4 != 0; ++k) x[k] = x[0];
    if (count > 8) {
      TailGroups<3>(x, r);
    } else if (count > 4) {
      TailGroups<2>(x, r);
    } else {
      TailGroups<1>(x, r);
    }
    for (int k = 0; k < count; ++k) dst[at[k]] = static_cast<float>(r[k]);
    for (int k = count; k < n; ++k) x[k - count] = x[k], at[k - count] = at[k];
    n -= count;
  }
  QMT_LANES_INLINE void finish(float* dst) {
    if (n > 0) run(n, dst);
  }
};

// One ordinary block of eight: the rational form on both groups, the tail
// elements collected.
QMT_LANES_INLINE void RationalBlock(const float* src, float* dst, int32_t i, CollectedTails& tails) {
  float out[8];
  for (int g = 0; g < 8; g += 4) {
    V<4> x;
    for (int l = 0; l < 4; ++l) x[l] = static_cast<double>(src[i + g + l]);
    const V<4> a = dd::LanesOfBits<4>(dd::BitsOfLanes<4>(x) & 0x7FFFFFFFFFFFFFFFll);
    const I<4> rational = a < kTailBound;
    const V<4> r = RationalLanes<4>(Pick<4>(rational, x, Splat<4>(0.5)), Pick<4>(rational, a, Splat<4>(0.5)));
    for (int l = 0; l < 4; ++l) {
      out[g + l] = static_cast<float>(r[l]);
      tails.x[tails.n] = x[l];
      tails.at[tails.n] = i + g + l;
      tails.n += rational[l] == 0;
    }
  }
  for (int l = 0; l < 8; ++l) dst[i + l] = out[l];
}

__attribute__((target("avx2"))) void WalkTailsApart(const float* src, float* dst, int32_t len,
                                                    Reporter<float>& rep) {
  const Steps<4, 8> blocks{src, dst, rep};
  CollectedTails tails;
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const __m128i limit = _mm_set1_epi32(0x3F7FFFFF);
    const __m128i abs = _mm_set1_epi32(0x7FFFFFFF);
    __m128i special = _mm_setzero_si128();
    for (int g = 0; g < 8; g += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + g));
      special = _mm_or_si128(special, _mm_cmpgt_epi32(_mm_and_si128(x, abs), limit));
    }
    if (_mm_movemask_ps(_mm_castsi128_ps(special)) != 0) {
      tails.finish(dst);
      blocks.special(i, 8);
      continue;
    }
    RationalBlock(src, dst, i, tails);
    if (tails.n >= kTailList) tails.run(kTailList, dst);
  }
  tails.finish(dst);
  for (; i < len; ++i) blocks.special(i, 1);
}

inline bool TailsApartFit(const float* src, float* dst, int32_t len) {
  constexpr uint32_t kMasks = 0x1F80;
  if ((ReadMxcsr() & kMasks) != kMasks) return false;
  if (static_cast<const void*>(src) == dst) return true;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(float);
  return s + bytes <= d || d + bytes <= s;
}

__attribute__((target("avx2"))) void WalkAvx2(const float* src, float* dst, int32_t len,
                                              Reporter<float>& rep) {
  Steps<4, 8> k{src, dst, rep};
  BlocksOrWhole<8>(len, k);
}
void WalkSse2(const float* src, float* dst, int32_t len, Reporter<float>& rep) {
  Steps<2, 4> k{src, dst, rep};
  BlocksOrWhole<4>(len, k);
}

}  // namespace

Status ErfInv_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    if (erf_isa::UseReordered() && TailsApartFit(src, dst, len))
      WalkTailsApart(src, dst, len, rep);
    else if (erf_isa::UseAvx2())
      WalkAvx2(src, dst, len, rep);
    else
      WalkSse2(src, dst, len, rep);
  });
}

}  // namespace qmt::kernels
