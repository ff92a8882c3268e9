// acosh x for double arrays (both classes share the kernel).
//
// Method (x87, 64-bit significand; see inv_hyperbolic_64f_common.h):
//   x >= 1.00048828125 (1 + 2^-11), finite: y = x + sqrt(x x - 1) and
//     acosh x = ln y. x x is formed in extended precision, so it neither
//     overflows nor loses the difference from 1: x x - 1 >= 2^-10 carries a
//     relative error below 2^-54 and y for x = 1e300 is 2e300.
//   1 <= x < 1 + 2^-11: u = x - 1 (exact) and
//     acosh x = sqrt(2u) (a0 + u (a1 + u (a2 + u a3))),
//     the series sqrt(2u) (1 - u/12 + 3u^2/160 - ...) with a1..a3 fitted on
//     the interval; it gives 0 for x = 1.
//   x < 1 (zeros, negative values, -inf): the NaN 0x7FFFFFFFFFFFFFFF,
//     reported as a domain error (19); a negative NaN gets the same NaN
//     without a report. +inf and positive NaNs give x (a NaN quiet).
//
// Measured against MPFR (samples, tests/data/ulp_max.txt): 0.76 ulp in the
// series range, at x = 0x1.0007f35e10019p+0 (got 0x1.fe69cfc10aca4p-7, want
// 0x1.fe69cfc10aca3p-7), where the fitted a1 leaves about 2^-53 relative;
// 0.57 ulp from 1 + 2^-11 on, 0.501 above 2.
#include "frame/kernels.h"
#include "real/hyperbolic/inv_hyperbolic_64f_common.h"
#include "real/hyperbolic/inv_hyperbolic_64f_lanes.h"

namespace qmt::kernels {
namespace {

constexpr int32_t kOrdinaryLow = 0x3FF00200;  // 1.00048828125
constexpr int32_t kOne = 0x3FF00000;
constexpr int32_t kInfinity = 0x7FF00000;

// Series near one, a0..a3.
constexpr uint64_t kA[4] = {
    0x3FF0000000000000,  // 1
    0xBFB555555554CFD2,  // -0.083333333332859
    0x3F9333330A736759,  // 0.018749997628084134
    0xBF76D772CCA47234,  // -0.0055765613890597539
};
constexpr uint64_t kDomainNaN = 0x7FFFFFFFFFFFFFFF;

struct Acosh {
  static bool Ordinary(double x) {
    const int32_t h = static_cast<int32_t>(HighWord(x));
    return h >= kOrdinaryLow && h < kInfinity;
  }
  static long double Transform(double x) {
    const long double v = x;
    return v + x87::Fsqrt(v * v - 1.0L);
  }
  static double Final(long double lny, uint32_t) { return static_cast<double>(lny); }
  static double Special(double x, int32_t* code) {
    const int32_t h = static_cast<int32_t>(HighWord(x));
    if (h >= kInfinity) return inv_hyperbolic::ThroughX87(x);
    if (h >= kOne) return NearOne(x);
    const bool nan = (BitsOf(x) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
    if (!nan) *code = StatusDomain;
    return DoubleOf(kDomainNaN);
  }
  static double NearOne(double x) {
    const long double u = static_cast<long double>(x) - 1.0L;
    long double t = u * DoubleOf(kA[3]);
    t = DoubleOf(kA[2]) + t;
    t = u * t;
    t = DoubleOf(kA[1]) + t;
    t = u * t;
    t = DoubleOf(kA[0]) + t;
    return static_cast<double>(x87::Fsqrt(2.0L * u) * t);
  }
};

// The ordinary elements in AVX2 lanes where the processor and the
// caller's state allow (inv_hyperbolic_64f_lanes.h).
struct AcoshLanes {
  static bool Apply(const double* src, const double* dst, int32_t len) {
    return inv_hyperbolic64::LanesApply(src, dst, len);
  }
  static bool Groups(const double* src, double* out, int32_t groups, uint8_t* left) {
    return inv_hyperbolic64::AcoshGroups(src, out, groups, left);
  }
};

}  // namespace

Status Acosh_64f(const double* src, double* dst, int32_t len) {
  return inv_hyperbolic::Run<Acosh, AcoshLanes>(src, dst, len);
}

}  // namespace qmt::kernels
