// The ordinary computation of the double Cbrt and InvCbrt kernels, on the
// x87 unit with a 64-bit significand.
//
// For x with magnitude high word h (h > 0x000FFFFF) and biased exponent E:
//   m = the significand of x with the exponent of 1.0, j = bits 13..19 of h;
//   P = c0 + m (c1 + m c2) from CbrtQuad64[j], within 2.55e-9 of m^(-1/3);
//   one Newton step P' = P u, u = (((m (-1/3)) P) P) P + 4/3, which leaves
//   a relative error of about 3 (2.55e-9)^2 = 2e-17 (the step squares the
//   error);
//   (q, k) = divmod(E - 1, 3), S = 2^(340 - q): since E - 1023 =
//   3 (q - 341) + k + 1, |x|^(-1/3) = P' 2^(341 - q) 2^(-(k+1)/3) =
//   (P' T[k]) S with T = {2^(2/3), 2^(1/3), 1}.
// S is a double with high word 0x55300000 - q 2^20 (2^340 down to 2^-341,
// all normal) and, for InvCbrt, the sign of x; Cbrt forms x (y y), which
// carries the sign of x. Every step is rounded to 64 bits; only the store
// rounds to double.
//
// T[k], -1/3 and 4/3 are rounded to 64 bits; the results are within one
// unit in the last place, and about one or two in a hundred are not
// correctly rounded (InvCbrt of 2 gives 0.79370052598409968, one unit
// below 0.79370052598409979).
#pragma once
#include <cstdint>

#include "frame/bits.h"
#include "real/roots/cbrt_tables.h"

namespace qmt::cbrt64 {

// The constants of one call, held as extended values.
struct Constants {
  long double minusThird = Load(cbrt_tables::kMinusThird);
  long double fourThirds = Load(cbrt_tables::kFourThirds);
};

// |x|^(-1/3), with the sign of x when kSigned. x is normal, or infinite or
// NaN (the exponent field is not 0).
template <bool kSigned>
inline long double InvRoot(const Constants& c, double x) {
  using cbrt_tables::CbrtQuad64;
  const uint32_t hx = HighWord(x);
  const uint32_t h = hx & 0x7FFFFFFF;
  const long double m = DoubleFromWords((h & 0x000FFFFF) | 0x3FF00000, LowWord(x));
  const cbrt_tables::QuadRow& row = CbrtQuad64[(h >> 13) & 127];
  long double p = m * row.c2;
  p = p + row.c1;
  p = m * p;
  p = p + row.c0;
  long double u = m * c.minusThird;
  u = u * p;
  u = u * p;
  u = u * p;
  u = u + c.fourThirds;
  p = p * u;
  const cbrt_tables::QuotRem3 d = cbrt_tables::DivideBy3((h >> 20) - 1);
  const uint32_t sign = kSigned ? (hx & 0x80000000) : 0;
  const double s = DoubleFromWords((0x55300000 - (d.q << 20)) | sign, 0);
  p = p * Load(cbrt_tables::kT64[d.r]);
  return p * s;
}

// The block test: the magnitude high word of a zero or subnormal.
inline bool ZeroOrSubnormal(uint32_t h) { return (h & 0x7FFFFFFF) <= 0x000FFFFF; }
inline bool InfOrNaN(uint32_t h) { return (h & 0x7FFFFFFF) >= 0x7FF00000; }

}  // namespace qmt::cbrt64
