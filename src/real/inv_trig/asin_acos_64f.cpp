// asin x and acos x for double arrays (A50 and A53 share each kernel).
//
// Method, on the x87 unit with a 64-bit significand, one element at a time
// (rounded to double only when stored). With a = |x| and sgn = -1 or +1 by
// the sign bit of x:
//   a < 1/2 (high word below 0x3FE00000):
//     asin a = a + a S(a^2),  S(w) = s1 w + ... + s13 w^13,
//     with w = a^2 and S evaluated as w E(w^2) + w^2 O(w^2) (odd and even
//     coefficients in two Horner chains);
//     Asin: sgn asin a;  Acos: pi/2 - sgn asin a.
//   1/2 <= a <= 1:
//     acos a = sqrt(t) G(t),  t = 1 - a (exact),  G(t) = g0 + ... + g12 t^12,
//     G as E(t^2) + t O(t^2);
//     Asin: sgn (pi/2 - v);  Acos: v (x >= 0) or pi - v = (-(v - pi_lo)) + pi
//     (x < 0), v = acos a.
// The low coefficients are those of the Taylor expansions (1/6, 3/40,
// 15/336, ...; sqrt(2) (1, 1/12, 3/160, 5/896, ...)), the high ones fitted.
// pi/2 and g0 ~ sqrt(2) are 80-bit values; g0's bits are those of the fit.
//
// Finite arguments with a > 1 and infinities give the x87 default NaN of
// the square root of a negative number (stored as 0xFFF8000000000000) and
// are reported as domain errors; NaN arguments give a quiet NaN and no
// report; +-1 give 0 and pi rounded to double (Acos) and +-pi/2 (Asin).
//
// Measured against MPFR (samples over [-1, 1] and around 1/2 and 1): Asin
// 0.65 ulp (x = -0x1.03640b0b1c09ep-1, got -0x1.1001b3733083bp-1), Acos
// 0.64 ulp (x = 0x1.1d86a47a36a76p-1, got 0x1.f55cafdbe7bb1p-1); see
// tests/data/ulp_max.txt.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"

namespace qmt::kernels {
namespace {

struct AsinAcos64Constants {
  // Inner series S, s1 .. s13 (exact doubles).
  double s[14];
  // Outer series G, g1 .. g12 (g0 is the 80-bit kSqrt2).
  double g[13];
  double one;
  double pi;    // 3.1415926535897931
  double piLo;  // 1.2246467991473525e-16, pi - (double) pi as rounded here
};

const AsinAcos64Constants kC = {
    {0,
     0x1.5555555555579p-3,   // s1  0.16666666666666766
     0x1.333333332dc42p-4,   // s2  0.074999999999691119
     0x1.6db6db724fe19p-5,   // s3  0.044642857176310176
     0x1.f1c71a7cedd43p-6,   // s4  0.030381942622367274
     0x1.6e8be19f6199dp-6,   // s5  0.022372217497400027
     0x1.1c49bd43e63f7p-6,   // s6  0.017351565198257615
     0x1.ca247eb6664e5p-7,   // s7  0.013981401320779028
     0x1.755bdefc292c9p-7,   // s8  0.011394008521457792
     0x1.622cb270118b0p-7,   // s9  0.010808550956550839
     0x1.d768b20a865acp-9,   // s10 0.0035965649924604905
     0x1.6825c16316f03p-6,   // s11 0.021981657843169532
     -0x1.5e9019191be85p-6,  // s12 -0.02139666033730105
     0x1.0d60d1986aec6p-5},  // s13 0.032883080831508191
    {0,
     0x1.e2b7dddfef685p-4,   // g1  0.11785113019774414
     0x1.b27247b05bfc1p-6,   // g2  0.026516504296011826
     0x1.02995b4ada56ep-7,   // g3  0.0078918166888850248
     0x1.5ffb73b0e316fp-9,   // g4  0.0026854113315889975
     0x1.032e82c4c12c0p-10,  // g5  0.00098869965694452222
     0x1.923ea17042897p-12,  // g6  0.00038361039243340597
     0x1.419e6b35c530ep-13,  // g7  0.00015335980577248952
     0x1.1aa10c6c1972dp-14,  // g8  6.7384027433084386e-05
     0x1.291f6e4e3284ap-16,  // g9  1.7709897570474227e-05
     0x1.cb7b004104341p-16,  // g10 2.7387170352058445e-05
     -0x1.826ebf7639956p-17, // g11 -1.1516589193805046e-05
     0x1.752d6d7b6a76ap-17}, // g12 1.112155472678444e-05
    1.0,
    0x1.921fb54442d18p+1,    // 3.1415926535897931
    0x1.1a62633145c04p-53,   // 1.2246467991473525e-16
};

// pi/2 rounded to 64 bits (0x3FFF C90FDAA22168C235) and g0 ~ sqrt(2) as
// fitted (0x3FFF B504F333F9DE6544; sqrt(2) rounded to 64 bits would end in
// 6484), each as the exact sum of a double head and a float tail, rebuilt
// by fldl + fadds (exact with the 64-bit significand) instead of an 80-bit
// load.
const Ext80Split kHalfPi80 = {0x1.921fb54442d18p+0, 0x1.1a8p-54f};
const Ext80Split kSqrt2 = {0x1.6a09e667f3bcdp+0, -0x1.5ep-54f};

// asin a for a < 1/2.
inline long double InnerAsin(long double a) {
  const double* s = kC.s;
  const long double w = a * a;
  const long double w2 = w * w;
  long double e = s[13] * w2 + s[11];
  e = e * w2 + s[9];
  e = e * w2 + s[7];
  e = e * w2 + s[5];
  e = e * w2 + s[3];
  e = e * w2 + s[1];
  long double o = s[12] * w2 + s[10];
  o = o * w2 + s[8];
  o = o * w2 + s[6];
  o = o * w2 + s[4];
  o = o * w2 + s[2];
  return a + (w * e + w2 * o) * a;
}

// acos a for 1/2 <= a (a > 1 gives the default NaN of the square root).
inline long double OuterAcos(long double a) {
  const double* g = kC.g;
  const long double t = kC.one - a;
  const long double t2 = t * t;
  long double e = g[12] * t2 + g[10];
  e = e * t2 + g[8];
  e = e * t2 + g[6];
  e = e * t2 + g[4];
  e = e * t2 + g[2];
  e = e * t2 + LoadEach(kSqrt2);
  long double o = g[11] * t2 + g[9];
  o = o * t2 + g[7];
  o = o * t2 + g[5];
  o = o * t2 + g[3];
  o = o * t2 + g[1];
  return (e + t * o) * x87::Fsqrt(t);
}

// The constants that depend on the sign of x, by its sign bit: sgn, and for
// Acos of a negative x the pi - v of the outer range as (-(v - pi_lo)) + pi.
struct SignRow {
  double sgn, hi, lo;
};
const SignRow kSignRows[2] = {{1.0, 0.0, 0.0}, {-1.0, kC.pi, kC.piLo}};

inline const SignRow& SignOf(double x) { return kSignRows[HighWord(x) >> 31]; }

inline bool Inner(double x) { return (HighWord(x) & 0x7FFFFFFF) < 0x3FE00000; }

template <bool kAcos>
inline double InnerResult(double x) {
  const double sgn = SignOf(x).sgn;
  const long double v = InnerAsin(x87::Fabs(x));
  return kAcos ? static_cast<double>(LoadEach(kHalfPi80) - sgn * v) : static_cast<double>(sgn * v);
}

template <bool kAcos>
inline double OuterResult(double x) {
  const SignRow& s = SignOf(x);
  const long double v = OuterAcos(x87::Fabs(x));
  if (kAcos) return static_cast<double>(s.sgn * (v - s.lo) + s.hi);
  return static_cast<double>(s.sgn * (LoadEach(kHalfPi80) - v));
}

template <bool kAcos>
inline double Evaluate(double x) {
  return Inner(x) ? InnerResult<kAcos>(x) : OuterResult<kAcos>(x);
}

// a > 1 finite, or an infinity (a NaN is not reported, a = 1 is accepted).
inline bool DomainError(double x) {
  const uint64_t a = BitsOf(x) & 0x7FFFFFFFFFFFFFFFull;
  return a > 0x3FF0000000000000ull && a <= 0x7FF0000000000000ull;
}

// One element at a time; an element with a > 1 (not NaN) is reported after
// its result is stored.
template <bool kAcos>
inline Status AsinAcos64(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    for (int32_t i = 0; i < len; ++i) {
      const double x = src[i];
      dst[i] = Evaluate<kAcos>(x);
      if ((HighWord(x) & 0x7FFFFFFF) >= 0x3FF00000 && DomainError(x)) rep.report(StatusDomain, i);
    }
  });
}

}  // namespace

Status Asin_64f(const double* src, double* dst, int32_t len) { return AsinAcos64<false>(src, dst, len); }
Status Acos_64f(const double* src, double* dst, int32_t len) { return AsinAcos64<true>(src, dst, len); }

}  // namespace qmt::kernels
