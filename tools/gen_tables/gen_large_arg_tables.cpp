// Output: src/real/trig/large_arg_tables.cpp
// The tables of the large-argument trigonometric evaluators.
//
//   FourOverPiBits[k], k = 1..49: the k-th group of 25 bits of 4/pi (bit
//     weights 2^-(25k-25) .. 2^-(25k-1)) times 2^200; elements 0, 50, 51 are 0.
//   SinCosPi32Table[j], a_j = j pi/32, j = 0..63: cosRest, sinHi, sinLo,
//     cosShort with cosShort a signed power of two near cos a_j,
//     cosShort + cosRest = cos a_j and sinHi + sinLo = sin a_j.
//   TanPi32Table[j], a_j = j pi/32, j = 0..31: the Taylor expansion about
//     a_j of tan (j = 0..8, 24..31) or of g(h) = tan(a_j + h) + 1/(a_j + h - pi/2)
//     (j = 9..23, where tan is near its pole).
//
// All values are computed at 2048 bits and rounded once. The first quadrant
// (or half period) is computed and the rest follows by exact symmetry, so
// that sin(-x) = -sin(x) and tan(-x) = -tan(x) hold bit for bit.
#include <cmath>
#include <cstdio>
#include <vector>

#include "table_writer.h"

namespace {

constexpr mpfr_prec_t kPrec = 2048;  // 4/pi is needed to 2^-1224

struct Big {
  mpfr_t v;
  Big() { mpfr_init2(v, kPrec); mpfr_set_zero(v, 1); }
  ~Big() { mpfr_clear(v); }
  Big(const Big& o) { mpfr_init2(v, kPrec); mpfr_set(v, o.v, MPFR_RNDN); }
  Big& operator=(const Big& o) { mpfr_set(v, o.v, MPFR_RNDN); return *this; }
  operator mpfr_ptr() { return v; }
  operator mpfr_srcptr() const { return v; }
};

// j pi / d.
Big Angle(long j, long d) {
  Big a;
  mpfr_const_pi(a, MPFR_RNDN);
  mpfr_mul_si(a, a, j, MPFR_RNDN);
  mpfr_div_si(a, a, d, MPFR_RNDN);
  return a;
}

double D(mpfr_srcptr v) { return mpfr_get_d(v, MPFR_RNDN); }

// Zeros of the tables are +0 (a mirrored zero would otherwise come out -0).
double PlusZero(double v) { return v == 0 ? 0.0 : v; }

// v rounded to nearest with `bits` significant bits (as a double).
double RoundBits(mpfr_srcptr v, mpfr_prec_t bits) {
  mpfr_t t;
  mpfr_init2(t, bits);
  mpfr_set(t, v, MPFR_RNDN);
  const double d = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return d;
}

// ---- FourOverPiBits ---------------------------------------------------------

std::vector<double> FourOverPiBits() {
  std::vector<double> t(52, 0.0);
  Big fop, a, b;
  mpfr_const_pi(fop, MPFR_RNDN);
  mpfr_ui_div(fop, 4, fop, MPFR_RNDN);
  for (int k = 1; k <= 49; ++k) {
    mpfr_mul_2si(a, fop, 25 * k - 1, MPFR_RNDN);
    mpfr_floor(a, a);
    mpfr_mul_2si(b, fop, 25 * k - 26, MPFR_RNDN);
    mpfr_floor(b, b);
    mpfr_mul_2si(b, b, 25, MPFR_RNDN);
    mpfr_sub(a, a, b, MPFR_RNDN);             // the group, an integer below 2^25
    mpfr_mul_2si(a, a, 200 - (25 * k - 1), MPFR_RNDN);
    t[k] = D(a);                               // exact: at most 25 bits
  }
  return t;
}

// ---- SinCosPi32Table ----------------------------------------------------------

struct SinCosRow {
  double cosRest, sinHi, sinLo, cosShort;
};

std::vector<SinCosRow> SinCosPi32() {
  // sin and cos of a_i for the first quadrant, i = 0..16.
  std::vector<SinCosRow> q(17);
  for (int i = 0; i <= 16; ++i) {
    Big s, c, lo;
    if (i == 0) {
      mpfr_set_ui(s, 0, MPFR_RNDN);
      mpfr_set_ui(c, 1, MPFR_RNDN);
    } else if (i == 16) {
      mpfr_set_ui(s, 1, MPFR_RNDN);
      mpfr_set_ui(c, 0, MPFR_RNDN);
    } else {
      mpfr_sin(s, Angle(i, 32), MPFR_RNDN);
      mpfr_sin(c, Angle(16 - i, 32), MPFR_RNDN);
    }
    SinCosRow r{};
    r.sinHi = D(s);
    mpfr_sub_d(lo, s, r.sinHi, MPFR_RNDN);
    r.sinLo = RoundBits(lo, 24);
    if (i == 16) {
      r.cosShort = 0;
    } else if (i == 8) {
      r.cosShort = 0.5;  // |cos| = 1/sqrt(2): log2 is -1/2 exactly
    } else {
      r.cosShort = std::ldexp(1.0, static_cast<int>(std::lround(std::log2(D(c)))));
    }
    mpfr_sub_d(lo, c, r.cosShort, MPFR_RNDN);
    r.cosRest = D(lo);
    q[i] = r;
  }
  // a_j = a_i + quadrant pi/2: sin and cos swap and change sign.
  std::vector<SinCosRow> t(64);
  for (int j = 0; j < 64; ++j) {
    const int quadrant = j / 16, i = j % 16;
    const SinCosRow& a = q[i];       // angle a_i
    const SinCosRow& b = q[16 - i];  // angle pi/2 - a_i: sin b = cos a_i
    // (sin, cos) of a_i + quadrant pi/2
    double sHi, sLo, cS, cR;
    switch (quadrant) {
      case 0: sHi = a.sinHi; sLo = a.sinLo; cS = a.cosShort; cR = a.cosRest; break;
      case 1: sHi = b.sinHi; sLo = b.sinLo; cS = -b.cosShort; cR = -b.cosRest; break;
      case 2: sHi = -a.sinHi; sLo = -a.sinLo; cS = -a.cosShort; cR = -a.cosRest; break;
      default: sHi = -b.sinHi; sLo = -b.sinLo; cS = b.cosShort; cR = b.cosRest; break;
    }
    t[j] = {PlusZero(cR), PlusZero(sHi), PlusZero(sLo), PlusZero(cS)};
  }
  return t;
}

// ---- TanPi32Table -------------------------------------------------------------

constexpr int kOrder = 20;  // series kept to h^19; the tables use h^0 .. h^15
using Series = std::vector<Big>;

Series Zero() { return Series(kOrder); }

// a / b for b[0] != 0.
Series Div(const Series& a, const Series& b) {
  Series r = Zero();
  Big t;
  for (int i = 0; i < kOrder; ++i) {
    Big acc = a[i];
    for (int k = 1; k <= i; ++k) {
      mpfr_mul(t, b[k], r[i - k], MPFR_RNDN);
      mpfr_sub(acc, acc, t, MPFR_RNDN);
    }
    mpfr_div(r[i], acc, b[0], MPFR_RNDN);
  }
  return r;
}

// sin(c + h) (cosine = false) or cos(c + h), as series in h.
Series SinCosShift(mpfr_srcptr c, bool cosine) {
  Big sc, cc, f, t;
  mpfr_sin_cos(sc, cc, c, MPFR_RNDN);
  Series s = Zero();
  mpfr_set_ui(f, 1, MPFR_RNDN);  // 1/k!
  for (int k = 0; k < kOrder; ++k) {
    if (k > 0) mpfr_div_ui(f, f, k, MPFR_RNDN);
    // d^k/dh^k sin(c + h) at 0 = sin(c + k pi/2); of cos: cos(c + k pi/2).
    const int phase = (k + (cosine ? 1 : 0)) % 4;
    switch (phase) {
      case 0: mpfr_set(t, sc, MPFR_RNDN); break;
      case 1: mpfr_set(t, cc, MPFR_RNDN); break;
      case 2: mpfr_neg(t, sc, MPFR_RNDN); break;
      default: mpfr_neg(t, cc, MPFR_RNDN); break;
    }
    mpfr_mul(s[k], t, f, MPFR_RNDN);
  }
  return s;
}

struct TanRow {
  double coef[16];  // coef[k]: coefficient of h^k (coef[0], coef[1] unused)
  double constHi, constLo, slopeShort, slopeRest, recipWeight;
  uint32_t recipMaskLo, recipMaskHi;
};

bool IsCotangentEntry(int j) { return j >= 9 && j <= 23; }

TanRow TanEntry(int j) {
  TanRow row{};
  Series g;
  if (j == 0) {
    const Big zero;
    g = Div(SinCosShift(zero, false), SinCosShift(zero, true));
  } else if (j == 16) {
    // g(h) = 1/h - cot h = (sin h - h cos h) / (h sin h); numerator and
    // denominator both divided by h^2.
    const Big zero;
    Series s = SinCosShift(zero, false), c = SinCosShift(zero, true);
    Series num = Zero(), den = Zero();
    for (int k = 0; k + 2 < kOrder; ++k) mpfr_sub(num[k], s[k + 2], c[k + 1], MPFR_RNDN);
    for (int k = 0; k + 1 < kOrder; ++k) mpfr_set(den[k], s[k + 1], MPFR_RNDN);
    g = Div(num, den);  // exact through h^(kOrder - 3)
  } else if (!IsCotangentEntry(j)) {
    const Big a = Angle(j, 32);
    g = Div(SinCosShift(a, false), SinCosShift(a, true));
  } else {
    // y = c + h with c = a_j - pi/2: tan(a_j + h) = -cot(c + h), so
    // g(h) = 1/(c + h) - cot(c + h).
    const Big c = Angle(j - 16, 32);
    g = Div(SinCosShift(c, true), SinCosShift(c, false));
    Big p, t;
    mpfr_ui_div(p, 1, c, MPFR_RNDN);  // (-1)^k / c^(k+1)
    for (int k = 0; k < kOrder; ++k) {
      mpfr_neg(g[k], g[k], MPFR_RNDN);
      mpfr_add(g[k], g[k], p, MPFR_RNDN);
      mpfr_div(p, p, c, MPFR_RNDN);
      mpfr_neg(p, p, MPFR_RNDN);
    }
  }
  for (int k = 2; k < 16; ++k) row.coef[k] = D(g[k]);
  Big lo;
  if (IsCotangentEntry(j)) {
    row.constHi = RoundBits(g[0], 40);
    mpfr_sub_d(lo, g[0], row.constHi, MPFR_RNDN);
    row.constLo = D(lo);
    row.slopeShort = 0;
    row.slopeRest = D(g[1]);
    row.recipWeight = 1;
    row.recipMaskLo = 0;
    row.recipMaskHi = 0xFFFFFFF8u;
  } else {
    row.constHi = D(g[0]);
    mpfr_sub_d(lo, g[0], row.constHi, MPFR_RNDN);
    row.constLo = D(lo);
    // The power of two (1 or 2) nearest to the slope 1 + tan^2 a_j.
    row.slopeShort = mpfr_cmp_d(g[1], 1.5) > 0 ? 2.0 : 1.0;
    mpfr_sub_d(lo, g[1], row.slopeShort, MPFR_RNDN);
    row.slopeRest = D(lo);
  }
  return row;
}

std::vector<TanRow> TanPi32() {
  std::vector<TanRow> t(32);
  for (int j = 0; j <= 16; ++j) t[j] = TanEntry(j);
  // tan(pi - x) = -tan(x): entry 32 - j is entry j with the constant and
  // the even coefficients negated.
  for (int j = 17; j < 32; ++j) {
    TanRow r = t[32 - j];
    r.constHi = -r.constHi;
    r.constLo = -r.constLo;
    for (int k = 2; k < 16; k += 2) r.coef[k] = -r.coef[k];
    t[j] = r;
  }
  // Entries 0 and 16 are their own mirror images: their constant and even
  // coefficients are zero.
  for (int j : {0, 16}) {
    t[j].constHi = t[j].constLo = 0;
    for (int k = 2; k < 16; k += 2) t[j].coef[k] = 0;
  }
  return t;
}

void Row(const char* name, double v) {
  std::printf("     %a,  // %s %.17g 0x%016" PRIX64 "\n", v, name, v, gen::Bits(v));
}

}  // namespace

int main() {
  std::printf(
      "// Generated by tools/gen_tables/gen_large_arg_tables.cpp; do not edit.\n"
      "// The tables of the large-argument evaluators (see large_arg_tables.h).\n"
      "#include \"real/trig/large_arg_tables.h\"\n\n"
      "namespace qmt::trig {\n\n");

  const std::vector<double> fop = FourOverPiBits();
  std::printf("// Groups of 25 bits of 4/pi, times 2^200.\n");
  std::printf("const double FourOverPiBits[52] = {\n");
  for (int k = 0; k < 52; ++k) std::printf("    %a,  // [%d] %.17g 0x%016" PRIX64 "\n", fop[k], k, fop[k], gen::Bits(fop[k]));
  std::printf("};\n\n");

  const std::vector<SinCosRow> sc = SinCosPi32();
  std::printf("// {cosRest, sinHi, sinLo, cosShort} for a_j = j pi/32.\n");
  std::printf("const SinCosPi32Entry SinCosPi32Table[64] = {\n");
  for (int j = 0; j < 64; ++j) {
    std::printf("    {  // j = %d\n", j);
    Row("cosRest", sc[j].cosRest);
    Row("sinHi", sc[j].sinHi);
    Row("sinLo", sc[j].sinLo);
    Row("cosShort", sc[j].cosShort);
    std::printf("    },\n");
  }
  std::printf("};\n\n");

  const std::vector<TanRow> tan = TanPi32();
  static const int kCoefOrder[14] = {8, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7};
  std::printf("// Expansions of tan (or of tan + 1/(x - pi/2) near the pole) about a_j = j pi/32.\n");
  std::printf("const TanPi32Entry TanPi32Table[32] = {\n");
  for (int j = 0; j < 32; ++j) {
    std::printf("    {  // j = %d, %s entry\n", j, IsCotangentEntry(j) ? "cotangent" : "tangent");
    for (int k : kCoefOrder) {
      char name[16];
      std::snprintf(name, sizeof name, "coef%d", k);
      Row(name, tan[j].coef[k]);
    }
    Row("constHi", tan[j].constHi);
    Row("constLo", tan[j].constLo);
    Row("slopeShort", tan[j].slopeShort);
    Row("slopeRest", tan[j].slopeRest);
    Row("recipWeight", tan[j].recipWeight);
    std::printf("     0x%08Xu, 0x%08Xu,  // recipMaskLo, recipMaskHi\n", tan[j].recipMaskLo,
                tan[j].recipMaskHi);
    std::printf("    },\n");
  }
  std::printf("};\n\n");

  std::printf("}  // namespace qmt::trig\n");
  return 0;
}
