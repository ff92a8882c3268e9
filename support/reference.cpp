#include "reference.h"

#include "float_oracle.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qmtvm {
namespace {

// The references' precision: 75 bits beyond a double's, so that an ulp error
// is known to 2^-75 of an ulp and a correct rounding is decided for every
// result that is not exact or within 2^-75 ulp of a midpoint. MPFR and MPC
// round correctly at any precision; the compositions below work further
// above it where they cancel. Twice this costs MPFR's erf, erfc and the
// complex functions up to 2.5 times the time in the accuracy tests.
constexpr mpfr_prec_t kRefPrecision = 128;

// Exp
void ExpRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_exp(y, x, MPFR_RNDN); }

// Ln, Log10
void LnRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_log(y, x, MPFR_RNDN); }
void Log10Ref(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_log10(y, x, MPFR_RNDN); }

// Pow, Powx
// x1^x2 (Powx takes its exponent as x2).
void PowRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x1, mpfr_srcptr x2) { mpfr_pow(y, x1, x2, MPFR_RNDN); }

// Sin, Cos, SinCos, Tan
void SinRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_sin(y, x, MPFR_RNDN); }
void CosRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_cos(y, x, MPFR_RNDN); }
void SinCosRef(mpfr_ptr y1, mpfr_ptr y2, mpfr_srcptr x, mpfr_srcptr) {
  mpfr_sin_cos(y1, y2, x, MPFR_RNDN);
}
void TanRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_tan(y, x, MPFR_RNDN); }

// Rounding: exact in MPFR at any precision; Rint and NearbyInt round in the
// caller's current direction.
void CeilRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_ceil(y, x); }
void FloorRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_floor(y, x); }
void RoundRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_round(y, x); }
void TruncRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_trunc(y, x); }
mpfr_rnd_t CurrentMpfrRounding() {
  switch (std::fegetround()) {
    case FE_DOWNWARD: return MPFR_RNDD;
    case FE_UPWARD: return MPFR_RNDU;
    case FE_TOWARDZERO: return MPFR_RNDZ;
    default: return MPFR_RNDN;
  }
}
void RintRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) {
  mpfr_rint(y, x, CurrentMpfrRounding());
}
void ModfRef(mpfr_ptr y1, mpfr_ptr y2, mpfr_srcptr x, mpfr_srcptr) {
  mpfr_modf(y1, y2, x, MPFR_RNDN);
}

// Inv, Div, Sqrt, InvSqrt
void InvRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_ui_div(y, 1, x, MPFR_RNDN); }
// x1 / x2: the first source holds the dividends.
void DivRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x1, mpfr_srcptr x2) { mpfr_div(y, x1, x2, MPFR_RNDN); }
void SqrtRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_sqrt(y, x, MPFR_RNDN); }
void InvSqrtRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_rec_sqrt(y, x, MPFR_RNDN); }

// Cbrt, InvCbrt, Hypot
void CbrtRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_cbrt(y, x, MPFR_RNDN); }
// 1/cbrt x at the reference precision (two roundings at 256 bits, far below
// any target's half ulp); 1/(+-0) = +-inf.
void InvCbrtRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) {
  mpfr_cbrt(y, x, MPFR_RNDN);
  mpfr_ui_div(y, 1, y, MPFR_RNDN);
}
void HypotRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x1, mpfr_srcptr x2) {
  mpfr_hypot(y, x1, x2, MPFR_RNDN);
}

// Asin, Acos, Atan, Atan2
void AsinRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_asin(y, x, MPFR_RNDN); }
void AcosRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_acos(y, x, MPFR_RNDN); }
void AtanRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_atan(y, x, MPFR_RNDN); }
// atan2(x1, x2): x1 the y values (first source), x2 the x values.
void Atan2Ref(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x1, mpfr_srcptr x2) {
  mpfr_atan2(y, x1, x2, MPFR_RNDN);
}

// Sinh, Cosh, Tanh
void SinhRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_sinh(y, x, MPFR_RNDN); }
void CoshRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_cosh(y, x, MPFR_RNDN); }
void TanhRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_tanh(y, x, MPFR_RNDN); }

// Asinh, Acosh, Atanh
void AsinhRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_asinh(y, x, MPFR_RNDN); }
void AcoshRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_acosh(y, x, MPFR_RNDN); }
void AtanhRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_atanh(y, x, MPFR_RNDN); }

// Erf, Erfc, ErfInv
void ErfRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) { mpfr_erf(y, x, MPFR_RNDN); }
// erfc at 128 bits, far beyond what a double's error needs: MPFR's erfc
// slows down steeply with the precision for large arguments (several
// milliseconds per value near 27 at 256 bits).
void ErfcRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) {
  mpfr_t v;
  mpfr_init2(v, 128);
  mpfr_erfc(v, x, MPFR_RNDN);
  mpfr_set(y, v, MPFR_RNDN);
  mpfr_clear(v);
}
// erfinv(x): the root y of erf(y) = x. A start to about double precision
// by Newton's method in double arithmetic (on erf, or on erfc(y) = 1 - |x|
// from 1/2 on, where 1 - |x| is exact), then Newton steps in MPFR at 32
// bits beyond the target precision until the step falls below it: each
// step doubles the correct bits. +-1 give +-inf, |x| > 1 a NaN.
void ErfInvRef(mpfr_ptr y, mpfr_ptr, mpfr_srcptr x, mpfr_srcptr) {
  if (mpfr_nan_p(x) || mpfr_cmpabs_ui(x, 1) > 0) {
    mpfr_set_nan(y);
    return;
  }
  if (mpfr_zero_p(x) || mpfr_cmpabs_ui(x, 1) == 0) {
    if (mpfr_zero_p(x)) mpfr_set(y, x, MPFR_RNDN); else mpfr_set_inf(y, mpfr_sgn(x));
    return;
  }
  const mpfr_prec_t p = mpfr_get_prec(y) + 32;
  mpfr_t a, r, c, f, d, step, rootPi;
  for (mpfr_ptr v : {a, r, c, f, d, step, rootPi}) mpfr_init2(v, p);
  mpfr_const_pi(rootPi, MPFR_RNDN);
  mpfr_sqrt(rootPi, rootPi, MPFR_RNDN);
  mpfr_abs(a, x, MPFR_RNDN);
  mpfr_ui_sub(c, 1, a, MPFR_RNDN);  // exact: x has at most 53 bits
  const bool tail = mpfr_cmp_d(a, 0.5) >= 0;
  const double ad = mpfr_get_d(a, MPFR_RNDN), cd = mpfr_get_d(c, MPFR_RNDN);
  const double k = 1.1283791670955126;
  if (ad < 1e-300) {
    mpfr_mul(r, a, rootPi, MPFR_RNDN);  // the series' first term
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
  } else {
    double y0 = tail ? std::sqrt(-std::log(cd)) : ad / k;
    for (int it = 0; it < 60; ++it) {
      const double fy = tail ? (cd - std::erfc(y0)) : (std::erf(y0) - ad);
      const double dy = fy / (k * std::exp(-y0 * y0));
      y0 -= dy;
      if (!(std::fabs(dy) > 1e-17 * std::fabs(y0))) break;
    }
    mpfr_set_d(r, y0, MPFR_RNDN);
  }
  for (int it = 0; it < 40; ++it) {
    // f = erf(r) - a (as c - erfc(r) in the tail); d = erf'(r) = 2 e^(-r^2) / sqrt(pi)
    mpfr_sqr(d, r, MPFR_RNDN);
    mpfr_neg(d, d, MPFR_RNDN);
    mpfr_exp(d, d, MPFR_RNDN);
    mpfr_div(d, d, rootPi, MPFR_RNDN);
    mpfr_mul_2ui(d, d, 1, MPFR_RNDN);
    if (tail) {
      mpfr_erfc(f, r, MPFR_RNDN);
      mpfr_sub(f, c, f, MPFR_RNDN);
    } else {
      mpfr_erf(f, r, MPFR_RNDN);
      mpfr_sub(f, f, a, MPFR_RNDN);
    }
    mpfr_div(step, f, d, MPFR_RNDN);
    mpfr_sub(r, r, step, MPFR_RNDN);
    if (mpfr_zero_p(step) || mpfr_get_exp(step) < mpfr_get_exp(r) - p + 4) break;
  }
  mpfr_set(y, r, MPFR_RNDN);
  if (mpfr_sgn(x) < 0) mpfr_neg(y, y, MPFR_RNDN);
  for (mpfr_ptr v : {a, r, c, f, d, step, rootPi}) mpfr_clear(v);
}

// Complex: Exp, Ln, Log10, Sqrt
void ComplexExpRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_exp(y, x, MPC_RNDNN); }
void ComplexLnRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_log(y, x, MPC_RNDNN); }
void ComplexLog10Ref(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_log10(y, x, MPC_RNDNN); }
void ComplexSqrtRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_sqrt(y, x, MPC_RNDNN); }
void ComplexAcosRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_acos(y, x, MPC_RNDNN); }
void ComplexAsinRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_asin(y, x, MPC_RNDNN); }
void ComplexAtanRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_atan(y, x, MPC_RNDNN); }
void ComplexAcoshRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_acosh(y, x, MPC_RNDNN); }
void ComplexAsinhRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_asinh(y, x, MPC_RNDNN); }
void ComplexAtanhRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) { mpc_atanh(y, x, MPC_RNDNN); }

// Complex: trigonometric, hyperbolic, inverse, Pow, Powx
// The parts of cosh and sinh of a + ib from the real functions at the
// working precision plus 64 bits: cosh a cos b + i sinh a sin b and
// sinh a cos b + i cosh a sin b, products without cancellation, each
// rounded once (mpc_cos and mpc_cosh give the same parts many times
// slower).
void HyperbolicParts(mpfr_ptr re, mpfr_ptr im, mpfr_srcptr a, mpfr_srcptr b, bool sinh) {
  const mpfr_prec_t p = mpfr_get_prec(re) + 64;
  mpfr_t sh, ch, sn, cs;
  for (mpfr_ptr v : {sh, ch, sn, cs}) mpfr_init2(v, p);
  mpfr_sinh_cosh(sh, ch, a, MPFR_RNDN);
  mpfr_sin_cos(sn, cs, b, MPFR_RNDN);
  mpfr_mul(re, sinh ? sh : ch, cs, MPFR_RNDN);
  mpfr_mul(im, sinh ? ch : sh, sn, MPFR_RNDN);
  for (mpfr_ptr v : {sh, ch, sn, cs}) mpfr_clear(v);
}
void ComplexCoshRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) {
  HyperbolicParts(mpc_realref(y), mpc_imagref(y), mpc_realref(x), mpc_imagref(x), false);
}
void ComplexSinhRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) {
  HyperbolicParts(mpc_realref(y), mpc_imagref(y), mpc_realref(x), mpc_imagref(x), true);
}
// cos z = cosh(iz) and sin z = -i sinh(iz), iz = -b + ia; cosh is even, so
// cos(a + ib) = cosh(b - ia): cosh b cos a - i sinh b sin a.
void ComplexCosRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) {
  HyperbolicParts(mpc_realref(y), mpc_imagref(y), mpc_imagref(x), mpc_realref(x), false);
  mpfr_neg(mpc_imagref(y), mpc_imagref(y), MPFR_RNDN);
}
// sin(a + ib) = sin a cosh b + i cos a sinh b: the parts of sinh(b + ia)
// swapped.
void ComplexSinRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) {
  HyperbolicParts(mpc_imagref(y), mpc_realref(y), mpc_imagref(x), mpc_realref(x), true);
}
// tanh(a + ib) = (sinh 2a + i sin 2b)/(cosh 2a + cos 2b), each part rounded
// once from the working precision (mpc_tanh gives the same parts some
// hundred times slower). The denominator is at least cosh 2a - 1 >= 2a^2
// and cancels only near the poles, where a double argument is still some
// 60 bits away: the working precision covers it.
void TanhParts(mpfr_ptr re, mpfr_ptr im, mpfr_srcptr a, mpfr_srcptr b) {
  const mpfr_prec_t p = mpfr_get_prec(re) + 256;
  mpfr_t a2, b2, sh, ch, sn, cs;
  for (mpfr_ptr v : {a2, b2, sh, ch, sn, cs}) mpfr_init2(v, p);
  mpfr_mul_2ui(a2, a, 1, MPFR_RNDN);
  mpfr_mul_2ui(b2, b, 1, MPFR_RNDN);
  mpfr_sinh_cosh(sh, ch, a2, MPFR_RNDN);
  mpfr_sin_cos(sn, cs, b2, MPFR_RNDN);
  mpfr_add(ch, ch, cs, MPFR_RNDN);
  if (mpfr_inf_p(sh)) {  // cosh 2a beyond the exponent range: tanh a = +-1
    mpfr_set_si(re, mpfr_sgn(sh), MPFR_RNDN);
    mpfr_set_zero(im, mpfr_sgn(sn) < 0 ? -1 : 1);
  } else {
    mpfr_div(re, sh, ch, MPFR_RNDN);
    mpfr_div(im, sn, ch, MPFR_RNDN);
  }
  for (mpfr_ptr v : {a2, b2, sh, ch, sn, cs}) mpfr_clear(v);
}
void ComplexTanhRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) {
  TanhParts(mpc_realref(y), mpc_imagref(y), mpc_realref(x), mpc_imagref(x));
}
// tan z = -i tanh(iz): tan(a + ib) = the parts of tanh(-b + ia) as (im, -re).
void ComplexTanRef(mpc_ptr y, mpc_srcptr x, mpc_srcptr) {
  mpfr_t nb;
  mpfr_init2(nb, mpfr_get_prec(mpc_imagref(x)));
  mpfr_neg(nb, mpc_imagref(x), MPFR_RNDN);
  TanhParts(mpc_imagref(y), mpc_realref(y), nb, mpc_realref(x));
  mpfr_neg(mpc_imagref(y), mpc_imagref(y), MPFR_RNDN);
  mpfr_clear(nb);
}

// z^w = e^(w log z), the principal value. MPC rounds each part correctly
// at the precision of its result, also where a part cancels against the
// modulus: 128 bits (twice as fast as 256) decide the rounding of every
// double part.
void ComplexPowRef(mpc_ptr y, mpc_srcptr x1, mpc_srcptr x2) {
  mpc_t r;
  mpc_init2(r, 128);
  mpc_pow(r, x1, x2, MPC_RNDNN);
  mpc_set(y, r, MPC_RNDNN);
  mpc_clear(r);
}

// One row per complex function that has a reference.
const ComplexReference kComplexReferences[] = {
    // Complex: Exp, Ln, Log10, Sqrt
    // Exp: real parts up to the overflow of e^x; Ln, Log10, Sqrt: the
    // whole plane of the type.
    {"Exp", ComplexExpRef, -88.0, 88.0, -708.0, 708.0},
    {"Ln", ComplexLnRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023},
    {"Log10", ComplexLog10Ref, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023,
     0x1.fffffffffffffp1023},
    {"Sqrt", ComplexSqrtRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023,
     0x1.fffffffffffffp1023},

    // Complex: trigonometric, hyperbolic, inverse, Pow, Powx
    // Cos, Sin, Tan: imaginary parts up to the overflow of cosh; Cosh, Sinh,
    // Tanh: the same for the real parts; the other part over the whole
    // range of the type is left to the limits' own intervals.
    {"Cos", ComplexCosRef, -88.0, 88.0, -709.0, 709.0},
    {"Sin", ComplexSinRef, -88.0, 88.0, -709.0, 709.0},
    {"Tan", ComplexTanRef, -88.0, 88.0, -709.0, 709.0},
    {"Cosh", ComplexCoshRef, -88.0, 88.0, -709.0, 709.0},
    {"Sinh", ComplexSinhRef, -88.0, 88.0, -709.0, 709.0},
    {"Tanh", ComplexTanhRef, -88.0, 88.0, -709.0, 709.0},
    // Pow, Powx: bases and exponents with both parts from one interval,
    // where |z|^u e^(-v arg z) stays inside the range of the type.
    {"Pow", ComplexPowRef, -8.0, 8.0, -64.0, 64.0},
    {"Powx", ComplexPowRef, -8.0, 8.0, -64.0, 64.0},
    // Acos, Asin, Atan, Acosh, Asinh, Atanh: the whole plane of the type.
    // MPC takes 30 to 250 microseconds per element for them (more for large
    // parts), so the accuracy tests sample 2000 inputs a line; the limits
    // and the published table come from larger runs.
    {"Acos", ComplexAcosRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, 2000},
    {"Asin", ComplexAsinRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, 2000},
    {"Atan", ComplexAtanRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, 2000},
    {"Acosh", ComplexAcoshRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, 2000},
    {"Asinh", ComplexAsinhRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, 2000},
    {"Atanh", ComplexAtanhRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, 2000},
};

// One row per function that has a reference; families add theirs here.
const Reference kReferences[] = {
    // Exp
    {"Exp", ExpRef, -104.0, 89.0, -746.0, 710.0},

    // Ln, Log10: the whole positive range, subnormals included.
    {"Ln", LnRef, 0x1p-149, 0x1.fffffep127, 0x1p-1074, 0x1.fffffffffffffp1023},
    {"Log10", Log10Ref, 0x1p-149, 0x1.fffffep127, 0x1p-1074, 0x1.fffffffffffffp1023},

    // Pow, Powx
    // Bases and exponents from one interval; 16^16 and 64^64 stay inside
    // the single and double ranges.
    {"Pow", PowRef, 0.0, 16.0, 0.0, 64.0},
    {"Powx", PowRef, 0.0, 16.0, 0.0, 64.0},

    // Sin, Cos, SinCos, Tan
    {"Sin", SinRef, -1e4, 1e4, -1e4, 1e4},
    {"Cos", CosRef, -1e4, 1e4, -1e4, 1e4},
    {"SinCos", SinCosRef, -1e4, 1e4, -1e4, 1e4},
    {"Tan", TanRef, -1e4, 1e4, -1e4, 1e4},

    // Inv, Div, Sqrt, InvSqrt
    // Every finite value (the uniform half of the samples reaches the
    // subnormals, where 1/x overflows and quotients underflow); the roots
    // over every positive value.
    {"Inv", InvRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023},
    {"Div", DivRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023},
    {"Sqrt", SqrtRef, 0.0, 0x1.fffffep127, 0.0, 0x1.fffffffffffffp1023},
    {"InvSqrt", InvSqrtRef, 0x1p-149, 0x1.fffffep127, 0x1p-1074, 0x1.fffffffffffffp1023},

    // Cbrt, InvCbrt, Hypot: the whole finite range, subnormals included.
    {"Cbrt", CbrtRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023,
     0x1.fffffffffffffp1023},
    {"InvCbrt", InvCbrtRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1023,
     0x1.fffffffffffffp1023},
    // Double Hypot up to 1e308, so that no hypotenuse lies within an ulp of
    // the overflow threshold (where a result one ulp off would read as an
    // infinity against a finite one).
    {"Hypot", HypotRef, -0x1.fffffep127, 0x1.fffffep127, -1e308, 1e308},

    // Asin, Acos, Atan, Atan2: the whole domain of Asin and Acos; Atan and
    // Atan2 (both sources from one interval) well past their last
    // reduction point.
    {"Asin", AsinRef, -1.0, 1.0, -1.0, 1.0},
    {"Acos", AcosRef, -1.0, 1.0, -1.0, 1.0},
    {"Atan", AtanRef, -1e6, 1e6, -1e6, 1e6},
    {"Atan2", Atan2Ref, -1e3, 1e3, -1e3, 1e3},

    // Sinh, Cosh, Tanh
    // Up to the overflow bounds; Tanh past the saturation points.
    {"Sinh", SinhRef, -89.41, 89.41, -710.47, 710.47},
    {"Cosh", CoshRef, -89.41, 89.41, -710.47, 710.47},
    {"Tanh", TanhRef, -12.0, 12.0, -25.0, 25.0},

    // Asinh, Acosh, Atanh: each whole domain (Atanh without its poles;
    // double Asinh with half the range on each side, so that hi - lo stays
    // finite).
    {"Asinh", AsinhRef, -0x1.fffffep127, 0x1.fffffep127, -0x1.fffffffffffffp1022,
     0x1.fffffffffffffp1022},
    {"Acosh", AcoshRef, 1.0, 0x1.fffffep127, 1.0, 0x1.fffffffffffffp1023},
    {"Atanh", AtanhRef, -0x1.fffffep-1, 0x1.fffffep-1, -0x1.fffffffffffffp-1, 0x1.fffffffffffffp-1},

    // Erf, Erfc, ErfInv
    // Erf: past +-6 it is +-1; Erfc: from the saturation at 2 to the
    // flush to zero; ErfInv: its whole domain.
    {"Erf", ErfRef, -6.0, 6.0, -6.0, 6.0},
    {"Erfc", ErfcRef, -4.0, 10.06, -6.0, 27.3},
    {"ErfInv", ErfInvRef, -1.0, 1.0, -1.0, 1.0},

    // Complex functions: kComplexReferences.

    // Rounding
    {"Ceil", CeilRef, -0x1p25, 0x1p25, -0x1p54, 0x1p54},
    {"Floor", FloorRef, -0x1p25, 0x1p25, -0x1p54, 0x1p54},
    {"Round", RoundRef, -0x1p25, 0x1p25, -0x1p54, 0x1p54},
    {"Trunc", TruncRef, -0x1p25, 0x1p25, -0x1p54, 0x1p54},
    {"Rint", RintRef, -0x1p25, 0x1p25, -0x1p54, 0x1p54},
    {"NearbyInt", RintRef, -0x1p25, 0x1p25, -0x1p54, 0x1p54},
    {"Modf", ModfRef, -0x1p25, 0x1p25, -0x1p54, 0x1p54},

};

uint64_t NextRandom(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Monotone map between doubles (or floats) and integers.
int64_t Ordered(double x, bool single) {
  if (single) {
    float f = static_cast<float>(x);
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i < 0 ? -static_cast<int64_t>(i & 0x7FFFFFFF) : i;
  }
  int64_t i;
  std::memcpy(&i, &x, 8);
  return i < 0 ? -(i & 0x7FFFFFFFFFFFFFFFll) : i;
}
double FromOrdered(int64_t o, bool single) {
  if (single) {
    int32_t i = o < 0 ? static_cast<int32_t>((-o) | 0x80000000ll) : static_cast<int32_t>(o);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
  }
  int64_t i = o < 0 ? ((-o) | std::numeric_limits<int64_t>::min()) : o;
  double d;
  std::memcpy(&d, &i, 8);
  return d;
}

struct Mp {
  mpfr_t v;
  explicit Mp(mpfr_prec_t p = kRefPrecision) { mpfr_init2(v, p); }
  ~Mp() { mpfr_clear(v); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
};

}  // namespace

const Reference* FindReference(const std::string& function) {
  for (const Reference& r : kReferences)
    if (function == r.function) return &r;
  return nullptr;
}

double RoundTo(mpfr_srcptr exact, bool single) {
  // Round once to the target format, subnormals included.
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  Mp r(single ? 24 : 53);
  if (single) {
    mpfr_set_emin(-148);
    mpfr_set_emax(128);
  } else {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
  }
  int t = mpfr_set(r.v, exact, MPFR_RNDN);
  t = mpfr_check_range(r.v, t, MPFR_RNDN);
  mpfr_subnormalize(r.v, t, MPFR_RNDN);
  const double out = single ? static_cast<double>(mpfr_get_flt(r.v, MPFR_RNDN)) : mpfr_get_d(r.v, MPFR_RNDN);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return out;
}

double UlpError(double got, mpfr_srcptr exact, bool single) {
  const double want = RoundTo(exact, single);
  if (std::isnan(want) || std::isnan(got))
    return std::isnan(want) && std::isnan(got) ? 0 : std::numeric_limits<double>::infinity();
  if (std::isinf(want) || std::isinf(got))
    return want == got ? 0 : std::numeric_limits<double>::infinity();
  if (mpfr_zero_p(exact)) return got == 0 ? 0 : std::numeric_limits<double>::infinity();
  const int p = single ? 24 : 53;
  const long minExp = single ? -148 : -1073;  // exponent of the smallest subnormal, +1
  long e = mpfr_get_exp(exact);                // exact = m 2^e, 1/2 <= |m| < 1
  long ulpExp = std::max(e - p, minExp - 1);
  Mp diff;
  mpfr_set_d(diff.v, got, MPFR_RNDN);
  mpfr_sub(diff.v, diff.v, exact, MPFR_RNDN);
  mpfr_abs(diff.v, diff.v, MPFR_RNDN);
  mpfr_mul_2si(diff.v, diff.v, -ulpExp, MPFR_RNDN);
  return mpfr_get_d(diff.v, MPFR_RNDU);
}

double SampleInput(uint64_t& state, double lo, double hi, bool single) {
  const uint64_t r = NextRandom(state);
  double x;
  if (r & 1) {
    const double u = static_cast<double>(r >> 11) * 0x1p-53;
    // Across the whole double line hi - lo overflows: the weighted form
    // keeps every term finite.
    const double span = hi - lo;
    x = std::isfinite(span) ? lo + span * u : lo * (1 - u) + hi * u;
  } else {
    // In unsigned arithmetic: over a range of both signs b - a may exceed
    // the largest int64.
    const int64_t a = Ordered(lo, single), b = Ordered(hi, single);
    const uint64_t span = static_cast<uint64_t>(b) - static_cast<uint64_t>(a) + 1;
    x = FromOrdered(static_cast<int64_t>(static_cast<uint64_t>(a) + NextRandom(state) % span), single);
  }
  x = std::min(std::max(x, lo), hi);
  return single ? static_cast<double>(static_cast<float>(x)) : x;
}

const ComplexReference* FindComplexReference(const std::string& function) {
  for (const ComplexReference& r : kComplexReferences)
    if (function == r.function) return &r;
  return nullptr;
}

namespace {

// The complex form of CheckExport.
bool CheckComplexExport(const ExportInfo& e, const CheckOptions& o, CheckResult* res) {
  const ComplexReference* ref = FindComplexReference(e.function);
  if (!ref) return false;
  const bool single = e.single();
  double lo = o.lo, hi = o.hi;
  if (lo == hi) {
    lo = single ? ref->lo32 : ref->lo64;
    hi = single ? ref->hi32 : ref->hi64;
  }
  *res = CheckResult{};
  uint64_t state = o.seed;
  constexpr int kBatch = 1024;
  std::vector<qmt64fc> x1(kBatch), x2(kBatch), y(kBatch);
  std::vector<qmt32fc> f1(kBatch), f2(kBatch), g(kBatch);
  mpc_t m1, m2, r;
  mpc_init2(m1, kRefPrecision);
  mpc_init2(m2, kRefPrecision);
  mpc_init2(r, kRefPrecision);
  for (uint64_t done = 0; done < o.count;) {
    const int n = static_cast<int>(std::min<uint64_t>(kBatch, o.count - done));
    for (int i = 0; i < n; ++i) {
      x1[i] = {SampleInput(state, lo, hi, single), SampleInput(state, lo, hi, single)};
      x2[i] = {SampleInput(state, lo, hi, single), SampleInput(state, lo, hi, single)};
      f1[i] = {static_cast<float>(x1[i].re), static_cast<float>(x1[i].im)};
      f2[i] = {static_cast<float>(x2[i].re), static_cast<float>(x2[i].im)};
    }
    // Shape 2_1_1: one exponent per batch, the first of the second inputs.
    if (single)
      Call(e, f1.data(), f2.data(), g.data(), nullptr, &f2[0], n);
    else
      Call(e, x1.data(), x2.data(), y.data(), nullptr, &x2[0], n);
    for (int i = 0; i < n; ++i) {
      const qmt64fc b = e.shape == Shape::S2_1_1 ? x2[0] : x2[i];
      mpc_set_d_d(m1, x1[i].re, x1[i].im, MPC_RNDNN);
      mpc_set_d_d(m2, b.re, b.im, MPC_RNDNN);
      ref->eval(r, m1, m2);
      for (int part = 0; part < 2; ++part) {
        const double got = single ? (part ? g[i].im : g[i].re) : (part ? y[i].im : y[i].re);
        const mpfr_srcptr exact = part ? mpc_imagref(r) : mpc_realref(r);
        const double err = UlpError(got, exact, single);
        res->count += 1;
        res->sumUlp += std::isfinite(err) ? err : 0;
        const double want = RoundTo(exact, single);
        if (std::memcmp(&got, &want, sizeof got) == 0 || (std::isnan(got) && mpfr_nan_p(exact)))
          res->correctlyRounded += 1;
        if (err > res->maxUlp || res->count == 1) {
          res->maxUlp = std::max(res->maxUlp, err);
          res->worstX1 = x1[i].re;
          res->worstX2 = x1[i].im;
          res->worstGot = got;
          res->worstWant = want;
          res->worstOutput = part;
        }
      }
    }
    done += n;
    if (o.progress) o.progress(done, o.count);
  }
  mpc_clear(m1);
  mpc_clear(m2);
  mpc_clear(r);
  return true;
}

}  // namespace

bool CheckExport(const ExportInfo& e, const CheckOptions& o, CheckResult* res) {
  if (e.complex()) return CheckComplexExport(e, o, res);
  const Reference* ref = FindReference(e.function);
  if (!ref) return false;
  const bool single = e.single();
  double lo = o.lo, hi = o.hi;
  if (lo == hi) {
    lo = single ? ref->lo32 : ref->lo64;
    hi = single ? ref->hi32 : ref->hi64;
  }
  *res = CheckResult{};
  // The 32f exports take the double oracle where it decides.
  const FloatOracle* oracle = single && o.fastOracle ? FindFloatOracle(e.function) : nullptr;
  uint64_t state = o.seed;
  constexpr int kBatch = 1024;
  std::vector<double> x1(kBatch), x2(kBatch), y1(kBatch), y2(kBatch);
  std::vector<float> f1(kBatch), f2(kBatch), g1(kBatch), g2(kBatch);
  Mp m1, m2, r1, r2;
  for (uint64_t done = 0; done < o.count;) {
    const int n = static_cast<int>(std::min<uint64_t>(kBatch, o.count - done));
    for (int i = 0; i < n; ++i) {
      x1[i] = SampleInput(state, lo, hi, single);
      x2[i] = SampleInput(state, lo, hi, single);
      f1[i] = static_cast<float>(x1[i]);
      f2[i] = static_cast<float>(x2[i]);
    }
    // Shape 2_1_1: one exponent per batch, the first of the second inputs.
    const void* scalar = single ? static_cast<const void*>(&f2[0]) : static_cast<const void*>(&x2[0]);
    if (single)
      Call(e, f1.data(), f2.data(), g1.data(), g2.data(), scalar, n);
    else
      Call(e, x1.data(), x2.data(), y1.data(), y2.data(), scalar, n);
    for (int i = 0; i < n; ++i) {
      const double b = e.shape == Shape::S2_1_1 ? x2[0] : x2[i];
      bool exactDone = false;
      for (int out = 0; out < e.destinations(); ++out) {
        const double got = single ? (out ? g2[i] : g1[i]) : (out ? y2[i] : y1[i]);
        double err, want;
        bool correct;
        // A finite nonzero value of the double oracle, away from a rounding
        // point, decides; special values and the rest go to MPFR.
        const double d = oracle ? (out ? oracle->second(x1[i], b) : oracle->first(x1[i], b)) : 0.0;
        if (oracle && std::isfinite(x1[i]) && std::isfinite(b) && std::isfinite(d) && d != 0 &&
            DistanceToFloatRoundingPoint(d) >= kFloatOracleMargin) {
          want = static_cast<float>(d);
          err = FloatErrorAgainst(got, d, want);
          correct = got == want;
        } else {
          if (!exactDone) {
            mpfr_set_d(m1.v, x1[i], MPFR_RNDN);
            mpfr_set_d(m2.v, b, MPFR_RNDN);
            ref->eval(r1.v, r2.v, m1.v, m2.v);
            exactDone = true;
          }
          const mpfr_srcptr exact = out ? r2.v : r1.v;
          err = UlpError(got, exact, single);
          want = RoundTo(exact, single);
          correct = got == want || (std::isnan(got) && mpfr_nan_p(exact));
        }
        res->count += 1;
        res->sumUlp += std::isfinite(err) ? err : 0;
        if (correct) res->correctlyRounded += 1;
        if (err > res->maxUlp || res->count == 1) {
          res->maxUlp = std::max(res->maxUlp, err);
          if (err >= res->maxUlp) {
            res->worstX1 = x1[i];
            res->worstX2 = b;
            res->worstGot = got;
            res->worstWant = want;
            res->worstOutput = out;
          }
        }
      }
    }
    done += n;
    if (o.progress) o.progress(done, o.count);
  }
  return true;
}

}  // namespace qmtvm
