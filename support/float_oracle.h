// A fast oracle for the float exports: glibc's double-precision function,
// rounded to float. Its error is a few units of the double's last place,
// 2^-29 of a float ulp, so it decides the correct rounding wherever the
// double lies at least 1e-3 float ulp from a point where the rounding to
// float changes; MPFR decides the rest. The exhaustive sweeps and the
// accuracy checks of the 32f exports both use it.
#pragma once

namespace qmtvm {

struct FloatOracle {
  const char* function;
  double (*first)(double, double);   // the result (the second argument of one-source functions unused)
  double (*second)(double, double);  // the second result of a two-result function, or null
};

// The oracle of a function (Exp, Pow, SinCos...), or null.
const FloatOracle* FindFloatOracle(const char* function);

// Distance of d from the nearest point where its rounding to float changes
// (a midpoint between two floats, the overflow threshold, half the smallest
// subnormal), in ulps of the float it rounds to; +inf for a non-finite d;
// 0 next to a power of two, where the ulp of the exact value may be half or
// twice that of d.
double DistanceToFloatRoundingPoint(double d);

// Below this distance the double cannot decide the rounding: ask MPFR.
constexpr double kFloatOracleMargin = 1e-3;

// The ulp error of a float result against the exact value approximated by
// d, with UlpError's rules (want = d rounded to float).
double FloatErrorAgainst(double got, double d, double want);

}  // namespace qmtvm
