// Complex Pow and Powx: the power's own blocks (the arc tangent, cosine and
// sine in degrees, the real power with its exact integer path, the
// reciprocal square root) at their edges and against MPFR, the scalar
// routine's exact rotations and special operands through the exports of
// both types, the kernels of both shapes (classes, the complex single
// results as the rounded complex double ones, the exponent by value,
// in-place calls), and the exports against MPC near the places where the
// method changes.
#include <gtest/gtest.h>
#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "complex/complex_routines.h"
#include "complex/ext.h"
#include "complex/ext_pow.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "reference.h"
#include "complex_checks.h"
#include "ext_ulps.h"
#include "registry.h"

namespace {

using qmt::cx::ext;

using namespace qmtvm::complex_checks;

// ---- the blocks at their edges ------------------------------------------------

// sin or cos of d degrees rounded to extended, from MPFR.
ext WholeDegrees(int d, bool sine) {
  // The angle d pi / 180 is carried to 256 bits, so the mpfr_get_ld at the end is the only
  // rounding that matters in the 64-bit result. At a multiple of 90 degrees the rounded pi would
  // leave a tiny residue in place of a zero, so the tables write 0 and 1 as literals there and
  // call this only for angles such as 8, 12, 16 and 34.
  mpfr_t a;
  mpfr_init2(a, 256);
  mpfr_const_pi(a, MPFR_RNDN);
  mpfr_mul_si(a, a, d, MPFR_RNDN);
  mpfr_div_ui(a, a, 180, MPFR_RNDN);
  if (sine)
    mpfr_sin(a, a, MPFR_RNDN);
  else
    mpfr_cos(a, a, MPFR_RNDN);
  const ext v = mpfr_get_ld(a, MPFR_RNDN);
  mpfr_clear(a);
  return v;
}
// 2^e 180/pi rounded once to the extended format (subnormals included).
ext DegreesOfRatio(long e) {
  // For a tiny ratio q the arc tangent equals q to far beyond 64 bits, so q = 2^e in degrees is
  // 2^e times 180/pi. Scaling by a power of two is exact in MPFR's wide exponent range, which
  // leaves the conversion at the end as the single rounding. With e = -16400 the value is about
  // 2^-16394, below the smallest normal 2^-16382, and only some 51 bits remain.
  mpfr_t a;
  mpfr_init2(a, 256);
  mpfr_const_pi(a, MPFR_RNDN);
  mpfr_ui_div(a, 180, a, MPFR_RNDN);
  mpfr_mul_2si(a, a, e, MPFR_RNDN);
  const ext v = mpfr_get_ld(a, MPFR_RNDN);
  mpfr_clear(a);
  return v;
}

using qmt::cx::Atan2DegreesExtended;
using qmt::cx::CosDegreesExtended;
using qmt::cx::PowRealExtended;
using qmt::cx::RecipSqrtExtended;
using qmt::cx::SinDegreesExtended;

// The sign of a zero y chooses the side of the cut: (+0, -0) is 180 and (-0, -8) is -180, and an
// infinite operand acts as a direction, so (-inf, -inf) is -135. These angles must come out
// exactly, because the power multiplies them by the exponent and relies on whole multiples of 90
// for its exact rotations. The row with 2^-16440 over 2^100 has a quotient near 2^-16534 in
// degrees, under half the smallest subnormal, so only the sign survives.
TEST(ComplexPowBlocks, DegreeAnglesAreExactOnTheAxesAndDiagonals) {
  const ext inf = qmt::cx::Infinity();
  RunBlockCases({
      {"atan2d(+0, +0)", [] { return Atan2DegreesExtended(0.0L, 0.0L); }, 0.0L, 0},
      {"atan2d(-0, +3)", [] { return Atan2DegreesExtended(-0.0L, 3.0L); }, -0.0L, 0},
      {"atan2d(+0, -0)", [] { return Atan2DegreesExtended(0.0L, -0.0L); }, 180.0L, 0},
      {"atan2d(-0, -8)", [] { return Atan2DegreesExtended(-0.0L, -8.0L); }, -180.0L, 0},
      {"atan2d(5, 0)", [] { return Atan2DegreesExtended(5.0L, 0.0L); }, 90.0L, 0},
      {"atan2d(-5, -0)", [] { return Atan2DegreesExtended(-5.0L, -0.0L); }, -90.0L, 0},
      {"atan2d(inf, inf)", [inf] { return Atan2DegreesExtended(inf, inf); }, 45.0L, 0},
      {"atan2d(-inf, -inf)", [inf] { return Atan2DegreesExtended(-inf, -inf); }, -135.0L, 0},
      {"atan2d(inf, 1)", [inf] { return Atan2DegreesExtended(inf, 1.0L); }, 90.0L, 0},
      {"atan2d(1, inf)", [inf] { return Atan2DegreesExtended(1.0L, inf); }, 0.0L, 0},
      {"atan2d(-1, -inf)", [inf] { return Atan2DegreesExtended(-1.0L, -inf); }, -180.0L, 0},
      {"atan2d(3.7, 3.7)", [] { return Atan2DegreesExtended(3.7L, 3.7L); }, 45.0L, 0},
      {"atan2d(2^-1000, -2^-1000)", [] { return Atan2DegreesExtended(0x1p-1000L, -0x1p-1000L); }, 135.0L, 0},
      {"atan2d(-1e300, -1e300)", [] { return Atan2DegreesExtended(-1e300L, -1e300L); }, -135.0L, 0},
      {"atan2d(NaN, 1)", [] { return Atan2DegreesExtended(kNaN, 1.0L); }, kNaN, 0},
      {"atan2d(1, 2^-80): 90 - tiny", [] { return Atan2DegreesExtended(1.0L, 0x1p-80L); }, 90.0L, kPE},
      {"atan2d(2^-80, -1): 180 - tiny", [] { return Atan2DegreesExtended(0x1p-80L, -1.0L); }, 180.0L, kPE},
      // Far below the axis: the quotient in degrees, formed in two parts.
      {"atan2d(2^-16000, 2^100)", [] { return Atan2DegreesExtended(0x1p-16000L, 0x1p100L) > 0 ? 1.0L : 0.0L; },
       1.0L, 0},
      {"atan2d(-2^-16440, 2^100): a signed zero", [] { return Atan2DegreesExtended(-0x1p-16440L, 0x1p100L); },
       -0.0L, kUE | kPE},
      // In the top binades of the subnormal range: rounded once.
      {"atan2d(2^-16300, 2^100)", [] { return Atan2DegreesExtended(0x1p-16300L, 0x1p100L); },
       DegreesOfRatio(-16400), kUE | kPE},
  });
}

// Reduction modulo 360 needs no pi and is exact for an argument of any size. From 2^3 upward the
// powers of two repeat modulo 360 every 12 exponents, since 2^12 = 4096 = 91 * 45 + 1: 64 = 5 * 12
// + 4 gives 2^4 = 16, and 70 = 5 * 12 + 10 gives 1024 - 720 = 304. The sum 2^64 + 90 is
// representable because the spacing there is 2. A zero sine takes the sign of its argument, while
// a zero cosine is +0.
TEST(ComplexPowBlocks, DegreeCosineAndSineAreExactAtMultiplesOfNinety) {
  const ext inf = qmt::cx::Infinity();
  RunBlockCases({
      {"cosd 0", [] { return CosDegreesExtended(0.0L); }, 1.0L, 0},
      {"sind -0", [] { return SinDegreesExtended(-0.0L); }, -0.0L, 0},
      {"cosd 90", [] { return CosDegreesExtended(90.0L); }, 0.0L, 0},
      {"sind 90", [] { return SinDegreesExtended(90.0L); }, 1.0L, 0},
      {"cosd 180", [] { return CosDegreesExtended(180.0L); }, -1.0L, 0},
      {"sind 180", [] { return SinDegreesExtended(180.0L); }, 0.0L, 0},
      {"sind -180", [] { return SinDegreesExtended(-180.0L); }, -0.0L, 0},
      {"cosd -270", [] { return CosDegreesExtended(-270.0L); }, 0.0L, 0},
      {"sind 270", [] { return SinDegreesExtended(270.0L); }, -1.0L, 0},
      {"cosd 360", [] { return CosDegreesExtended(360.0L); }, 1.0L, 0},
      {"sind 720", [] { return SinDegreesExtended(720.0L); }, 0.0L, 0},
      {"cosd 9e15 (a multiple of 360)", [] { return CosDegreesExtended(9e15L); }, 1.0L, 0},
      {"sind 2^60 - 46 (2^60 = 136 mod 360)", [] { return SinDegreesExtended(0x1p60L + 90 - 136); }, 1.0L, 0},
      // 2^64 = 16, 2^100 = 16, 3 2^70 = 192, 2^16383 = 8, 2^70 = 304 (mod 360).
      {"sind 2^64 = sind 16", [] { return SinDegreesExtended(0x1p64L); }, WholeDegrees(16, true), 0},
      {"cosd -2^100 = cosd 16", [] { return CosDegreesExtended(-0x1p100L); }, WholeDegrees(16, false), 0},
      {"sind -3 2^70 = -sind 192 = sind 12", [] { return SinDegreesExtended(-3 * 0x1p70L); },
       WholeDegrees(12, true), 0},
      {"cosd 2^16383 = cosd 8", [] { return CosDegreesExtended(0x1p16383L); }, WholeDegrees(8, false), 0},
      {"sind 2^70 = sind 304 = -cosd 34", [] { return SinDegreesExtended(0x1p70L); }, -WholeDegrees(34, false), 0},
      {"cosd (2^64 + 90) = -sind 16", [] { return CosDegreesExtended(0x1p64L + 90); },
       -WholeDegrees(16, true), 0},
      {"sind 2^-80", [] { return SinDegreesExtended(0x1p-80L) > 0 ? 1.0L : 0.0L; }, 1.0L, kPE},
      {"cosd 2^-80", [] { return CosDegreesExtended(0x1p-80L); }, 1.0L, kPE},
      {"cosd inf", [inf] { return CosDegreesExtended(inf); }, kNaN, kIE},
      {"sind -inf", [inf] { return SinDegreesExtended(-inf); }, kNaN, kIE},
      {"sind NaN", [] { return SinDegreesExtended(kNaN); }, kNaN, 0},
  });
}

// The first rows check both values and flags on the integer path, where a short significand keeps
// the products exact: 7^22 needs 62 bits and must not signal inexact. 3^40 would also fit 64 bits,
// yet it is expected through the general path, hence the tolerance of 2^-62 and the inexact flag.
// The subnormal 2^-16439 has significand field 0x40, as 2^6 units of 2^-16445. For parity, 2^63 +
// 1 is still a representable odd number, while from 2^64 on the spacing is at least 2 and every
// value is even.
TEST(ComplexPowBlocks, RealPowerSpecialOperandsAndExactPowers) {
  const ext inf = qmt::cx::Infinity();
  RunBlockCases({
      // The exact integer path: 3 has 2 significant bits, B(20) = 3.
      {"3^20", [] { return PowRealExtended(3.0L, 20.0L); }, 3486784401.0L, 0},
      {"-2^3", [] { return PowRealExtended(-2.0L, 3.0L); }, -8.0L, 0},
      {"(-1.5)^-3", [] { return PowRealExtended(-1.5L, -3.0L); }, -8.0L / 27, kPE},
      {"7^22 (B(22) = 3 bits)", [] { return PowRealExtended(7.0L, 22.0L); }, 3909821048582988049.0L, 0},
      {"(1 + 2^-46)^2 (47 bits)", [] { return PowRealExtended(1 + 0x1p-46L, 2.0L); },
       1 + 0x1p-45L + 0x1p-92L, kPE},  // 1 + 2^-45 + 2^-92 rounds to 64 bits
      {"2^-1000 ^ 16 = 2^-16000", [] { return PowRealExtended(0x1p-1000L, 16.0L); }, 0x1p-16000L, 0},
      {"2^-967 ^ 17 = 2^-16439, subnormal", [] { return PowRealExtended(0x1p-967L, 17.0L); },
       qmt::cx::FromFields(0, 0x0000000000000040ull), 0},
      {"2^1000 ^ 17: overflow", [] { return PowRealExtended(0x1p1000L, 17.0L); }, kInf, kOE | kPE},
      {"(-2^1000)^-17: -0, underflow", [] { return PowRealExtended(-0x1p1000L, -17.0L); }, -0.0L, kUE | kPE},
      {"3^40: the general path", [] { return std::fabs(PowRealExtended(3.0L, 40.0L) / 12157665459056928801.0L - 1) < 0x1p-62L ? 1.0L : 0.0L; },
       1.0L, kPE},
      // C99 pow's special operands.
      {"NaN^0", [] { return PowRealExtended(kNaN, 0.0L); }, 1.0L, 0},
      {"1^NaN", [] { return PowRealExtended(1.0L, kNaN); }, 1.0L, 0},
      {"2^NaN", [] { return PowRealExtended(2.0L, kNaN); }, kNaN, 0},
      {"-2^0.5: invalid", [] { return PowRealExtended(-2.0L, 0.5L); }, kNaN, kIE},
      {"+0^-inf: divide-by-zero", [inf] { return PowRealExtended(0.0L, -inf); }, kInf, kZE},
      {"-0^-inf", [inf] { return PowRealExtended(-0.0L, -inf); }, kInf, kZE},
      {"-0^3", [] { return PowRealExtended(-0.0L, 3.0L); }, -0.0L, 0},
      {"-0^-3: -inf, divide-by-zero", [] { return PowRealExtended(-0.0L, -3.0L); }, -kInf, kZE},
      {"-0^-4", [] { return PowRealExtended(-0.0L, -4.0L); }, kInf, kZE},
      {"+0^0.5", [] { return PowRealExtended(0.0L, 0.5L); }, 0.0L, 0},
      {"-inf^3", [inf] { return PowRealExtended(-inf, 3.0L); }, -kInf, 0},
      {"-inf^-3", [inf] { return PowRealExtended(-inf, -3.0L); }, -0.0L, 0},
      {"-inf^2.5", [inf] { return PowRealExtended(-inf, 2.5L); }, kInf, 0},
      {"-1^inf", [inf] { return PowRealExtended(-1.0L, inf); }, 1.0L, 0},
      {"0.5^inf", [inf] { return PowRealExtended(0.5L, inf); }, 0.0L, 0},
      {"0.5^-inf", [inf] { return PowRealExtended(0.5L, -inf); }, kInf, 0},
      {"-3^-inf", [inf] { return PowRealExtended(-3.0L, -inf); }, 0.0L, 0},
      {"-1^-7", [] { return PowRealExtended(-1.0L, -7.0L); }, -1.0L, 0},
      {"-2^2^64 (even)", [] { return PowRealExtended(-2.0L, 0x1p64L); }, kInf, kOE | kPE},
      {"-0.5^(2^63 + 1) (odd)", [] { return PowRealExtended(-0.5L, 0x1p63L + 1); }, -0.0L, kUE | kPE},
      {"4^0.5", [] { return PowRealExtended(4.0L, 0.5L); }, 2.0L, 0},
      {"4^-0.5", [] { return PowRealExtended(4.0L, -0.5L); }, 0.5L, 0},
      {"x^-1", [] { return PowRealExtended(-4.0L, -1.0L); }, -0.25L, 0},
      {"e^2^-9000: 1 + tiny", [] { return PowRealExtended(2.0L, 0x1p-9000L); }, 1.0L, kPE},
      {"2^1e6: overflow", [] { return PowRealExtended(2.0L, 1e6L); }, kInf, kOE | kPE},
      {"0.5^1e6: underflow", [] { return PowRealExtended(0.5L, 1e6L); }, 0.0L, kUE | kPE},
      {"1.5^30000: overflow in the exponential", [] { return PowRealExtended(1.5L, 30000.5L); }, kInf, kOE | kPE},
      {"rsqrt 2^-16000", [] { return RecipSqrtExtended(0x1p-16000L); }, 0x1p8000L, 0},
      {"rsqrt 2^16000", [] { return RecipSqrtExtended(0x1p16000L); }, 0x1p-8000L, 0},
  });
}

struct BlockAccuracy {
  // One row of the accuracy table. Both callables take two operands so that blocks of one and of
  // two arguments share a loop; the one-argument rows ignore the second operand, and their
  // samplers set it to 0. The exact callable receives unrounded copies of the sampled operands and
  // writes the reference into its first argument at that argument's precision.
  const char* what;
  std::function<ext(ext, ext)> f;
  std::function<void(mpfr_ptr, mpfr_srcptr, mpfr_srcptr)> exact;
  std::function<std::pair<ext, ext>(std::mt19937_64&)> sample;
  double bound;  // extended ulps
};

ext Uniform(std::mt19937_64& rng, double lo, double hi) {
  // Dropping one bit leaves a 63-bit integer, which converts to extended exactly, so the fraction
  // lies in [0, 1) in steps of 2^-63. The interval's width is formed in double before it is
  // widened.
  return static_cast<ext>(lo) + static_cast<ext>(hi - lo) * (static_cast<ext>(rng() >> 1) * 0x1p-63L);
}
// A positive value log-uniform over [2^lo, 2^hi] with a full 64-bit significand.
ext LogUniform(std::mt19937_64& rng, int lo, int hi) {
  // The significand 1 + k 2^-63 is exact in extended and lies in [1, 2), and the exponent is drawn
  // from lo to hi - 1, so hi must exceed lo or the remainder divides by zero. For exponents below
  // -16382 the scaling rounds to a subnormal; that does no harm, since block and reference are
  // both given the rounded value.
  const ext m = 1 + static_cast<ext>(rng() >> 1) * 0x1p-63L;
  return std::ldexp(m, lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo)));
}

void DegreesToRadians(mpfr_ptr r, mpfr_srcptr t) {
  // Pi carries 64 bits more than the result, so the conversion adds an error of only a few units
  // in the last place of r. That margin matters near the zeros of the sine: an extended angle next
  // to 180 can differ from it by 2^-56 degrees, giving a sine near 2^-62, which a 320-bit angle
  // still resolves with some 250 good bits.
  mpfr_t pi;
  mpfr_init2(pi, mpfr_get_prec(r) + 64);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_mul(r, t, pi, MPFR_RNDN);
  mpfr_div_ui(r, r, 180, MPFR_RNDN);
  mpfr_clear(pi);
}

TEST(ComplexPowBlocks, AccuracyAgainstMpfr) {
  // Each row pairs a sampler with the region where a block is hardest. The bounds allow for the
  // final rounding, at most half an ulp, plus the block's own error. They are looser for the far
  // arc tangents and for powers at the ends of the range.
  const std::vector<BlockAccuracy> rows = {
      {"atan2d near the diagonal", [](ext y, ext x) { return Atan2DegreesExtended(y, x); },
       [](mpfr_ptr r, mpfr_srcptr y, mpfr_srcptr x) {
         // The reference takes the arc tangent in radians first and converts afterwards, so the
         // quadrant and sign come from MPFR. Pi at 400 bits is finer than the 320-bit result, and
         // the two scaling steps cost only a few units in the 320th bit.
         mpfr_atan2(r, y, x, MPFR_RNDN);
         mpfr_t pi;
         mpfr_init2(pi, 400);
         mpfr_const_pi(pi, MPFR_RNDN);
         mpfr_mul_ui(r, r, 180, MPFR_RNDN);
         mpfr_div(r, r, pi, MPFR_RNDN);
         mpfr_clear(pi);
       },
       [](std::mt19937_64& g) { return std::pair<ext, ext>{Uniform(g, -3, 3), Uniform(g, -3, 3)}; }, 1.5},
      {"atan2d far from it", [](ext y, ext x) { return Atan2DegreesExtended(y, x); },
       [](mpfr_ptr r, mpfr_srcptr y, mpfr_srcptr x) {
         mpfr_atan2(r, y, x, MPFR_RNDN);
         mpfr_t pi;
         mpfr_init2(pi, 400);
         mpfr_const_pi(pi, MPFR_RNDN);
         mpfr_mul_ui(r, r, 180, MPFR_RNDN);
         mpfr_div(r, r, pi, MPFR_RNDN);
         mpfr_clear(pi);
       },
       [](std::mt19937_64& g) {
         // The two exponents are drawn independently, so the ratio of the parts runs from about
         // 2^-2200 to 2^2200, and most samples lie close to 0, 90 or 180 degrees. The random signs
         // then spread them over all four quadrants.
         const ext y = LogUniform(g, -1100, 1100), x = LogUniform(g, -1100, 1100);
         return std::pair<ext, ext>{(g() & 1) ? -y : y, (g() & 1) ? -x : x};
       },
       2.0},
      {"cosd", [](ext t, ext) { return CosDegreesExtended(t); },
       [](mpfr_ptr r, mpfr_srcptr t, mpfr_srcptr) { DegreesToRadians(r, t); mpfr_cos(r, r, MPFR_RNDN); },
       [](std::mt19937_64& g) { return std::pair<ext, ext>{Uniform(g, -2000, 2000), 0}; }, 1.5},
      {"sind", [](ext t, ext) { return SinDegreesExtended(t); },
       [](mpfr_ptr r, mpfr_srcptr t, mpfr_srcptr) { DegreesToRadians(r, t); mpfr_sin(r, r, MPFR_RNDN); },
       [](std::mt19937_64& g) { return std::pair<ext, ext>{Uniform(g, -2000, 2000), 0}; }, 1.5},
      {"sind of large and small angles", [](ext t, ext) { return SinDegreesExtended(t); },
       [](mpfr_ptr r, mpfr_srcptr t, mpfr_srcptr) { DegreesToRadians(r, t); mpfr_sin(r, r, MPFR_RNDN); },
       [](std::mt19937_64& g) { return std::pair<ext, ext>{LogUniform(g, -80, 62), 0}; }, 1.5},
      {"pow over [2^-20, 2^20] x [-40, 40]", [](ext x, ext y) { return PowRealExtended(x, y); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_pow(r, x, y, MPFR_RNDN); },
       [](std::mt19937_64& g) { return std::pair<ext, ext>{LogUniform(g, -20, 20), Uniform(g, -40, 40)}; }, 1.5},
      {"pow near 1 with long exponents", [](ext x, ext y) { return PowRealExtended(x, y); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_pow(r, x, y, MPFR_RNDN); },
       [](std::mt19937_64& g) {
         // The exponent is scaled by 1/d because ln(1 + d) is close to d: the product y ln x then
         // stays near 5000 in size at most, about 2^7200, well inside the range. Any relative
         // error in a logarithm as small as 2^-60 is multiplied back up by y, so this row tests
         // the logarithm near its zero.
         const ext d = LogUniform(g, -60, -3);
         return std::pair<ext, ext>{(g() & 1) ? 1 + d : 1 - d, Uniform(g, -1, 1) * (5000 / d)};
       },
       1.5},
      {"pow with results near the ends of the range", [](ext x, ext y) { return PowRealExtended(x, y); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_pow(r, x, y, MPFR_RNDN); },
       [](std::mt19937_64& g) {
         // Dividing by ln x aims the result at e^11350 or e^-11390. The largest extended value is
         // just under e^11356.5 and the smallest subnormal is near e^-11398.8, so the targets sit
         // just inside each end, the lower one among the subnormals. The offset of up to 1 in the
         // exponent moves the result by up to a factor x either way, so some samples fall outside,
         // and the loop skips those.
         const ext x = LogUniform(g, -1000, 1000);
         const ext l = std::log(x);
         return std::pair<ext, ext>{x, ((g() & 1) ? 11350 : -11390) / l + Uniform(g, -1, 1)};
       },
       2.0},
      {"rsqrt", [](ext x, ext) { return RecipSqrtExtended(x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_rec_sqrt(r, x, MPFR_RNDN); },
       [](std::mt19937_64& g) { return std::pair<ext, ext>{LogUniform(g, -16440, 16380), 0}; }, 1.0},
  };
  // A fixed seed makes a failure repeatable. One generator serves all rows in turn, so adding a
  // row, or changing how many draws a sampler makes, changes the operands of the rows after it.
  std::mt19937_64 rng(2024);
  mpfr_t mx, my, r;
  // At 320 bits the 64-bit operands are held exactly, so the error measured is that of the block
  // alone. The argument list is variadic, and the cast matters: the terminator must be passed as a
  // pointer, which a bare null constant does not guarantee.
  mpfr_inits2(320, mx, my, r, static_cast<mpfr_ptr>(nullptr));
  for (const BlockAccuracy& row : rows) {
    SCOPED_TRACE(row.what);
    double worst = 0;
    ext worstA = 0, worstB = 0;
    for (int i = 0; i < 3000; ++i) {
      const auto [a, b] = row.sample(rng);
      ext got;
      {
        // The guard's scope holds the block's call and nothing else, so it has ended before the
        // MPFR conversions and the reference computation begin.
        qmt::X87Guard64 guard;
        got = row.f(a, b);
      }
      mpfr_set_ld(mx, a, MPFR_RNDN);
      mpfr_set_ld(my, b, MPFR_RNDN);
      row.exact(r, mx, my);
      // Beyond the extended range the block gives an infinity or a zero.
      if (mpfr_get_exp(r) > 16384 || (mpfr_regular_p(r) && mpfr_get_exp(r) < -16444)) continue;
      // MPFR puts the significand in [1/2, 1), so exponent 16384 is the top extended binade,
      // starting at 2^16383, and -16444 is that of the smallest subnormal 2^-16445. Only
      // references within these limits reach the measurement.
      const double e = ExtUlps(got, r);
      if (e > worst) worst = e, worstA = a, worstB = b;
    }
    // Only the worst sample of a row is reported. The hexadecimal form shows the bits of the
    // operands without decimal rounding, so a failing pair can be copied into a single call.
    EXPECT_LE(worst, row.bound) << std::hexfloat << "at " << worstA << ", " << worstB;
  }
  mpfr_clears(mx, my, r, static_cast<mpfr_ptr>(nullptr));
}

// ---- the scalar routine through the exports -------------------------------------

const qmtvm::ExportInfo& Export(const std::string& name) {
  // The helper returns a reference, so googletest's fatal assertions, which need a void function,
  // cannot be used here. The exception ends the calling test as a failure before a null pointer is
  // dereferenced.
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  if (!e) throw std::runtime_error("no export " + name);
  return *e;
}

qmt64fc Pow64(qmt64fc z, qmt64fc w, const char* cls = "A53") {
  // This is an array call of length one, with the bases first, the exponents second and the
  // destination third; the sixth argument carries a by-value exponent and is null for Pow. An
  // error return writes nothing, so the result would then stay at the zeros set here.
  qmt64fc r{};
  qmtvm::Call(Export(std::string("qmtsPow_64fc_") + cls), &z, &w, &r, nullptr, nullptr, 1);
  return r;
}
qmt32fc Pow32(qmt32fc z, qmt32fc w, const char* cls = "A24") {
  qmt32fc r{};
  qmtvm::Call(Export(std::string("qmtsPow_32fc_") + cls), &z, &w, &r, nullptr, nullptr, 1);
  return r;
}

struct PowCase {
  // One row states z^w for both types. The expected parts are doubles; for the float call the
  // operands and the expected parts are rounded to float, so an operand that is not a float would
  // pose a different problem there.
  qmt64fc z, w;
  double re, im;    // the result (NaN: any NaN)
  uint16_t flags;   // invalid, divide-by-zero, overflow, underflow of the complex double call
  bool doubleOnly;  // the operands are not floats, or the float call has another result
};

constexpr double kCosLn2 = 0.7692389013639721, kSinLn2 = 0.6389612763136348;  // cos and sin of ln 2
constexpr double kRootHalf = 0.7071067811865476;

TEST(ComplexPowValues, ExactRotationsAndSpecialOperands) {
  // The angle of the base in degrees times the exponent gives the rotation. For (-8, +0)^2 it is
  // 180 * 2 = 360, whose sine is +0, and for (-8, -0) it is -360 with sine -0, so the sign of the
  // zero carries through. For (-1)^0.5 it is 90, whose cosine is exactly 0, where radians would
  // leave about 6e-17. For (2 + 3i)^0 the sign comes from ln 13 + 0.983 = 3.548, which is past pi
  // and so has a negative sine; for 1 + i it comes from 0.693 + 0.785 = 1.479 and is positive.
  const std::vector<PowCase> cases = {
      // Negative and imaginary bases: rotations by exact multiples of 90 degrees.
      {{-8, 0}, {2, 0}, 64, 0, 0, false},
      {{-8, -0.0}, {2, 0}, 64, -0.0, 0, false},
      {{-1, 0}, {0.5, 0}, 0, 1, 0, false},
      {{0, 1}, {2, 0}, -1, 0, 0, false},
      {{0, 2}, {3, 0}, 0, -8, 0, false},
      {{-2, 0}, {3, 0}, -8, 0, 0, false},
      {{1, 1}, {2, 0}, 0, 2, 0, false},
      {{0, -1}, {0.5, 0}, kRootHalf, -kRootHalf, 0, false},
      {{1, 2}, {3, 0}, -11, -2, 0, false},  // (1 + 2i)^3, rounded
      // Real bases and exponents keep the base's imaginary zero.
      {{3, 0}, {2, 0}, 9, 0, 0, false},
      {{3, -0.0}, {2, 0}, 9, -0.0, 0, false},
      {{2, 0}, {0, 0}, 1, 0, 0, false},
      {{kNaN, 0}, {0, 0}, 1, 0, 0, false},
      {{2, 0}, {kNaN, 0}, kNaN, 0, 0, false},
      {{0, 0}, {2, 0}, 0, 0, 0, false},
      {{0, 0}, {-2, 0}, kInf, 0, kZE, false},
      {{-0.0, 0}, {-1, 0}, -kInf, 0, kZE, false},
      {{kInf, 0}, {2, 0}, kInf, 0, 0, false},
      {{-kInf, 0}, {3, 0}, -kInf, kNaN, kIE, false},  // inf times sin 540 degrees = inf * 0
      // A subnormal result, exact: no underflow (the final signal is not
      // raised for the power). The float call differs: 2^-1070 is 0 there.
      {{2, 0}, {-1070, 0}, 0x1p-1070, 0, 0, true},
      // w = 0 with a complex base: 1 and a zero with the sign of sin(ln|z|^2 + arg z).
      {{2, 3}, {0, 0}, 1, -0.0, 0, false},
      {{1, 1}, {0, 0}, 1, 0, 0, false},
      // A real base with v != 0.
      {{2, 0}, {0, 1}, kCosLn2, kSinLn2, 0, false},
      {{-2, 0}, {0, 1}, 0.03324182700885665, 0.02761202036833301, 0, false},  // e^-pi (cos ln 2 + i sin ln 2)
      // A zero base with a complex exponent: the base itself.
      {{0, 0}, {0, 1}, 0, 0, 0, false},
      {{-0.0, 0}, {1, 1}, -0.0, 0, 0, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const PowCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + ": (" + std::to_string(c.z.re) + ", " + std::to_string(c.z.im) +
                 ")^(" + std::to_string(c.w.re) + ", " + std::to_string(c.w.im) + ")");
    // The exception flags are sticky, so they are cleared after the trace text is built, whose
    // formatting could raise some, and read straight after the call, before the comparisons and
    // their output.
    ClearFlags();
    const qmt64fc r = Pow64(c.z, c.w);
    const uint16_t flags = Flags();
    EXPECT_TRUE(SameDouble(r.re, c.re)) << "64fc re " << std::hexfloat << r.re << " want " << c.re;
    EXPECT_TRUE(SameDouble(r.im, c.im)) << "64fc im " << std::hexfloat << r.im << " want " << c.im;
    EXPECT_EQ(flags & kChecked, c.flags & kChecked) << "raised " << FlagNames(flags);
    if (c.doubleOnly) continue;
    // The same row is repeated in single precision, with the expected double parts rounded to
    // float. The flags of this call are not compared, since rounding to float can raise ones the
    // double call does not.
    const qmt32fc f = Pow32({static_cast<float>(c.z.re), static_cast<float>(c.z.im)},
                            {static_cast<float>(c.w.re), static_cast<float>(c.w.im)});
    EXPECT_TRUE(SameFloat(f.re, static_cast<float>(c.re))) << "32fc re " << std::hexfloat << f.re;
    EXPECT_TRUE(SameFloat(f.im, static_cast<float>(c.im))) << "32fc im " << std::hexfloat << f.im;
  }
}

// The complex single exports round the complex double result, and signal
// a subnormal part as every complex single export does.
TEST(ComplexPowValues, SingleSubnormalPartSignalsUnderflow) {
  // 2^-140 lies below the smallest normal float 2^-126 but is a multiple of 2^-149, so the float
  // result is exact and underflow is still expected.
  ClearFlags();
  const qmt32fc f = Pow32({2.0f, 0.0f}, {-140.0f, 0.0f});
  EXPECT_EQ(f.re, 0x1p-140f);
  EXPECT_TRUE(Flags() & kUE);
  // Without this second clear, the sticky underflow from the float call would be seen again after
  // the double call. The same power is a normal double, so there the flag must stay down.
  ClearFlags();
  const qmt64fc d = Pow64({2.0, 0.0}, {-140.0, 0.0});
  EXPECT_EQ(d.re, 0x1p-140);
  EXPECT_FALSE(Flags() & kUE);
}

// Normwise error against MPC, |got - exact| in units of the last place of
// |exact|, near the places where the method changes: bases near the unit
// circle with long exponents, integer and half-integer exponents of
// complex bases, real exponents, negative bases, tiny and huge bases.
struct PowBox {
  // A named region of operands with a sampler that returns the base first and the exponent second.
  // There is no bound per region, because one limit holds for all of them.
  const char* what;
  std::function<std::pair<qmt64fc, qmt64fc>(std::mt19937_64&)> sample;
};

double UniformD(std::mt19937_64& g, double lo, double hi) {
  // The top 53 bits of the draw convert to double exactly, giving a fraction in [0, 1) in steps of
  // 2^-53.
  return lo + (hi - lo) * (static_cast<double>(g() >> 11) * 0x1p-53);
}

TEST(ComplexPowValues, NormwiseAgainstMpc) {
  const std::vector<PowBox> boxes = {
      {"both parts in [-4, 4]",
       [](std::mt19937_64& g) {
         return std::pair<qmt64fc, qmt64fc>{{UniformD(g, -4, 4), UniformD(g, -4, 4)}, {UniformD(g, -4, 4), UniformD(g, -4, 4)}};
       }},
      {"|z| near 1, exponents up to 1e5",
       [](std::mt19937_64& g) {
         // With rho within 1e-3 of 1 the logarithm of the modulus is nearly zero, and its relative
         // error is what the exponent enlarges. The rounded cosine and sine move the modulus
         // slightly off rho, which does not matter, since the reference starts from the same
         // rounded doubles.
         const double phi = UniformD(g, -3.14, 3.14), rho = 1 + UniformD(g, -1e-3, 1e-3);
         return std::pair<qmt64fc, qmt64fc>{{rho * std::cos(phi), rho * std::sin(phi)},
                                            {UniformD(g, -1e5, 1e5) / 1e3, UniformD(g, -1, 1)}};
       }},
      {"integer and half-integer real exponents",
       [](std::mt19937_64& g) {
         // The remainder gives whole numbers from -60 to 60, and halving them gives the exponents
         // from -30 to 30 in steps of one half, 0 included.
         return std::pair<qmt64fc, qmt64fc>{{UniformD(g, -3, 3), UniformD(g, -3, 3)},
                                            {static_cast<double>(static_cast<int>(g() % 121) - 60) * 0.5, 0}};
       }},
      {"real exponents", 
       [](std::mt19937_64& g) {
         // The largest modulus is about 1414, or 2^10.47, and its 90th power is near 2^942, so the
         // results stay inside the double range.
         return std::pair<qmt64fc, qmt64fc>{{UniformD(g, -1e3, 1e3), UniformD(g, -1e3, 1e3)}, {UniformD(g, -90, 90), 0}};
       }},
      {"negative real bases",
       [](std::mt19937_64& g) {
         // About half of the samples have a purely real exponent and the rest a complex one,
         // because a negative base with v = 0 only rotates, while v != 0 also scales the modulus
         // by e^(-pi v).
         return std::pair<qmt64fc, qmt64fc>{{-std::ldexp(UniformD(g, 1, 2), static_cast<int>(g() % 200) - 100), 0},
                                            {UniformD(g, -5, 5), (g() & 1) ? UniformD(g, -5, 5) : 0.0}};
       }},
      {"positive real bases, complex exponents",
       [](std::mt19937_64& g) {
         return std::pair<qmt64fc, qmt64fc>{{std::ldexp(UniformD(g, 1, 2), static_cast<int>(g() % 200) - 100), 0},
                                            {UniformD(g, -5, 5), UniformD(g, -5, 5)}};
       }},
      {"tiny and huge bases",
       [](std::mt19937_64& g) {
         // The squared modulus would be near 2^1800 or 2^-1800, outside the double range, although
         // the result is not: with |u| at most 1 it stays roughly between 2^-900 and 2^900, apart
         // from a factor of at most e^pi from the angle and the rare much smaller base.
         const int e = (g() & 1) ? 900 : -900;
         return std::pair<qmt64fc, qmt64fc>{{std::ldexp(UniformD(g, -1, 1), e), std::ldexp(UniformD(g, -1, 1), e)},
                                            {UniformD(g, -1, 1), UniformD(g, -1, 1)}};
       }},
  };
  std::mt19937_64 rng(15);
  mpc_t a, b, r;
  mpc_init2(a, 53);
  // The 53 bits hold each double operand exactly, so MPC computes the power of the very numbers
  // the export was given.
  mpc_init2(b, 53);
  mpc_init2(r, 256);
  mpfr_t m, d1, d2;
  mpfr_inits2(320, m, d1, d2, static_cast<mpfr_ptr>(nullptr));
  for (const PowBox& box : boxes) {
    SCOPED_TRACE(box.what);
    double worst = 0;
    qmt64fc worstZ{}, worstW{};
    for (int i = 0; i < 400; ++i) {
      const auto [z, w] = box.sample(rng);
      const qmt64fc got = Pow64(z, w);
      mpc_set_d_d(a, z.re, z.im, MPC_RNDNN);
      mpc_set_d_d(b, w.re, w.im, MPC_RNDNN);
      mpc_pow(r, a, b, MPC_RNDNN);
      mpc_abs(m, r, MPFR_RNDN);
      // Inside the normal double range only.
      if (!mpfr_regular_p(m) || mpfr_get_exp(m) > 1023 || mpfr_get_exp(m) < -1020) continue;
      // No part can exceed the modulus, so limiting the modulus rules out overflow in the parts.
      // One part may still be tiny or subnormal; its error is judged against the modulus, so
      // cancellation in that part alone does not count against the result.
      mpfr_set_d(d1, got.re, MPFR_RNDN);
      mpfr_sub(d1, d1, mpc_realref(r), MPFR_RNDN);
      mpfr_set_d(d2, got.im, MPFR_RNDN);
      mpfr_sub(d2, d2, mpc_imagref(r), MPFR_RNDN);
      mpfr_hypot(d1, d1, d2, MPFR_RNDN);
      // The modulus lies in [2^(E-1), 2^E) for MPFR's exponent E, where a double has the spacing
      // 2^(E-53), so multiplying by 2^(53-E) turns the distance into ulps. For a modulus of 1, E
      // is 1 and the unit is 2^-52.
      mpfr_mul_2si(d1, d1, 53 - mpfr_get_exp(m), MPFR_RNDN);
      const double e = mpfr_get_d(d1, MPFR_RNDN);
      if (!(e <= worst)) worst = e, worstZ = z, worstW = w;
    }
    // Each part rounded once gives up to sqrt(2)/2 of the modulus's ulp.
    EXPECT_LE(worst, 0.75) << std::hexfloat << "at (" << worstZ.re << ", " << worstZ.im << ")^(" << worstW.re << ", "
                           << worstW.im << ")";
  }
  mpc_clear(a);
  mpc_clear(b);
  mpc_clear(r);
  mpfr_clears(m, d1, d2, static_cast<mpfr_ptr>(nullptr));
}

// Results of ordinary size whose two exponentials e^(u ln|z|) and
// e^(v arg z) leave the extended range: their quotient was inf/inf, 0/0 or
// x/inf (NaN or 0); the modulus comes from the exponential of the
// difference, within a few ulps of the modulus (each exponent, some 10^4,
// is rounded to 64 bits).
TEST(ComplexPowValues, BothExponentialsBeyondTheRange) {
  const double e10 = 22026.465794806718;          // e^10
  const double eMinus10 = 4.5399929762484854e-05;  // e^-10
  // The modulus e^10 or e^-10 makes u ln|z| equal to 10u or -10u, and the angle is pi/2 for the
  // imaginary bases and pi for the negative one. In the first row 12100 * 1.5708 = 19006.6, and
  // both exponentials pass the limit near e^11356.5, while their quotient is only e^-6.6. In the
  // second and fourth the quotient is about e^-400, still a normal double.
  const std::vector<std::pair<qmt64fc, qmt64fc>> cases = {
      {{0, e10}, {1900, 12100}},      // e^19000 / e^19006.6: both overflow
      {{0, e10}, {1100, 7257.5}},     // e^11000 / e^11400.1: the divisor overflows
      {{0, eMinus10}, {1200, -7643}}, // e^-12000 / e^-12005.6: both underflow
      {{-e10, 0}, {1100, 3628.75}},   // a negative base: e^11000 / e^11400.1
  };
  mpc_t a, b, r;
  mpc_init2(a, 53);
  mpc_init2(b, 53);
  mpc_init2(r, 128);
  for (const auto& [z, w] : cases) {
    SCOPED_TRACE("(" + std::to_string(z.re) + ", " + std::to_string(z.im) + ")^(" + std::to_string(w.re) + ", " +
                 std::to_string(w.im) + ")");
    const qmt64fc got = Pow64(z, w);
    mpc_set_d_d(a, z.re, z.im, MPC_RNDNN);
    mpc_set_d_d(b, w.re, w.im, MPC_RNDNN);
    mpc_pow(r, a, b, MPC_RNDNN);
    const double re = mpfr_get_d(mpc_realref(r), MPFR_RNDN), im = mpfr_get_d(mpc_imagref(r), MPFR_RNDN);
    const double modulus = std::hypot(re, im);
    // Infinite and NaN parts are caught here first, so that the loss of both exponentials is
    // reported as such and not as a large distance.
    ASSERT_TRUE(std::isfinite(got.re) && std::isfinite(got.im)) << got.re << ", " << got.im;
    // The unit is the double spacing at the modulus. An exponent between 2^14 and 2^15, such as
    // 19000, is rounded to 64 bits with an error up to 2^-50, which becomes the same relative
    // error in the modulus, or 4 to 8 of these units. A limit of 64 leaves room for several such
    // errors but not for a wrong method.
    EXPECT_LE(std::hypot(got.re - re, got.im - im), 64 * std::ldexp(1.0, std::ilogb(modulus) - 52))
        << std::hexfloat << "got " << got.re << ", " << got.im << " want " << re << ", " << im;
  }
  mpc_clear(a);
  mpc_clear(b);
  mpc_clear(r);
}

// ---- the kernels of both shapes ---------------------------------------------------

std::vector<qmt64fc> MixedInputs(size_t n, uint64_t seed) {
  // Each part is drawn on its own from one of four groups: special values, magnitudes spread over
  // some 20 binades, whole numbers from -4 to 4, and ordinary values within 10 of zero. NaN,
  // infinite and zero parts therefore meet finite ones, and the whole numbers often lead to the
  // integer powers and exact rotations.
  std::mt19937_64 rng(seed);
  const std::vector<double> special = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0, 2.0, 0.5, -8.0, 0x1p-1074, 1e300};
  std::vector<qmt64fc> v(n);
  auto part = [&]() {
    switch (rng() % 4) {
      case 0: return special[rng() % special.size()];
      case 1: return std::ldexp(static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5, static_cast<int>(rng() % 20) - 10);
      case 2: return static_cast<double>(static_cast<int>(rng() % 9) - 4);
      default: return (static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5) * 20;
    }
  };
  // The elements of a braced list are evaluated from left to right, so the real part uses the
  // generator first and a seed gives the same array with any conforming compiler.
  for (auto& z : v) z = {part(), part()};
  return v;
}

std::vector<const qmtvm::ExportInfo*> ExportsOf(const std::string& function) {
  std::vector<const qmtvm::ExportInfo*> v;
  for (const auto& e : qmtvm::Exports())
    if (e.complex() && function == e.function) v.push_back(&e);
  return v;
}

template <class T>
bool SameParts(const std::vector<T>& got, const std::vector<T>& want, std::string* where) {
  // The element size tells the types apart: 8 bytes is two floats, otherwise two doubles. Both
  // arms are compiled for either type, which is why the parts are reached through casts. The
  // arrays must have equal length, and the position text is written only at the first mismatch.
  for (size_t i = 0; i < got.size(); ++i) {
    const bool same = sizeof(T) == 8 ? SameFloat(reinterpret_cast<const float*>(&got[i])[0], reinterpret_cast<const float*>(&want[i])[0]) &&
                                           SameFloat(reinterpret_cast<const float*>(&got[i])[1], reinterpret_cast<const float*>(&want[i])[1])
                                     : SameDouble(reinterpret_cast<const double*>(&got[i])[0], reinterpret_cast<const double*>(&want[i])[0]) &&
                                           SameDouble(reinterpret_cast<const double*>(&got[i])[1], reinterpret_cast<const double*>(&want[i])[1]);
    if (!same) {
      *where = "element " + std::to_string(i);
      return false;
    }
  }
  return true;
}

// Every class of a type gives the same bits; the complex single results
// are the complex double results of the widened operands rounded per part;
// Powx is Pow with the exponent repeated; in-place calls (over either
// source) give the out-of-place results.
TEST(ComplexPowKernels, ClassesTypesShapesAndInPlaceAgree) {
  // The length is odd, so a kernel working in blocks of any even size also has a remainder to
  // process. Different seeds keep the exponents independent of the bases.
  const std::vector<qmt64fc> z64 = MixedInputs(2051, 3), w64 = MixedInputs(2051, 4);
  const int32_t n = static_cast<int32_t>(z64.size());
  std::vector<qmt32fc> z32(n), w32(n);
  std::vector<qmt64fc> zw(n), ww(n);
  // Two loops: see the SLP note in tests/complex_test.cpp.
  for (int32_t i = 0; i < n; ++i) {
    // Narrowing changes the special values: 1e300 becomes an infinity and 2^-1074 a zero. The
    // single kernels therefore need a reference of their own, computed from the floats widened
    // again and not from the original doubles.
    z32[i] = {static_cast<float>(z64[i].re), static_cast<float>(z64[i].im)};
    w32[i] = {static_cast<float>(w64[i].re), static_cast<float>(w64[i].im)};
  }
  for (int32_t i = 0; i < n; ++i) {
    zw[i] = {z32[i].re, z32[i].im};
    ww[i] = {w32[i].re, w32[i].im};
  }
  std::vector<qmt64fc> ref64(n), fromWide(n);
  // One class supplies both references and every class, this one included, is then compared with
  // them, so agreement with it means agreement among all.
  qmtvm::Call(Export("qmtsPow_64fc_A53"), z64.data(), w64.data(), ref64.data(), nullptr, nullptr, n);
  qmtvm::Call(Export("qmtsPow_64fc_A53"), zw.data(), ww.data(), fromWide.data(), nullptr, nullptr, n);
  std::vector<qmt32fc> ref32(n);
  for (int32_t i = 0; i < n; ++i)
    ref32[i] = {static_cast<float>(fromWide[i].re), static_cast<float>(fromWide[i].im)};
  std::string where;
  for (const qmtvm::ExportInfo* e : ExportsOf("Pow")) {
    SCOPED_TRACE(e->name);
    if (e->single()) {
      std::vector<qmt32fc> out(n), inPlaceA(z32), inPlaceB(w32);
      EXPECT_EQ(qmtvm::Call(*e, z32.data(), w32.data(), out.data(), nullptr, nullptr, n), 0);
      EXPECT_TRUE(SameParts(out, ref32, &where)) << where;
      // The destination is the first source here and the second source in the next call. A kernel
      // that stored an element before it had finished reading either operand at that place would
      // differ from the out-of-place result.
      qmtvm::Call(*e, inPlaceA.data(), w32.data(), inPlaceA.data(), nullptr, nullptr, n);
      qmtvm::Call(*e, z32.data(), inPlaceB.data(), inPlaceB.data(), nullptr, nullptr, n);
      EXPECT_TRUE(SameParts(inPlaceA, out, &where)) << "in place over the bases, " << where;
      EXPECT_TRUE(SameParts(inPlaceB, out, &where)) << "in place over the exponents, " << where;
    } else {
      std::vector<qmt64fc> out(n), inPlaceA(z64), inPlaceB(w64);
      EXPECT_EQ(qmtvm::Call(*e, z64.data(), w64.data(), out.data(), nullptr, nullptr, n), 0);
      EXPECT_TRUE(SameParts(out, ref64, &where)) << where;
      qmtvm::Call(*e, inPlaceA.data(), w64.data(), inPlaceA.data(), nullptr, nullptr, n);
      qmtvm::Call(*e, z64.data(), inPlaceB.data(), inPlaceB.data(), nullptr, nullptr, n);
      EXPECT_TRUE(SameParts(inPlaceA, out, &where)) << "in place over the bases, " << where;
      EXPECT_TRUE(SameParts(inPlaceB, out, &where)) << "in place over the exponents, " << where;
    }
  }
  // Powx with the exponent by value: Pow with that exponent in every element.
  for (const qmt64fc x : {qmt64fc{2, 0}, qmt64fc{0.5, 0}, qmt64fc{-1.5, 2.25}, qmt64fc{0, 0}, qmt64fc{3, -0.0}}) {
    const std::vector<qmt64fc> x64(n, x);
    const std::vector<qmt32fc> x32(n, qmt32fc{static_cast<float>(x.re), static_cast<float>(x.im)});
    std::vector<qmt64fc> pow64(n);
    std::vector<qmt32fc> pow32(n);
    // The references for Powx come from Pow with a filled exponent array. The classes used here
    // are among those the loop above compares with all the others, so a mismatch points to the
    // Powx shape and not to the choice of class.
    qmtvm::Call(Export("qmtsPow_64fc_A50"), z64.data(), x64.data(), pow64.data(), nullptr, nullptr, n);
    qmtvm::Call(Export("qmtsPow_32fc_A11"), z32.data(), x32.data(), pow32.data(), nullptr, nullptr, n);
    for (const qmtvm::ExportInfo* e : ExportsOf("Powx")) {
      SCOPED_TRACE(std::string(e->name) + " exponent (" + std::to_string(x.re) + ", " + std::to_string(x.im) + ")");
      if (e->single()) {
        std::vector<qmt32fc> out(n), inPlace(z32);
        // Powx has no second source array, so that argument is null and the exponent goes in by
        // pointer through the sixth.
        EXPECT_EQ(qmtvm::Call(*e, z32.data(), nullptr, out.data(), nullptr, &x32[0], n), 0);
        EXPECT_TRUE(SameParts(out, pow32, &where)) << where;
        qmtvm::Call(*e, inPlace.data(), nullptr, inPlace.data(), nullptr, &x32[0], n);
        EXPECT_TRUE(SameParts(inPlace, out, &where)) << "in place, " << where;
      } else {
        std::vector<qmt64fc> out(n), inPlace(z64);
        EXPECT_EQ(qmtvm::Call(*e, z64.data(), nullptr, out.data(), nullptr, &x64[0], n), 0);
        EXPECT_TRUE(SameParts(out, pow64, &where)) << where;
        qmtvm::Call(*e, inPlace.data(), nullptr, inPlace.data(), nullptr, &x64[0], n);
        EXPECT_TRUE(SameParts(inPlace, out, &where)) << "in place, " << where;
      }
    }
  }
}

// Argument errors write nothing; a caller with another precision and
// rounding gets the same results and its control word and MXCSR back.
TEST(ComplexPowKernels, ArgumentsAndCallerState) {
  for (const char* fn : {"Pow", "Powx"}) {
    for (const qmtvm::ExportInfo* e : ExportsOf(fn)) {
      SCOPED_TRACE(e->name);
      const bool x = std::string(fn) == "Powx";
      // The destination starts as a pattern of 0xAB bytes, so a stray write of anything else shows
      // up when the bytes are checked after the failing calls.
      std::vector<unsigned char> src(4 * e->elementSize(), 0), dst(4 * e->elementSize(), 0xAB);
      const void* exponent = src.data();
      // Length 0 with null arrays must give -6 and not -8, which fixes the order of the checks:
      // the length comes before the pointers.
      EXPECT_EQ(qmtvm::Call(*e, nullptr, nullptr, nullptr, nullptr, exponent, 0), -6);
      EXPECT_EQ(qmtvm::Call(*e, src.data(), src.data(), dst.data(), nullptr, exponent, -1), -6);
      EXPECT_EQ(qmtvm::Call(*e, nullptr, src.data(), dst.data(), nullptr, exponent, 4), -8);
      // Only Pow reads a second source, so only there is a null one an error; for Powx it is the
      // normal way to call.
      if (!x) {
        EXPECT_EQ(qmtvm::Call(*e, src.data(), nullptr, dst.data(), nullptr, exponent, 4), -8);
      }
      EXPECT_EQ(qmtvm::Call(*e, src.data(), src.data(), nullptr, nullptr, exponent, 4), -8);
      EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](unsigned char b) { return b == 0xAB; }));
    }
  }
  const std::vector<qmt64fc> z = MixedInputs(257, 5), w = MixedInputs(257, 6);
  const int32_t n = static_cast<int32_t>(z.size());
  std::vector<qmt64fc> normal(n), odd(n);
  const qmtvm::ExportInfo& e = Export("qmtsPow_64fc_A50");
  qmtvm::Call(e, z.data(), w.data(), normal.data(), nullptr, nullptr, n);
  const uint16_t cw = qmt::ReadX87ControlWord();
  const uint32_t mxcsr = qmt::ReadMxcsr();
  const uint16_t callerCw = static_cast<uint16_t>((cw & ~0x0F00) | 0x0E00);  // 53 bits, toward zero
  qmt::WriteX87ControlWord(callerCw);
  // Setting both rounding bits of MXCSR selects rounding toward zero, to match the x87 setting, so
  // a kernel that relied on either unit's caller state would give different bits.
  qmt::WriteMxcsr(mxcsr | 0x6000);
  qmtvm::Call(e, z.data(), w.data(), odd.data(), nullptr, nullptr, n);
  // Both registers are read before they are restored, and the comparisons wait until after the
  // restore, so the test framework does not run under the altered precision and rounding.
  const uint16_t cwAfter = qmt::ReadX87ControlWord();
  const uint32_t mxcsrAfter = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(cw);
  qmt::WriteMxcsr(mxcsr);
  EXPECT_EQ(cwAfter, callerCw);
  // The mask drops the six sticky exception flags, which the call may raise, and compares the
  // exception masks, the rounding mode and the denormal controls, which it must hand back
  // unchanged.
  EXPECT_EQ(mxcsrAfter & 0xFFC0, (mxcsr | 0x6000) & 0xFFC0);
  // The comparison is by bytes, so signs of zeros and NaN payloads have to match as well.
  EXPECT_EQ(std::memcmp(normal.data(), odd.data(), n * sizeof(qmt64fc)), 0) << "results depend on the caller's control state";
}

}  // namespace
