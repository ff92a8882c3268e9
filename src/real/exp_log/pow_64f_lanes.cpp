// The ordinary path of the accurate double power in packed double lanes
// (see pow_64f_lanes.h for why the bits are those of the x87 groups).
//
// The argument tests of a group of four elements in 32-bit integer lanes
// (the high and low words of the arguments); then every step of
// EvaluateLanes lane by lane in double lanes: two halves of two lanes each
// (SSE2), or two groups of four lanes each (AVX2), side by side so that
// their long chains overlap; the AVX2 form takes one group alone where the
// pair does not go whole. The AVX2 form is the same code compiled for AVX2
// (without FMA: the build keeps products and sums apart).
// Every lane helper is inlined: no four-lane value crosses a call between
// the AVX2 code and the baseline code, whose conventions for it differ.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "real/exp_log/pow_64f_lanes.h"

#include <emmintrin.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "frame/skeleton.h"
#include "real/exp_log/pow_lanes.h"
#include "real/exp_log/pow_tables.h"

namespace qmt::pow64 {
namespace {

using namespace pow_tables;
using pow_lanes::AnyOf;
using pow_lanes::As;
using pow_lanes::Load;


constexpr int kLanes = kLaneGroup;
typedef uint32_t U32 __attribute__((vector_size(16)));
typedef int32_t S32 __attribute__((vector_size(16)));

// Biased exponent fields of the lanes' own range tests (see the header).
constexpr uint32_t kSmallestY = 1023 - 800;          // |y| >= 2^-800
constexpr uint32_t kSmallestYLambdaLo = 2046 - 990;  // |y lambda_lo| >= 2^-990
constexpr uint32_t kSmallestR = 1023 - 250;          // |r| >= 2^-250
// The pair loop's bounds on n (pow_64f_common.h Ordinary).
constexpr int32_t kLowestN = -963, kHighestN = 1022;

// The argument tests of four elements: x positive, normal, finite and not
// 1; y finite with a nonzero high word (OrdinaryArguments); and |y| at
// least 2^-800. False when a lane fails one.
QMT_INLINE bool Ordinary(const double* x, const double* y) {
  const U32 x01 = Load<U32>(x), x23 = Load<U32>(x + 2);
  const U32 y01 = Load<U32>(y), y23 = Load<U32>(y + 2);
  const U32 hx = __builtin_shufflevector(x01, x23, 1, 3, 5, 7);
  const U32 lx = __builtin_shufflevector(x01, x23, 0, 2, 4, 6);
  const U32 hy = __builtin_shufflevector(y01, y23, 1, 3, 5, 7);
  const U32 fy = hy & 0x7FF00000;
  const S32 off = As<S32>(hx - 0x00100000u >= 0x7FE00000u) | As<S32>(fy == 0x7FF00000u) |
                  As<S32>((hy & 0x7FFFFFFF) == 0) | (As<S32>(hx == 0x3FF00000u) & As<S32>(lx == 0)) |
                  As<S32>(fy < (kSmallestY << 20));
  return !AnyOf(off);
}

// NL lanes of the ordinary path (2: one SSE2 register; 4: one AVX2
// register).
template <int NL>
struct Part {
  using V = dd::Lanes<NL>;
  using U = typename pow_lanes::BitsOfLanes<NL>::U;
  using S32x2 = typename pow_lanes::BitsOfLanes<NL>::S32;

  // The doubles at byte offsets off[k] from base.
  template <size_t... K>
  static QMT_INLINE V AtOf(const void* base, U off, std::index_sequence<K...>) {
    const char* b = static_cast<const char*>(base);
    return V{Load<double>(b + off[K])...};
  }
  static QMT_INLINE V At(const void* base, U off) {
    return AtOf(base, off, std::make_index_sequence<NL>{});
  }
  // Whether a biased exponent field sum (in the low half of each 64-bit
  // lane) is below the bound, for the lanes where `skip` is clear.
  static QMT_INLINE bool Below(U sum, uint32_t bound, U skip) {
    const S32x2 s32 = As<S32x2>(sum | (static_cast<uint64_t>(bound) << 32));
    return AnyOf((s32 < static_cast<int32_t>(bound)) & ~As<S32x2>(skip));
  }

  V y, series;
  exact::PairOf<V> dd, h, lambda;
  U oi, oj = {}, scale = {};
  V xh, q;

  // log2 x up to h = base + d; false at the huge bound.
  QMT_INLINE bool Log(const double* x, V yv) {
    y = yv;
    const U xb = Load<U>(x);
    const U hx = xb >> 32;
    const V m = As<V>((xb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    oi = (((hx & 0xFFC00) + 0x400) >> 11) << 3;
    const V r = At(kR512, oi);
    // m = mh + ml with mh the top 26 bits: mh R and ml R are exact, and
    // mh R - G is exact.
    const V mh = As<V>(As<U>(m) & 0xFFFFFFFFF8000000ull);
    const V ml = m - mh;
    dd = exact::TwoSum(mh * r - DoubleOf(kGBits), ml * r);
    // The exponent of x, plus 1 when m >= 1.4990234375, plus 1024 so that
    // it shifts as an unsigned value; made a double exactly through 2^52.
    const U e1024 = (hx - kAccLogHighBias + (1u << 30)) >> 20;
    const V e = As<V>(e1024 | 0x4330000000000000ull) - (0x1p52 + 1024.0);
    const V base = e + At(&kL512[0].hi, oi + oi);  // kL512 holds hi, lo pairs
    h = exact::TwoSum(base, dd.hi);
    const U sum = ((As<U>(y) >> 52) & 0x7FF) + ((As<U>(h.hi) >> 52) & 0x7FF);
    const S32x2 s32 = As<S32x2>(sum);
    return !AnyOf(s32 > static_cast<int32_t>(2 * 1023 + 11));
  }

  // lambda = log2 x as a double-double, t = y lambda, r; false at the
  // lanes' tests on y lambda_lo and r.
  QMT_INLINE bool Product(exact::PairOf<V>* t, V* r) {
    const V dh = dd.hi;
    series = dh * (kQ0 + dh * (kQ1 + dh * (kQ2 + dh * (kQ3 + dh * (kQ4 + dh * (kQ5 + dh * kQ6))))));
    const V tail = ((At(&kL512[0].lo, oi + oi) + dd.lo) + h.lo) + series;
    lambda = exact::FastTwoSum(h.hi, tail);
    const U zeroLo = As<U>(lambda.lo == 0.0);
    if (Below(((As<U>(y) >> 52) & 0x7FF) + ((As<U>(lambda.lo) >> 52) & 0x7FF), kSmallestYLambdaLo,
              zeroLo))
      return false;
    *t = dd::TwoProductSplit(y, dd::SplitLanes(y), lambda.hi, dd::SplitLanes(lambda.hi));
    const V tlo = t->lo + y * lambda.lo;
    const V s = t->hi + kShifter128;
    const U sb = As<U>(s);
    oj = (sb & 127) << 4;  // kExp2Of128 holds hi, lo pairs
    // (k + 2^31) >> 7 is n + 2^24 for the 32-bit k = low word of s.
    scale = ((sb + 0x80000000u) & 0xFFFFFFFFu) >> 7;
    *r = (t->hi - (s - kShifter128)) + tlo;
    const U zeroR = As<U>(*r == 0.0);
    return !Below((As<U>(*r) >> 52) & 0x7FF, kSmallestR, zeroR);
  }

  // 2^(t - n) = xh + q; false where n leaves [-963, 1022].
  QMT_INLINE bool Power(V r) {
    const V r2 = r * r;
    xh = At(&kExp2Of128[0].hi, oj);
    const V p1 = kH1 * r;
    const V p2 = (kH2 + kH3 * r) * r2;
    const V p3 = (kH4 + kH5 * r) * (r2 * r2);
    q = ((xh * p3 + xh * p2) + xh * p1) + At(&kExp2Of128[0].lo, oj);
    // n + 963, to lie in [0, 1985]: in 32-bit halves, the low half holds
    // it (negative where n < -963) and the high half 0, or -1 where the
    // sum wrapped.
    const U biasedN = scale + (static_cast<uint64_t>(-kLowestN) - (1u << 24));
    const S32x2 s32 = As<S32x2>(biasedN);
    if (AnyOf((s32 < 0) | (s32 > static_cast<int32_t>(kHighestN - kLowestN)))) return false;
    scale = (scale + (1023 - (1u << 24))) << 52;  // 2^n
    return true;
  }

  QMT_INLINE void Store(double* out) const {
    const V result = (xh + q) * As<V>(scale);
    __builtin_memcpy(out, &result, sizeof result);
  }
};

// Two parts side by side: the 2 NL elements from x (one group for NL = 2,
// two groups for NL = 4) with exponents ys (NL = 2 NL values, or one value
// repeated). False, with nothing stored, unless the lanes take every group.
template <int NL>
QMT_INLINE bool TwoParts(const double* x, const double* ys, bool fixedY, double* out) {
  using V = dd::Lanes<NL>;
  for (int g = 0; g < 2 * NL; g += kLanes)
    if (!Ordinary(x + g, fixedY ? ys : ys + g)) return false;
  Part<NL> a, b;
  const V ya = Load<V>(ys), yb = fixedY ? ya : Load<V>(ys + NL);
  const bool logA = a.Log(x, ya);
  const bool logB = b.Log(x + NL, yb);
  if (!logA || !logB) return false;
  exact::PairOf<V> ta, tb;
  V ra = {}, rb = {};
  const bool productA = a.Product(&ta, &ra);
  const bool productB = b.Product(&tb, &rb);
  if (!productA || !productB) return false;
  const bool powerA = a.Power(ra);
  const bool powerB = b.Power(rb);
  if (!powerA || !powerB) return false;
  a.Store(out);
  b.Store(out + NL);
  return true;
}

// Runs of groups. ys: the exponents (Pow) or kLanes copies of one (Powx).
// NL = 4 tries two groups at a time and takes one group in two halves of
// two lanes where the pair does not go whole.
template <int NL>
QMT_INLINE int32_t Run(const double* a, const double* b, bool fixedY, double* dst, int32_t i,
                       int32_t len) {
  auto exps = [&](int32_t at) { return fixedY ? b : b + at; };
  if constexpr (NL == 4) {
    while (len - i >= 2 * kLanes) {
      if (TwoParts<4>(a + i, exps(i), fixedY, dst + i)) {
        i += 2 * kLanes;
        continue;
      }
      if (!TwoParts<2>(a + i, exps(i), fixedY, dst + i)) return i;
      i += kLanes;
    }
  }
  for (; len - i >= kLanes; i += kLanes)
    if (!TwoParts<2>(a + i, exps(i), fixedY, dst + i)) break;
  return i;
}

#if !defined(__clang__)
// The same steps for AVX2. (clang will not inline the baseline lane helpers
// into AVX2 code: there the SSE2 form runs.)
__attribute__((target("avx2"))) int32_t RunAvx2(const double* a, const double* b, bool fixedY,
                                                double* dst, int32_t i, int32_t len) {
  return Run<4>(a, b, fixedY, dst, i, len);
}
#endif

std::atomic<bool> forceSse{false};

#if !defined(__clang__)
bool UseAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceSse.load(std::memory_order_relaxed);
}
#endif

QMT_INLINE int32_t Groups(const double* a, const double* b, bool fixedY, double* dst, int32_t i,
                          int32_t len) {
#if !defined(__clang__)
  if (UseAvx2()) return RunAvx2(a, b, fixedY, dst, i, len);
#endif
  return Run<2>(a, b, fixedY, dst, i, len);
}

}  // namespace

int32_t PowGroups(const double* a, const double* b, double* dst, int32_t i, int32_t len) {
  return Groups(a, b, false, dst, i, len);
}

int32_t PowxGroups(const double* a, uint64_t yBits, double* dst, int32_t i, int32_t len) {
  const double y = DoubleOf(yBits);
  alignas(32) const double ys[kLanes] = {y, y, y, y};
  return Groups(a, ys, true, dst, i, len);
}

void ForceSseForTesting(bool force) { forceSse.store(force, std::memory_order_relaxed); }

}  // namespace qmt::pow64
