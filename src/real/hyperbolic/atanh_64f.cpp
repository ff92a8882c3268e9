// atanh x for double arrays (both classes share the kernel). atanh is odd:
// every result is computed for a = |x| and gets the sign bit of x.
//
// Method (x87, 64-bit significand; see inv_hyperbolic_64f_common.h):
//   2^-10 <= a < 1: y = (-2)/(a - 1) - 1 = (1 + a)/(1 - a) and
//     atanh a = 1/2 ln y. a - 1 is exact (at most 63 significant bits), so
//     y carries two roundings only, even for a next to 1 (y up to 2^54).
//   a < 2^-10: atanh a = a + a^3 (t1 + t2 a^2), the series a + a^3/3 +
//     a^5/5; the first term left out, a^7/7, is below 2^-62 a. Zeros and
//     subnormals come out exactly.
//   a = 1: infinity with the sign of x, reported as a singularity (18).
//   a > 1, infinities included: the NaN 0x7FFFFFFFFFFFFFFF with the sign
//     bit of x, reported as a domain error (19). A NaN gets the same NaN
//     with its sign, without a report.
//
// Measured against MPFR (samples, tests/data/ulp_max.txt): 0.75 ulp just
// above 2^-10, at x = 0x1.0273f599bdb1ep-10 (got 0x1.0273fb16b32bp-10, want
// 0x1.0273fb16b32b1p-10), where ln y ~ 2a is small against the rounding of
// y; 0.50 ulp for the series and next to 1.
#include "frame/kernels.h"
#include "real/hyperbolic/inv_hyperbolic_64f_common.h"

namespace qmt::kernels {
namespace {

constexpr uint32_t kOrdinaryLow = 0x3F500000;  // 2^-10
constexpr uint32_t kOne = 0x3FF00000;

constexpr uint64_t kT1 = 0x3FD5555555555555;  // 0.33333333333333331 (1/3)
constexpr uint64_t kT2 = 0x3FC999999999999A;  // 0.20000000000000001 (1/5)
constexpr uint64_t kMagnitudeNaN = 0x7FFFFFFFFFFFFFFF;
constexpr uint64_t kMagnitudeInfinity = 0x7FF0000000000000;

struct Atanh {
  static bool Ordinary(double x) {
    const uint32_t a = HighWord(x) & 0x7FFFFFFFu;
    return a >= kOrdinaryLow && a < kOne;
  }
  static long double Transform(double x) {
    const long double a = x87::Fabs(x);
    return -2.0L / (a - 1.0L) - 1.0L;
  }
  // 1/2 ln y with the sign of x in one exact product: ln y > 0 here
  // (y > 1) and the rounding to double is symmetric, so -1/2 gives the bits
  // of 1/2 ln y with the sign bit OR-ed in.
  static double Final(long double lny, uint32_t sign) {
    static constexpr double kHalfSigned[2] = {0.5, -0.5};
    return static_cast<double>(lny * kHalfSigned[sign >> 31]);
  }
  static double Special(double x, int32_t* code) {
    const uint32_t sign = HighWord(x) & 0x80000000u;
    const uint64_t a = BitsOf(x) & 0x7FFFFFFFFFFFFFFFull;
    if ((a >> 32) < kOrdinaryLow) {
      const long double v = DoubleOf(a);
      const long double w = v * v;
      long double t = DoubleOf(kT2) * w;
      t = DoubleOf(kT1) + t;
      t = w * t;
      t = t * v;
      return inv_hyperbolic::WithSign(static_cast<double>(v + t), sign);
    }
    if (a == static_cast<uint64_t>(kOne) << 32) {
      *code = StatusSingularity;
      return inv_hyperbolic::WithSign(DoubleOf(kMagnitudeInfinity), sign);
    }
    if (a <= kMagnitudeInfinity) *code = StatusDomain;
    return inv_hyperbolic::WithSign(DoubleOf(kMagnitudeNaN), sign);
  }
};

}  // namespace

Status Atanh_64f(const double* src, double* dst, int32_t len) {
  return inv_hyperbolic::Run<Atanh>(src, dst, len);
}

}  // namespace qmt::kernels
