// Output: src/complex/ext_tables.cpp
// The tables of the extended-precision building blocks of the complex
// functions.
//
//   SqrtY0[k]    1/sqrt(c_k) rounded to nearest with 11 significant bits,
//                c_k = 1 + k/256 (k <= 256), 2 (1 + (k - 256)/256) (k >= 256).
//   ExpT[j+128]  2^(j/256), j = -128..127: hi rounded to nearest with 32
//                significant bits, lo = 2^(j/256) - hi rounded to double.
//   LogR[j]      1/(1 + (2j + 1)/512) rounded to nearest with 11 significant
//                bits, j = 0..255.
//   LogL[j]      -ln LogR[j]: hi rounded upward with 40 significant bits, lo
//                the rest rounded to double.
//   AtanT[i]     the angle of (1, i/128) for i <= 128, of ((256 - i)/128, 1)
//                for 128 <= i <= 384, of (-1, (512 - i)/128) for i >= 384:
//                hi rounded to nearest with 31 significant bits, lo the rest.
//   TwoOverPi[i] bits 31 (i - 1) + 1 .. 31 i of the fraction of 2/pi, as the
//                value they carry times 2^217 (an extended value with at most
//                31 significant bits); entry 0 (the integer part) is 0.
#include <cstdio>

#include "table_writer.h"

namespace {

constexpr int kTwoOverPiChunks = 536;
constexpr mpfr_prec_t kPiPrecision = 17200;  // 536 chunks of 31 bits, and a margin

// v rounded to `bits` significant bits in direction rnd, as a double.
double RoundBits(mpfr_srcptr v, mpfr_prec_t bits, mpfr_rnd_t rnd) {
  mpfr_t r;
  mpfr_init2(r, bits);
  mpfr_set(r, v, rnd);
  const double d = mpfr_get_d(r, MPFR_RNDN);  // exact: bits <= 53
  mpfr_clear(r);
  return d;
}

// "{hi, lo},  // value": hi with `bits` significant bits, lo the rest.
void PrintPair(mpfr_srcptr v, mpfr_prec_t bits, mpfr_rnd_t rnd) {
  const double hi = RoundBits(v, bits, rnd);
  gen::Mp rest;
  mpfr_sub_d(rest, v, hi, MPFR_RNDN);
  const double lo = mpfr_get_d(rest, MPFR_RNDN);
  std::printf("    {%a, %a},  // %.20g\n", hi, lo, mpfr_get_d(v, MPFR_RNDN));
}

void SqrtY0() {
  std::printf("// SqrtY0[k] = 1/sqrt(c_k) to 11 bits.\n");
  std::printf("const double kSqrtY0[513] = {\n");
  for (int k = 0; k <= 512; ++k) {
    gen::Mp c;
    if (k <= 256) {
      mpfr_set_si(c, 256 + k, MPFR_RNDN);
      mpfr_div_si(c, c, 256, MPFR_RNDN);
    } else {
      mpfr_set_si(c, k, MPFR_RNDN);  // 2 (1 + (k - 256)/256) = k/128
      mpfr_div_si(c, c, 128, MPFR_RNDN);
    }
    mpfr_rec_sqrt(c, c, MPFR_RNDN);
    std::printf("    %s\n", gen::DoubleRow(RoundBits(c, 11, MPFR_RNDN)).c_str());
  }
  std::printf("};\n\n");
}

void ExpT() {
  std::printf("// ExpT[j + 128] = 2^(j/256) as hi (32 bits) + lo.\n");
  std::printf("const DoublePair kExpT[256] = {\n");
  for (int j = -128; j < 128; ++j) {
    gen::Mp e, t;
    mpfr_set_si(e, j, MPFR_RNDN);
    mpfr_div_si(e, e, 256, MPFR_RNDN);
    mpfr_ui_pow(t, 2, e, MPFR_RNDN);
    PrintPair(t, 32, MPFR_RNDN);
  }
  std::printf("};\n\n");
}

void LogRL() {
  float r[256];
  for (int j = 0; j < 256; ++j) {
    gen::Mp c;
    mpfr_set_si(c, 512 + 2 * j + 1, MPFR_RNDN);
    mpfr_div_si(c, c, 512, MPFR_RNDN);
    mpfr_ui_div(c, 1, c, MPFR_RNDN);
    r[j] = static_cast<float>(RoundBits(c, 11, MPFR_RNDN));
  }
  std::printf("// LogR[j] = 1/(1 + (2j + 1)/512) to 11 bits.\n");
  std::printf("const float kLogR[256] = {\n");
  for (int j = 0; j < 256; ++j)
    std::printf("    %af,  // %.9g\n", static_cast<double>(r[j]), static_cast<double>(r[j]));
  std::printf("};\n\n");
  std::printf("// LogL[j] = -ln LogR[j] as hi (40 bits, rounded upward) + lo.\n");
  std::printf("const DoublePair kLogL[256] = {\n");
  for (int j = 0; j < 256; ++j) {
    gen::Mp l;
    mpfr_set_flt(l, r[j], MPFR_RNDN);
    mpfr_log(l, l, MPFR_RNDN);
    mpfr_neg(l, l, MPFR_RNDN);
    PrintPair(l, 40, MPFR_RNDU);
  }
  std::printf("};\n\n");
}

void AtanT() {
  std::printf("// AtanT[i]: the angle of the point of row i, hi (31 bits) + lo.\n");
  std::printf("const DoublePair kAtanT[513] = {\n");
  for (int i = 0; i <= 512; ++i) {
    gen::Mp px, py, a;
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
    PrintPair(a, 31, MPFR_RNDN);
  }
  std::printf("};\n\n");
}

void TwoOverPi() {
  mpfr_t f, chunk;
  mpfr_init2(f, kPiPrecision);
  mpfr_init2(chunk, kPiPrecision);
  mpfr_const_pi(f, MPFR_RNDN);
  mpfr_ui_div(f, 2, f, MPFR_RNDN);  // 0.63661977...: the integer part is 0
  std::printf("// TwoOverPi[i]: 31 bits of 2/pi each, times 2^217.\n");
  std::printf("const Ext80 kTwoOverPi[%d] = {\n", kTwoOverPiChunks);
  std::printf("    %s\n", gen::ExtRow(0.0L).c_str());
  for (int i = 1; i < kTwoOverPiChunks; ++i) {
    mpfr_mul_2ui(f, f, 31, MPFR_RNDN);  // exact
    mpfr_floor(chunk, f);
    mpfr_sub(f, f, chunk, MPFR_RNDN);   // exact
    mpfr_mul_2si(chunk, chunk, 217 - 31 * i, MPFR_RNDN);
    std::printf("    %s\n", gen::ExtRow(mpfr_get_ld(chunk, MPFR_RNDN)).c_str());
  }
  std::printf("};\n\n");
  mpfr_clear(f);
  mpfr_clear(chunk);
}

}  // namespace

int main() {
  std::printf(
      "// Generated by tools/gen_tables/gen_complex_tables.cpp; do not edit.\n"
      "// The tables of the extended-precision building blocks (see ext_tables.h).\n"
      "#include \"complex/ext_tables.h\"\n\n"
      "namespace qmt::cx::tables {\n\n");
  SqrtY0();
  ExpT();
  LogRL();
  AtanT();
  TwoOverPi();
  std::printf("}  // namespace qmt::cx::tables\n");
  return 0;
}
