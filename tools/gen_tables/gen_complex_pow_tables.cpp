// Output: src/complex/ext_pow_tables.cpp
// The tables of the complex power's own blocks.
//
//   AtanDegreesT[i]  the angle of the point of row i of AtanT (the points
//                    (1, i/128), ((256 - i)/128, 1), (-1, (512 - i)/128)) in
//                    degrees: hi rounded to nearest with 31 significant
//                    bits, lo the rest rounded to double.
//   SinCosDegrees[d] sin(d pi/180) and cos(d pi/180), d = 0..89, each as hi
//                    (nearest double) + lo (the rest, nearest double).
//   Cos/SinDegreesA, B  the leading coefficients (pi/180)^2/2, (pi/180)^4/24,
//                    pi/180, (pi/180)^3/6 as hi + lo: hi the double the
//                    blocks name (the nearest one for the sine's, one unit
//                    below it for the cosine's), lo the rest.
//   Cos/SinDegreesP  the rest of cos(pi r/180) and sin(pi r/180) in s = r^2
//                    after the leading terms, divided by s^3 (cosine, degree
//                    5) and by r s^2 (sine, degree 6), fitted at the
//                    Chebyshev nodes of s in [0, 45.01^2], rounded to extended.
//   PowIntegerMasks[i]  the significand bits below the top B(n) bits, n =
//                    i + 2 (index 46: every n from 48 on), B(n) the number of
//                    significant bits of a base whose n-th power the exact
//                    integer path forms.
//   LogL3[j]         -ln LogR[j] - LogL[j].hi - LogL[j].lo rounded to single,
//                    with LogR and LogL exactly as gen_complex_tables.cpp
//                    makes them.
//
// The fits' largest relative errors go to stderr.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "poly_fit.h"
#include "table_writer.h"

namespace {

using gen::MpV;

double RoundBits(mpfr_srcptr v, mpfr_prec_t bits, mpfr_rnd_t rnd) {
  mpfr_t r;
  mpfr_init2(r, bits);
  mpfr_set(r, v, rnd);
  const double d = mpfr_get_d(r, MPFR_RNDN);  // exact: bits <= 53
  mpfr_clear(r);
  return d;
}

// hi with `bits` significant bits in direction rnd, lo the rest.
std::pair<double, double> PairOf(mpfr_srcptr v, mpfr_prec_t bits, mpfr_rnd_t rnd) {
  const double hi = RoundBits(v, bits, rnd);
  MpV rest;
  mpfr_sub_d(rest, v, hi, MPFR_RNDN);
  return {hi, mpfr_get_d(rest, MPFR_RNDN)};
}

// pi/180 at the fit precision.
MpV Radian() {
  MpV a;
  mpfr_const_pi(a, MPFR_RNDN);
  mpfr_div_ui(a, a, 180, MPFR_RNDN);
  return a;
}

void AtanDegreesT() {
  std::printf("// AtanDegreesT[i]: the angle of the point of row i in degrees, hi (31 bits) + lo.\n");
  std::printf("const DoublePair kAtanDegreesT[513] = {\n");
  const MpV rad = Radian();
  for (int i = 0; i <= 512; ++i) {
    MpV px, py, a;
    if (i <= 128) {
      mpfr_set_si(px, 128, MPFR_RNDN);
      mpfr_set_si(py, i, MPFR_RNDN);
    } else if (i <= 384) {
      mpfr_set_si(px, 256 - i, MPFR_RNDN);
      mpfr_set_si(py, 128, MPFR_RNDN);
    } else {
      mpfr_set_si(px, -128, MPFR_RNDN);
      mpfr_set_si(py, 512 - i, MPFR_RNDN);
    }
    mpfr_atan2(a, py, px, MPFR_RNDN);
    mpfr_div(a, a, rad, MPFR_RNDN);
    const auto [hi, lo] = PairOf(a, 31, MPFR_RNDN);
    std::printf("    {%a, %a},  // %.20g\n", hi, lo, mpfr_get_d(a, MPFR_RNDN));
  }
  std::printf("};\n\n");
}

void SinCosDegrees() {
  std::printf("// SinCosDegrees[d]: sin and cos of d degrees, each hi + lo.\n");
  std::printf("const SinCosDegrees kSinCosDegrees[90] = {\n");
  const MpV rad = Radian();
  for (int d = 0; d < 90; ++d) {
    MpV a, s, c;
    mpfr_mul_ui(a, rad, d, MPFR_RNDN);
    mpfr_sin_cos(s, c, a, MPFR_RNDN);
    const auto [sh, sl] = PairOf(s, 53, MPFR_RNDN);
    const auto [ch, cl] = PairOf(c, 53, MPFR_RNDN);
    std::printf("    {%a, %a, %a, %a},  // %d: %.17g %.17g\n", sh, sl, ch, cl, d, sh, ch);
  }
  std::printf("};\n\n");
}

// The given double hi (the nearest double, or for the cosine's two the
// double products of pi/180 rounded to double, one unit below) and the rest.
void PrintCoefficient(const char* name, const MpV& v, double hi) {
  MpV rest;
  mpfr_sub_d(rest, v, hi, MPFR_RNDN);
  const double lo = mpfr_get_d(rest, MPFR_RNDN);
  if (std::fabs(lo) > 0x1p-52 * std::fabs(hi)) {
    std::fprintf(stderr, "%s: %.17g is not within an ulp of the value\n", name, hi);
    std::exit(1);
  }
  std::printf("const DoublePair %s = {%a, %a};  // %.17g\n", name, hi, lo, hi);
}

void PrintFit(const char* name, const std::vector<MpV>& a) {
  std::printf("const Ext80 %s[%zu] = {\n", name, a.size());
  for (const MpV& c : a) std::printf("    %s\n", gen::ExtRow(mpfr_get_ld(c, MPFR_RNDN)).c_str());
  std::printf("};\n\n");
}

void DegreePolynomials() {
  const MpV rad = Radian();
  MpV ca, cb, sa, sb;
  mpfr_sqr(ca, rad, MPFR_RNDN);
  mpfr_div_ui(ca, ca, 2, MPFR_RNDN);          // (pi/180)^2/2
  mpfr_pow_ui(cb, rad, 4, MPFR_RNDN);
  mpfr_div_ui(cb, cb, 24, MPFR_RNDN);         // (pi/180)^4/24
  mpfr_set(sa, rad, MPFR_RNDN);               // pi/180
  mpfr_pow_ui(sb, rad, 3, MPFR_RNDN);
  mpfr_div_ui(sb, sb, 6, MPFR_RNDN);          // (pi/180)^3/6
  std::printf("// The leading coefficients of the degree blocks, hi + lo.\n");
  PrintCoefficient("kCosDegreesA", ca, 0.00015230870989335428);
  PrintCoefficient("kCosDegreesB", cb, 3.866323851562993e-09);
  PrintCoefficient("kSinDegreesA", sa, 0.017453292519943295);
  PrintCoefficient("kSinDegreesB", sb, 8.86096155701298e-7);
  std::printf("\n");
  // (cos(rad sqrt s) - 1 + A s - B s^2)/s^3 and (sin(rad sqrt s)/sqrt s - A + B s)/s^2.
  const gen::Fn cosRest = [&](mpfr_ptr out, mpfr_srcptr s) {
    MpV r, c, t;
    mpfr_sqrt(r, s, MPFR_RNDN);
    mpfr_mul(r, r, rad, MPFR_RNDN);
    mpfr_cos(c, r, MPFR_RNDN);
    mpfr_sub_ui(c, c, 1, MPFR_RNDN);
    mpfr_mul(t, ca, s, MPFR_RNDN);
    mpfr_add(c, c, t, MPFR_RNDN);
    mpfr_sqr(t, s, MPFR_RNDN);
    mpfr_mul(t, t, cb, MPFR_RNDN);
    mpfr_sub(c, c, t, MPFR_RNDN);
    mpfr_pow_ui(t, s, 3, MPFR_RNDN);
    mpfr_div(out, c, t, MPFR_RNDN);
  };
  const gen::Fn sinRest = [&](mpfr_ptr out, mpfr_srcptr s) {
    MpV r, c, t;
    mpfr_sqrt(r, s, MPFR_RNDN);
    mpfr_mul(t, r, rad, MPFR_RNDN);
    mpfr_sin(c, t, MPFR_RNDN);
    mpfr_div(c, c, r, MPFR_RNDN);
    mpfr_sub(c, c, sa, MPFR_RNDN);
    mpfr_mul(t, sb, s, MPFR_RNDN);
    mpfr_add(c, c, t, MPFR_RNDN);
    mpfr_sqr(t, s, MPFR_RNDN);
    mpfr_div(out, c, t, MPFR_RNDN);
  };
  // Above zero: the functions are 0/0 there (their limits are the first
  // coefficients; the nodes never reach 0).
  MpV lo, hi;
  mpfr_set_d(lo, 0x1p-40, MPFR_RNDN);
  mpfr_set_d(hi, 45.01 * 45.01, MPFR_RNDN);
  const std::vector<MpV> pc = gen::FitPolynomial(5, lo, hi, cosRest);
  const std::vector<MpV> ps = gen::FitPolynomial(6, lo, hi, sinRest);
  // The error that counts is that of the whole cosine and sine: the rest
  // is at most (pi/4)^6/720 of the cosine and (pi/4)^5/120 of the sine.
  std::fprintf(stderr, "kCosDegreesP: relative error of the rest %.3g\n",
               gen::MaxRelativeError(pc, lo, hi, cosRest));
  std::fprintf(stderr, "kSinDegreesP: relative error of the rest %.3g\n",
               gen::MaxRelativeError(ps, lo, hi, sinRest));
  PrintFit("kCosDegreesP", pc);
  PrintFit("kSinDegreesP", ps);
}

// The significant bits a base may have for the exact n-th power.
int BitsFor(int n) {
  if (n == 2) return 47;
  if (n == 3) return 31;
  if (n == 4) return 23;
  if (n == 5) return 18;
  if (n == 6) return 15;
  if (n == 7) return 12;
  if (n == 8) return 11;
  if (n == 9) return 9;
  if (n == 10) return 8;
  if (n <= 12) return 7;
  if (n == 13) return 6;
  if (n <= 16) return 5;
  if (n <= 19) return 4;
  if (n <= 24) return 3;
  if (n <= 32) return 2;
  return 1;  // a power of two
}

void PowIntegerMasks() {
  std::printf("// PowIntegerMasks[n - 2]: the significand bits below the top B(n).\n");
  std::printf("const SignificandMask kPowIntegerMasks[47] = {\n");
  for (int i = 0; i < 47; ++i) {
    const int n = i + 2;
    const int b = BitsFor(n);
    const uint64_t mask = (uint64_t{1} << (64 - b)) - 1;
    std::printf("    {0x%08X, 0x%08X},  // n = %d%s: B = %d\n", static_cast<unsigned>(mask >> 32),
                static_cast<unsigned>(mask & 0xFFFFFFFFu), n, i == 46 ? " and more" : "", b);
  }
  std::printf("};\n\n");
}

void LogL3() {
  std::printf("// LogL3[j]: the rest of -ln LogR[j] after LogL[j], to single.\n");
  std::printf("const float kLogL3[256] = {\n");
  for (int j = 0; j < 256; ++j) {
    MpV c, l, rest;
    mpfr_set_si(c, 512 + 2 * j + 1, MPFR_RNDN);
    mpfr_div_si(c, c, 512, MPFR_RNDN);
    mpfr_ui_div(c, 1, c, MPFR_RNDN);
    const float r = static_cast<float>(RoundBits(c, 11, MPFR_RNDN));
    mpfr_set_flt(l, r, MPFR_RNDN);
    mpfr_log(l, l, MPFR_RNDN);
    mpfr_neg(l, l, MPFR_RNDN);
    const double hi = RoundBits(l, 40, MPFR_RNDU);
    mpfr_sub_d(rest, l, hi, MPFR_RNDN);
    const double lo = mpfr_get_d(rest, MPFR_RNDN);
    mpfr_sub_d(rest, rest, lo, MPFR_RNDN);
    const float l3 = mpfr_get_flt(rest, MPFR_RNDN);
    std::printf("    %af,  // %.9g\n", static_cast<double>(l3), static_cast<double>(l3));
  }
  std::printf("};\n\n");
}

}  // namespace

int main() {
  std::printf(
      "// Generated by tools/gen_tables/gen_complex_pow_tables.cpp; do not edit.\n"
      "// The tables of the complex power's blocks (see ext_pow_tables.h).\n"
      "#include \"complex/ext_pow_tables.h\"\n\n"
      "namespace qmt::cx::tables {\n\n");
  AtanDegreesT();
  SinCosDegrees();
  DegreePolynomials();
  PowIntegerMasks();
  LogL3();
  std::printf("}  // namespace qmt::cx::tables\n");
  return 0;
}
