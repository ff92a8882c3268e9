// asinh x for double arrays (both classes share the kernel). asinh is odd:
// every result is computed for a = |x| and gets the sign bit of x.
//
// Method (x87, 64-bit significand; see inv_hyperbolic_64f_common.h):
//   2^-9 <= a, finite: y = a + sqrt(a a + 1) and asinh a = ln y; a a is
//     formed in extended precision, so the largest doubles do not overflow
//     (y = 2a up to 3.6e308).
//   a < 2^-9: asinh a = a + a^3 (s1 + s2 a^2), the series a - a^3/6 +
//     3a^5/40; the first term left out, 5a^7/112, is below 2^-66 a. Zeros
//     and subnormals come out exactly (a^2 does not underflow in extended
//     precision, and a + a^3 (...) rounds to a).
//   Infinities and NaNs give x (a NaN quiet). Nothing is reported.
//
// Measured against MPFR (samples, tests/data/ulp_max.txt): 0.68 ulp just
// above 2^-9, at x = -0x1.07b545fc7b2p-9 (got -0x1.07b53a53a8bfp-9, want
// -0x1.07b53a53a8bf1p-9), where ln y is small against the rounding of
// y = 1 + a + ...; 0.52 ulp for the series, 0.501 for large |x|.
#include "frame/kernels.h"
#include "real/hyperbolic/inv_hyperbolic_64f_common.h"
#include "real/hyperbolic/inv_hyperbolic_64f_lanes.h"

namespace qmt::kernels {
namespace {

constexpr uint32_t kOrdinaryLow = 0x3F600000;  // 2^-9
constexpr uint32_t kInfinity = 0x7FF00000;

constexpr uint64_t kS1 = 0xBFC5555555555555;  // -0.16666666666666666 (-1/6)
constexpr uint64_t kS2 = 0x3FB3333333333333;  // 0.074999999999999997 (3/40)

struct Asinh {
  static bool Ordinary(double x) {
    const uint32_t a = HighWord(x) & 0x7FFFFFFFu;
    return a >= kOrdinaryLow && a < kInfinity;
  }
  static long double Transform(double x) {
    const long double a = x87::Fabs(x);
    return a + x87::Fsqrt(a * a + 1.0L);
  }
  // ln y > 0 here (y > 1), so multiplying by -1 sets exactly the sign
  // bit, and the rounding to double is symmetric: the bits of ln y with the
  // sign of x OR-ed in, without a trip through an integer register.
  static double Final(long double lny, uint32_t sign) {
    static constexpr double kSigned[2] = {1.0, -1.0};
    return static_cast<double>(lny * kSigned[sign >> 31]);
  }
  static double Special(double x, int32_t*) {
    const uint32_t a = HighWord(x) & 0x7FFFFFFFu;
    if (a >= kInfinity) return inv_hyperbolic::ThroughX87(x);
    const long double v = inv_hyperbolic::Magnitude(x);
    const long double w = v * v;
    long double t = DoubleOf(kS2) * w;
    t = DoubleOf(kS1) + t;
    t = w * t;
    t = t * v;
    return inv_hyperbolic::WithSign(static_cast<double>(v + t), HighWord(x) & 0x80000000u);
  }
};

// The ordinary elements in AVX2 lanes where the processor and the
// caller's state allow (inv_hyperbolic_64f_lanes.h).
struct AsinhLanes {
  static bool Apply(const double* src, const double* dst, int32_t len) {
    return inv_hyperbolic64::LanesApply(src, dst, len);
  }
  static bool Groups(const double* src, double* out, int32_t groups, uint8_t* left) {
    return inv_hyperbolic64::AsinhGroups(src, out, groups, left);
  }
};

}  // namespace

Status Asinh_64f(const double* src, double* dst, int32_t len) {
  return inv_hyperbolic::Run<Asinh, AsinhLanes>(src, dst, len);
}

}  // namespace qmt::kernels
