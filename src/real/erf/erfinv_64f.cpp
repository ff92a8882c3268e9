// erfinv(x) for double arrays (both classes share this kernel).
//
// Each element in double-double arithmetic (erfinv_tables.h and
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
// Blocks of four elements (AVX2 processors) or two (SSE2) run all three
// pieces on packed doubles, every lane with the operations of one element
// alone (see "lanes" below), so with the same bits and flags; a block with
// an element outside 2^-900 <= |x| < 1 goes element by element.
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

// The lanes never cross a call (every lane routine is forced inline): no
// calling convention for 32-byte values is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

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

// ---- lanes ------------------------------------------------------------------
// A block of E elements (E = 4 in AVX2 registers, 2 in SSE2 registers) in
// which every element lies in one of the three pieces (2^-900 <= |x| < 1),
// each lane with the operations of one element alone. The arguments of the
// small and middle pieces are formed on every lane, that of the tail only
// when a lane of the block lies in it (the other lanes give it 0.9375, so
// that no lane computes on an argument outside the form's interval). The
// chains then run as 2E lanes, the numerator and the denominator of each
// element side by side as in HornerChains, every element with its own
// piece's coefficients: the three pieces' chains are padded with zero
// pairs to one length of 12 (a zero pair times t plus a coefficient pair
// gives that pair, and the next step splits its head as the leading split
// that the short chain starts from), and the small piece, which has no
// denominator, runs its numerator chain on both lanes. Each element's
// finishing step (the small piece's product, or the division) is picked
// per lane.
#define QMT_LANES_INLINE inline __attribute__((always_inline))

template <int E> using V = dd::Lanes<E>;
template <int E> using I = dd::LanesI<E>;
template <int E> using PV = PairOf<V<E>>;
template <int E> struct UnsignedOf {
  typedef uint64_t U __attribute__((vector_size(8 * E)));
};
template <int E> using U = typename UnsignedOf<E>::U;

template <int E>
QMT_LANES_INLINE V<E> Splat(double v) {
  return V<E>{} + v;
}
template <int E>
QMT_LANES_INLINE V<E> Pick(I<E> mask, V<E> a, V<E> b) {
  return mask ? a : b;
}
template <int E>
QMT_LANES_INLINE PV<E> Pick(I<E> mask, PV<E> a, PV<E> b) {
  return {mask ? a.hi : b.hi, mask ? a.lo : b.lo};
}
// The exponent field of a lane's bits (a nonnegative double).
template <int E>
QMT_LANES_INLINE I<E> Field(V<E> v, int shift) {
  return reinterpret_cast<I<E>>(reinterpret_cast<U<E>>(dd::BitsOfLanes<E>(v)) >> shift);
}
// A small integer (|e| < 2^51) as a double, exactly: its sum with the
// pattern of 1.5 2^52 is that number plus e, minus which leaves e.
template <int E>
QMT_LANES_INLINE V<E> ToDouble(I<E> e) {
  constexpr int64_t kMagic = 0x4338000000000000ll;  // 1.5 2^52
  return dd::LanesOfBits<E>(e + kMagic) - DoubleOf(kMagic);
}
template <int E>
QMT_LANES_INLINE PV<E> TwoProductLanes(V<E> a, V<E> b) {
  const V<E> p = a * b;
  const PV<E> as = dd::SplitLanes(a), bs = dd::SplitLanes(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}
template <int E>
QMT_LANES_INLINE PV<E> Split21Lanes(V<E> a) {
  const V<E> c = a * dd::kSplitter21;
  const V<E> hi = c - (c - a);
  return {hi, a - hi};
}
template <int E>
QMT_LANES_INLINE V<E> DivideLanes(PV<E> n, PV<E> d) {
  const V<E> inv = 1.0 / d.hi;
  const PV<E> dn = TwoProductLanes<E>(d.hi, inv);
  const V<E> delta = ((dn.hi - 1.0) + dn.lo) + d.lo * inv;
  const PV<E> q = TwoProductLanes<E>(n.hi, inv);
  return q.hi + (q.lo + (((-inv) * delta) * n.hi + n.lo * inv));
}

template <int E>
QMT_LANES_INLINE PV<E> MiddleArgLanes(V<E> a) {
  const V<E> u = a + kTailBound;
  const V<E> eu = (kTailBound - u) + a;
  const V<E> v = a - kTailBound;
  const V<E> ev = a - (v + kTailBound);
  const PV<E> uv = TwoProductLanes<E>(u, v);
  return {uv.hi, uv.lo + (eu * v + u * ev)};
}

template <int E>
QMT_LANES_INLINE PV<E> MinusLogLanes(V<E> d) {
  const I<E> e = Field<E>(d, 52) - 1023;
  const I<E> j = Field<E>(d, 44) & 255;
  const V<E> m = dd::LanesOfBits<E>((dd::BitsOfLanes<E>(d) & 0x000FFFFFFFFFFFFFll) | 0x3FF0000000000000ll);
  const PV<E> ms = Split21Lanes<E>(m);
  V<E> rj, lh, ll;
  for (int l = 0; l < E; ++l) {
    rj[l] = kErfInv64.r[j[l]];
    lh[l] = kErfInv64.l[j[l]].hi;
    ll[l] = kErfInv64.l[j[l]].lo;
  }
  const PV<E> aa = TwoSum(ms.hi * rj - 1.0, ms.lo * rj);
  const V<E> a = aa.hi;
  const V<E> ed = ToDouble<E>(e);
  const V<E> head = ed * kLn2Hi + lh;
  const PV<E> s = TwoSum(head, a);
  const V<E> a2 = a * a;
  const V<E> poly = (kLog64[0] + kLog64[1] * a) + a2 * ((kLog64[2] + kLog64[3] * a) + kLog64[4] * a2);
  const V<E> low = ((ed * kLn2Lo + ll) + (aa.lo + s.lo)) + a2 * poly;
  const PV<E> ln = FastTwoSum(s.hi, low);
  return {-ln.hi, -ln.lo};
}

template <int E>
QMT_LANES_INLINE PV<E> SquareRootLanes(PV<E> w) {
  const I<E> bigE = Field<E>(w.hi, 52) - 1023;  // 1 to 5
  const I<E> h = bigE >> 1, q = bigE - 2 * h;
  const V<E> down = dd::LanesOfBits<E>((1023 - 2 * h) << 52);
  const V<E> wh = w.hi * down, wl = w.lo * down;
  const I<E> k = 256 * q + (Field<E>(w.hi, 44) & 255);
  V<E> rk, sh, sl0;
  for (int l = 0; l < E; ++l) {
    rk[l] = kErfInv64.r[k[l]];
    sh[l] = kErfInv64.s[k[l]].hi;
    sl0[l] = kErfInv64.s[k[l]].lo;
  }
  const PV<E> ws = Split21Lanes<E>(wh);
  const PV<E> ss = TwoSum(ws.hi * rk - 1.0, ws.lo * rk);
  const V<E> s = ss.hi, sl = ss.lo + wl * rk;
  const V<E> poly =
      s * s * ((((kSqrt64[4] * s + kSqrt64[3]) * s + kSqrt64[2]) * s + kSqrt64[1]) * s + kSqrt64[0]);
  const PV<E> half = FastTwoSum(Splat<E>(1.0), s * 0.5);
  const PV<E> root = FastTwoSum(half.hi, half.lo + (sl * 0.5 + poly));
  const PV<E> pe = TwoProductLanes<E>(sh, root.hi);
  const V<E> up = dd::LanesOfBits<E>((1023 + h) << 52);
  const PV<E> y = FastTwoSum(pe.hi, pe.lo + ((sh * root.lo + sl0 * root.hi) + sl0 * root.lo));
  return {y.hi * up, y.lo * up};
}

// The chain coefficients of each piece, padded to 12 pairs (index k = the
// power), numerator and denominator side by side: {P hi, Q hi}, {P lo, Q lo}.
// The small piece has its one chain twice.
struct alignas(16) ChainStep {
  double hi[2], lo[2];
};
enum Piece { kSmallPiece, kMiddlePiece, kTailPiece };
constexpr int kChainLength = 12;
struct PaddedChains {
  ChainStep step[3][kChainLength];
};
PaddedChains MakePaddedChains() {
  PaddedChains c{};
  for (int k = 0; k < 9; ++k)
    c.step[kSmallPiece][k] = {{kErfInv64.small[k].hi, kErfInv64.small[k].hi},
                              {kErfInv64.small[k].lo, kErfInv64.small[k].lo}};
  for (int k = 0; k < 11; ++k)
    c.step[kMiddlePiece][k] = {{kErfInv64.midP[k].hi, kErfInv64.midQ[k].hi},
                               {kErfInv64.midP[k].lo, kErfInv64.midQ[k].lo}};
  for (int k = 0; k < 12; ++k)
    c.step[kTailPiece][k] = {{kErfInv64.tailP[k].hi, kErfInv64.tailQ[k].hi},
                             {kErfInv64.tailP[k].lo, kErfInv64.tailQ[k].lo}};
  return c;
}
const PaddedChains kPadded = MakePaddedChains();

// The coefficient pair of power k for the E/2 elements from `first`, as
// lanes {P, Q} per element.
template <int E>
QMT_LANES_INLINE PV<E> StepCoefficients(const int* piece, int k) {
  auto load = [](const double* p) __attribute__((always_inline)) {
    V<2> v;
    __builtin_memcpy(&v, p, 16);
    return v;
  };
  const ChainStep& s0 = kPadded.step[piece[0]][k];
  if constexpr (E == 4) {
    const ChainStep& s1 = kPadded.step[piece[1]][k];
    return {__builtin_shufflevector(load(s0.hi), load(s1.hi), 0, 1, 2, 3),
            __builtin_shufflevector(load(s0.lo), load(s1.lo), 0, 1, 2, 3)};
  } else {
    return {load(s0.hi), load(s0.lo)};
  }
}

// Lanes {v[e], v[e]} for the E/2 elements of half `h` of v.
template <int E>
QMT_LANES_INLINE V<E> Spread(V<E> v, int h) {
  if constexpr (E == 4) {
    return h == 0 ? __builtin_shufflevector(v, v, 0, 0, 1, 1) : __builtin_shufflevector(v, v, 2, 2, 3, 3);
  } else {
    return h == 0 ? __builtin_shufflevector(v, v, 0, 0) : __builtin_shufflevector(v, v, 1, 1);
  }
}
// The numerator lanes (even) and the denominator lanes (odd) of the two
// halves, back in element order.
template <int E>
QMT_LANES_INLINE V<E> Evens(V<E> a, V<E> b) {
  if constexpr (E == 4) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6);
  } else {
    return __builtin_shufflevector(a, b, 0, 2);
  }
}
template <int E>
QMT_LANES_INLINE V<E> Odds(V<E> a, V<E> b) {
  if constexpr (E == 4) {
    return __builtin_shufflevector(a, b, 1, 3, 5, 7);
  } else {
    return __builtin_shufflevector(a, b, 1, 3);
  }
}

// The block: G groups of E elements, each with 2^-900 <= |x| < 1, piece[]
// the piece of each element in order; the chains of the groups interleave.
template <int E, int G>
QMT_LANES_INLINE void BlockLanes(const V<E> (&x)[G], const int (&piece)[G * E], bool anyTail,
                                 V<E> (&result)[G]) {
  V<E> a[G];
  I<E> small[G], tail[G];
  PV<E> t[G], y[G];
  for (int g = 0; g < G; ++g) {
    a[g] = dd::LanesOfBits<E>(dd::BitsOfLanes<E>(x[g]) & 0x7FFFFFFFFFFFFFFFll);
    small[g] = a[g] < kSmallBound;
    tail[g] = a[g] >= kTailBound;
    t[g] = Pick<E>(small[g], TwoProductLanes<E>(x[g], x[g]), MiddleArgLanes<E>(a[g]));
    y[g] = t[g];
  }
  if (anyTail) {
    for (int g = 0; g < G; ++g) {
      const V<E> at = Pick<E>(tail[g], a[g], Splat<E>(0.9375));
      y[g] = SquareRootLanes<E>(MinusLogLanes<E>(1.0 - at));
      t[g] = Pick<E>(tail[g], y[g], t[g]);
    }
  }
  // The chains: half h of group g holds its elements h E/2 .. h E/2 + E/2 - 1.
  constexpr int H = 2 * G;
  PV<E> acc[H], tv[H], tsv[H];
  for (int g = 0; g < G; ++g) {
    const PV<E> ts = dd::SplitLanes(t[g].hi);
    for (int h = 0; h < 2; ++h) {
      tv[2 * g + h] = {Spread<E>(t[g].hi, h), Spread<E>(t[g].lo, h)};
      tsv[2 * g + h] = {Spread<E>(ts.hi, h), Spread<E>(ts.lo, h)};
      acc[2 * g + h] = StepCoefficients<E>(piece + (2 * g + h) * (E / 2), kChainLength - 1);
    }
  }
  for (int k = kChainLength - 2; k >= 0; --k)
    for (int c = 0; c < H; ++c)
      acc[c] = dd::HornerStep(acc[c], dd::SplitLanes(acc[c].hi), tv[c], tsv[c],
                              StepCoefficients<E>(piece + c * (E / 2), k));
  for (int g = 0; g < G; ++g) {
    const PV<E>& c0 = acc[2 * g];
    const PV<E>& c1 = acc[2 * g + 1];
    const PV<E> p = {Evens<E>(c0.hi, c1.hi), Evens<E>(c0.lo, c1.lo)};
    const PV<E> q = {Odds<E>(c0.hi, c1.hi), Odds<E>(c0.lo, c1.lo)};
    // Small: x C(t). Middle: x P / Q. Tail: sign(x) y P / Q.
    const PV<E> xp = TwoProductLanes<E>(x[g], p.hi);
    const V<E> smallResult = xp.hi + (xp.lo + x[g] * p.lo);
    PV<E> n = {xp.hi, xp.lo + x[g] * p.lo};
    if (anyTail) {
      const PV<E> yp = TwoProductLanes<E>(y[g].hi, p.hi);
      const V<E> sign = Pick<E>(dd::BitsOfLanes<E>(x[g]) < 0, Splat<E>(-1.0), Splat<E>(1.0));
      const PV<E> nt = {sign * yp.hi, sign * (yp.lo + (y[g].hi * p.lo + y[g].lo * p.hi))};
      n = Pick<E>(tail[g], nt, n);
    }
    result[g] = Pick<E>(small[g], smallResult, DivideLanes<E>(n, q));
  }
}

// Blocks of G E elements: a block whose elements all lie in the pieces
// runs on the lanes, any other block element by element (one).
template <int E, int G, class One>
struct Steps {
  const double* src;
  double* dst;
  One& one;

  QMT_LANES_INLINE bool tryBlock(int32_t i) const {
    int piece[G * E];
    bool ordinary = true, anyTail = false;
    V<E> x[G] = {};
    for (int e = 0; e < G * E; ++e) {
      const double v = src[i + e];
      x[e / E][e % E] = v;
      const uint64_t absBits = BitsOf(v) & 0x7FFFFFFFFFFFFFFFull;
      const double a = DoubleOf(absBits);
      ordinary &= static_cast<uint32_t>(absBits >> 32) >= kX87SmallHigh && a < 1.0;
      piece[e] = (a >= kSmallBound) + (a >= kTailBound);
      anyTail |= a >= kTailBound;
    }
    if (!ordinary) return false;
    V<E> r[G];
    BlockLanes<E, G>(x, piece, anyTail, r);
    for (int e = 0; e < G * E; ++e) dst[i + e] = r[e / E][e % E];
    return true;
  }
  QMT_LANES_INLINE bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int32_t n) const {
    for (int32_t k = i; k < i + n; ++k) one(k);
  }
};

template <class One>
__attribute__((target("avx2"))) void WalkAvx2(const double* src, double* dst, int32_t len, One& one) {
  Steps<4, 1, One> k{src, dst, one};
  BlocksOrWhole<4>(len, k);
}
template <class One>
void WalkSse2(const double* src, double* dst, int32_t len, One& one) {
  Steps<2, 1, One> k{src, dst, one};
  BlocksOrWhole<2>(len, k);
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
    if (erf_isa::UseAvx2())
      WalkAvx2(src, dst, len, one);
    else
      WalkSse2(src, dst, len, one);
  });
}

}  // namespace qmt::kernels
