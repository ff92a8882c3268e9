// erfinv(x) for float arrays (all three classes share this kernel).
//
// One element at a time, widened exactly to double; every operation rounds
// to 53 bits and the result is rounded to float when stored. The method and
// its constants are in erfinv_tables.h. The arithmetic is SSE double, which
// gives the bits of the x87 unit under a 53-bit significand: a float's
// square is at least 2^-298, d = 1 - |x| at least 2^-24, and no other
// intermediate comes near the subnormal range.
//
// Special elements: a NaN gives its quiet form (x x); +-1 give +-inf (x/0,
// not reported); |x| > 1 and +-inf give the NaN of 0/0, stored first and
// then reported with StatusDomain.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erfinv_tables.h"

namespace qmt::kernels {
namespace {

using namespace erfinv_tables;

// Horner's rule from the top coefficient down.
template <int N>
inline double Horner(const double (&c)[N], double t) {
  double s = c[N - 1];
  for (int k = N - 2; k >= 0; --k) s = s * t + c[k];
  return s;
}

inline double Rational(const Rational32& r, double x, double a) {
  const double t = (a + r.a) * (a + r.b);
  const double p = Horner(r.p, t);
  const double q = Horner(r.q, t);
  return (x * p) / q;
}

// 0.875 <= a < 1.
inline double Tail(double x, double a) {
  // ln d, d = 1 - a (exact): d = 2^e m, m in [1, 2), j = m's top 4 fraction bits.
  const double d = 1.0 - a;
  const uint64_t db = BitsOf(d);
  const int e = static_cast<int>(db >> 52) - 1023;
  const int j = static_cast<int>(db >> 48) & 15;
  const double m = DoubleOf((db & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double r = m * kT1[j] - 1.0;
  const double pl = (((kLog32[4] * r + kLog32[3]) * r + kLog32[2]) * r + kLog32[1]) * r + kLog32[0];
  const double lnd = (static_cast<double>(e) * kLn2 + kT2[j]) + (r + (r * r) * pl);
  const double w = -lnd;  // ln 8 <= w < 16.7
  // sqrt w: w = 2^(2h + q) w', w' in [1, 4) with exponent q.
  const uint64_t wb = BitsOf(w);
  const int bigE = static_cast<int>(wb >> 52) - 1023;
  const int h = bigE >> 1, q = bigE - 2 * h;
  const double wp = DoubleOf((wb & 0x000FFFFFFFFFFFFFull) | (static_cast<uint64_t>(1023 + q) << 52));
  const int k = 16 * q + (static_cast<int>(wb >> 48) & 15);
  const double s = wp * kT1[k] - 1.0;
  const double ps = 1.0 + s * (kSqrt32[0] + s * (kSqrt32[1] + s * (kSqrt32[2] + s * (kSqrt32[3] + s * kSqrt32[4]))));
  const double scale = DoubleOf(static_cast<uint64_t>(1023 + h) << 52);
  const double y = (scale * kT3[k]) * ps;
  const double sy = (BitsOf(x) >> 63) ? -y : y;
  return (sy * Horner(kTailP32, y)) / Horner(kTailQ32, y);
}

}  // namespace

Status ErfInv_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    for (int32_t i = 0; i < len; ++i) {
      const double x = static_cast<double>(src[i]);
      const double a = DoubleOf(BitsOf(x) & 0x7FFFFFFFFFFFFFFFull);
      if (a < kTailBound) {
        dst[i] = static_cast<float>(Rational(a < kSmallBound ? kSmall32 : kMiddle32, x, a));
        continue;
      }
      if (a < 1.0) {
        dst[i] = static_cast<float>(Tail(x, a));
        continue;
      }
      // NaN, |x| >= 1, infinities.
      double zero = 0.0;
      asm("" : "+x"(zero));  // the divisions at run time: they raise their flags
      if (a != a) {
        dst[i] = static_cast<float>(x * x);
      } else if (a == 1.0) {
        dst[i] = static_cast<float>(x / zero);
      } else {
        dst[i] = static_cast<float>(zero / zero);
        rep.report(StatusDomain, i);
      }
    }
  });
}

}  // namespace qmt::kernels
