#include "float_oracle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace qmtvm {
namespace {

// 1/sqrt and 1/cbrt round twice in double (under two double ulps together,
// still far below the margin).
double Inv(double x, double) { return 1.0 / x; }
double InvSqrt(double x, double) { return 1.0 / std::sqrt(x); }
double InvCbrt(double x, double) { return 1.0 / std::cbrt(x); }
double Exp(double x, double) { return std::exp(x); }
double Ln(double x, double) { return std::log(x); }
double Log10(double x, double) { return std::log10(x); }
double Sin(double x, double) { return std::sin(x); }
double Cos(double x, double) { return std::cos(x); }
double Tan(double x, double) { return std::tan(x); }
double Sqrt(double x, double) { return std::sqrt(x); }
double Cbrt(double x, double) { return std::cbrt(x); }
double Asin(double x, double) { return std::asin(x); }
double Acos(double x, double) { return std::acos(x); }
double Atan(double x, double) { return std::atan(x); }
double Sinh(double x, double) { return std::sinh(x); }
double Cosh(double x, double) { return std::cosh(x); }
double Tanh(double x, double) { return std::tanh(x); }
double Asinh(double x, double) { return std::asinh(x); }
double Acosh(double x, double) { return std::acosh(x); }
double Atanh(double x, double) { return std::atanh(x); }
double Erf(double x, double) { return std::erf(x); }
double Erfc(double x, double) { return std::erfc(x); }
double Ceil(double x, double) { return std::ceil(x); }
double Floor(double x, double) { return std::floor(x); }
double Round(double x, double) { return std::round(x); }
double Trunc(double x, double) { return std::trunc(x); }
double NearbyInt(double x, double) { return std::nearbyint(x); }
// The fraction of a float is exact in double; an infinity's fraction is 0
// with its sign.
double Frac(double x, double) { return std::isinf(x) ? std::copysign(0.0, x) : x - std::trunc(x); }
// Two floats: the quotient rounds once in double, the hypotenuse and the
// power within a double ulp or two.
double Div(double a, double b) { return a / b; }
double Hypot(double a, double b) { return std::hypot(a, b); }
double Atan2(double a, double b) { return std::atan2(a, b); }
double Pow(double a, double b) { return std::pow(a, b); }

const FloatOracle kOracles[] = {
    {"Exp", Exp, nullptr},         {"Ln", Ln, nullptr},           {"Log10", Log10, nullptr},
    {"Sin", Sin, nullptr},         {"Cos", Cos, nullptr},         {"Tan", Tan, nullptr},
    {"SinCos", Sin, Cos},          {"Inv", Inv, nullptr},         {"Sqrt", Sqrt, nullptr},
    {"InvSqrt", InvSqrt, nullptr}, {"Cbrt", Cbrt, nullptr},       {"InvCbrt", InvCbrt, nullptr},
    {"Asin", Asin, nullptr},       {"Acos", Acos, nullptr},       {"Atan", Atan, nullptr},
    {"Sinh", Sinh, nullptr},       {"Cosh", Cosh, nullptr},       {"Tanh", Tanh, nullptr},
    {"Asinh", Asinh, nullptr},     {"Acosh", Acosh, nullptr},     {"Atanh", Atanh, nullptr},
    {"Erf", Erf, nullptr},         {"Erfc", Erfc, nullptr},       {"Ceil", Ceil, nullptr},
    {"Floor", Floor, nullptr},     {"Round", Round, nullptr},     {"Trunc", Trunc, nullptr},
    {"Rint", NearbyInt, nullptr},  {"NearbyInt", NearbyInt, nullptr},
    {"Modf", Trunc, Frac},         {"Div", Div, nullptr},         {"Hypot", Hypot, nullptr},
    {"Atan2", Atan2, nullptr},     {"Pow", Pow, nullptr},         {"Powx", Pow, nullptr},
};

// The overflow threshold of float: the midpoint between FLT_MAX and 2^128.
constexpr double kFloatOverflowPoint = 0x1.ffffffp127;

}  // namespace

const FloatOracle* FindFloatOracle(const char* function) {
  for (const FloatOracle& o : kOracles)
    if (std::strcmp(o.function, function) == 0) return &o;
  return nullptr;
}

double DistanceToFloatRoundingPoint(double d) {
  if (!std::isfinite(d)) return std::numeric_limits<double>::infinity();
  const double a = std::fabs(d);
  if (a >= static_cast<double>(FLT_MAX)) return std::fabs(a - kFloatOverflowPoint) * 0x1p-104;
  // Next to a power of two the exact value may lie in the binade below or
  // above the double, and the ulp that measures the error differs by two.
  int e;
  const double m = std::frexp(a, &e);
  if (m < 0.5 + 0x1p-48 || m > 1 - 0x1p-48) return 0;
  const float f = static_cast<float>(a);
  // Below half the smallest subnormal the one rounding point is 2^-150.
  if (f == 0) return std::fabs(a - 0x1p-150) * 0x1p149;
  const double below = static_cast<double>(std::nextafter(f, 0.0f));
  const double above = f == FLT_MAX ? 0x1p128 : static_cast<double>(std::nextafter(f, FLT_MAX));
  const double fd = static_cast<double>(f);
  // The midpoints on both sides, each scaled by the spacing on its side.
  const double lower = (a - (fd + below) / 2) / (fd - below);
  const double upper = ((fd + above) / 2 - a) / (above - fd);
  return std::min(std::fabs(lower), std::fabs(upper));
}

double FloatErrorAgainst(double got, double d, double want) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got) ? 0 : kInf;
  if (std::isinf(want) || std::isinf(got)) return want == got ? 0 : kInf;
  if (d == 0) return got == 0 ? 0 : kInf;
  const int ulpExp = std::max(std::ilogb(d) - 23, -149);
  return std::ldexp(std::fabs(got - d), -ulpExp);
}

}  // namespace qmtvm
