// The kernel shared by sqrt(x) and 1/sqrt(x) for double arrays, without a
// square-root or division instruction on the ordinary path.
//
// Method, for positive normal x with high word h and biased exponent E, on
// the x87 unit with a 64-bit significand (rounded to double when stored):
//   m = the fraction of x under the exponent of 1.0 (1 <= m < 2, by masks),
//   j = bits 13..19 of h, P = a0_j + m (a1_j + m a2_j) ~ 1/sqrt(m), relative
//       error at most 4.61e-9 (sqrt_tables.h),
//   S = 2^(511 - floor(E/2)), the double of high word
//       0x5FE00000 - ((h >> 1) & 0x7FF00000) and low word 0,
//   y = (P S) F[E mod 2], F = {sqrt(2), 1}   ~ 1/sqrt(x), error < 4.7e-9,
//   1/sqrt(x) = y (1.5 + ((-0.5 x) y) y),     one Newton step,
//   sqrt(x)   = x (y (1.5 + ((-0.5 x) y) y)).
// The Newton step leaves a relative error of -1.5 d^2 (d the error of y,
// below 3.3e-17) plus the extended roundings: every result is within one
// ulp, about one in fifty is not correctly rounded. sqrt(2) gives
// 0x3FF6A09E667F3BCC, one ulp low: at m = 1 the table's error -4.61e-9
// survives as -3.2e-17. Measured (samples): sqrt 0.697 ulp at x =
// 0x1.0186cd4938735p+1023 (got 0x1.6b1dd3f4f99ecp+511, want
// 0x1.6b1dd3f4f99edp+511), 98.1% correctly rounded; 1/sqrt 0.781 ulp at x =
// 0x1.007c6c90af5c3p+1022 (got 0x1.ff83c0b7fd536p-512, want
// 0x1.ff83c0b7fd537p-512), 97.9%.
//
// Blocks of four elements whose high words all lie in (0x000FFFFF,
// 0x7FF00000) take that path; any other block, and the last (length mod 4)
// elements, go one at a time through the one-element step, which gives
// ordinary elements the same bits. There positive subnormals are scaled by
// 2^996 (sqrt: the final factor becomes x 2^996 2^-498; 1/sqrt: the result
// is multiplied by 2^498); NaNs come back quiet with their payload (x + x on
// the x87 unit raises invalid for a signalling one); negative nonzero x
// (-inf and negative subnormals too) give the NaN 0x7FF8A5A55A5A5A5A and
// report code 19 (domain); sqrt keeps +-0 and +inf, 1/sqrt gives +0 for
// +inf and +-inf for +-0 with code 18 (singularity).
//
// Where the processor has AVX2 and FMA, runs of ordinary blocks go to
// lanes that follow the Newton step in double-double arithmetic and store
// the same doubles; a block that they cannot decide goes to the x87 block
// above, unchanged (sqrt_64f_lanes.cpp).
#pragma once
#include <xmmintrin.h>

#include "frame/bits.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/roots/sqrt_64f_lanes.h"
#include "real/roots/sqrt_tables.h"

namespace qmt::sqrt64 {

constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFF;
constexpr uint64_t kOneBits = 0x3FF0000000000000;
constexpr uint64_t kSqrt2Bits = 0x3FF6A09E667F3BCD;     // F[0], E even
constexpr uint64_t kPreScaleBits = 0x7E30000000000000;  // 2^996, for a subnormal x
constexpr uint64_t kSqrtPostScaleBits = 0x20D0000000000000;     // 2^-498
constexpr uint64_t kInvSqrtPostScaleBits = 0x5F10000000000000;  // 2^498
constexpr uint64_t kDomainNaNBits = 0x7FF8A5A55A5A5A5A;
constexpr uint32_t kScaleHighBase = 0x5FE00000;

// -0.5 and 1.5 of the Newton step, and F, as doubles (exact), so that they
// enter the x87 arithmetic as memory operands.
struct Constants {
  double minusHalf = -0.5;
  double threeHalves = 1.5;
  double parity[2] = {DoubleOf(kSqrt2Bits), 1.0};
  const sqrt_tables::RsqrtQuadRow* rows = sqrt_tables::RsqrtQuadTable;
};

inline bool Ordinary(uint32_t h) { return h - 0x00100000u < 0x7FE00000u; }

// y(1.5 - 0.5 x y^2) for positive normal x: 1/sqrt(x), extended.
inline long double NewtonStep(const Constants& c, double x) {
  const uint32_t h = HighWord(x);
  const double m = DoubleOf((BitsOf(x) & kFractionMask) | kOneBits);
  const sqrt_tables::RsqrtQuadRow& row = c.rows[(h >> 13) & 127];
  long double p = static_cast<long double>(m) * row.a2;
  p = row.a1 + p;
  p = static_cast<long double>(m) * p;
  p = row.a0 + p;
  const double s = DoubleFromWords(kScaleHighBase - ((h >> 1) & 0x7FF00000), 0);
  long double y = p * s;
  y = y * c.parity[(h >> 20) & 1];
  long double t = static_cast<long double>(x) * c.minusHalf;
  t = t * y;
  t = t * y;
  t = t + c.threeHalves;
  return t * y;
}

template <bool kInv>
inline double Ordinary(const Constants& c, double x) {
  const long double t = NewtonStep(c, x);
  return kInv ? static_cast<double>(t) : static_cast<double>(t * x);
}

template <bool kInv>
inline void OneElement(const Constants& c, const double* src, double* dst, int32_t i,
                       Reporter<double>& rep) {
  const double x = src[i];
  const uint64_t bits = BitsOf(x);
  const uint32_t h = static_cast<uint32_t>(bits >> 32);
  const uint64_t mag = bits & 0x7FFFFFFFFFFFFFFFull;
  if (Ordinary(h)) {
    dst[i] = Ordinary<kInv>(c, x);
  } else if (bits != 0 && h <= 0x000FFFFF) {  // positive subnormal
    const double xs = x * DoubleOf(kPreScaleBits);
    const long double t = NewtonStep(c, xs);
    dst[i] = kInv ? static_cast<double>(t * DoubleOf(kInvSqrtPostScaleBits))
                  : static_cast<double>(t * (xs * static_cast<long double>(
                                                      DoubleOf(kSqrtPostScaleBits))));
  } else if (mag == 0) {  // +-0
    if (kInv) {
      dst[i] = DoubleOf((bits & 0x8000000000000000ull) | 0x7FF0000000000000ull);
      rep.report(StatusSingularity, i);
    } else {
      dst[i] = x;
    }
  } else if (bits == 0x7FF0000000000000ull) {  // +inf
    dst[i] = kInv ? 0.0 : x;
  } else if (mag > 0x7FF0000000000000ull) {  // NaN
    // x + x on the x87 unit: invalid for a signalling NaN, and the result
    // is x with the quiet bit set (bits | 0x0008000000000000).
    dst[i] = static_cast<double>(static_cast<long double>(x) + x);
  } else {  // negative, nonzero
    dst[i] = DoubleOf(kDomainNaNBits);
    rep.report(StatusDomain, i);
  }
}

// Blocks of four for the block rule: a block with an element outside the
// positive normal range stores nothing and goes element by element through
// OneElement, as do the last (length mod 4) elements.
template <bool kInv>
struct Steps {
  const Constants& c;
  const double* src;
  double* dst;
  Reporter<double>& rep;

  QMT_INLINE bool tryBlock(int32_t i) const {
    _mm_prefetch(reinterpret_cast<const char*>(src + i) + 32, _MM_HINT_NTA);
    const double x0 = src[i], x1 = src[i + 1], x2 = src[i + 2], x3 = src[i + 3];
    if (__builtin_expect(!(Ordinary(HighWord(x0)) && Ordinary(HighWord(x1)) &&
                           Ordinary(HighWord(x2)) && Ordinary(HighWord(x3))),
                         0))
      return false;
    dst[i] = Ordinary<kInv>(c, x0);
    dst[i + 1] = Ordinary<kInv>(c, x1);
    dst[i + 2] = Ordinary<kInv>(c, x2);
    dst[i + 3] = Ordinary<kInv>(c, x3);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int n) const {
    for (int32_t k = i; k < i + n; ++k) OneElement<kInv>(c, src, dst, k, rep);
  }
};

// Where the lanes apply (sqrt_64f_lanes.h): runs of blocks that the lanes
// take, and every other block through the x87 steps above, as before (a
// block of ordinary elements through tryBlock, any other block and the
// last elements through OneElement). The x87 precision flag rises when the
// lanes stored a block (each of their elements is inexact).
template <bool kInv>
struct LaneSteps {
  Steps<kInv>& x87;
  int32_t len;
  bool stored = false;

  int32_t run(int32_t i) {
    const int32_t end = kInv ? InvSqrtLanes(x87.src, x87.dst, i, len)
                             : SqrtLanes(x87.src, x87.dst, i, len);
    stored = stored || end != i;
    return end;
  }
  QMT_INLINE bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int n) const {
    if (n != 4 || !x87.tryBlock(i)) x87.special(i, n);
  }
};

// Whether dst lies in the source after its first element: there the x87
// blocks, which read each block just before they write it, see elements
// that earlier blocks wrote, and the lanes, which read two blocks ahead,
// would not.
inline bool DestinationInsideSource(const double* src, const double* dst, int32_t len) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  return d > s && d - s < static_cast<uintptr_t>(len) * sizeof(double);
}

template <bool kInv>
QMT_INLINE Status Roots(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    const Constants c;
    Steps<kInv> k{c, src, dst, rep};
    if (len >= 4 && !DestinationInsideSource(src, dst, len) && LanesApply()) {
      LaneSteps<kInv> lanes{k, len};
      BlocksOrWhole<4, Walk::Runs>(len, lanes);
      if (lanes.stored) x87::RaiseInexact();
    } else {
      BlocksOrWhole<4>(len, k);
    }
  });
}

}  // namespace qmt::sqrt64
