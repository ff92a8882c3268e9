// Double-double arithmetic on top of the exact transformations of
// frame/exact.h: values carried as an unevaluated sum hi + lo of two
// numbers of one precision, and the steps that bring such a sum back to
// one correctly placed double.
//
// T is double (SSE arithmetic) or long double under the x87 guard with a
// 53-bit significand; the two give the same bits wherever no intermediate
// leaves the normal double range, and the long double form keeps the wider
// exponent range of the x87 unit where one does.
#pragma once
#include "frame/bits.h"
#include "frame/exact.h"

namespace qmt::dd {

using exact::FastTwoSum;
using exact::PairOf;
using exact::Split;
using exact::TwoProduct;
using exact::TwoSum;

constexpr uint64_t kTwoM200Bits = 0x3370000000000000;  // 2^-200

// (hi + lo) * 2^-200 rounded once, for a sum scaled by 2^200 whose value
// lies in the subnormal range. hi is split into a 26-bit head, whose scaled
// copy is exact, and a tail that joins lo; the head and the rounded tail
// are multiples of 2^-1074 whose sum is exact, so the subnormal result is
// rounded only in the tail's product. Both halves are rounded to the double
// format (stored) before they are added.
template <class T>
inline double UnscaleOnce(T hi, T lo) {
  const T down = static_cast<T>(DoubleOf(kTwoM200Bits));
  const PairOf<T> h = Split(hi);
  const double head = static_cast<double>(h.hi * down);
  const double tail = static_cast<double>((lo + h.lo) * down);
  return static_cast<double>(static_cast<T>(head) + static_cast<T>(tail));
}

}  // namespace qmt::dd

namespace qmt::dd {

// The Veltkamp splitter with 2^32 + 1: under 53-bit rounding the head keeps
// the top 21 bits of its argument, so that the head times a 21-bit table
// entry, and the 32-bit rest times it, are both exact.
constexpr double kSplitter21 = 4294967297.0;  // 0x41F0000000100000

template <class T>
inline PairOf<T> Split21(T a) {
  const T c = a * static_cast<T>(kSplitter21);
  const T hi = c - (c - a);
  return {hi, a - hi};
}

// a b = hi + lo exactly, with a and b already split (Dekker's product, the
// same operations as exact::TwoProduct, for a factor whose halves are kept).
template <class T>
inline __attribute__((always_inline)) PairOf<T> TwoProductSplit(T a, PairOf<T> as, T b, PairOf<T> bs) {
  const T p = a * b;
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// One Horner step in double-double: acc t + c, with acc's head already
// split (accSplit) and t's head split once for the whole chain (tSplit).
// The product's exact head comes from Dekker's product; l t_l is dropped
// and the result is not renormalised (its low part may run a few bits
// beyond half an ulp of its head, which the next step absorbs).
template <class T>
inline __attribute__((always_inline)) PairOf<T> HornerStep(PairOf<T> acc, PairOf<T> accSplit, PairOf<T> t, PairOf<T> tSplit,
                            PairOf<T> c) {
  const PairOf<T> pe = TwoProductSplit(acc.hi, accSplit, t.hi, tSplit);
  const PairOf<T> sf = TwoSum(pe.hi, c.hi);
  return {sf.hi, sf.lo + ((pe.lo + (acc.hi * t.lo + acc.lo * t.hi)) + c.lo)};
}

// n / d for two pairs, rounded once to T: N = 1 / d_hi, the residual
// delta = d N - 1 (its product part exact), and the quotient
// n_hi N + (g + (-N delta n_hi + n_lo N)) with g the exact error of n_hi N.
template <class T>
inline T Divide(PairOf<T> n, PairOf<T> d) {
  const T inv = static_cast<T>(1) / d.hi;
  const PairOf<T> dn = TwoProduct(d.hi, inv);
  const T delta = ((dn.hi - static_cast<T>(1)) + dn.lo) + d.lo * inv;
  const PairOf<T> q = TwoProduct(n.hi, inv);
  return q.hi + (q.lo + (((-inv) * delta) * n.hi + n.lo * inv));
}

}  // namespace qmt::dd

namespace qmt::dd {

// The lane helpers are forced inline, so no 32-byte value ever crosses a
// call between code built for AVX2 and code built for the baseline: the
// warning about that calling convention does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// ---- lanes ----------------------------------------------------------------
// N doubles as one value (GCC vector extension: N = 2 is one SSE2
// register). Each lane's arithmetic is the same IEEE operation as the
// scalar one, so a routine written for both gives the same bits lane by
// lane; integer views of the lanes give exponents and table indexes.
template <int N> struct LanesOf {
  typedef double V __attribute__((vector_size(8 * N)));
  typedef int64_t I __attribute__((vector_size(8 * N)));
};
template <int N> using Lanes = typename LanesOf<N>::V;
template <int N> using LanesI = typename LanesOf<N>::I;

template <int N>
inline __attribute__((always_inline)) LanesI<N> BitsOfLanes(Lanes<N> v) {
  LanesI<N> b;
  __builtin_memcpy(&b, &v, sizeof b);
  return b;
}
template <int N>
inline __attribute__((always_inline)) Lanes<N> LanesOfBits(LanesI<N> b) {
  Lanes<N> v;
  __builtin_memcpy(&v, &b, sizeof v);
  return v;
}
// Lane-wise select: m is all ones (true) or all zeros per lane.
// Every lane helper is forced inline: a routine compiled for AVX2 must not
// pass 32-byte lanes to a copy compiled for the baseline, whose calling
// convention for them differs.
template <int N>
inline __attribute__((always_inline)) Lanes<N> Select(LanesI<N> m, Lanes<N> a, Lanes<N> b) {
  return LanesOfBits<N>((BitsOfLanes<N>(a) & m) | (BitsOfLanes<N>(b) & ~m));
}

// Veltkamp's split for scalars or lanes (the operations of exact::Split).
template <class V>
inline __attribute__((always_inline)) PairOf<V> SplitLanes(V a) {
  const V c = a * exact::kSplitter;
  const V hi = c - (c - a);
  return {hi, a - hi};
}

// Entries k .. k + E - 1 of E rows of doubles (E = 2 or 4), as E lane
// values: out[j] holds entry k + j of row l in lane l. E unaligned loads
// and a transposition, in place of E times E single loads and inserts.
template <int E>
inline __attribute__((always_inline)) void TransposedRows(const double* const* rows, int k,
                                                          Lanes<E>* out) {
  typedef double Unaligned __attribute__((vector_size(8 * E), aligned(8)));
  Lanes<E> r[E];
  for (int l = 0; l < E; ++l) r[l] = *reinterpret_cast<const Unaligned*>(rows[l] + k);
  if constexpr (E == 4) {
    const Lanes<4> t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6);
    const Lanes<4> t1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
    const Lanes<4> t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6);
    const Lanes<4> t3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
    out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    out[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  } else {
    static_assert(E == 2, "two or four lanes");
    out[0] = __builtin_shufflevector(r[0], r[1], 0, 2);
    out[1] = __builtin_shufflevector(r[0], r[1], 1, 3);
  }
}

// All n entries of E rows as lane values: groups of E from entry 0, the
// last group ending at entry n - 1 (overlapping the one before when E
// does not divide n), so that no row is read past its end.
template <int E, int n>
inline __attribute__((always_inline)) void TransposedRowsAll(const double* const* rows,
                                                             Lanes<E> (&out)[n]) {
  for (int k = 0; k + E <= n; k += E) TransposedRows<E>(rows, k, &out[k]);
  if (n % E != 0) TransposedRows<E>(rows, n - E, &out[n - E]);
}

#pragma GCC diagnostic pop

}  // namespace qmt::dd
