// Output: src/real/exp_log/pow_tables.cpp
// The tables of the Pow and Powx kernels (see pow_tables.h).
//
// Single precision, fast kernel:
//   kLog2Cubic[j], j = 0..255: T0 + T1 m + T2 m^2 + T3 m^3 ~ log2 m on
//     [1 + j/256, 1 + (j+1)/256], the cubic interpolating log2 at the four
//     Chebyshev nodes of the interval (within a few percent of the minimax
//     cubic), coefficients rounded to nearest. Rows 0, 128 and 255 are kept
//     at their established values (relative-error fits: row 0 is 0 at
//     m = 1, row 255 is 1 at m = 2). Every row is checked below 3e-12.
//   kExp2Of64[j] = 2^(j/64), nearest double.
// Single precision, accurate kernel:
//   kR1[i] = 1/(1 + i/32) rounded to 15 significant bits, i = 0..32;
//   kR2[i] = 1/(1 + i/512) for i <= 15 and 1/(1 - (32 - i)/1024) for
//     i >= 16, rounded to 15 significant bits;
//   kR3[i] = G/(1 + i/32768) for i < 64 and G/(1 - (128 - i)/65536) for
//     i >= 64, rounded to 23 significant bits (G = log2 e to 24 bits);
//   kL1[i] = -log2 R1[i] - (i >= 16), kL2[i] = -log2 R2[i],
//     kL3[i] = -log2(R3[i]/G), each as hi + lo with hi a multiple of 2^-42
//     (so that exponent + L1hi + L2hi + L3hi is exact) and lo the rest
//     rounded to nearest.
//   kExp2Of128[j] = 2^(j/128) as hi + lo, both rounded to nearest.
// Double precision, extended kernel:
//   kLog2Row[j] = (A, B, R): A = log2(1 + j/256) rounded toward zero,
//     B = the rest rounded to nearest, R = 1/(1 + j/256) rounded to nearest.
//   kExp2Of16384[i] = 2^(i/16384), nearest extended, i = 0..15.
// Double precision, accurate kernel:
//   kR512[i] = G/(1 + i/512) rounded to 24 significant bits, i = 0..512
//     (rows 1 and 256 keep their established values, one unit away from
//     nearest);
//   kL512[i] = -log2(R[i]/G) - (i >= 256) as hi + lo, hi a multiple of
//     2^-42 (so that e + hi is exact for every exponent e of a double).
// All values are computed with MPFR at 256 bits and rounded once.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "table_writer.h"

using gen::Mp;

namespace {

constexpr uint64_t kGBits = 0x3FF7154740000000ull;  // log2 e to 24 bits

// v rounded to nearest with `bits` significant bits.
double RoundBits(mpfr_srcptr v, int bits) {
  mpfr_t r;
  mpfr_init2(r, bits);
  mpfr_set(r, v, MPFR_RNDN);
  const double out = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(r);
  return out;
}

// v rounded to nearest multiple of 2^-q.
double RoundGrid(mpfr_srcptr v, int q) {
  Mp s;
  mpfr_mul_2si(s, v, q, MPFR_RNDN);
  mpfr_rint(s, s, MPFR_RNDN);
  mpfr_mul_2si(s, s, -q, MPFR_RNDN);
  return mpfr_get_d(s, MPFR_RNDN);
}

void Log2Of(mpfr_ptr out, mpfr_srcptr v) { mpfr_log2(out, v, MPFR_RNDN); }

struct HiLo {
  double hi, lo;
};

// v as hi (multiple of 2^-42) + lo (nearest).
HiLo ShortSplit(mpfr_srcptr v) {
  const double hi = RoundGrid(v, 42);
  Mp rest;
  mpfr_sub_d(rest, v, hi, MPFR_RNDN);
  return {hi, mpfr_get_d(rest, MPFR_RNDN)};
}

// v as hi (nearest) + lo (nearest).
HiLo NearestSplit(mpfr_srcptr v) {
  const double hi = mpfr_get_d(v, MPFR_RNDN);
  Mp rest;
  mpfr_sub_d(rest, v, hi, MPFR_RNDN);
  return {hi, mpfr_get_d(rest, MPFR_RNDN)};
}

void PrintHiLo(const HiLo& h) {
  std::printf("    {%a, %a},  // %.17g %+.17g\n", h.hi, h.lo, h.hi, h.lo);
}

// -log2(r / g) - shift, as hi + lo with a short hi.
HiLo MinusLog2Ratio(double r, double g, int shift) {
  Mp v;
  mpfr_set_d(v, r, MPFR_RNDN);
  mpfr_div_d(v, v, g, MPFR_RNDN);
  Log2Of(v, v);
  mpfr_neg(v, v, MPFR_RNDN);
  mpfr_sub_si(v, v, shift, MPFR_RNDN);
  return ShortSplit(v);
}

// The cubic in m interpolating log2 m at the Chebyshev nodes of [a, b].
void ChebyshevCubic(int j, double c[4]) {
  Mp a, b, nodes[4], values[4];
  mpfr_set_si(a, 256 + j, MPFR_RNDN);
  mpfr_div_si(a, a, 256, MPFR_RNDN);
  mpfr_set_si(b, 256 + j + 1, MPFR_RNDN);
  mpfr_div_si(b, b, 256, MPFR_RNDN);
  Mp pi, mid, half;
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_add(mid, a, b, MPFR_RNDN);
  mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
  mpfr_sub(half, b, a, MPFR_RNDN);
  mpfr_div_2ui(half, half, 1, MPFR_RNDN);
  for (int k = 0; k < 4; ++k) {
    Mp angle;
    mpfr_mul_si(angle, pi, 2 * k + 1, MPFR_RNDN);
    mpfr_div_si(angle, angle, 8, MPFR_RNDN);
    mpfr_cos(angle, angle, MPFR_RNDN);
    mpfr_mul(angle, angle, half, MPFR_RNDN);
    mpfr_add(nodes[k], mid, angle, MPFR_RNDN);
    Log2Of(values[k], nodes[k]);
  }
  // Solve the Vandermonde system by Gaussian elimination.
  Mp m[4][5];
  for (int r = 0; r < 4; ++r) {
    mpfr_set_ui(m[r][0], 1, MPFR_RNDN);
    for (int k = 1; k < 4; ++k) mpfr_mul(m[r][k], m[r][k - 1], nodes[r], MPFR_RNDN);
    mpfr_set(m[r][4], values[r], MPFR_RNDN);
  }
  for (int p = 0; p < 4; ++p) {
    for (int r = p + 1; r < 4; ++r) {
      Mp f, t;
      mpfr_div(f, m[r][p], m[p][p], MPFR_RNDN);
      for (int k = p; k < 5; ++k) {
        mpfr_mul(t, f, m[p][k], MPFR_RNDN);
        mpfr_sub(m[r][k], m[r][k], t, MPFR_RNDN);
      }
    }
  }
  Mp x[4];
  for (int p = 3; p >= 0; --p) {
    mpfr_set(x[p], m[p][4], MPFR_RNDN);
    for (int k = p + 1; k < 4; ++k) {
      Mp t;
      mpfr_mul(t, m[p][k], x[k], MPFR_RNDN);
      mpfr_sub(x[p], x[p], t, MPFR_RNDN);
    }
    mpfr_div(x[p], x[p], m[p][p], MPFR_RNDN);
  }
  for (int k = 0; k < 4; ++k) c[k] = mpfr_get_d(x[k], MPFR_RNDN);
}

// The largest |cubic - log2 m| over the row's interval, sampled densely,
// with the double coefficients evaluated exactly.
double CubicError(int j, const double c[4]) {
  double worst = 0;
  constexpr int kSamples = 512;
  for (int s = 0; s <= kSamples; ++s) {
    Mp m, p, t, l;
    mpfr_set_si(m, (256 + j) * kSamples + s, MPFR_RNDN);
    mpfr_div_si(m, m, 256 * kSamples, MPFR_RNDN);
    mpfr_set_d(p, c[3], MPFR_RNDN);
    for (int k = 2; k >= 0; --k) {
      mpfr_mul(p, p, m, MPFR_RNDN);
      mpfr_add_d(p, p, c[k], MPFR_RNDN);
    }
    Log2Of(l, m);
    mpfr_sub(t, p, l, MPFR_RNDN);
    worst = std::fmax(worst, std::fabs(mpfr_get_d(t, MPFR_RNDN)));
  }
  return worst;
}

// 2^(i/d) into v.
void Pow2Ratio(mpfr_ptr v, int i, int d) {
  mpfr_set_si(v, i, MPFR_RNDN);
  mpfr_div_si(v, v, d, MPFR_RNDN);
  mpfr_ui_pow(v, 2, v, MPFR_RNDN);
}

// n/d into v (exact for the small d used here).
void Ratio(mpfr_ptr v, long n, long d) {
  mpfr_set_si(v, n, MPFR_RNDN);
  mpfr_div_si(v, v, d, MPFR_RNDN);
}

// Rows whose values are fixed in advance.
struct FixedCubic {
  int row;
  double c[4];
};
constexpr FixedCubic kFixedCubics[] = {
    {0, {-2.6428321135673012, 4.3217618207810382, -2.157722341080857, 0.47879263386711995}},
    {128, {-2.0581032118291467, 2.8816417205090339, -0.95929913919227816, 0.14193368739837228}},
    {255, {-1.6459987063278971, 2.1656296461829347, -0.54180437668030224, 0.06024461508540456}},
};
struct FixedValue {
  int row;
  double value;
};
constexpr FixedValue kFixedR512[] = {{1, 1.4398825168609619}, {256, 0.96179664134979248}};

void Fail(const char* what, int row) {
  std::fprintf(stderr, "gen_pow_tables: %s, row %d\n", what, row);
  std::exit(1);
}

}  // namespace

int main() {
  const double g = gen::FromBits(kGBits);
  std::printf(
      "// Generated by tools/gen_tables/gen_pow_tables.cpp; do not edit.\n"
      "// The tables of the Pow and Powx kernels (see pow_tables.h).\n"
      "#include \"real/exp_log/pow_tables.h\"\n\n"
      "namespace qmt::pow_tables {\n\n");

  // --- fast single kernel ---------------------------------------------------
  std::printf("// log2 m ~ T0 + T1 m + T2 m^2 + T3 m^3 on [1 + j/256, 1 + (j+1)/256].\n");
  std::printf("alignas(32) const Log2Cubic kLog2Cubic[256] = {\n");
  double worstCubic = 0;
  for (int j = 0; j < 256; ++j) {
    double c[4];
    ChebyshevCubic(j, c);
    for (const FixedCubic& q : kFixedCubics)
      if (q.row == j)
        for (int k = 0; k < 4; ++k) c[k] = q.c[k];
    const double err = CubicError(j, c);
    if (!(err < 3e-12)) Fail("log2 cubic beyond 3e-12", j);
    worstCubic = std::fmax(worstCubic, err);
    std::printf("    {%a, %a, %a, %a},  // %d: %.17g %.17g %.17g %.17g\n", c[0], c[1], c[2], c[3], j,
                c[0], c[1], c[2], c[3]);
  }
  std::printf("};\n// Largest error of a row: %.3g.\n\n", worstCubic);

  std::printf("// 2^(j/64).\n");
  std::printf("alignas(16) const double kExp2Of64[64] = {\n");
  for (int j = 0; j < 64; ++j) {
    Mp v;
    Pow2Ratio(v, j, 64);
    std::printf("    %s\n", gen::DoubleRow(mpfr_get_d(v, MPFR_RNDN)).c_str());
  }
  std::printf("};\n\n");

  // --- accurate single kernel -----------------------------------------------
  double r1[33], r2[33], r3[129];
  for (int i = 0; i <= 32; ++i) {
    Mp v;
    Ratio(v, 32, 32 + i);
    r1[i] = RoundBits(v, 15);
    if (i <= 15)
      Ratio(v, 512, 512 + i);
    else
      Ratio(v, 1024, 1024 - (32 - i));
    r2[i] = RoundBits(v, 15);
  }
  for (int i = 0; i <= 128; ++i) {
    Mp v;
    if (i < 64)
      Ratio(v, 32768, 32768 + i);
    else
      Ratio(v, 65536, 65536 - (128 - i));
    mpfr_mul_d(v, v, g, MPFR_RNDN);
    r3[i] = RoundBits(v, 23);
  }
  std::printf("// R1[i] ~ 1/(1 + i/32), 15 bits; L1[i] = -log2 R1[i] - (i >= 16).\n");
  std::printf("alignas(16) const double kR1[33] = {\n");
  for (double v : r1) std::printf("    %s\n", gen::DoubleRow(v).c_str());
  std::printf("};\nalignas(16) const HiLo kL1[33] = {\n");
  for (int i = 0; i <= 32; ++i) PrintHiLo(MinusLog2Ratio(r1[i], 1.0, i >= 16 ? 1 : 0));
  std::printf("};\n\n");

  std::printf("// R2[i] ~ 1/(1 + i/512) (i <= 15), 1/(1 - (32 - i)/1024) (i >= 16), 15 bits;\n"
              "// L2[i] = -log2 R2[i].\n");
  std::printf("alignas(16) const double kR2[33] = {\n");
  for (double v : r2) std::printf("    %s\n", gen::DoubleRow(v).c_str());
  std::printf("};\nalignas(16) const HiLo kL2[33] = {\n");
  for (int i = 0; i <= 32; ++i) PrintHiLo(MinusLog2Ratio(r2[i], 1.0, 0));
  std::printf("};\n\n");

  std::printf("// R3[i] ~ G/(1 + i/32768) (i < 64), G/(1 - (128 - i)/65536) (i >= 64),\n"
              "// 23 bits; L3[i] = -log2(R3[i]/G).\n");
  std::printf("alignas(16) const double kR3[129] = {\n");
  for (double v : r3) std::printf("    %s\n", gen::DoubleRow(v).c_str());
  std::printf("};\nalignas(16) const HiLo kL3[129] = {\n");
  for (int i = 0; i <= 128; ++i) PrintHiLo(MinusLog2Ratio(r3[i], g, 0));
  std::printf("};\n\n");

  std::printf("// 2^(j/128) as hi + lo.\n");
  std::printf("alignas(16) const HiLo kExp2Of128[128] = {\n");
  for (int j = 0; j < 128; ++j) {
    Mp v;
    Pow2Ratio(v, j, 128);
    PrintHiLo(NearestSplit(v));
  }
  std::printf("};\n\n");

  // --- extended double kernel -----------------------------------------------
  std::printf("// (A, B, R): A + B = log2(1 + j/256), A rounded toward zero; R = 1/(1 + j/256).\n");
  std::printf("alignas(32) const Log2Row kLog2Row[256] = {\n");
  for (int j = 0; j < 256; ++j) {
    Mp c, l, rest, r;
    Ratio(c, 256 + j, 256);
    Log2Of(l, c);
    const double a = mpfr_get_d(l, MPFR_RNDZ);
    mpfr_sub_d(rest, l, a, MPFR_RNDN);
    const double b = mpfr_get_d(rest, MPFR_RNDN);
    mpfr_ui_div(r, 1, c, MPFR_RNDN);
    const double rr = mpfr_get_d(r, MPFR_RNDN);
    std::printf("    {%a, %a, %a},  // %d: %.17g %+.17g %.17g\n", a, b, rr, j, a, b, rr);
  }
  std::printf("};\n\n");

  std::printf("// 2^(i/16384).\n");
  std::printf("const Ext80 kExp2Of16384[16] = {\n");
  for (int i = 0; i < 16; ++i) {
    Mp v;
    Pow2Ratio(v, i, 16384);
    std::printf("    %s\n", gen::ExtRow(mpfr_get_ld(v, MPFR_RNDN)).c_str());
  }
  std::printf("};\n\n");

  // --- accurate double kernel -----------------------------------------------
  std::printf("// R[i] ~ G/(1 + i/512), 24 bits; L[i] = -log2(R[i]/G) - (i >= 256).\n");
  double r512[513];
  for (int i = 0; i <= 512; ++i) {
    Mp v;
    Ratio(v, 512, 512 + i);
    mpfr_mul_d(v, v, g, MPFR_RNDN);
    r512[i] = RoundBits(v, 24);
    for (const FixedValue& q : kFixedR512)
      if (q.row == i) {
        if (std::fabs(q.value - r512[i]) > std::ldexp(r512[i], -23)) Fail("fixed R far from its rule", i);
        r512[i] = q.value;
      }
  }
  std::printf("alignas(16) const double kR512[513] = {\n");
  for (double v : r512) std::printf("    %s\n", gen::DoubleRow(v).c_str());
  std::printf("};\nalignas(16) const HiLo kL512[513] = {\n");
  for (int i = 0; i <= 512; ++i) PrintHiLo(MinusLog2Ratio(r512[i], g, i >= 256 ? 1 : 0));
  std::printf("};\n\n");

  std::printf("}  // namespace qmt::pow_tables\n");
  return 0;
}
