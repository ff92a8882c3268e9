// sqrt(a^2 + b^2) for double arrays (both classes share this kernel).
//
// Method, in double arithmetic (the x87 unit with a 53-bit significand,
// whose registers keep the extended exponent range): s = a a + b b, each
// product and the sum rounded to 53 bits, then sqrt(s) by the seed table,
// three Goldschmidt steps and Dekker's correction (hypot_common.h), and
// the result (root 2^n) 2^-t rounded to double. The two squares and the sum
// each round once, so the result is within about one unit in the last
// place.
//
// s is read from its pattern as a double, so it must be a normal double:
//   both biased exponents below 500: s = (a 2^1000)^2 + (b 2^1000)^2,
//     t = 1000;
//   otherwise, when s as a double is still below the normal range (the
//     larger biased exponent is 500 to 511 and s < 2^-1022), the same
//     rescaling;
//   when s is beyond the largest double (hypotenuses above about 1.34e154),
//     s = (a 2^-600)^2 + (b 2^-600)^2 and t = -600.
// Scaling by a power of two commutes with the 53-bit roundings in the
// extended range, so the three cases give the root of the same s; a
// hypotenuse above the largest double becomes +inf when stored, one below
// the normal range is rounded once to a subnormal. Nothing is reported.
//
// Special arguments: +-0 and +-0 give +0; an infinity gives +inf whatever
// the other argument, a NaN included (IEEE 754 hypot(inf, NaN) = inf; a
// signalling NaN beside it still raises invalid); otherwise a NaN gives a
// NaN, a a for a NaN a, b b for a NaN b, a b or (-a) b for two.
//
// Elements whose squares and sum are normal doubles (each argument zero or
// of magnitude in [2^-511, 2^511), not both zero) give the same bits in
// SSE2 double arithmetic. When the MXCSR rounds to nearest without FTZ or
// DAZ they run in blocks of sixteen as AVX2 groups of four lanes where the
// processor has AVX2, in blocks of eight as SSE2 pairs otherwise (eight or
// sixteen independent roots, so that the latencies of the refinement
// overlap). A block with any other element, the tail, and every element
// under another MXCSR setting take the x87 path one element at a time.
#include <emmintrin.h>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/roots/hypot_common.h"
#include "real/roots/hypot_tables.h"

namespace qmt::kernels {

namespace {

using namespace hypot_tables;

inline uint32_t BiasedExponent(double x) { return (HighWord(x) >> 20) & 0x7FF; }
inline bool IsNaN(double x) { return (BitsOf(x) << 1) > 0xFFE0000000000000ull; }

// x x on the x87 unit, for its flags only.
inline void Square87(const double& x) {
  long double r;
  asm volatile("fldl %1\n\tfmul %%st(0), %%st" : "=t"(r) : "m"(x));
  (void)r;
}

[[gnu::noinline]] double NonFinite(double a, double b) {
  const bool aInf = (BitsOf(a) << 1) == 0xFFE0000000000000ull;
  const bool bInf = (BitsOf(b) << 1) == 0xFFE0000000000000ull;
  if (aInf || bInf) {
    if (IsNaN(a)) Square87(a);
    if (IsNaN(b)) Square87(b);
    return DoubleOf(0x7FF0000000000000ull);
  }
  // Held on the x87 stack, so that no product is narrowed to an SSE one.
  const long double la = x87::Opaque(a), lb = x87::Opaque(b);
  if (IsNaN(a)) {
    if (!IsNaN(b)) return static_cast<double>(la * la);
    return static_cast<double>(((BitsOf(a) ^ BitsOf(b)) >> 63) ? (-la) * lb : la * lb);
  }
  return static_cast<double>(lb * lb);
}

// 2^-1022 - 2^-1075, the midpoint between the largest subnormal double and
// the smallest normal one (it rounds to the normal one), and the largest
// double.
constexpr long double kBelowNormal64 = 0x1.fffffffffffffp-1023L;
constexpr long double kLargest64 = 0x1.fffffffffffffp+1023L;

// The sum of squares of a and b scaled by f, on the x87 unit.
inline double SumOfSquares(long double a, long double b, double f) {
  const long double as = a * f, bs = b * f;
  return static_cast<double>(as * as + bs * bs);
}

double OneElement(double a, double b) {
  const uint32_t ea = BiasedExponent(a), eb = BiasedExponent(b);
  if (ea == 0x7FF || eb == 0x7FF) return NonFinite(a, b);
  // Both zero, on the bits: an SSE comparison would take subnormals for
  // zeros under denormals-are-zero.
  if (((BitsOf(a) | BitsOf(b)) << 1) == 0) return 0;
  // Held on the x87 stack, so that no product is narrowed to an SSE one.
  const long double la = x87::Opaque(a), lb = x87::Opaque(b);
  int32_t t = 0;
  double s;
  if (ea < 500 && eb < 500) {
    s = SumOfSquares(la, lb, DoubleOf(kSmallScale64Bits));
    t = 1000;
  } else {
    // The range is told on the extended sum (53-bit significand, extended
    // exponent) by comparisons, before it is stored: storing a sum beyond
    // the double range would raise overflow (and one below it underflow) for
    // a hypotenuse that is a normal double. A sum stores as a subnormal or
    // zero exactly when it is below the midpoint between the largest
    // subnormal and 2^-1022, and as +inf exactly when it is above the
    // largest double, so the cases are those of the stored sum.
    const long double sum = la * la + lb * lb;
    if (sum < kBelowNormal64) {
      s = SumOfSquares(la, lb, DoubleOf(kSmallScale64Bits));
      t = 1000;
    } else if (sum > kLargest64) {
      s = SumOfSquares(la, lb, DoubleOf(kLargeScale64Bits));
      t = -600;
    } else {
      s = static_cast<double>(sum);
    }
  }
  const hypot::Reduced r = hypot::Reduce(s);
  const long double root = hypot::Root<long double>(r.mPrime, r.seed);
  return static_cast<double>((root * hypot::Pow2(r.n)) * hypot::Pow2(-t));
}

// Zero, or a magnitude in [2^-511, 2^511) (biased exponent 512 to 1533).
inline bool PackedLane(double x) {
  const uint64_t mag = BitsOf(x) & 0x7FFFFFFFFFFFFFFFull;
  return mag == 0 || (mag >> 52) - 512 < 1022;
}
inline bool PackedElement(double a, double b) {
  return PackedLane(a) && PackedLane(b) && ((BitsOf(a) | BitsOf(b)) << 1) != 0;
}

// Eight elements as four packed pairs.
inline void PackedBlock(const double* a, const double* b, double* dst) {
  __m128d s[4], root[4];
  for (int k = 0; k < 4; ++k) {
    const __m128d va = _mm_loadu_pd(a + 2 * k), vb = _mm_loadu_pd(b + 2 * k);
    s[k] = _mm_add_pd(_mm_mul_pd(va, va), _mm_mul_pd(vb, vb));
  }
  hypot::Sqrt2<4>(s, root);  // t = 0: the factor 2^-t is 1
  for (int k = 0; k < 4; ++k) _mm_storeu_pd(dst + 2 * k, root[k]);
}

// Sixteen elements as four groups of four lanes, in AVX2 arithmetic.
__attribute__((target("avx2"))) void PackedBlock16(const double* a, const double* b,
                                                   double* dst) {
  __m256d s[4], root[4];
  for (int k = 0; k < 4; ++k) {
    const __m256d va = _mm256_loadu_pd(a + 4 * k), vb = _mm256_loadu_pd(b + 4 * k);
    s[k] = _mm256_add_pd(_mm256_mul_pd(va, va), _mm256_mul_pd(vb, vb));
  }
  hypot::Sqrt4<4>(s, root);  // t = 0: the factor 2^-t is 1
  for (int k = 0; k < 4; ++k) _mm256_storeu_pd(dst + 4 * k, root[k]);
}

struct PackedSteps {
  const double* a;
  const double* b;
  double* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    bool ordinary = true;
    for (int k = 0; k < 8; ++k) ordinary &= PackedElement(a[i + k], b[i + k]);
    if (!ordinary) return false;
    PackedBlock(a + i, b + i, dst + i);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(a[k], b[k]);
  }
};

// Blocks of sixteen in AVX2 arithmetic.
struct Avx2Steps {
  const double* a;
  const double* b;
  double* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    bool ordinary = true;
    for (int k = 0; k < 16; ++k) ordinary &= PackedElement(a[i + k], b[i + k]);
    if (!ordinary) return false;
    PackedBlock16(a + i, b + i, dst + i);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(a[k], b[k]);
  }
};

}  // namespace

Status Hypot_64f(const double* a, const double* b, double* dst, int32_t len) {
  return Frame2_1<Guard::X87_53>(a, b, dst, len, [&](Reporter<double>&) {
    if (hypot::SseMatchesX87(ReadMxcsr()) && hypot::HasAvx2()) {
      Avx2Steps k{a, b, dst};
      BlocksOrWhole<16>(len, k);
    } else if (hypot::SseMatchesX87(ReadMxcsr())) {
      PackedSteps k{a, b, dst};
      BlocksOrWhole<8>(len, k);
    } else {
      for (int32_t i = 0; i < len; ++i) dst[i] = OneElement(a[i], b[i]);
    }
  });
}

}  // namespace qmt::kernels
