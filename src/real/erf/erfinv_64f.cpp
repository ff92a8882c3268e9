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
// an element outside 2^-900 <= |x| < 1 goes element by element. On
// processors with AVX2 and FMA the blocks of 2^-300 <= |x| < 1 have their
// elements sorted by piece first, each piece on its own lanes with fused
// multiply-adds for its exact products (see "sorted lanes" below), again
// with the same bits and flags.
//
// Special elements: a NaN gives its quiet form (x x); +-1 give +-inf (x/0,
// not reported); |x| > 1 and +-inf give the NaN of 0/0, reported with
// StatusDomain and then stored.
#include <immintrin.h>

#include <cmath>

#include "frame/bits.h"
#include "frame/double_double.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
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
// The exact products of the routines below: Dekker's (Dekker), or one
// fused multiply-add for the low part (Fused, further down).
struct Dekker {
  template <int E>
  static QMT_LANES_INLINE PV<E> Product(V<E> a, V<E> b) {
    return TwoProductLanes<E>(a, b);
  }
};

template <int E, class X = Dekker>
QMT_LANES_INLINE V<E> DivideLanes(PV<E> n, PV<E> d) {
  const V<E> inv = 1.0 / d.hi;
  const PV<E> dn = X::template Product<E>(d.hi, inv);
  const V<E> delta = ((dn.hi - 1.0) + dn.lo) + d.lo * inv;
  const PV<E> q = X::template Product<E>(n.hi, inv);
  return q.hi + (q.lo + (((-inv) * delta) * n.hi + n.lo * inv));
}

template <int E, class X = Dekker>
QMT_LANES_INLINE PV<E> MiddleArgLanes(V<E> a) {
  const V<E> u = a + kTailBound;
  const V<E> eu = (kTailBound - u) + a;
  const V<E> v = a - kTailBound;
  const V<E> ev = a - (v + kTailBound);
  const PV<E> uv = X::template Product<E>(u, v);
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

template <int E, class X = Dekker>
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
  const PV<E> pe = X::template Product<E>(sh, root.hi);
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

// ---- sorted lanes (processors with AVX2 and FMA) ----------------------------
// The blocks of a stretch of up to 128 elements (whole blocks of four)
// whose elements all lie in 2^-300 <= |x| < 1 have their elements sorted
// by piece, and each piece runs alone on four-lane values: its own chains
// at their own length, the coefficients the same in every lane, three
// values at a time so that their chains interleave, and no other piece's
// forms. Each element gets the operations of the one-element routine
// (Small, Middle, Tail) with two changes that keep every bit. The low part
// of each exact product a b = p + e is the residual e = a b - p of one
// fused multiply-add instead of Dekker's sum of the partial products of
// Veltkamp's halves: both are the exact error of the product (Dekker's is
// exact wherever no partial product underflows; from |x| >= 2^-300 on no
// intermediate comes below 2^-760), so they are the same double, +0 where
// p is exact. And the chain steps whose sum c_hi + p is known to have
// |p| < |c_hi| take Dekker's fast exact sum (see SortedStep).
//
// Flags. For a block of such elements the unfused lanes raise the inexact
// flag and no other flag: every intermediate stays in the normal range, no
// divisor is zero, nothing is invalid; and they do raise it when an
// element of the block has a nonzero bit among the low 26 of its
// significand (27 significant bits or more), since they split every x of
// the block: x (2^27 + 1) then has at least 54 significant bits. The
// sorted lanes raise at most the inexact flag for the same elements (the
// same operations, minus the splits and Dekker's sums; a fused residual is
// exact), and the walk raises it itself once a block went that way. A
// block with an element outside the range or a NaN, or with no element of
// 27 significant bits (x = 0.5, 0.25, ...), goes as before: the unfused
// lanes, or element by element, in block order after the stretch's sorted
// blocks (their stores do not meet: the arrays are identical or disjoint).
// The last len mod 4 elements go one at a time as before.
//
// The caller must leave every exception masked and denormals as they are
// (MXCSR DAZ clear): then no operation traps and the order of the sorted
// elements is not visible. Arrays that overlap without being identical
// keep the unfused walk, whose blocks read and write in order.
struct Fused {
  template <int E>
  static QMT_LANES_INLINE PV<E> Product(V<E> a, V<E> b) {
    static_assert(E == 4, "the fused products run on four lanes");
    const V<E> p = a * b;
    V<E> e = p;
    asm("vfmsub231pd %2, %1, %0" : "+x"(e) : "x"(a), "xm"(b));  // a b - p, rounded once: exact
    return {p, e};
  }
};

// v in every lane (a load, no arithmetic).
QMT_LANES_INLINE V<4> Broadcast(const double& v) { return V<4>{v, v, v, v}; }
QMT_LANES_INLINE PV<4> Broadcast(const Pair64& c) { return {Broadcast(c.hi), Broadcast(c.lo)}; }

// acc t + c with c the same pair in every lane: the operations of
// dd::HornerStep, with Knuth's exact sum of the product's head p and c_hi,
// or where the piece's interval orders |p| and |c_hi| (Sum below), with
// Dekker's three-operation one, the larger first: that is exact too, so
// it gives the same pair (the sum, and its exact error or +0).
enum class Sum { Knuth, CoefficientFirst, ProductFirst };
template <Sum S>
QMT_LANES_INLINE PV<4> SortedStep(PV<4> acc, PV<4> t, const Pair64& coefficient) {
  const PV<4> c = Broadcast(coefficient);
  const PV<4> pe = Fused::Product<4>(acc.hi, t.hi);
  const PV<4> sf = S == Sum::Knuth              ? TwoSum(pe.hi, c.hi)
                   : S == Sum::CoefficientFirst ? FastTwoSum(c.hi, pe.hi)
                                                : FastTwoSum(pe.hi, c.hi);
  return {sf.hi, sf.lo + ((pe.lo + (acc.hi * t.lo + acc.lo * t.hi)) + c.lo)};
}
// One chain (HornerChain) on G values, or two (HornerChains' P and Q): the
// steps of powers F and above take the fast sum with c_hi first, those of
// powers B and below the fast sum with the product first.
template <int F, int B, int G, int N>
QMT_LANES_INLINE void SortedChain(const Pair64 (&c)[N], const PV<4> (&t)[G], PV<4> (&acc)[G]) {
  for (int g = 0; g < G; ++g) acc[g] = Broadcast(c[N - 1]);
  for (int k = N - 2; k >= F; --k)
    for (int g = 0; g < G; ++g) acc[g] = SortedStep<Sum::CoefficientFirst>(acc[g], t[g], c[k]);
  for (int k = F - 1; k > B; --k)
    for (int g = 0; g < G; ++g) acc[g] = SortedStep<Sum::Knuth>(acc[g], t[g], c[k]);
  for (int k = B; k >= 0; --k)
    for (int g = 0; g < G; ++g) acc[g] = SortedStep<Sum::ProductFirst>(acc[g], t[g], c[k]);
}
template <Sum S, int G, int N>
QMT_LANES_INLINE void SortedSteps(const Pair64 (&cp)[N], const Pair64 (&cq)[N], const PV<4> (&t)[G],
                                  int from, int to, PV<4> (&p)[G], PV<4> (&q)[G]) {
  for (int k = from; k >= to; --k)
    for (int g = 0; g < G; ++g) {
      p[g] = SortedStep<S>(p[g], t[g], cp[k]);
      q[g] = SortedStep<S>(q[g], t[g], cq[k]);
    }
}
template <int F, int B, int G, int N>
QMT_LANES_INLINE void SortedChains(const Pair64 (&cp)[N], const Pair64 (&cq)[N], const PV<4> (&t)[G],
                                   PV<4> (&p)[G], PV<4> (&q)[G]) {
  for (int g = 0; g < G; ++g) {
    p[g] = Broadcast(cp[N - 1]);
    q[g] = Broadcast(cq[N - 1]);
  }
  SortedSteps<Sum::CoefficientFirst>(cp, cq, t, N - 2, F, p, q);
  SortedSteps<Sum::Knuth>(cp, cq, t, F - 1, B + 1, p, q);
  SortedSteps<Sum::ProductFirst>(cp, cq, t, B, 0, p, q);
}
// The powers of the fast sums, from the least and the largest ratio
// |acc(t) t| / |c_k| over each piece's interval (the chain's value from
// power k + 1 on times t, against the coefficient of power k), bounded by
// interval Horner evaluations in exact rationals over 3000 subintervals
// (the margins to 1 dwarf the rounding errors of acc and t):
//   small, t in [0, 1/64]: at most 0.015 at every power: all c_hi first;
//   middle, t in [-0.75, 0): from 0 (t near 0) up to P 0.72, Q 0.88 at
//     power 5, 1.6 and 2.0 at power 4: c_hi first from power 5 up;
//   tail, y in [1.44, 6.07]: at most 0.34 at power 9 (1.07 at power 8):
//     c_hi first from power 9 up; at least P 2.16, Q 1.80 at power 5
//     (0.996 and 0.905 at power 6): the product first from power 5 down.
constexpr int kSmallFast = 0, kMiddleFast = 5, kTailFast = 9, kTailProductFirst = 5;
constexpr int kNone = -1;

QMT_LANES_INLINE V<4> AbsLanes(V<4> x) {
  return dd::LanesOfBits<4>(dd::BitsOfLanes<4>(x) & 0x7FFFFFFFFFFFFFFFll);
}

// The three pieces on G values of four elements each (Small, Middle, Tail).
template <int G>
QMT_LANES_INLINE void SmallSorted(const V<4> (&x)[G], V<4> (&r)[G]) {
  PV<4> t[G], acc[G];
  for (int g = 0; g < G; ++g) t[g] = Fused::Product<4>(x[g], x[g]);
  SortedChain<kSmallFast, kNone, G>(kErfInv64.small, t, acc);
  for (int g = 0; g < G; ++g) {
    const PV<4> pg = Fused::Product<4>(x[g], acc[g].hi);
    r[g] = pg.hi + (pg.lo + x[g] * acc[g].lo);
  }
}
template <int G>
QMT_LANES_INLINE void MiddleSorted(const V<4> (&x)[G], V<4> (&r)[G]) {
  PV<4> t[G], p[G], q[G];
  for (int g = 0; g < G; ++g) t[g] = MiddleArgLanes<4, Fused>(AbsLanes(x[g]));
  SortedChains<kMiddleFast, kNone, G>(kErfInv64.midP, kErfInv64.midQ, t, p, q);
  for (int g = 0; g < G; ++g) {
    const PV<4> xp = Fused::Product<4>(x[g], p[g].hi);
    r[g] = DivideLanes<4, Fused>(PV<4>{xp.hi, xp.lo + x[g] * p[g].lo}, q[g]);
  }
}
template <int G>
QMT_LANES_INLINE void TailSorted(const V<4> (&x)[G], V<4> (&r)[G]) {
  PV<4> y[G], p[G], q[G];
  for (int g = 0; g < G; ++g) y[g] = SquareRootLanes<4, Fused>(MinusLogLanes<4>(1.0 - AbsLanes(x[g])));
  SortedChains<kTailFast, kTailProductFirst, G>(kErfInv64.tailP, kErfInv64.tailQ, y, p, q);
  for (int g = 0; g < G; ++g) {
    const PV<4> yp = Fused::Product<4>(y[g].hi, p[g].hi);
    const V<4> sign = Pick<4>(dd::BitsOfLanes<4>(x[g]) < 0, Splat<4>(-1.0), Splat<4>(1.0));
    const PV<4> n = {sign * yp.hi, sign * (yp.lo + (y[g].hi * p[g].lo + y[g].lo * p[g].hi))};
    r[g] = DivideLanes<4, Fused>(n, q[g]);
  }
}

// The n elements of one piece (in x, padded to a multiple of 4 by copies
// of its first), results to r.
template <Piece P, int G>
QMT_LANES_INLINE void PieceValues(const double* x, double* r) {
  typedef double Aligned __attribute__((vector_size(32), aligned(32)));
  V<4> xv[G], rv[G];
  for (int g = 0; g < G; ++g) xv[g] = *reinterpret_cast<const Aligned*>(x + 4 * g);
  if constexpr (P == kSmallPiece) {
    SmallSorted<G>(xv, rv);
  } else if constexpr (P == kMiddlePiece) {
    MiddleSorted<G>(xv, rv);
  } else {
    TailSorted<G>(xv, rv);
  }
  for (int g = 0; g < G; ++g) *reinterpret_cast<Aligned*>(r + 4 * g) = rv[g];
}
template <Piece P>
QMT_LANES_INLINE void PieceRun(double* x, double* r, int n) {
  for (int k = n; k % 4 != 0; ++k) x[k] = x[0];
  int k = 0;
  for (; n - k > 8; k += 12) PieceValues<P, 3>(x + k, r + k);
  if (n - k > 4) PieceValues<P, 2>(x + k, r + k);
  else if (k < n) PieceValues<P, 1>(x + k, r + k);
}

// The lanes' range 2^-300 <= |x| < 1 as bit patterns of |x|.
constexpr int64_t kSortedLowest = 0x2D30000000000000ll;  // 2^-300
constexpr int64_t kOneBits = 0x3FF0000000000000ll;
constexpr int64_t kSmallBoundBits = 0x3FC0000000000000ll;  // 0.125
constexpr int64_t kTailBoundBits = 0x3FEC000000000000ll;   // 0.875
constexpr int64_t kLow26Bits = 0x3FFFFFFll;
constexpr int kStretch = 128;

// Lane moves for a four-bit lane mask m, as 32-bit lane numbers of a
// 256-bit permutation: Pack[m] takes the lanes of m to the front in
// order; Unpack[m] gives each lane of m its element of a packed list.
struct LaneMoves {
  int32_t pack[16][8], unpack[16][8], mask[16][8];
};
constexpr LaneMoves MakeLaneMoves() {
  LaneMoves t{};
  for (int m = 0; m < 16; ++m) {
    int n = 0;
    for (int l = 0; l < 4; ++l) {
      const int j = (m >> l) & 1 ? n++ : 0;
      t.unpack[m][2 * l] = 2 * j;
      t.unpack[m][2 * l + 1] = 2 * j + 1;
      t.mask[m][2 * l] = t.mask[m][2 * l + 1] = (m >> l) & 1 ? -1 : 0;
      if ((m >> l) & 1) {
        t.pack[m][2 * (n - 1)] = 2 * l;
        t.pack[m][2 * (n - 1) + 1] = 2 * l + 1;
      }
    }
  }
  return t;
}
alignas(32) constexpr LaneMoves kLaneMoves = MakeLaneMoves();

__attribute__((target("avx2"))) QMT_LANES_INLINE __m256i Load256(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

template <class One>
__attribute__((target("avx2,fma"))) void WalkSorted(const double* src, double* dst, int32_t len,
                                                    One& one) {
  const Steps<4, 1, One> unfused{src, dst, one};
  // Each piece's list: a stretch, its padding and the slack of the last
  // 256-bit packed store.
  alignas(32) double xs[3][kStretch + 8];
  alignas(32) double rs[3][kStretch + 8];
  uint8_t masks[kStretch / 4][2];  // per sorted block: lanes with |x| >= 0.125, >= 0.875
  const __m256i absMask = _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll);
  bool sorted = false;
  int32_t i = 0;
  while (len - i >= 4) {
    const int32_t n = (len - i) < kStretch ? (len - i) & ~3 : kStretch;
    int count[3] = {0, 0, 0};
    uint64_t asBefore = 0;  // bit b: the block from i + 4 b goes as before
    for (int32_t b = 0; b < n; b += 4) {
      const __m256i x = Load256(src + i + b);
      const __m256i abs = _mm256_and_si256(x, absMask);
      const __m256i inRange = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(kSortedLowest), abs),
                                                  _mm256_cmpgt_epi64(_mm256_set1_epi64x(kOneBits), abs));
      if (_mm256_movemask_pd(_mm256_castsi256_pd(inRange)) != 15 ||
          _mm256_testz_si256(abs, _mm256_set1_epi64x(kLow26Bits))) {
        asBefore |= uint64_t{1} << (b / 4);
        continue;
      }
      const int notSmall = _mm256_movemask_pd(
          _mm256_castsi256_pd(_mm256_cmpgt_epi64(abs, _mm256_set1_epi64x(kSmallBoundBits - 1))));
      const int tail = _mm256_movemask_pd(
          _mm256_castsi256_pd(_mm256_cmpgt_epi64(abs, _mm256_set1_epi64x(kTailBoundBits - 1))));
      masks[b / 4][0] = static_cast<uint8_t>(notSmall);
      masks[b / 4][1] = static_cast<uint8_t>(tail);
      const int m[3] = {~notSmall & 15, notSmall & ~tail, tail};
      for (int piece = 0; piece < 3; ++piece) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(xs[piece] + count[piece]),
                            _mm256_permutevar8x32_epi32(x, Load256(kLaneMoves.pack[m[piece]])));
        count[piece] += __builtin_popcount(m[piece]);
      }
    }
    if (count[kSmallPiece]) PieceRun<kSmallPiece>(xs[kSmallPiece], rs[kSmallPiece], count[kSmallPiece]);
    if (count[kMiddlePiece]) PieceRun<kMiddlePiece>(xs[kMiddlePiece], rs[kMiddlePiece], count[kMiddlePiece]);
    if (count[kTailPiece]) PieceRun<kTailPiece>(xs[kTailPiece], rs[kTailPiece], count[kTailPiece]);
    sorted |= count[0] + count[1] + count[2] != 0;
    // The results back in element order, a block at a time.
    int taken[3] = {0, 0, 0};
    for (int32_t b = 0; b < n; b += 4) {
      if (asBefore >> (b / 4) & 1) continue;
      const int notSmall = masks[b / 4][0], tail = masks[b / 4][1];
      const int m[3] = {~notSmall & 15, notSmall & ~tail, tail};
      __m256i r[3];
      for (int piece = 0; piece < 3; ++piece) {
        r[piece] = _mm256_permutevar8x32_epi32(Load256(rs[piece] + taken[piece]), Load256(kLaneMoves.unpack[m[piece]]));
        taken[piece] += __builtin_popcount(m[piece]);
      }
      const __m256i lower = _mm256_blendv_epi8(r[0], r[1], Load256(kLaneMoves.mask[notSmall]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + b),
                          _mm256_blendv_epi8(lower, r[2], Load256(kLaneMoves.mask[tail])));
    }
    for (; asBefore != 0; asBefore &= asBefore - 1) {
      const int32_t from = i + 4 * __builtin_ctzll(asBefore);
      if (!unfused.tryBlock(from)) unfused.special(from, 4);
    }
    i += n;
  }
  for (; i < len; ++i) unfused.special(i, 1);
  if (sorted) {
    // The inexact flag of the sorted elements' splits (see above): 1/3 at
    // run time raises it and no other.
    double v = 1.0;
    asm("" : "+x"(v));
    v /= 3.0;
    asm volatile("" : : "x"(v));
  }
}

// The sorted walk is for callers whose MXCSR masks every exception and
// leaves denormal operands alone (the guard has set rounding to nearest
// without flushing), over identical or disjoint arrays.
inline bool SortedWalkFits(const double* src, double* dst, int32_t len) {
  constexpr uint32_t kMasks = 0x1F80, kDenormalsAreZero = 0x0040;
  if ((ReadMxcsr() & (kMasks | kDenormalsAreZero)) != kMasks) return false;
  if (static_cast<const void*>(src) == dst) return true;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return s + bytes <= d || d + bytes <= s;
}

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
    if (erf_isa::UseFma() && SortedWalkFits(src, dst, len))
      WalkSorted(src, dst, len, one);
    else if (erf_isa::UseAvx2())
      WalkAvx2(src, dst, len, one);
    else
      WalkSse2(src, dst, len, one);
  });
}

}  // namespace qmt::kernels
