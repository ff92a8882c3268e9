// erfinv(x) for double arrays (both classes share this kernel).
//
// One element at a time, in double-double arithmetic (erfinv_tables.h and
// frame/double_double.h), rounded once at the end:
//   |x| < 0.125    x C(t), t = x^2 as a pair, C of degree 8 by Horner steps;
//   |x| < 0.875    x P(t) / Q(t), t = (|x| + 0.875)(|x| - 0.875) with the
//                  rounding errors of both factors, P and Q of degree 10;
//   |x| < 1        sign(x) y P(y) / Q(y), y = sqrt(-ln(1 - |x|)) as a pair
//                  from the R, L and S reductions, P and Q of degree 11.
// The arithmetic is SSE double, which gives the bits of the x87 unit under a
// 53-bit significand as long as every intermediate stays in the normal
// range: it does from 2^-900 on (1 - |x| >= 2^-53, y <= 6.1, the smallest
// products about 2^-1000 for the first piece at 2^-900). Below 2^-900 the
// first piece runs on the x87 unit itself, where x^2 and the products of
// the final x C(t) keep their exponent, and the result is rounded to 53
// bits and then stored to the subnormal format where it is one.
//
// On AVX2 processors, two consecutive elements of one rational piece run
// their four chains as four lanes (same bits, about 20% less time on
// uniform arguments).
//
// Special elements: a NaN gives its quiet form (x x); +-1 give +-inf (x/0,
// not reported); |x| > 1 and +-inf give the NaN of 0/0, reported with
// StatusDomain and then stored.
#include <cmath>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erf_isa.h"
#include "real/erf/erfinv_tables.h"

namespace qmt::kernels {
namespace {

using namespace erfinv_tables;
using exact::FastTwoSum;
using exact::PairOf;
using exact::Split;
using exact::TwoProduct;
using exact::TwoSum;

template <class T>
inline PairOf<T> Load(const Pair64& p) {
  return {static_cast<T>(p.hi), static_cast<T>(p.lo)};
}

// c[n-1] t^(n-1) + ... + c[0] in double-double; lead holds c[n-1]'s hi part
// split.
template <class T, int N>
inline PairOf<T> HornerChain(const Pair64 (&c)[N], const Pair64& lead, PairOf<T> t) {
  const PairOf<T> ts = Split(t.hi);
  PairOf<T> acc = dd::HornerStep(Load<T>(c[N - 1]), Load<T>(lead), t, ts, Load<T>(c[N - 2]));
  for (int k = N - 3; k >= 0; --k) acc = dd::HornerStep(acc, Split(acc.hi), t, ts, Load<T>(c[k]));
  return acc;
}

// The numerator and the denominator chains of one rational piece at once,
// as the two lanes of one SSE2 value: each lane runs the operations of
// HornerChain, so P and Q come out with the same bits, at the cost of one
// chain.
template <int N>
inline void HornerChains(const Pair64 (&cp)[N], const Pair64& leadP, const Pair64 (&cq)[N],
                         const Pair64& leadQ, PairOf<double> t, PairOf<double>* p,
                         PairOf<double>* q) {
  using V = dd::Lanes<2>;
  auto pair = [](const Pair64& a, const Pair64& b) {
    return PairOf<V>{V{a.hi, b.hi}, V{a.lo, b.lo}};
  };
  const PairOf<double> ts1 = Split(t.hi);
  const PairOf<V> tv = {V{t.hi, t.hi}, V{t.lo, t.lo}};
  const PairOf<V> ts = {V{ts1.hi, ts1.hi}, V{ts1.lo, ts1.lo}};
  PairOf<V> acc = dd::HornerStep(pair(cp[N - 1], cq[N - 1]), pair(leadP, leadQ), tv, ts,
                                 pair(cp[N - 2], cq[N - 2]));
  for (int k = N - 3; k >= 0; --k)
    acc = dd::HornerStep(acc, dd::SplitLanes(acc.hi), tv, ts, pair(cp[k], cq[k]));
  *p = {acc.hi[0], acc.lo[0]};
  *q = {acc.hi[1], acc.lo[1]};
}

// |x| < 0.125: x C(x^2).
template <class T>
inline double Small(T x) {
  const PairOf<T> t = TwoProduct(x, x);
  const PairOf<T> acc = HornerChain(kErfInv64.small, kErfInv64.smallLead, t);
  const PairOf<T> pg = TwoProduct(x, acc.hi);
  return static_cast<double>(pg.hi + (pg.lo + x * acc.lo));
}

// 0.125 <= |x| < 0.875: t = (|x| + 0.875)(|x| - 0.875) as a pair.
inline PairOf<double> MiddleArg(double a) {
  const double u = a + kTailBound;
  const double eu = (kTailBound - u) + a;
  const double v = a - kTailBound;
  // The error of v = a - 0.875 is a - (v + 0.875): v + 0.875 is exact (it
  // is a multiple of ulp(0.875) below 0.875). The form (a - v) - 0.875
  // rounds a - v, which then needs a bit below ulp(0.875), and so loses the
  // error whenever v is inexact (a below about 0.4375): results there
  // missed by up to 0.65 ulp.
  const double ev = a - (v + kTailBound);
  const PairOf<double> uv = TwoProduct(u, v);
  return {uv.hi, uv.lo + (eu * v + u * ev)};
}
// x P / Q.
inline double MiddleFinish(double x, PairOf<double> p, PairOf<double> q) {
  const PairOf<double> xp = TwoProduct(x, p.hi);
  return dd::Divide(PairOf<double>{xp.hi, xp.lo + x * p.lo}, q);
}
inline double Middle(double x, double a) {
  const PairOf<double> t = MiddleArg(a);
  PairOf<double> p, q;
  HornerChains(kErfInv64.midP, kErfInv64.midPLead, kErfInv64.midQ, kErfInv64.midQLead, t, &p, &q);
  return MiddleFinish(x, p, q);
}

// -ln d as a pair, 2^-53 <= d <= 1/8: d = 2^e m, m in [1, 2) with its top 8
// fraction bits j; a = m R[j] - 1 exactly as a pair; ln d = e ln2 + L[j] +
// ln(1 + a).
inline PairOf<double> MinusLog(double d) {
  const uint64_t db = BitsOf(d);
  const int e = static_cast<int>(db >> 52) - 1023;
  const int j = static_cast<int>(db >> 44) & 255;
  const double m = DoubleOf((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const PairOf<double> ms = dd::Split21(m);
  const double rj = kErfInv64.r[j];
  const PairOf<double> aa = TwoSum(ms.hi * rj - 1.0, ms.lo * rj);  // both products exact
  const double a = aa.hi;
  const double ed = static_cast<double>(e);
  const double head = ed * kLn2Hi + kErfInv64.l[j].hi;  // 27 and 21 bits: exact
  const PairOf<double> s = TwoSum(head, a);
  const double a2 = a * a;
  const double poly = (kLog64[0] + kLog64[1] * a) + a2 * ((kLog64[2] + kLog64[3] * a) + kLog64[4] * a2);
  const double low = ((ed * kLn2Lo + kErfInv64.l[j].lo) + (aa.lo + s.lo)) + a2 * poly;
  const PairOf<double> ln = FastTwoSum(s.hi, low);
  return {-ln.hi, -ln.lo};
}

// sqrt(w) as a pair, ln 8 <= w <= 37: w = 2^(2h + q) w', w' in [1, 4);
// s = w' R[k] - 1 as a pair, k = 256 q + the top 8 fraction bits;
// sqrt w = 2^h S[k] sqrt(1 + s).
inline PairOf<double> SquareRoot(PairOf<double> w) {
  const uint64_t wb = BitsOf(w.hi);
  const int bigE = static_cast<int>(wb >> 52) - 1023;
  const int h = bigE >> 1, q = bigE - 2 * h;
  const double down = DoubleOf(static_cast<uint64_t>(1023 - 2 * h) << 52);
  const double wh = w.hi * down, wl = w.lo * down;  // exact
  const int k = 256 * q + (static_cast<int>(wb >> 44) & 255);
  const double rk = kErfInv64.r[k];
  const PairOf<double> ws = dd::Split21(wh);
  const PairOf<double> ss = TwoSum(ws.hi * rk - 1.0, ws.lo * rk);  // both products exact
  const double s = ss.hi, sl = ss.lo + wl * rk;
  const double poly =
      s * s * ((((kSqrt64[4] * s + kSqrt64[3]) * s + kSqrt64[2]) * s + kSqrt64[1]) * s + kSqrt64[0]);
  // 1 + s/2 + (sl/2 + poly), renormalised: its low part (the s^2 terms,
  // up to 2^-21) and S's (its 21-bit head leaves a rest of up to 2^-22)
  // would otherwise make the dropped product of the two low parts an error
  // of 2^-43.
  const PairOf<double> half = FastTwoSum(1.0, s * 0.5);
  const PairOf<double> root = FastTwoSum(half.hi, half.lo + (sl * 0.5 + poly));
  const Pair64& sk = kErfInv64.s[k];
  const PairOf<double> pe = TwoProduct(sk.hi, root.hi);
  const double up = DoubleOf(static_cast<uint64_t>(1023 + h) << 52);
  const PairOf<double> y = FastTwoSum(pe.hi, pe.lo + ((sk.hi * root.lo + sk.lo * root.hi) + sk.lo * root.lo));
  return {y.hi * up, y.lo * up};
}

// 0.875 <= |x| < 1: sign(x) y P / Q.
inline double TailFinish(double x, PairOf<double> y, PairOf<double> p, PairOf<double> q) {
  const PairOf<double> yp = TwoProduct(y.hi, p.hi);
  const double sign = (BitsOf(x) >> 63) ? -1.0 : 1.0;
  const PairOf<double> n = {sign * yp.hi, sign * (yp.lo + (y.hi * p.lo + y.lo * p.hi))};
  return dd::Divide(n, q);
}
inline double Tail(double x, double a) {
  const PairOf<double> y = SquareRoot(MinusLog(1.0 - a));
  PairOf<double> p, q;
  HornerChains(kErfInv64.tailP, kErfInv64.tailPLead, kErfInv64.tailQ, kErfInv64.tailQLead, y, &p, &q);
  return TailFinish(x, y, p, q);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // lanes stay inside inlined code
// dd::SplitLanes on four lanes, compiled for AVX2 itself: clang refuses to
// pass a four-lane value to a helper compiled for the baseline, even one
// that is always inlined.
__attribute__((target("avx2"), always_inline)) inline PairOf<dd::Lanes<4>> SplitQuad(
    dd::Lanes<4> a) {
  const dd::Lanes<4> c = a * exact::kSplitter;
  const dd::Lanes<4> hi = c - (c - a);
  return {hi, a - hi};
}

// The chains of two elements of one rational piece at once, as four AVX2
// lanes (P and Q of the first element, then of the second): lane by lane
// the operations of HornerChains, so the same bits.
template <int N>
__attribute__((target("avx2"))) void HornerChainsTwo(const Pair64 (&cp)[N], const Pair64& leadP,
                                                     const Pair64 (&cq)[N], const Pair64& leadQ,
                                                     const PairOf<double> (&t)[2],
                                                     PairOf<double> (&out)[4]) {
  using V = dd::Lanes<4>;
  auto quad = [](const Pair64& a, const Pair64& b) __attribute__((always_inline)) {
    return PairOf<V>{V{a.hi, b.hi, a.hi, b.hi}, V{a.lo, b.lo, a.lo, b.lo}};
  };
  const PairOf<double> s0 = Split(t[0].hi), s1 = Split(t[1].hi);
  const PairOf<V> tv = {V{t[0].hi, t[0].hi, t[1].hi, t[1].hi}, V{t[0].lo, t[0].lo, t[1].lo, t[1].lo}};
  const PairOf<V> ts = {V{s0.hi, s0.hi, s1.hi, s1.hi}, V{s0.lo, s0.lo, s1.lo, s1.lo}};
  PairOf<V> acc = dd::HornerStep(quad(cp[N - 1], cq[N - 1]), quad(leadP, leadQ), tv, ts,
                                 quad(cp[N - 2], cq[N - 2]));
  for (int k = N - 3; k >= 0; --k)
    acc = dd::HornerStep(acc, SplitQuad(acc.hi), tv, ts, quad(cp[k], cq[k]));
  for (int l = 0; l < 4; ++l) out[l] = {acc.hi[l], acc.lo[l]};
}
#pragma GCC diagnostic pop

// Two elements of the middle piece, or two of the tail, together.
__attribute__((noinline)) void MiddleTwo(const double* x, const double* a, double* y) {
  const PairOf<double> t[2] = {MiddleArg(a[0]), MiddleArg(a[1])};
  PairOf<double> pq[4];
  HornerChainsTwo(kErfInv64.midP, kErfInv64.midPLead, kErfInv64.midQ, kErfInv64.midQLead, t, pq);
  y[0] = MiddleFinish(x[0], pq[0], pq[1]);
  y[1] = MiddleFinish(x[1], pq[2], pq[3]);
}
__attribute__((noinline)) void TailTwo(const double* x, const double* a, double* y) {
  const PairOf<double> t[2] = {SquareRoot(MinusLog(1.0 - a[0])), SquareRoot(MinusLog(1.0 - a[1]))};
  PairOf<double> pq[4];
  HornerChainsTwo(kErfInv64.tailP, kErfInv64.tailPLead, kErfInv64.tailQ, kErfInv64.tailQLead, t, pq);
  y[0] = TailFinish(x[0], t[0], pq[0], pq[1]);
  y[1] = TailFinish(x[1], t[1], pq[2], pq[3]);
}

}  // namespace

Status ErfInv_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<double>& rep) {
    auto one = [&](int32_t i) {
      const double x = src[i];
      const uint64_t absBits = BitsOf(x) & 0x7FFFFFFFFFFFFFFFull;
      const double a = DoubleOf(absBits);
      if (a < kSmallBound) {
        if (absBits == 0) {
          dst[i] = x;  // +-0: the sign of zero kept
        } else if (__builtin_expect(static_cast<uint32_t>(absBits >> 32) < kX87SmallHigh, 0)) {
          dst[i] = Small<long double>(static_cast<long double>(x));
        } else {
          dst[i] = Small<double>(x);
        }
        return;
      }
      if (a < kTailBound) {
        dst[i] = Middle(x, a);
        return;
      }
      if (a < 1.0) {
        dst[i] = Tail(x, a);
        return;
      }
      double zero = 0.0;
      asm("" : "+x"(zero));  // the divisions at run time: they raise their flags
      if (a != a) {
        dst[i] = x * x;
      } else if (a == 1.0) {
        dst[i] = x / zero;
      } else {
        const double nan = zero / zero;
        rep.report(StatusDomain, i);
        dst[i] = nan;
      }
    };
    // On AVX2 processors a pair of elements of one rational piece goes
    // together (both read before either result is stored); any other pair
    // goes one element at a time, in index order.
    const bool avx2 = erf_isa::UseAvx2();
    int32_t i = 0;
    if (avx2) {
      for (; len - i >= 2; i += 2) {
        const double x2[2] = {src[i], src[i + 1]};
        const double a2[2] = {std::fabs(x2[0]), std::fabs(x2[1])};
        const bool mid0 = a2[0] >= kSmallBound && a2[0] < kTailBound;
        const bool mid1 = a2[1] >= kSmallBound && a2[1] < kTailBound;
        const bool tail0 = a2[0] >= kTailBound && a2[0] < 1.0;
        const bool tail1 = a2[1] >= kTailBound && a2[1] < 1.0;
        if (mid0 && mid1) {
          MiddleTwo(x2, a2, dst + i);
        } else if (tail0 && tail1) {
          TailTwo(x2, a2, dst + i);
        } else {
          one(i);
          one(i + 1);
        }
      }
    }
    for (; i < len; ++i) one(i);
  });
}

}  // namespace qmt::kernels
