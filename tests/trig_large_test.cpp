// The large-argument path of the trigonometric functions: its tables, the
// reduction by pi/2, the evaluators and the element routines behind the
// named entry points, against MPFR.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/report.h"
#include "real/trig/large_arg.h"
#include "real/trig/large_arg_tables.h"
#include "reference.h"

namespace {

using qmt::BitsOf;
using qmt::DoubleOf;
using qmt::FloatOf;
using qmt::Status;
using namespace qmt::trig;

// A scoped MPFR number.
struct Mp {
  mpfr_t v;
  explicit Mp(mpfr_prec_t prec = 256) { mpfr_init2(v, prec); }
  ~Mp() { mpfr_clear(v); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
};

enum class Fn { Sin, Cos, Tan };
const char* Name(Fn f) { return f == Fn::Sin ? "sin" : f == Fn::Cos ? "cos" : "tan"; }

double Evaluate(Fn f, double x) {
  switch (f) {
    case Fn::Sin: return LargeSin(x);
    case Fn::Cos: return LargeCos(x);
    default: return LargeTan(x);
  }
}

// The exact value of f(x) at 256 bits (MPFR reduces any argument exactly).
void Exact(Fn f, double x, mpfr_ptr y) {
  Mp a(53);
  mpfr_set_d(a.v, x, MPFR_RNDN);
  switch (f) {
    case Fn::Sin: mpfr_sin(y, a.v, MPFR_RNDN); break;
    case Fn::Cos: mpfr_cos(y, a.v, MPFR_RNDN); break;
    default: mpfr_tan(y, a.v, MPFR_RNDN); break;
  }
}

// |got - exact| in ulps of the exact value in the target format (the
// subnormal ulp below the normal range); a NaN or infinity counts +inf.
double UlpsOf(Fn f, double x, double got, bool single = false) {
  Mp y;
  Exact(f, x, y.v);
  return qmtvm::UlpError(got, y.v, single);
}

uint64_t NextRandom(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Finite doubles uniform over their bit patterns (every binade alike).
std::vector<double> WholeRange(uint64_t seed, int count) {
  std::vector<double> xs;
  while (static_cast<int>(xs.size()) < count) {
    const double x = DoubleOf(NextRandom(seed));
    if (std::isfinite(x)) xs.push_back(x);
  }
  return xs;
}

std::vector<double> Uniform(uint64_t seed, int count, double lo, double hi) {
  std::vector<double> xs;
  for (int i = 0; i < count; ++i)
    xs.push_back(lo + (hi - lo) * (static_cast<double>(NextRandom(seed) >> 11) * 0x1p-53));
  return xs;
}

// The doubles nearest to multiples of pi/2, one or two per binade: for
// x = M 2^e, M < 2^53, the best approximations M/k of pi / 2^(e+1) are the
// convergents of its continued fraction. The last convergent whose
// numerator stays below 2^53 gives the double closest (relatively) to a
// multiple of pi/2 in that binade range; the classic worst case
// 6381956970095103 2^797 is among them.
std::vector<double> NearHalfPiMultiples(int eLo, int eHi) {
  std::vector<double> xs;
  Mp alpha(4096), t(4096), fl(4096);
  mpz_t a, h0, h1, k0, k1, tmp, limit;
  mpz_inits(a, h0, h1, k0, k1, tmp, limit, nullptr);
  mpz_ui_pow_ui(limit, 2, 53);
  for (int e = eLo; e <= eHi; ++e) {
    mpfr_const_pi(alpha.v, MPFR_RNDN);
    mpfr_div_2si(alpha.v, alpha.v, e + 1, MPFR_RNDN);
    mpfr_set(t.v, alpha.v, MPFR_RNDN);
    mpz_set_ui(h0, 0);  // h_{-2}
    mpz_set_ui(h1, 1);  // h_{-1}
    mpz_set_ui(k0, 1);
    mpz_set_ui(k1, 0);
    std::vector<double> best;
    for (int it = 0; it < 200; ++it) {
      mpfr_floor(fl.v, t.v);
      mpfr_get_z(a, fl.v, MPFR_RNDN);
      // h = a h1 + h0
      mpz_mul(tmp, a, h1);
      mpz_add(tmp, tmp, h0);
      if (mpz_cmp(tmp, limit) >= 0) break;
      mpz_set(h0, h1);
      mpz_set(h1, tmp);
      mpz_mul(tmp, a, k1);
      mpz_add(tmp, tmp, k0);
      mpz_set(k0, k1);
      mpz_set(k1, tmp);
      if (mpz_sgn(h1) > 0) best.push_back(std::ldexp(mpz_get_d(h1), e));
      mpfr_sub(t.v, t.v, fl.v, MPFR_RNDN);
      if (mpfr_zero_p(t.v)) break;
      mpfr_ui_div(t.v, 1, t.v, MPFR_RNDN);
    }
    // The last two convergents: the closest ones.
    for (size_t i = best.size() >= 2 ? best.size() - 2 : 0; i < best.size(); ++i)
      if (std::isfinite(best[i]) && best[i] >= 1.0) xs.push_back(best[i]);
  }
  mpz_clears(a, h0, h1, k0, k1, tmp, limit, nullptr);
  return xs;
}

struct Worst {
  double ulps = 0, x = 0, got = 0;
};

// Max error of f over xs and -xs, with the symmetry checked bit for bit.
Worst Measure(Fn f, const std::vector<double>& xs) {
  Worst w;
  for (double x : xs) {
    for (double v : {x, -x}) {
      const double got = Evaluate(f, v);
      const double u = UlpsOf(f, v, got);
      if (!(u <= w.ulps)) w = {u, v, got};
    }
    const double pos = Evaluate(f, x), neg = Evaluate(f, -x);
    const uint64_t want = f == Fn::Cos ? BitsOf(pos) : BitsOf(pos) ^ 0x8000000000000000ull;
    EXPECT_EQ(BitsOf(neg), want) << Name(f) << " symmetry at " << x;
  }
  return w;
}

void ExpectWithin(Fn f, const std::vector<double>& xs, double bound, const char* what) {
  const Worst w = Measure(f, xs);
  EXPECT_LE(w.ulps, bound) << Name(f) << " " << what << ": worst at x = " << w.x << " ("
                           << std::hexfloat << w.x << std::defaultfloat << ") got " << w.got;
  std::printf("%s %-28s max %.4f ulp at %.17g\n", Name(f), what, w.ulps, w.x);
}

// Bounds of the evaluators, in ulps of the double result: sin and cos are
// within half an ulp plus the rounding of the reconstruction; tan adds the
// error of its longer expansion and of the pole term.
// Measured worst (3 million samples a range): sin 0.528, cos 0.524, tan 0.590.
constexpr double kSinCosBound = 0.535;
constexpr double kTanBound = 0.6;
double BoundOf(Fn f) { return f == Fn::Tan ? kTanBound : kSinCosBound; }

// ---- tables -------------------------------------------------------------------

double Dec(const char* s) { return std::strtod(s, nullptr); }

int SignificantBits(double x) {
  if (x == 0) return 0;
  int e;
  double m = std::frexp(std::fabs(x), &e);
  int bits = 0;
  while (m != 0) {
    m = m * 2;
    m -= std::floor(m);
    ++bits;
  }
  return bits;
}

TEST(LargeArgTables, ConstantBits) {
  const struct {
    double value;
    uint64_t bits;
  } rows[] = {
      {kThirtyTwoOverPi, 0x40245F306DC9C883ull}, {kShifter52, 0x4338000000000000ull},
      {kPi32Part1, 0x3FB921FB54400000ull},       {kPi32Part2, 0x3D90B4611A600000ull},
      {kPi32Part3, 0x3B63198A2E037073ull},       {kS1, 0xBFC5555555555555ull},
      {kS2, 0x3F81111111111111ull},              {kS3, 0xBF2A01A01A01A01Aull},
      {kS4, 0x3EC71DE3A556C734ull},              {kC1, 0xBFE0000000000000ull},
      {kC2, 0x3FA5555555555555ull},              {kC3, 0xBF56C16C16C16C17ull},
      {kC4, 0x3EFA01A01A01A01Aull},              {kShifter56, 0x4378000000000000ull},
      {kA1, 0x3FB921FB54440000ull},              {kA2, 0x3D468C234C4C0000ull},
      {kA3, 0x3AE98A2E03707345ull},              {kB1, 0x3FB921FB54444000ull},
      {kB2, 0xBD32E7B967674000ull},              {kB3, 0x3AA8A2E03707344Aull},
      {kB23, 0x3D32E7B9676733AFull},             {kFourOverPi, 0x3FF45F306DC9C883ull},
      {kP1, 0x3FE921FB54000000ull},              {kP2, 0x3E010B4612000000ull},
      {kP3, 0xBC2676733C000000ull},              {kP4, 0x3A61701B839A2520ull},
      {kQ1, 0x3FE921FA00000000ull},              {kQ2, 0x3EA5444300000000ull},
      {kQ3, 0xBD373DCA00000000ull},              {kQ4, 0xBBF3B39A00000000ull},
      {kQ5, 0x3A845C06E0E68948ull},              {kSplitter26, 0x4198000000000000ull},
      {kR1, 0x3FE921FB40000000ull},              {kR2, 0x3E64442D18469899ull},
  };
  for (const auto& r : rows) EXPECT_EQ(BitsOf(r.value), r.bits) << std::hex << r.bits;
  // B23 is -(B2 + B3) rounded; the splits sum to pi/32 and pi/4.
  EXPECT_EQ(kB23, -(kB2 + kB3));
  const struct {
    std::vector<double> parts;
    int divisor;
    double bound;
  } splits[] = {
      {{kPi32Part1, kPi32Part2, kPi32Part3}, 32, 6.4e-39},
      {{kA1, kA2, kA3}, 32, 1e-40},
      {{kB1, kB2, kB3}, 32, 1e-40},
      {{kP1, kP2, kP3, kP4}, 4, 1.1e-43},
      {{kQ1, kQ2, kQ3, kQ4, kQ5}, 4, 1.1e-43},
      {{kR1, kR2}, 4, 1.4e-24},
  };
  for (const auto& sp : splits) {
    Mp sum, pi;
    mpfr_set_zero(sum.v, 1);
    for (double d : sp.parts) mpfr_add_d(sum.v, sum.v, d, MPFR_RNDN);
    mpfr_const_pi(pi.v, MPFR_RNDN);
    mpfr_div_ui(pi.v, pi.v, sp.divisor, MPFR_RNDN);
    mpfr_sub(sum.v, sum.v, pi.v, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), sp.bound) << sp.parts[0];
  }
  EXPECT_LE(SignificantBits(kPi32Part1), 31);
  EXPECT_LE(SignificantBits(kA1), 35);
  EXPECT_LE(SignificantBits(kB1), 39);
  EXPECT_LE(SignificantBits(kP1), 27);
  EXPECT_LE(SignificantBits(kQ1), 20);
  EXPECT_LE(SignificantBits(kR1), 23);
}

TEST(LargeArgTables, FourOverPiBitsHoldsTheGroupsOfFourOverPi) {
  EXPECT_EQ(BitsOf(FourOverPiBits[0]), 0u);
  EXPECT_EQ(BitsOf(FourOverPiBits[50]), 0u);
  EXPECT_EQ(BitsOf(FourOverPiBits[51]), 0u);
  EXPECT_EQ(BitsOf(FourOverPiBits[1]), 0x4C745F3060000000ull);
  // The reduction clears the high part of X (Xl T0 + Xh T1) at a multiple of
  // 8 only if group j0 + 1 has at most 13 leading zeros (j0 <= 39).
  for (int k = 1; k <= 40; ++k)
    EXPECT_GE(FourOverPiBits[k], std::ldexp(1.0, 200 - (25 * k - 1) + 12)) << k;
  EXPECT_EQ(FourOverPiBits[1], Dec("2.0460169813493856e+60"));
  // Their sum times 2^-200 is 4/pi to within the weight of the last bit.
  Mp sum(2048), fop(2048), t(2048);
  mpfr_set_zero(sum.v, 1);
  for (int k = 1; k <= 49; ++k) {
    EXPECT_LE(SignificantBits(FourOverPiBits[k]), 25) << k;
    // Element k is 2^200 times an integer below 2^25 times 2^-(25k-1).
    mpfr_set_d(t.v, FourOverPiBits[k], MPFR_RNDN);
    mpfr_mul_2si(t.v, t.v, 25 * k - 1 - 200, MPFR_RNDN);
    EXPECT_TRUE(mpfr_integer_p(t.v)) << k;
    EXPECT_LT(mpfr_get_d(t.v, MPFR_RNDN), 0x1p25) << k;
    mpfr_add_d(sum.v, sum.v, FourOverPiBits[k], MPFR_RNDN);
  }
  mpfr_div_2si(sum.v, sum.v, 200, MPFR_RNDN);
  mpfr_const_pi(fop.v, MPFR_RNDN);
  mpfr_ui_div(fop.v, 4, fop.v, MPFR_RNDN);
  mpfr_sub(t.v, fop.v, sum.v, MPFR_RNDN);
  EXPECT_GE(mpfr_sgn(t.v), 0);                      // truncated, never rounded up
  if (!mpfr_zero_p(t.v)) {  // below the last bit, 2^-1224
    EXPECT_LE(mpfr_get_exp(t.v), -1224);
  }
}

TEST(LargeArgTables, SinCosPi32QuotedRows) {
  struct Row {
    int j;
    const char *cosRest, *sinHi, *sinLo, *cosShort;
  };
  const Row rows[] = {
      {1, "-0.0048152733278031138", "0.098017140329560604", "-1.6345824060817233e-18", "1"},
      {8, "0.20710678118654752", "0.70710678118654757", "-4.8336467839381133e-17", "0.5"},
      {15, "-0.026982859670439396", "0.99518472667219693", "-4.2486914553924588e-17", "0.125"},
      {16, "0", "1", "0", "0"},
  };
  for (const Row& r : rows) {
    const SinCosPi32Entry& e = SinCosPi32Table[r.j];
    EXPECT_EQ(BitsOf(e.cosRest), BitsOf(Dec(r.cosRest))) << r.j;
    EXPECT_EQ(BitsOf(e.sinHi), BitsOf(Dec(r.sinHi))) << r.j;
    EXPECT_EQ(BitsOf(e.sinLo), BitsOf(Dec(r.sinLo))) << r.j;
    EXPECT_EQ(BitsOf(e.cosShort), BitsOf(Dec(r.cosShort))) << r.j;
  }
}

TEST(LargeArgTables, SinCosPi32Structure) {
  for (int j = 0; j < 64; ++j) {
    const SinCosPi32Entry& e = SinCosPi32Table[j];
    Mp a, s, c, t;
    mpfr_const_pi(a.v, MPFR_RNDN);
    mpfr_mul_si(a.v, a.v, j, MPFR_RNDN);
    mpfr_div_ui(a.v, a.v, 32, MPFR_RNDN);
    mpfr_sin_cos(s.v, c.v, a.v, MPFR_RNDN);
    // sinHi is sin a_j rounded, sinLo the rest with 24 bits.
    if (j % 32 == 0) {
      EXPECT_EQ(BitsOf(e.sinHi), 0u) << j;
    } else if (j % 16 == 0) {
      EXPECT_EQ(e.sinHi, j == 16 ? 1.0 : -1.0);
    } else {
      EXPECT_EQ(e.sinHi, mpfr_get_d(s.v, MPFR_RNDN)) << j;
      mpfr_sub_d(t.v, s.v, e.sinHi, MPFR_RNDN);
      EXPECT_LE(SignificantBits(e.sinLo), 24) << j;
      EXPECT_LE(std::fabs(mpfr_get_d(t.v, MPFR_RNDN) - e.sinLo),
                std::ldexp(std::fabs(e.sinLo), -24)) << j;
    }
    if (j % 16 == 0) {
      EXPECT_EQ(BitsOf(e.sinLo), 0u) << j;
    }
    // cosShort is a signed power of two near cos a_j, zero where cos is.
    if (j == 16 || j == 48) {
      EXPECT_EQ(BitsOf(e.cosShort), 0u);
      EXPECT_EQ(BitsOf(e.cosRest), 0u);
    } else {
      EXPECT_EQ(SignificantBits(e.cosShort), 1) << j;
      EXPECT_EQ(std::signbit(e.cosShort), mpfr_sgn(c.v) < 0) << j;
      const double ratio = std::fabs(mpfr_get_d(c.v, MPFR_RNDN) / e.cosShort);
      EXPECT_TRUE(ratio >= std::sqrt(0.5) * (1 - 1e-15) && ratio <= std::sqrt(2.0) * (1 + 1e-15)) << j;
      mpfr_sub_d(t.v, c.v, e.cosShort, MPFR_RNDN);
      if (j % 32 == 0)
        EXPECT_EQ(BitsOf(e.cosRest), 0u);
      else
        EXPECT_EQ(e.cosRest, mpfr_get_d(t.v, MPFR_RNDN)) << j;
    }
    if (j % 16 == 8) {
      EXPECT_EQ(std::fabs(e.cosShort), 0.5) << j;
    }
    // a_(64-j) = -a_j: sin is odd, cos even, bit for bit.
    const SinCosPi32Entry& m = SinCosPi32Table[(64 - j) & 63];
    if (j % 32 != 0) {
      EXPECT_EQ(BitsOf(m.sinHi), BitsOf(-e.sinHi)) << j;
      if (e.sinLo == 0) {
        EXPECT_EQ(BitsOf(m.sinLo), 0u) << j;
      } else {
        EXPECT_EQ(BitsOf(m.sinLo), BitsOf(-e.sinLo)) << j;
      }
    }
    EXPECT_EQ(BitsOf(m.cosShort), BitsOf(e.cosShort)) << j;
    EXPECT_EQ(BitsOf(m.cosRest), BitsOf(e.cosRest)) << j;
  }
}

double Coef(const TanPi32Entry& e, int k) {
  const double c[16] = {0,        0,        e.coef2,  e.coef3,  e.coef4,  e.coef5,
                        e.coef6,  e.coef7,  e.coef8,  e.coef9,  e.coef10, e.coef11,
                        e.coef12, e.coef13, e.coef14, e.coef15};
  return c[k];
}

double Ratio(long n, long d) {
  Mp q;
  mpfr_set_si(q.v, n, MPFR_RNDN);
  mpfr_div_si(q.v, q.v, d, MPFR_RNDN);
  return mpfr_get_d(q.v, MPFR_RNDN);
}

TEST(LargeArgTables, TanPi32QuotedRows) {
  // Entry 0: tan h = h + h^3/3 + 2h^5/15 + 17h^7/315 + ... + 929569h^15/638512875.
  const TanPi32Entry& e0 = TanPi32Table[0];
  const long tanNum[] = {1, 2, 17, 62, 1382, 21844, 929569};
  const long tanDen[] = {3, 15, 315, 2835, 155925, 6081075, 638512875};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(BitsOf(Coef(e0, 3 + 2 * i)), BitsOf(Ratio(tanNum[i], tanDen[i]))) << 3 + 2 * i;
    EXPECT_EQ(BitsOf(Coef(e0, 2 + 2 * i)), 0u) << 2 + 2 * i;
  }
  EXPECT_EQ(BitsOf(e0.constHi), 0u);
  EXPECT_EQ(BitsOf(e0.constLo), 0u);
  EXPECT_EQ(e0.slopeShort, 1.0);
  EXPECT_EQ(BitsOf(e0.slopeRest), 0u);
  EXPECT_EQ(BitsOf(e0.recipWeight), 0u);
  EXPECT_EQ(e0.recipMaskLo, 0u);
  EXPECT_EQ(e0.recipMaskHi, 0u);
  // Entry 16: 1/h - cot h = h/3 + h^3/45 + 2h^5/945 + h^7/4725 + 2h^9/93555
  //   + 1382h^11/638512875 + 4h^13/18243225 + 3617h^15/162820783125.
  const TanPi32Entry& e16 = TanPi32Table[16];
  EXPECT_EQ(BitsOf(e16.slopeRest), BitsOf(Dec("0.33333333333333331")));
  EXPECT_EQ(BitsOf(e16.constHi), 0u);
  EXPECT_EQ(BitsOf(e16.constLo), 0u);
  EXPECT_EQ(BitsOf(e16.slopeShort), 0u);
  EXPECT_EQ(e16.recipWeight, 1.0);
  const long cotNum[] = {1, 2, 1, 2, 1382, 4};
  const long cotDen[] = {45, 945, 4725, 93555, 638512875, 18243225};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(BitsOf(Coef(e16, 3 + 2 * i)), BitsOf(Ratio(cotNum[i], cotDen[i]))) << 3 + 2 * i;
  Mp c15;
  mpfr_set_ui(c15.v, 3617, MPFR_RNDN);
  mpfr_div_d(c15.v, c15.v, 162820783125.0, MPFR_RNDN);  // the denominator is exact in a double
  EXPECT_EQ(BitsOf(e16.coef15), BitsOf(mpfr_get_d(c15.v, MPFR_RNDN)));
  for (int k = 2; k < 16; k += 2) EXPECT_EQ(BitsOf(Coef(e16, k)), 0u) << k;
}

TEST(LargeArgTables, TanPi32Structure) {
  for (int j = 0; j < 32; ++j) {
    const TanPi32Entry& e = TanPi32Table[j];
    const bool cot = j >= 9 && j <= 23;
    if (cot) {
      EXPECT_EQ(BitsOf(e.slopeShort), 0u) << j;
      EXPECT_EQ(e.recipWeight, 1.0) << j;
      EXPECT_EQ(e.recipMaskLo, 0u) << j;
      EXPECT_EQ(e.recipMaskHi, 0xFFFFFFF8u) << j;
      EXPECT_LE(SignificantBits(e.constHi), 40) << j;
    } else {
      const bool two = j == 7 || j == 8 || j == 24 || j == 25;
      EXPECT_EQ(e.slopeShort, two ? 2.0 : 1.0) << j;
      EXPECT_EQ(BitsOf(e.recipWeight), 0u) << j;
      EXPECT_EQ(e.recipMaskLo, 0u) << j;
      EXPECT_EQ(e.recipMaskHi, 0u) << j;
      // constHi + constLo = tan a_j, slopeShort + slopeRest = 1 + tan^2 a_j.
      Mp a, t, u;
      mpfr_const_pi(a.v, MPFR_RNDN);
      mpfr_mul_si(a.v, a.v, j, MPFR_RNDN);
      mpfr_div_ui(a.v, a.v, 32, MPFR_RNDN);
      mpfr_tan(t.v, a.v, MPFR_RNDN);
      mpfr_sqr(u.v, t.v, MPFR_RNDN);
      mpfr_add_ui(u.v, u.v, 1, MPFR_RNDN);
      if (j == 8 || j == 24) {  // tan = +-1, slope 2: both exact
        EXPECT_EQ(std::fabs(e.constHi), 1.0);
        EXPECT_EQ(e.constLo, 0.0);
        EXPECT_EQ(e.slopeRest, 0.0);
      } else if (j != 0) {
        EXPECT_EQ(e.constHi, mpfr_get_d(t.v, MPFR_RNDN)) << j;
        mpfr_sub_d(t.v, t.v, e.constHi, MPFR_RNDN);
        EXPECT_EQ(e.constLo, mpfr_get_d(t.v, MPFR_RNDN)) << j;
        mpfr_sub_d(u.v, u.v, e.slopeShort, MPFR_RNDN);
        EXPECT_EQ(e.slopeRest, mpfr_get_d(u.v, MPFR_RNDN)) << j;
      }
    }
    // tan(pi - x) = -tan x: entry 32 - j mirrors entry j (0 and 16 are
    // their own mirrors, with zero constants and even coefficients).
    if (j == 0 || j == 16) continue;
    const TanPi32Entry& m = TanPi32Table[32 - j];
    EXPECT_EQ(BitsOf(m.constHi), BitsOf(-e.constHi)) << j;
    EXPECT_EQ(BitsOf(m.constLo), BitsOf(-e.constLo)) << j;
    EXPECT_EQ(BitsOf(m.slopeShort), BitsOf(e.slopeShort)) << j;
    EXPECT_EQ(BitsOf(m.slopeRest), BitsOf(e.slopeRest)) << j;
    for (int k = 2; k < 16; ++k)
      EXPECT_EQ(BitsOf(Coef(m, k)), BitsOf(k % 2 ? Coef(e, k) : -Coef(e, k))) << j << " " << k;
  }
}

// The expansions of the table reproduce tan near their centres: the
// constant, the slope and the Taylor coefficients evaluated at h = pi/128
// (half the spacing of the centres) against MPFR.
TEST(LargeArgTables, TanPi32ExpansionsMatchTan) {
  for (int j = 0; j < 32; ++j) {
    const TanPi32Entry& e = TanPi32Table[j];
    for (double h : {-M_PI / 128, M_PI / 128}) {
      Mp a, t, p;
      mpfr_const_pi(a.v, MPFR_RNDN);
      mpfr_mul_si(a.v, a.v, j, MPFR_RNDN);
      mpfr_div_ui(a.v, a.v, 32, MPFR_RNDN);
      mpfr_add_d(a.v, a.v, h, MPFR_RNDN);
      mpfr_tan(t.v, a.v, MPFR_RNDN);
      if (e.recipWeight != 0) {  // g = tan + 1/(a - pi/2)
        mpfr_const_pi(p.v, MPFR_RNDN);
        mpfr_div_2ui(p.v, p.v, 1, MPFR_RNDN);
        mpfr_sub(p.v, a.v, p.v, MPFR_RNDN);
        mpfr_ui_div(p.v, 1, p.v, MPFR_RNDN);
        mpfr_add(t.v, t.v, p.v, MPFR_RNDN);
      }
      long double sum = 0;
      for (int k = 15; k >= 2; --k) sum = (sum + Coef(e, k)) * h;
      sum = (sum + e.slopeShort + e.slopeRest) * h;
      sum += static_cast<long double>(e.constHi) + e.constLo;
      const double want = mpfr_get_d(t.v, MPFR_RNDN);
      EXPECT_NEAR(static_cast<double>(sum), want, 2e-16 * std::max(1.0, std::fabs(want)))
          << j << " " << h;
    }
  }
}

// ---- ReduceHalfPi ---------------------------------------------------------------

// |x - (q pi/2 + rHi + rLo)| reduced mod 2 pi, relative to |rHi|, as a
// power of two; also checks that the remainder is within pi/4 (plus a
// rounding margin).
double ReductionError(double x, int32_t q, const double r[2]) {
  Mp d(4096), p(4096), t(4096);
  mpfr_set_d(d.v, x, MPFR_RNDN);
  mpfr_const_pi(p.v, MPFR_RNDN);
  mpfr_mul_si(t.v, p.v, q, MPFR_RNDN);
  mpfr_div_2ui(t.v, t.v, 1, MPFR_RNDN);
  mpfr_sub(d.v, d.v, t.v, MPFR_RNDN);
  mpfr_sub_d(d.v, d.v, r[0], MPFR_RNDN);
  mpfr_sub_d(d.v, d.v, r[1], MPFR_RNDN);
  // d is a multiple of 2 pi plus the error.
  mpfr_mul_2ui(t.v, p.v, 1, MPFR_RNDN);
  mpfr_remainder(d.v, d.v, t.v, MPFR_RNDN);
  if (mpfr_zero_p(d.v)) return -10000;
  return std::log2(std::fabs(mpfr_get_d(d.v, MPFR_RNDN)) / std::fabs(r[0]));
}

void CheckReduction(double x, double relLog2Bound) {
  double r[2];
  const int32_t q = ReduceHalfPi(x, r);
  ASSERT_TRUE(q >= 0 && q <= 3) << x;
  EXPECT_LE(std::fabs(r[0]), 0.7854) << x;
  EXPECT_EQ(r[0] + r[1], r[0]) << x;  // rLo is below half an ulp of rHi
  EXPECT_LE(ReductionError(x, q, r), relLog2Bound) << std::hexfloat << x;
  // -x reduces to the negated remainder and quadrant.
  double rn[2];
  const int32_t qn = ReduceHalfPi(-x, rn);
  EXPECT_EQ(qn, (4 - q) & 3) << x;
  EXPECT_EQ(BitsOf(rn[0]), BitsOf(-r[0])) << x;
  EXPECT_EQ(BitsOf(rn[1]), BitsOf(-r[1])) << x;
}

// The remainder rHi + rLo is accurate to well beyond a double: about 2^-100
// relative in the four-part range, 2^-79 (the error of pi/4 = R1 + R2) in
// the table range; at the arguments closest to a multiple of pi/2 (a
// remainder of 2^-57 for an argument near 2^958) the fixed-point sums of
// the table reduction leave 2^-67. Measured worst: -67.05.
constexpr double kReductionLog2Bound = -66;

TEST(LargeArgReduce, SwitchPointsAndRanges) {
  std::vector<double> xs = {12800.0, 0x1p17, 0x1p23, 0x1p30, 0x1p60, 0x1p1023,
                            DoubleOf(0x7FEFFFFFFFFFFFFFull)};
  for (double t : {0x1p23, 0x1p30}) {
    xs.push_back(std::nextafter(t, 0.0));
    xs.push_back(std::nextafter(t, INFINITY));
  }
  for (double x : Uniform(1, 200, 12800, 0x1p23)) xs.push_back(x);
  for (double x : Uniform(2, 200, 0x1p23, 0x1p30)) xs.push_back(x);
  for (double x : WholeRange(3, 2000))
    if (std::fabs(x) >= 12800) xs.push_back(std::fabs(x));
  for (double x : xs) CheckReduction(x, kReductionLog2Bound);
}

TEST(LargeArgReduce, NearMultiplesOfHalfPi) {
  for (double x : NearHalfPiMultiples(13, 971)) {
    for (double v : {x, std::nextafter(x, 0.0), std::nextafter(x, INFINITY)})
      if (v >= 12800) CheckReduction(v, kReductionLog2Bound);
  }
}

// The classic worst case: 6381956970095103 2^797 lies within 2^-61 of a
// multiple of pi/2, so its remainder needs 61 more bits than the argument
// has; the reduction keeps the full precision of that tiny remainder.
TEST(LargeArgReduce, ClassicWorstCase) {
  const double x = std::ldexp(6381956970095103.0, 797);
  double r[2];
  ReduceHalfPi(x, r);
  EXPECT_LT(std::fabs(r[0]), 0x1p-60);
  CheckReduction(x, kReductionLog2Bound);
  for (Fn f : {Fn::Sin, Fn::Cos, Fn::Tan})
    EXPECT_LE(UlpsOf(f, x, Evaluate(f, x)), BoundOf(f)) << Name(f);
}

// ---- evaluators -------------------------------------------------------------------

TEST(LargeArgEvaluators, SwitchPoints) {
  // sin and cos: no reduction below 2^17, then the four-part, five-part and
  // table reductions from 2^17, 2^23 and 2^30; tan reduces from 12800. The
  // tiny path ends at 2^-252.
  std::vector<double> xs;
  for (double t : {0x1p-252, 12800.0, 0x1p17, 0x1p23, 0x1p30}) {
    double below = t, above = t;
    xs.push_back(t);
    for (int i = 0; i < 8; ++i) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, INFINITY);
      xs.push_back(below);
      xs.push_back(above);
    }
    for (double x : Uniform(static_cast<uint64_t>(t), 100, t * (1 - 1e-6), t * (1 + 1e-6)))
      xs.push_back(x);
  }
  for (Fn f : {Fn::Sin, Fn::Cos, Fn::Tan}) ExpectWithin(f, xs, BoundOf(f), "switch points");
}

TEST(LargeArgEvaluators, LargestDouble) {
  const double xs[] = {DoubleOf(0x7FEFFFFFFFFFFFFFull), DoubleOf(0x7FEFFFFFFFFFFFFEull),
                       0x1p1023, DoubleOf(0x7FDFFFFFFFFFFFFFull)};
  for (Fn f : {Fn::Sin, Fn::Cos, Fn::Tan})
    ExpectWithin(f, std::vector<double>(std::begin(xs), std::end(xs)), BoundOf(f), "largest");
}

TEST(LargeArgEvaluators, NearMultiplesOfHalfPi) {
  std::vector<double> xs;
  for (double x : NearHalfPiMultiples(-1, 971)) {
    xs.push_back(x);
    xs.push_back(std::nextafter(x, 0.0));
    xs.push_back(std::nextafter(x, INFINITY));
  }
  for (Fn f : {Fn::Sin, Fn::Cos, Fn::Tan}) ExpectWithin(f, xs, BoundOf(f), "near k pi/2");
}

// Near an odd multiple of pi/2 tan is large with the sign of the side;
// near a multiple of pi it is small with the sign of the distance.
TEST(LargeArgEvaluators, TanSignNearPolesAndZeros) {
  for (double x : NearHalfPiMultiples(-1, 971)) {
    Mp k(4096), p(4096);
    mpfr_set_d(k.v, x, MPFR_RNDN);
    mpfr_const_pi(p.v, MPFR_RNDN);
    mpfr_div(k.v, k.v, p.v, MPFR_RNDN);
    mpfr_mul_2ui(k.v, k.v, 1, MPFR_RNDN);  // x / (pi/2)
    Mp n(4096);
    mpfr_rint(n.v, k.v, MPFR_RNDN);
    mpfr_sub(k.v, k.v, n.v, MPFR_RNDN);  // signed distance in units of pi/2
    mpz_t nz;
    mpz_init(nz);
    mpfr_get_z(nz, n.v, MPFR_RNDN);
    const bool odd = mpz_odd_p(nz);
    mpz_clear(nz);
    const double t = LargeTan(x);
    if (odd) {
      EXPECT_GT(std::fabs(t), 1e6) << x;
      EXPECT_EQ(std::signbit(t), mpfr_sgn(k.v) > 0) << x;  // -1/y
    } else {
      EXPECT_LT(std::fabs(t), 1e-6) << x;
      EXPECT_EQ(std::signbit(t), mpfr_sgn(k.v) < 0) << x;
    }
  }
}

// Below 12800 tan is not reduced first: its distance to the nearest
// multiple M pi/32 of pi/2 (M a multiple of 16) is formed from the argument
// itself, and 1/ym must stay finite. Every multiple of pi/2 below 12800,
// the doubles nearest to it and their neighbours.
TEST(LargeArgEvaluators, TanNearEveryHalfPiMultipleBelow12800) {
  std::vector<double> xs;
  Mp p, t;
  mpfr_const_pi(p.v, MPFR_RNDN);
  for (int k = 1; k * 1.5707963267948966 < 12800; ++k) {
    mpfr_mul_si(t.v, p.v, k, MPFR_RNDN);
    mpfr_div_2ui(t.v, t.v, 1, MPFR_RNDN);
    const double x = mpfr_get_d(t.v, MPFR_RNDN);
    xs.push_back(x);
    xs.push_back(std::nextafter(x, 0.0));
    xs.push_back(std::nextafter(x, INFINITY));
  }
  for (Fn f : {Fn::Sin, Fn::Cos, Fn::Tan}) ExpectWithin(f, xs, BoundOf(f), "k pi/2 < 12800");
}

TEST(LargeArgEvaluators, Ranges) {
  for (Fn f : {Fn::Sin, Fn::Cos, Fn::Tan}) {
    ExpectWithin(f, Uniform(10, 6000, -0x1p20, 0x1p20), BoundOf(f), "[-2^20, 2^20]");
    ExpectWithin(f, Uniform(11, 3000, 0x1p17, 0x1p30), BoundOf(f), "[2^17, 2^30]");
    ExpectWithin(f, WholeRange(12, 10000), BoundOf(f), "whole finite range");
  }
}

// The worst inputs found by wide sampling.
TEST(LargeArgEvaluators, WorstInputsFound) {
  ExpectWithin(Fn::Sin, {122374.50777178523, 119682.06582183573}, kSinCosBound, "worst found");
  ExpectWithin(Fn::Cos, {123607.58356892939, 119655.35420872424}, kSinCosBound, "worst found");
  ExpectWithin(Fn::Tan, {16354.39407993695, 2.2984337863293557e+49, 40158.242022052553},
               kTanBound, "worst found");
}

TEST(LargeArgEvaluators, SinCosAgreesWithSinAndCos) {
  std::vector<double> xs = WholeRange(20, 3000);
  for (double x : Uniform(21, 1000, -0x1p20, 0x1p20)) xs.push_back(x);
  for (double x : xs) {
    double s, c;
    LargeSinCos(x, &s, &c);
    EXPECT_EQ(BitsOf(s), BitsOf(LargeSin(x))) << x;
    EXPECT_EQ(BitsOf(c), BitsOf(LargeCos(x))) << x;
  }
}

TEST(LargeArgEvaluators, ZerosTinyAndNaN) {
  EXPECT_EQ(BitsOf(LargeSin(-0.0)), 0x8000000000000000ull);
  EXPECT_EQ(BitsOf(LargeSin(0.0)), 0u);
  EXPECT_EQ(BitsOf(LargeTan(-0.0)), 0x8000000000000000ull);
  EXPECT_EQ(BitsOf(LargeTan(0.0)), 0u);
  EXPECT_EQ(LargeCos(0.0), 1.0);
  EXPECT_EQ(LargeCos(-0.0), 1.0);
  double s, c;
  LargeSinCos(-0.0, &s, &c);
  EXPECT_EQ(BitsOf(s), 0x8000000000000000ull);
  EXPECT_EQ(c, 1.0);
  // Below 2^-252: sin x = tan x = x, cos x = 1; subnormals included.
  for (uint64_t bits : {0x0000000000000001ull, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull,
                        0x2F2FFFFFFFFFFFFFull, 0x8000000000000001ull, 0xAF20000000000000ull}) {
    const double x = DoubleOf(bits);
    EXPECT_EQ(BitsOf(LargeSin(x)), bits);
    EXPECT_EQ(BitsOf(LargeTan(x)), bits);
    EXPECT_EQ(LargeCos(x), 1.0);
  }
  // A NaN gives x * x: quiet, payload kept.
  const double nan = DoubleOf(0x7FF4000000012345ull);
  EXPECT_EQ(BitsOf(LargeSin(nan)), 0x7FFC000000012345ull);
  EXPECT_EQ(BitsOf(LargeCos(nan)), 0x7FFC000000012345ull);
  EXPECT_EQ(BitsOf(LargeTan(nan)), 0x7FFC000000012345ull);
  LargeSinCos(nan, &s, &c);
  EXPECT_EQ(BitsOf(s), 0x7FFC000000012345ull);
  EXPECT_EQ(BitsOf(c), 0x7FFC000000012345ull);
}

// Near the points where tan's expansion switches between tangent and
// cotangent entries (a_8 and a_9, 8 pi/32 + pi/64 and so on) and near the
// centres, over a few periods.
TEST(LargeArgEvaluators, TanEntryBoundaries) {
  std::vector<double> xs;
  for (int period = 0; period < 4; ++period)
    for (int half = 1; half < 64; ++half) {
      const double c = (period * 32 + half * 0.5) * M_PI / 32;
      for (double x : Uniform(100 * period + half, 8, c * (1 - 1e-9), c * (1 + 1e-9)))
        xs.push_back(x);
    }
  ExpectWithin(Fn::Tan, xs, kTanBound, "entry boundaries");
}

// ---- element routines and entry points ---------------------------------------------

using Reports = qmtvm::test::ReportCapture;

using Entry32 = void (*)(int32_t, const float*, float*, Status*);
using Entry64 = void (*)(int32_t, const double*, double*, Status*);
using EntrySC32 = void (*)(int32_t, const float*, float*, float*, Status*);
using EntrySC64 = void (*)(int32_t, const double*, double*, double*, Status*);

struct Named32 {
  const char* name;
  Entry32 entry;
  Fn f;
};
struct Named64 {
  const char* name;
  Entry64 entry;
  Fn f;
};
const Named32 kEntries32[] = {
    {"sCos_HA", sCos_HA, Fn::Cos}, {"sCos_LA", sCos_LA, Fn::Cos}, {"sSin_HA", sSin_HA, Fn::Sin},
    {"sSin_LA", sSin_LA, Fn::Sin}, {"sTan_HA", sTan_HA, Fn::Tan}, {"sTan_LA", sTan_LA, Fn::Tan},
};
const Named64 kEntries64[] = {
    {"dCos_HA", dCos_HA, Fn::Cos}, {"dSin_HA", dSin_HA, Fn::Sin},
    {"dTan_HA", dTan_HA, Fn::Tan}, {"dTan_LA", dTan_LA, Fn::Tan},
};

constexpr Status kUntouched = 12;  // a status the routines never write
constexpr uint64_t kDefaultNaN64 = 0xFFF8000000000000ull;
constexpr uint32_t kDefaultNaN32 = 0xFFC00000u;

// Runs fn with the x87 control word set to cw, checks that the word comes
// back, and returns the number of control-word loads made.
template <class F>
uint32_t WithControlWord(uint16_t cw, F fn) {
  const uint16_t saved = qmt::ReadX87ControlWord();
  qmt::WriteX87ControlWord(cw);
  const uint32_t before = qmt::fpenv::ThreadLoadCounters().x87;
  asm volatile("fnclex");
  fn();
  const uint32_t loads = qmt::fpenv::ThreadLoadCounters().x87 - before;
  EXPECT_EQ(qmt::ReadX87ControlWord(), cw);
  qmt::WriteX87ControlWord(saved);
  return loads;
}

bool X87InvalidRaised() { return qmt::ReadX87StatusWord() & 1; }

struct Case32 {
  uint32_t x;
  uint32_t want;  // 0: the evaluator's value rounded to single
  bool report;
};

TEST(LargeArgEntries, SinglePrecision) {
  const Case32 cases[] = {
      {0x7F800000u, kDefaultNaN32, true},   // +inf
      {0xFF800000u, kDefaultNaN32, true},   // -inf
      {0x7FC12345u, 0x7FC12345u, false},    // quiet NaN: kept
      {0x7F812345u, 0x7FC12345u, false},    // signaling NaN: quieted, payload kept
      {0xFFC00001u, 0xFFC00001u, false},
      {0x7149F2CAu, 0, false},  // 1e30
      {0x49742401u, 0, false},  // 1000000.0625
      {0x4B800001u, 0, false},  // 2^24 + 2
      {0x7F7FFFFFu, 0, false},  // the largest float
      {0x3F800000u, 0, false},  // 1
  };
  Reports capture;
  for (const Named32& e : kEntries32) {
    for (const Case32& c : cases) {
      capture.clear();
      float src[3] = {2.0f, FloatOf(c.x), 3.0f};
      float dst[3] = {-1.0f, -1.0f, -1.0f};
      Status status = kUntouched;
      const uint32_t loads = WithControlWord(0x037F, [&] { e.entry(1, src, dst, &status); });
      const float x = src[1];
      const uint32_t want =
          c.want ? c.want : BitsOf(static_cast<float>(Evaluate(e.f, static_cast<double>(x))));
      EXPECT_EQ(BitsOf(dst[1]), want) << e.name << " " << std::hex << c.x;
      EXPECT_EQ(dst[0], -1.0f);
      EXPECT_EQ(dst[2], -1.0f);
      const std::vector<qmt::ErrorRecord> records = capture.records();
      if (c.report) {
        EXPECT_EQ(status, qmt::StatusDomain) << e.name;
        EXPECT_EQ(loads, 0u) << e.name << ": the infinity path keeps the control word";
        EXPECT_TRUE(X87InvalidRaised()) << e.name;
        ASSERT_EQ(records.size(), 1u) << e.name;
        EXPECT_EQ(records[0].code, qmt::StatusDomain);
        EXPECT_EQ(records[0].index, 1);
        EXPECT_EQ(records[0].firstArg, 2.0);
        EXPECT_EQ(records[0].secondArg, 2.0);
        EXPECT_EQ(records[0].firstResult, -1.0);
        EXPECT_EQ(records[0].secondResult, -1.0);
        EXPECT_EQ(records[0].kernelTag, 's');
      } else {
        EXPECT_EQ(status, kUntouched) << e.name << " " << std::hex << c.x;
        EXPECT_EQ(loads, 1u) << e.name << ": a 53-bit word is loaded and restored";
        EXPECT_TRUE(records.empty()) << e.name;
      }
    }
    // Under a 53-bit caller word nothing is loaded.
    float src = 1e30f, dst = 0;
    Status status = kUntouched;
    EXPECT_EQ(WithControlWord(0x027F, [&] { e.entry(0, &src, &dst, &status); }), 0u);
  }
}

TEST(LargeArgEntries, SinglePrecisionZeros) {
  for (const Named32& e : kEntries32) {
    const float src[2] = {0.0f, -0.0f};
    float dst[2];
    Status status = kUntouched;
    e.entry(0, src, dst, &status);
    e.entry(1, src, dst, &status);
    if (e.f == Fn::Cos) {
      EXPECT_EQ(BitsOf(dst[0]), 0x3F800000u) << e.name;
      EXPECT_EQ(BitsOf(dst[1]), 0x3F800000u) << e.name;
    } else {
      EXPECT_EQ(BitsOf(dst[0]), 0u) << e.name;
      EXPECT_EQ(BitsOf(dst[1]), 0x80000000u) << e.name;
    }
    EXPECT_EQ(status, kUntouched);
  }
}

struct Case64 {
  uint64_t x;
  uint64_t want;   // 0: the evaluator's value
  bool report;     // reported (and status 19)
  bool nanStatus;  // the double Tan sets 19 for it without a report
};

TEST(LargeArgEntries, DoublePrecision) {
  const Case64 cases[] = {
      {0x7FF0000000000000ull, kDefaultNaN64, true, false},   // +inf
      {0xFFF0000000000000ull, kDefaultNaN64, true, false},   // -inf
      {0x7FF8000000012345ull, kDefaultNaN64, false, true},   // quiet NaN
      {0xFFF4000000000000ull, kDefaultNaN64, false, true},   // signaling NaN
      // A NaN whose high word is that of an infinity is judged by the high
      // word alone: it is reported as an infinity.
      {0x7FF0000000000001ull, kDefaultNaN64, true, false},
      {0x7E37E43C8800759Cull, 0, false, false},  // 1e300
      {0x7FEFFFFFFFFFFFFFull, 0, false, false},  // the largest double
      {0x40FF400000000000ull, 0, false, false},  // 128000
      {0x3FF0000000000000ull, 0, false, false},  // 1
  };
  Reports capture;
  for (const Named64& e : kEntries64) {
    for (const Case64& c : cases) {
      capture.clear();
      double src[3] = {2.0, DoubleOf(c.x), 3.0};
      double dst[3] = {-1.0, -1.0, -1.0};
      Status status = kUntouched;
      const uint32_t loads = WithControlWord(0x037F, [&] { e.entry(1, src, dst, &status); });
      const uint64_t want = c.want ? c.want : BitsOf(Evaluate(e.f, src[1]));
      EXPECT_EQ(BitsOf(dst[1]), want) << e.name << " " << std::hex << c.x;
      EXPECT_EQ(dst[0], -1.0);
      EXPECT_EQ(dst[2], -1.0);
      const std::vector<qmt::ErrorRecord> records = capture.records();
      const bool finite = c.want == 0;
      EXPECT_EQ(loads, finite ? 1u : 0u) << e.name << " " << std::hex << c.x;
      if (c.report) {
        EXPECT_EQ(status, qmt::StatusDomain) << e.name;
        EXPECT_TRUE(X87InvalidRaised()) << e.name;
        ASSERT_EQ(records.size(), 1u) << e.name;
        EXPECT_EQ(records[0].code, qmt::StatusDomain);
        EXPECT_EQ(records[0].index, 1);
        EXPECT_EQ(records[0].firstArg, 2.0);
        EXPECT_EQ(records[0].secondArg, 2.0);
        EXPECT_EQ(records[0].firstResult, -1.0);
        EXPECT_EQ(records[0].secondResult, -1.0);
        EXPECT_EQ(records[0].kernelTag, 'd');
      } else {
        const bool tanNaN = c.nanStatus && e.f == Fn::Tan;
        EXPECT_EQ(status, tanNaN ? qmt::StatusDomain : kUntouched) << e.name << " " << std::hex << c.x;
        EXPECT_TRUE(records.empty()) << e.name;
      }
    }
  }
}

TEST(LargeArgEntries, DoubleTanZerosAndTinyCopyTheArgument) {
  for (Entry64 entry : {dTan_HA, dTan_LA}) {
    for (uint64_t bits : {0x0000000000000000ull, 0x8000000000000000ull, 0x00000000FFFFFFFFull,
                          0x8000000000000001ull}) {
      const double src = DoubleOf(bits);
      double dst = -1;
      Status status = kUntouched;
      EXPECT_EQ(WithControlWord(0x037F, [&] { entry(0, &src, &dst, &status); }), 0u);
      EXPECT_EQ(BitsOf(dst), bits);
      EXPECT_EQ(status, kUntouched);
    }
  }
  // Sin and Cos take the tiny path of the evaluator instead.
  const double src[2] = {-0.0, DoubleOf(0x8000000000000001ull)};
  double dst[2];
  Status status = kUntouched;
  dSin_HA(0, src, dst, &status);
  dSin_HA(1, src, dst, &status);
  EXPECT_EQ(BitsOf(dst[0]), 0x8000000000000000ull);
  EXPECT_EQ(BitsOf(dst[1]), 0x8000000000000001ull);
  dCos_HA(0, src, dst, &status);
  EXPECT_EQ(dst[0], 1.0);
}

TEST(LargeArgEntries, SinCos) {
  Reports capture;
  const struct {
    const char* name;
    EntrySC32 entry;
  } singles[] = {{"sSinCos_HA", sSinCos_HA}, {"sSinCos_LA", sSinCos_LA}};
  for (const auto& e : singles) {
    const float src[5] = {5.0f, -INFINITY, 1e30f, FloatOf(0x7FC00042u), -0.0f};
    float sn[5] = {-1, -1, -1, -1, -1}, cs[5] = {-2, -2, -2, -2, -2};
    Status status = kUntouched;
    capture.clear();
    for (int i = 1; i < 5; ++i) e.entry(i, src, sn, cs, &status);
    EXPECT_EQ(BitsOf(sn[1]), kDefaultNaN32) << e.name;
    EXPECT_EQ(BitsOf(cs[1]), kDefaultNaN32) << e.name;
    EXPECT_EQ(sn[2], static_cast<float>(LargeSin(1e30f)));
    EXPECT_EQ(cs[2], static_cast<float>(LargeCos(1e30f)));
    EXPECT_EQ(BitsOf(sn[3]), 0x7FC00042u);
    EXPECT_EQ(BitsOf(cs[3]), 0x7FC00042u);
    EXPECT_EQ(BitsOf(sn[4]), 0x80000000u);
    EXPECT_EQ(cs[4], 1.0f);
    EXPECT_EQ(sn[0], -1.0f);
    EXPECT_EQ(cs[0], -2.0f);
    EXPECT_EQ(status, qmt::StatusDomain);
    const std::vector<qmt::ErrorRecord> records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].index, 1);
    EXPECT_EQ(records[0].firstArg, 5.0);
    EXPECT_EQ(records[0].secondArg, 5.0);
    EXPECT_EQ(records[0].firstResult, -1.0);   // the sine array
    EXPECT_EQ(records[0].secondResult, -2.0);  // the cosine array
    EXPECT_EQ(records[0].kernelTag, 's');
  }
  {
    const double src[5] = {5.0, INFINITY, 1e300, DoubleOf(0x7FF8000000000042ull), -0.0};
    double sn[5] = {-1, -1, -1, -1, -1}, cs[5] = {-2, -2, -2, -2, -2};
    Status status = kUntouched;
    capture.clear();
    for (int i = 1; i < 5; ++i) dSinCos_HA(i, src, sn, cs, &status);
    EXPECT_EQ(BitsOf(sn[1]), kDefaultNaN64);
    EXPECT_EQ(BitsOf(cs[1]), kDefaultNaN64);
    EXPECT_EQ(BitsOf(sn[2]), BitsOf(LargeSin(1e300)));
    EXPECT_EQ(BitsOf(cs[2]), BitsOf(LargeCos(1e300)));
    EXPECT_EQ(BitsOf(sn[3]), kDefaultNaN64);
    EXPECT_EQ(BitsOf(cs[3]), kDefaultNaN64);
    EXPECT_EQ(BitsOf(sn[4]), 0x8000000000000000ull);
    EXPECT_EQ(cs[4], 1.0);
    EXPECT_EQ(status, qmt::StatusDomain);
    const std::vector<qmt::ErrorRecord> records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].index, 1);
    EXPECT_EQ(records[0].firstResult, -1.0);
    EXPECT_EQ(records[0].secondResult, -2.0);
    EXPECT_EQ(records[0].kernelTag, 'd');
  }
}

// The single-precision routines round the double evaluation once more: the
// results stay within half an ulp of single plus a trace.
TEST(LargeArgEntries, SinglePrecisionAccuracy) {
  uint64_t seed = 77;
  for (const Named32& e : kEntries32) {
    double worst = 0, worstX = 0;
    for (int i = 0; i < 4000; ++i) {
      const float x = FloatOf(static_cast<uint32_t>(NextRandom(seed)) & 0x7FFFFFFFu);
      if (!std::isfinite(x)) continue;
      float dst;
      Status status = kUntouched;
      e.entry(0, &x, &dst, &status);
      const double u = UlpsOf(e.f, x, dst, true);
      if (u > worst) worst = u, worstX = x;
    }
    EXPECT_LE(worst, 0.501) << e.name << " worst at " << worstX;
  }
}

}  // namespace
