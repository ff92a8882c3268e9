// The kernel skeleton: the frame that every kernel with an accuracy class
// runs, and the block rules by which it walks its arrays.
//
// A kernel is its algorithm's steps, filled into these templates:
//
//   Status Exp_32f(const float* src, float* dst, int32_t len) {
//     return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
//       Exp32Steps k{...};
//       BlocksWithFixUps<4>(src, len, k);
//     });
//   }
//
// Everything here is forced inline: the x87 code of a kernel is sensitive
// to how the compiler allocates the register stack, and each template must
// compile to the loop a kernel would spell out by hand.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "frame/fpenv.h"
#include "frame/report.h"
#include "frame/status.h"

#define QMT_INLINE inline __attribute__((always_inline))

namespace qmt {

// ---- the floating-point state a kernel sets -----------------------------
// The guard column of the export table, by the same names.
enum class Guard { NONE, SSE, X87_53, X87_64, SSE_X87_53, SSE_X87_64 };

struct NoGuard {};
template <Guard G> struct GuardFor;
template <> struct GuardFor<Guard::NONE> { using type = NoGuard; };
template <> struct GuardFor<Guard::SSE> { using type = SseGuard; };
template <> struct GuardFor<Guard::X87_53> { using type = X87Guard53; };
template <> struct GuardFor<Guard::X87_64> { using type = X87Guard64; };
template <> struct GuardFor<Guard::SSE_X87_53> { using type = SseX87Guard<X87Precision::P53>; };
template <> struct GuardFor<Guard::SSE_X87_64> { using type = SseX87Guard<X87Precision::P64>; };

// ---- the frame ------------------------------------------------------------
// A scope that lives outside the guard (constructed before it, destroyed
// after it), for kernels that must undo something after the guard has
// restored the caller's state, for example x87::ReinitScope.
struct NoScope {};

// The frame of a kernel: the argument checks (the length first, then every
// array; nothing is read, written or changed when one fails), the scope,
// the guard, the reporter over the arrays that the reports name, then the
// kernel's body: body(rep), or body(rep, scope) for a kernel with a scope.
// The status is the code of the element reported last, StatusOk when none
// was. A one-source kernel names its source twice, a one-destination
// kernel its destination twice.
template <Guard G, class Scope = NoScope, class T, class Body>
QMT_INLINE Status RunFrame(int32_t len, const T* arg1, const T* arg2, const T* res1,
                           const T* res2, const char* tag, Body&& body) {
  if (Status s = CheckArgs(len, arg1, arg2, res1, res2)) return s;
  Scope scope;
  typename GuardFor<G>::type guard;
  Reporter<T> rep(arg1, arg2, res1, res2, tag);
  if constexpr (std::is_same_v<Scope, NoScope>) {
    (void)scope;
    body(rep);
  } else {
    body(rep, scope);
  }
  (void)guard;
  return rep.status();
}

// The frame by shape (the export's arguments in their order).
template <Guard G, class Scope = NoScope, class T, class Body>
QMT_INLINE Status Frame1_1(const T* src, T* dst, int32_t len, Body&& body,
                           const char* tag = &kZeroTag) {
  return RunFrame<G, Scope>(len, src, src, dst, dst, tag, body);
}
template <Guard G, class Scope = NoScope, class T, class Body>
QMT_INLINE Status Frame2_1(const T* a, const T* b, T* dst, int32_t len, Body&& body,
                           const char* tag = &kZeroTag) {
  return RunFrame<G, Scope>(len, a, b, dst, dst, tag, body);
}
template <Guard G, class Scope = NoScope, class T, class Body>
QMT_INLINE Status Frame1_2(const T* src, T* dst1, T* dst2, int32_t len, Body&& body,
                           const char* tag = &kZeroTag) {
  return RunFrame<G, Scope>(len, src, src, dst1, dst2, tag, body);
}
// The exponent of shape 2_1_1 is passed by value: only src and dst are checked.
template <Guard G, class Scope = NoScope, class T, class Body>
QMT_INLINE Status Frame2_1_1(const T* src, T* dst, int32_t len, Body&& body,
                             const char* tag = &kZeroTag) {
  return RunFrame<G, Scope>(len, src, src, dst, dst, tag, body);
}

// ---- block rule: ordinary block, then fix-ups of its flagged lanes -------
// The arguments of one block of N elements as SSE registers, loaded before
// anything of the block is stored: the lanes' test reads them, and the
// fix-ups get their lanes back from them (the destination may be the
// source).
template <class T, int N> struct ArgBlock;
template <> struct ArgBlock<float, 4> {
  __m128 v;
  static ArgBlock Load(const float* p) { return {_mm_loadu_ps(p)}; }
  void Store(float* out) const { _mm_storeu_ps(out, v); }
};
template <> struct ArgBlock<float, 8> {
  __m128 lo, hi;
  static ArgBlock Load(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
  void Store(float* out) const {
    _mm_storeu_ps(out, lo);
    _mm_storeu_ps(out + 4, hi);
  }
};
template <> struct ArgBlock<double, 2> {
  __m128d v;
  static ArgBlock Load(const double* p) { return {_mm_loadu_pd(p)}; }
  void Store(double* out) const { _mm_storeu_pd(out, v); }
};
template <> struct ArgBlock<double, 4> {
  __m128d lo, hi;
  static ArgBlock Load(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
  void Store(double* out) const {
    _mm_storeu_pd(out, lo);
    _mm_storeu_pd(out + 2, hi);
  }
};

// Blocks of N elements. For each block the lanes that need a fix-up are
// found from its arguments (k.flagged(args), or k.flagged(i) for steps that
// read the block themselves: bit l for element i + l); the
// block's ordinary results are computed and stored (k.block(i)); then each
// flagged lane is fixed up in lane order (k.fixUp(index, x)) with its
// argument as it was before the store. The last len mod N elements go one
// at a time the same way: k.flaggedOne(x), k.one(i), then k.fixUp(i, x)
// when flagged. With first > 0 the walk starts at element first (the
// blocks then lie at first, first + N, ...), for a kernel that computes
// some blocks by other means.
template <int N, class T, class Steps>
QMT_INLINE void BlocksWithFixUps(const T* src, int32_t len, Steps& k, int32_t first = 0) {
  int32_t i = first;
  for (; len - i >= N; i += N) {
    const ArgBlock<T, N> args = ArgBlock<T, N>::Load(src + i);
    int flagged;
    if constexpr (std::is_invocable_v<decltype(&Steps::flagged), Steps&, const ArgBlock<T, N>&>)
      flagged = k.flagged(args);
    else
      flagged = k.flagged(i);
    k.block(i);
    if (__builtin_expect(flagged != 0, 0)) {
      T x[N];
      args.Store(x);
      for (int l = 0; l < N; ++l)
        if (flagged & (1 << l)) k.fixUp(i + l, x[l]);
    }
  }
  for (; i < len; ++i) {
    const T x = src[i];
    const bool flagged = k.flaggedOne(x);
    k.one(i);
    if (flagged) k.fixUp(i, x);
  }
}

// ---- block rule: a flagged block goes whole to the special path ----------
// Blocks of N elements. k.tryBlock(i) computes and stores the ordinary
// results of the block from i and returns true when every element of the
// block is ordinary; otherwise it stores nothing and returns false, and the
// block goes whole, element by element in index order, to the special path
// (k.special(i, N)), which for the trigonometric kernels is the hand-over to
// the large-argument entry points. The last len mod N elements go one at a
// time the same way: k.tryOne(i), else k.special(i, 1).
//
// Two walks with the same results, for the register allocation of the
// x87 code around them:
//   Walk::Plain: one loop with both paths in it;
//   Walk::CallFreeRuns: runs of ordinary blocks in an inner loop with no
//     call in it, the special blocks between runs, so that constants that
//     the ordinary path keeps on the x87 stack stay there from block to
//     block (a call empties the stack). For kernels whose special path
//     calls out of line.
//   Walk::Runs: k.run(i) takes the ordinary blocks from i in one call and
//     returns where it stopped: the start of the first block it did not
//     take (which goes to k.special), or of the last len mod N elements.
//     For an ordinary path compiled out of line (for another instruction
//     set); tryBlock is not used.
enum class Walk { Plain, CallFreeRuns, Runs };

template <int N, Walk W = Walk::Plain, class Steps>
QMT_INLINE void BlocksOrWhole(int32_t len, Steps& k) {
  int32_t i = 0;
  if constexpr (W == Walk::Plain) {
    for (; len - i >= N; i += N)
      if (!k.tryBlock(i)) k.special(i, N);
  } else if constexpr (W == Walk::Runs) {
    while (len - i >= N) {
      i = k.run(i);
      if (len - i < N) break;
      k.special(i, N);
      i += N;
    }
  } else {
    while (len - i >= N) {
      while (len - i >= N && k.tryBlock(i)) i += N;
      if (len - i < N) break;
      k.special(i, N);
      i += N;
    }
  }
  for (; i < len; ++i)
    if (!k.tryOne(i)) k.special(i, 1);
}


// BlocksOrWholeFrom: the same from element `from` (a multiple of N) on
// (a copy, so that the code of the kernels that walk from 0 stays as it was).
template <int N, Walk W = Walk::Plain, class Steps>
QMT_INLINE void BlocksOrWholeFrom(int32_t from, int32_t len, Steps& k) {
  int32_t i = from;
  if constexpr (W == Walk::Plain) {
    for (; len - i >= N; i += N)
      if (!k.tryBlock(i)) k.special(i, N);
  } else if constexpr (W == Walk::Runs) {
    while (len - i >= N) {
      i = k.run(i);
      if (len - i < N) break;
      k.special(i, N);
      i += N;
    }
  } else {
    while (len - i >= N) {
      while (len - i >= N && k.tryBlock(i)) i += N;
      if (len - i < N) break;
      k.special(i, N);
      i += N;
    }
  }
  for (; i < len; ++i)
    if (!k.tryOne(i)) k.special(i, 1);
}

// Steps made of three callables, for kernels whose steps are lambdas:
// tryBlock(i), tryOne(i), special(i, n) as above.
template <class TryBlock, class TryOne, class Special>
struct StepsOf {
  TryBlock tryBlock;
  TryOne tryOne;
  Special special;
};
template <class TryBlock, class TryOne, class Special>
QMT_INLINE StepsOf<TryBlock, TryOne, Special> WholeBlockSteps(TryBlock b, TryOne o, Special s) {
  return {b, o, s};
}

// The same for Walk::Runs: run(i), tryOne(i), special(i, n).
template <class Run, class TryOne, class Special>
struct RunStepsOf {
  Run run;
  TryOne tryOne;
  Special special;
};
template <class Run, class TryOne, class Special>
QMT_INLINE RunStepsOf<Run, TryOne, Special> RunSteps(Run r, TryOne o, Special s) {
  return {r, o, s};
}

}  // namespace qmt
