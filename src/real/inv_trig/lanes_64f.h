// Pieces of the double kernels whose ordinary elements run on AVX2 and FMA
// lanes that reproduce their x87 steps (Atan2, Asin, Acos): each lane's
// value z = z_hi + z_lo approximates the value v* of the x87 steps in exact
// arithmetic, and a lane is stored only where the decision below proves
// that RN53 of the x87 value v is z_hi.
//
// Every helper is forced inline and compiled for AVX2 and FMA only inside
// the lanes' own functions: no 32-byte value crosses a call.
#pragma once
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#include <immintrin.h>

#include <cstdint>

#include "frame/double_double.h"
#include "frame/exact.h"

#define QMT_LANES64 __attribute__((target("avx2,fma"), always_inline)) inline

namespace qmt::inv_trig::lanes64 {

using Lanes = exact::Pair256;
using V4 = dd::Lanes<4>;

// The operations of exact::TwoSum and FastTwoSum on four lanes, written
// here so that no 32-byte value is passed to the templates' baseline
// instances (clang rejects that call).
QMT_LANES64 Lanes TwoSum(__m256d a, __m256d b) {
  const __m256d s = _mm256_add_pd(a, b);
  const __m256d bb = _mm256_sub_pd(s, a);
  return {s, _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, bb)), _mm256_sub_pd(b, bb))};
}
QMT_LANES64 Lanes FastTwoSum(__m256d a, __m256d b) {
  const __m256d s = _mm256_add_pd(a, b);
  return {s, _mm256_sub_pd(b, _mm256_sub_pd(s, a))};
}

// A constant in four copies, read from memory by the instructions that use
// it (the lanes' tables are built from the kernels' own constants).
struct alignas(32) Quad {
  double v[4];
};
inline Quad Q(double d) { return {{d, d, d, d}}; }
QMT_LANES64 __m256d L(const Quad& q) { return _mm256_load_pd(q.v); }
QMT_LANES64 __m256d Bits(uint64_t b) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(b)));
}
constexpr uint64_t kSign = 0x8000000000000000ull;
constexpr uint64_t kAbs = 0x7FFFFFFFFFFFFFFFull;

// c + z acc in double-double, z = (zh, zl), c = (ch, cl), for |c| > |z acc|.
// The product's error from one fused multiply-subtract; acc_lo zl dropped.
QMT_LANES64 Lanes Step(__m256d ch, __m256d cl, __m256d zh, __m256d zl, Lanes acc) {
  const __m256d p = _mm256_mul_pd(zh, acc.hi);
  const __m256d pe = _mm256_fmsub_pd(zh, acc.hi, p);
  const __m256d cross = _mm256_fmadd_pd(zh, acc.lo, _mm256_mul_pd(zl, acc.hi));
  const Lanes s = FastTwoSum(ch, p);
  return {s.hi, _mm256_add_pd(s.lo, _mm256_add_pd(_mm256_add_pd(pe, cross), cl))};
}
QMT_LANES64 Lanes Step(const Quad& c, __m256d zh, __m256d zl, Lanes acc) {
  const __m256d p = _mm256_mul_pd(zh, acc.hi);
  const __m256d pe = _mm256_fmsub_pd(zh, acc.hi, p);
  const __m256d cross = _mm256_fmadd_pd(zh, acc.lo, _mm256_mul_pd(zl, acc.hi));
  const Lanes s = FastTwoSum(L(c), p);
  return {s.hi, _mm256_add_pd(s.lo, _mm256_add_pd(pe, cross))};
}

// a b as a double-double, a = (ah, al), b = (bh, bl) (al bl dropped).
QMT_LANES64 Lanes Product(Lanes a, Lanes b) {
  const __m256d p = _mm256_mul_pd(a.hi, b.hi);
  const __m256d e = _mm256_fmsub_pd(a.hi, b.hi, p);
  return {p, _mm256_add_pd(e, _mm256_fmadd_pd(a.hi, b.lo, _mm256_mul_pd(a.lo, b.hi)))};
}

// a b as a double-double for a double a and b = (bh, bl).
QMT_LANES64 Lanes Product(__m256d a, Lanes b) {
  const __m256d p = _mm256_mul_pd(a, b.hi);
  return {p, _mm256_fmadd_pd(a, b.lo, _mm256_fmsub_pd(a, b.hi, p))};
}

// The decision for positive z = hi + lo (lo at most half an ulp of hi) and
// the margin m (at least twice the bound on |z - v|, counted in its
// caller): H is half the ulp of the double below hi (a quarter of hi's ulp
// when hi is a power of two); the lane is taken where m < |lo| < H - m and
// hi >= smallest. Then v lies strictly between hi - H and hi + H and is not
// hi, so RN53(v) = hi and its store is inexact. (The rounding of |lo| + m,
// 2^-106 hi, is far inside the margin's slack.) All-ones lanes are taken.
QMT_LANES64 __m256d Taken(Lanes z, __m256d margin, __m256d smallest) {
  const __m256d dist = _mm256_and_pd(z.lo, Bits(kAbs));
  const __m256i below = _mm256_sub_epi64(_mm256_castpd_si256(z.hi), _mm256_set1_epi64x(1));
  const __m256d half = _mm256_castsi256_pd(_mm256_sub_epi64(
      _mm256_and_si256(below, _mm256_set1_epi64x(0x7FF0000000000000ll)), _mm256_set1_epi64x(53ll << 52)));
  return _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(dist, margin, _CMP_GT_OQ),
                                     _mm256_cmp_pd(_mm256_add_pd(dist, margin), half, _CMP_LT_OQ)),
                       _mm256_cmp_pd(z.hi, smallest, _CMP_GE_OQ));
}

// Stores the taken lanes of r (all four at once when every lane is taken)
// and returns the mask of the others.
QMT_LANES64 int StoreTaken(double* dst, __m256d taken, __m256d r) {
  const int mask = _mm256_movemask_pd(taken);
  if (mask == 0xF)
    _mm256_storeu_pd(dst, r);
  else
    _mm256_maskstore_pd(dst, _mm256_castpd_si256(taken), r);
  return mask ^ 0xF;
}

// Elements the lanes leave to the x87 steps: a block's start and the mask
// of its lanes left.
constexpr int kPending = 32;
struct Pending {
  int32_t at;
  int lanes;
};
// A block the lanes do not take at all (an element outside their range).
constexpr int kWholeBlock = 0x10;

// Whether the lanes may run for a call: MXCSR rounding to nearest with no
// flush, no subnormal operands as zero and every exception masked, every
// x87 exception masked (the lanes' own tests are the callers').
bool StateAllows();

// Whether dst is each of the n sources or apart from it (no partial
// overlap, where the element order shows).
inline bool Apart(const double* dst, const double* src, int32_t len) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return a == d || a + bytes <= d || d + bytes <= a;
}

}  // namespace qmt::inv_trig::lanes64

#pragma GCC diagnostic pop
