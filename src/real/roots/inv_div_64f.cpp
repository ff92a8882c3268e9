// 1/x and a/b for double arrays (both classes of each function share its
// kernel).
//
// Method, on the x87 unit with a 64-bit significand (results rounded to
// double only when stored). A block of four divisors x0..x3 takes one
// division for its four reciprocals:
//   p01 = x0 x1, p23 = x2 x3, P = p01 p23, R = 1/P,
//   q01 = p23 R ~ 1/(x0 x1),  q23 = p01 R ~ 1/(x2 x3),
//   1/x0 ~ x1 q01, 1/x1 ~ x0 q01, 1/x2 ~ x3 q23, 1/x3 ~ x2 q23,
// and Div multiplies each reciprocal by its dividend. Each result carries
// up to six extended roundings (2^-64 each) before the one to double, so it
// is within 0.5 + 2^-8 ulp and may differ from the scalar quotient in the
// last bit. The block is taken only when P rounded to float is neither a
// zero nor an infinity nor a NaN: then no operand is zero, infinite or NaN,
// P and R lie well inside the extended range, and no product can overflow or
// underflow in it. Any other block, and the last (length mod 4) elements, go
// through the scalar step: one extended division 1/x or a/b, rounded to
// double (a double rounding: within 0.5 + 2^-11 ulp). Measured (samples):
// at most 0.501 ulp, 99.96 to 99.99% correctly rounded (a quotient of the
// block path: got 0x1.881d7b73d39fp-1, want 0x1.881d7b73d39f1p-1).
//
// Reports: only the scalar step reports, when the divisor is +0 or -0 (its
// high word without the sign, OR its low word, is zero), code 18, after the
// result (an infinity of the product of the signs, or a NaN) is stored; a
// NaN dividend over a zero divisor is reported too. Overflow and underflow
// of a quotient are not reported.
#include <xmmintrin.h>

#include <cstdint>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/roots/inv_div_64f_lanes.h"

namespace qmt::kernels {
namespace {

inline bool ZeroDivisor(double d) { return ((HighWord(d) & 0x7FFFFFFF) | LowWord(d)) == 0; }

// P rounded to float is +-0, an infinity or a NaN.
QMT_INLINE bool OutsideFloatRange(long double p) {
  const uint32_t bits = BitsOf(static_cast<float>(p));
  return (bits & 0x7FFFFFFF) == 0 || (bits & 0x7F800000) == 0x7F800000;
}

// a / b (a = 1 for Inv, whose a is unused) for the block rule.
template <bool kDiv>
struct Steps {
  const double* a;
  const double* b;
  double* dst;
  Reporter<double>& rep;

  QMT_INLINE bool tryBlock(int32_t i) const {
    _mm_prefetch(reinterpret_cast<const char*>(b + i) + 128, _MM_HINT_NTA);
    const long double x0 = b[i], x1 = b[i + 1], x2 = b[i + 2], x3 = b[i + 3];
    const long double p01 = x0 * x1;
    const long double p23 = x2 * x3;
    const long double p = p01 * p23;
    if (__builtin_expect(OutsideFloatRange(p), 0)) return false;
    const long double r = 1.0L / p;
    const long double q01 = p23 * r;
    const long double q23 = p01 * r;
    long double r0 = x1 * q01, r1 = x0 * q01, r2 = x3 * q23, r3 = x2 * q23;
    if (kDiv) {
      // Every dividend is read before the block's first store.
      const long double a0 = a[i], a1 = a[i + 1], a2 = a[i + 2], a3 = a[i + 3];
      r0 = r0 * a0;
      r1 = r1 * a1;
      r2 = r2 * a2;
      r3 = r3 * a3;
    }
    dst[i] = static_cast<double>(r0);
    dst[i + 1] = static_cast<double>(r1);
    dst[i + 2] = static_cast<double>(r2);
    dst[i + 3] = static_cast<double>(r3);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) const { return false; }

  // The scalar step: one extended division 1/b[i] or a[i]/b[i].
  void special(int32_t i, int n) const {
    for (int32_t k = i; k < i + n; ++k) {
      const double d = b[k];
      const long double q = kDiv ? static_cast<long double>(a[k]) : 1.0L;
      dst[k] = static_cast<double>(q / static_cast<long double>(d));
      if (ZeroDivisor(d)) rep.report(StatusSingularity, k);
    }
  }
};

// The lanes (inv_div_64f_lanes.h) take the blocks they can, a chunk at a
// time; each block that they leave goes to the steps above, in increasing
// order, and so do the last (length mod 4) elements, exactly as without the
// lanes. The blocks do not depend on each other (a destination that only
// partly overlaps a source keeps the steps throughout), so only the order
// of the stores differs; reports and statuses come from the steps alone,
// in the same order. The x87 flags that the lanes' blocks stand for are
// raised at the end.
inline bool UseLanes(int32_t len) { return len >= inv_div64::kBlock && inv_div64::LanesApply(); }

// A destination that overlaps a source without being the same array: the
// steps' order of loads and stores is visible there, so the lanes stay out.
inline bool PartlyOverlap(const double* src, const double* dst, int32_t len) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return s != d && s < d + bytes && d < s + bytes;
}

// The lanes' own SSE flags (of the blocks they take and of those they
// leave) are dropped: MXCSR is written back as on entry, once per call (the
// x87 steps between the runs raise no MXCSR flag: they pass values through
// SSE registers only by moves).
template <bool kDiv, class Blocks>
QMT_INLINE void WithLanes(int32_t len, Steps<kDiv>& k, Blocks blocks) {
  constexpr int N = inv_div64::kBlock;
  constexpr int32_t kSpan = inv_div64::kChunk * N;
  const uint32_t mxcsr = ReadMxcsr();
  uint16_t flags = 0;
  int32_t left[inv_div64::kChunk];
  const int32_t whole = len - len % N;
  for (int32_t i = 0; i < whole; i += kSpan) {
    const int32_t end = whole - i > kSpan ? i + kSpan : whole;
    const int32_t count = blocks(i, end, left, &flags);
    for (int32_t j = 0; j < count; ++j) BlocksOrWholeFrom<N>(left[j], left[j] + N, k);
  }
  BlocksOrWholeFrom<N>(whole, len, k);
  if (ReadMxcsr() != mxcsr) WriteMxcsr(mxcsr);
  if (flags & inv_div64::kOverflowFlag) x87::RaiseOverflow();
  if (flags & inv_div64::kUnderflowFlag) x87::RaiseUnderflow();
  if (flags == inv_div64::kPrecisionFlag) x87::RaiseInexact();
}

}  // namespace

Status Inv_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    Steps<false> k{nullptr, src, dst, rep};
    if (!UseLanes(len) || PartlyOverlap(src, dst, len)) {
      BlocksOrWhole<4>(len, k);
      return;
    }
    WithLanes(len, k, [&](int32_t i, int32_t end, int32_t* left, uint16_t* flags) {
      return inv_div64::InvBlocks(src, dst, i, end, left, flags);
    });
  });
}

Status Div_64f(const double* a, const double* b, double* dst, int32_t len) {
  return Frame2_1<Guard::X87_64>(a, b, dst, len, [&](Reporter<double>& rep) {
    Steps<true> k{a, b, dst, rep};
    if (!UseLanes(len) || PartlyOverlap(a, dst, len) || PartlyOverlap(b, dst, len)) {
      BlocksOrWhole<4>(len, k);
      return;
    }
    WithLanes(len, k, [&](int32_t i, int32_t end, int32_t* left, uint16_t* flags) {
      return inv_div64::DivBlocks(a, b, dst, i, end, left, flags);
    });
  });
}

}  // namespace qmt::kernels
