// The distance of an extended result from an MPFR value, in units of the
// last place of the extended format (the subnormal range's fixed unit below
// the smallest normal exponent); a NaN, an infinity or a zero is 0 units
// from the same kind of value and infinitely far from anything else.
#pragma once
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qmtvm::complex_checks {

inline double ExtUlps(long double got, mpfr_srcptr exact) {
  constexpr double kFar = std::numeric_limits<double>::infinity();
  if (mpfr_nan_p(exact)) return std::isnan(got) ? 0 : kFar;
  if (mpfr_inf_p(exact)) return std::isinf(got) && (got > 0) == (mpfr_sgn(exact) > 0) ? 0 : kFar;
  if (mpfr_zero_p(exact)) return got == 0 ? 0 : kFar;
  mpfr_t d;
  mpfr_init2(d, 256);
  mpfr_set_ld(d, got, MPFR_RNDN);
  mpfr_sub(d, d, exact, MPFR_RNDN);
  const long e = std::max<long>(mpfr_get_exp(exact), -16445 + 64);
  mpfr_mul_2si(d, d, 64 - e, MPFR_RNDN);
  const double u = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clear(d);
  return u;
}

}  // namespace qmtvm::complex_checks
