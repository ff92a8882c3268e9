// tanh x for double arrays (both classes share this kernel).
//
// Method, on the x87 unit with a 64-bit significand (results rounded to
// double only when stored):
//   t = x K, K = 2/ln 2 (so 2^t = e^(2x)); N = S + t rounded to float,
//   S = 1.5 * 2^17, so that N = S + n/64 with n = round(64 t) in its
//   pattern; r = t - (N - S) (|r| <= 1/128), j = n & 63, q = floor(n/64);
//   E = (T64[j] (1 + r (c1 + r (c2 + r (c3 + r (c4 + r (c5 + r c6))))))) 2^q,
//   2^q a float built from the pattern's exponent bits;
//   tanh x = 1 - 2/(E + 1), the sign coming out of the formula.
// Blocks of four whose elements all lie in 0.002 < |x| < 20 take this path
// with the four evaluations interleaved; any other block, and the last
// (length mod 4) elements, go element by element:
//   |x| <= 0.002: x for zero and subnormals, else x + x^3 (-1/3 + 2/15 x^2);
//   |x| >= 20 (and the infinities): +-1; NaN: x x (quiet).
// Nothing overflows or underflows, nothing is reported.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/hyperbolic/tanh_tables.h"

namespace qmt::kernels {
namespace {

using namespace tanh_tables;

// The constants are read from memory at each use: K and c1 as head + tail
// pairs, c2 to c6 as doubles through a volatile read, the shifter as a
// float. Held by the compiler instead, they would not fit on the unit's
// stack beside the four chains of a block and would be spilled and
// reloaded as 80-bit values.
QMT_INLINE long double Read(const double& c) {
  return static_cast<long double>(*static_cast<const volatile double*>(&c));
}

QMT_INLINE double Ordinary(const double& x) {
  const long double t = static_cast<long double>(x) * LoadEach(kKSplit);
  const long double shifter = FloatOf(kShifterBits);
  const float n = static_cast<float>(shifter + t);
  const long double r = t - (static_cast<long double>(n) - shifter);
  const uint32_t p = BitsOf(n);
  const float scale = FloatOf(((p + 0x1FC0) & 0x3FC0) << 17);  // 2^q
  long double e = Read(kC6) * r + Read(kC5);
  e = e * r + Read(kC4);
  e = e * r + Read(kC3);
  e = e * r + Read(kC2);
  e = e * r + LoadEach(kC1Split);
  e = e * r;
  e = e + 1.0L;
  e = Load(kT64[p & 63]) * e;
  e = e * static_cast<long double>(scale);
  return static_cast<double>(1.0L - 2.0L / (e + 1.0L));
}

inline double OneElement(const double& x) {
  const uint32_t h = HighWord(x) & 0x7FFFFFFF;
  if (h <= kSmallHigh) {
    if ((h & 0x7FF00000) == 0) return x;  // +-0 and subnormals
    const long double xe = static_cast<long double>(x);
    const long double x2 = xe * xe;
    long double p = Load(kTwoFifteenths) * x2 + Load(kMinusThird);
    p = p * x2;
    p = p * xe;
    return static_cast<double>(p + xe);
  }
  if (h >= kOneHigh) {
    const uint64_t bits = BitsOf(x);
    if ((bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull) {
      const long double xe = static_cast<long double>(x);
      return static_cast<double>(xe * xe);  // the quiet NaN of x
    }
    return DoubleOf((bits & 0x8000000000000000ull) | 0x3FF0000000000000ull);
  }
  return Ordinary(x);
}

// 0.002 < |x| < 20 on the high word of |x|.
inline bool IsOrdinary(const double& x) {
  const uint32_t h = HighWord(x) & 0x7FFFFFFF;
  return h - (kSmallHigh + 1) < kOneHigh - (kSmallHigh + 1);
}

// A block of four ordinary elements is computed with the evaluations
// interleaved; any other block, and every tail element, element by element.
struct Steps {
  const double* src;
  double* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    if (!(IsOrdinary(src[i]) & IsOrdinary(src[i + 1]) & IsOrdinary(src[i + 2]) &
          IsOrdinary(src[i + 3])))
      return false;
    // Each result stored as soon as it is rounded: the processor overlaps
    // the four chains, while four sets of extended values held by the
    // compiler would spill. The arguments are read first (dst may be src).
    const double x0 = src[i], x1 = src[i + 1], x2 = src[i + 2], x3 = src[i + 3];
    dst[i] = Ordinary(x0);
    dst[i + 1] = Ordinary(x1);
    dst[i + 2] = Ordinary(x2);
    dst[i + 3] = Ordinary(x3);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(src[k]);
  }
};

}  // namespace

Status Tanh_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>&) {
    Steps k{src, dst};
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
