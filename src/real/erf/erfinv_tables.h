// Constants and tables of the ErfInv kernels.
//
// y = erfinv(x) on the open interval |x| < 1, in three forms:
//   |x| <  0.125   x P(x^2)
//   |x| <  0.875   x P(t) / Q(t), t = x^2 - 0.765625 = (|x| + 0.875)(|x| - 0.875)
//   |x| <  1       sign(x) y P(y) / Q(y), y = sqrt(-ln(1 - |x|))
// where 1 - |x| is exact, and the logarithm and the square root of the tail
// are table reductions: ln d = e ln2 - ln T1[j] + ln(1 + r), r = m T1[j] - 1,
// and sqrt w = 2^h sqrt(1/T1[k]) sqrt(1 + s), s = w' T1[k] - 1, each with a
// short polynomial. |x| = 1 gives +-inf, |x| > 1 and +-inf a NaN (domain).
#pragma once
#include <cstdint>

namespace qmt::erfinv_tables {

// ---- single precision: double arithmetic, low degrees -------------------
// A rational piece: x P(t) / Q(t), t = (|x| + a)(|x| + b), P and Q of degree 6.
struct Rational32 {
  double p[7], q[7];
  double a, b;
};
// [0, 0.125): t = (|x| + 0)(|x| - 0) = x^2, Q = 1: the odd polynomial x P(x^2)
// of degree 9.
inline constexpr Rational32 kSmall32 = {
    {0.88622692545285564, 0.23201366622277247, 0.12755633460153998, 0.086523690940553857,
     0.067024568148664393, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
    0.0,
    -0.0,
};
// [0.125, 0.875): t = x^2 - 0.765625.
inline constexpr Rational32 kMiddle32 = {
    {1.2397566172219774, -11.891018087093427, 40.308688935096043, -58.265293007662443,
     34.397952850630382, -6.5411734098110381, 0.17961450959744676},
    {1, -10.452694338280539, 39.661209294520191, -66.93599804137493, 49.636927334583682,
     -13.789189836447949, 0.91124684515792032},
    0.875,
    -0.875,
};
// [0.875, 1): y P(y) / Q(y), degree 5.
inline constexpr double kTailP32[6] = {-0.083366005724665099, 4.3464563471473934,
                                       8.4566798262276617,    16.001130661610105,
                                       9.2556924924375306,    1.0002692207979906};
inline constexpr double kTailQ32[6] = {4.2688570450100194, 11.402236983220279,
                                       17.341988057312598, 17.926117803727447,
                                       9.2762549608838381, 1};
// ln(1 + r) ~ r + r^2 (c1 + c2 r + c3 r^2 + c4 r^3 + c5 r^4), |r| <= 1/33.
inline constexpr double kLog32[5] = {-0.5, 0.33333328156643721, -0.2499999410336998,
                                     0.20018256952634969, -0.16684320900397767};
constexpr double kLn2 = 0.69314718055994529;
// sqrt(1 + s) ~ 1 + s (0.5 + s (d2 + s (d3 + s (d4 + s d5)))), |s| <= 1/33.
inline constexpr double kSqrt32[5] = {0.5, -0.12499999263337706, 0.062499987435133186,
                                      -0.039088627026070459, 0.027372607860466944};
// T1[k] ~ 1/c_k, c_j = 1 + (2j + 1)/32, c_(16+j) = 2 c_j; T2[j] = -ln T1[j];
// T3[k] = sqrt(1 / T1[k]).
extern const double kT1[32];
extern const double kT2[16];
extern const double kT3[32];


// ---- double precision: double-double arithmetic ---------------------------
// Every coefficient is a pair hi + lo; the leading one of each Horner chain
// is also kept split (26-bit head and rest) for the chain's first product.
// Hi parts, k = 0 .. n:
//   [0, 0.125)      c: 0.88622692545275805 (lo -3.8332919812157375e-17)
//                   ... 0.033731236049930925, degree 8 in t = x^2
//   [0.125, 0.875)  p: 1.2397566172220378 (lo 9.352370023398099e-17) ...
//                   0.04713474343599728; q: 1 ... 0.35570538812520708; degree 10
//   [0.875, 1)      p: -5.8397393221284219e-05 ... 9.2901777650553297e-05;
//                   q: 1 ... 9.2900799264550941e-05; degree 11 in y
// (the whole lists in erfinv64_tables.cpp). Reductions, c_k = (1 + (2j+1)/512) 2^q,
// k = 256 q + j: R[k] = 1/c_k at 21 bits; L[j] = -ln R[j], S[k] = sqrt(1/R[k]),
// each as a 21-bit head plus the rest.
struct Pair64 {
  double hi, lo;
};
struct ErfInv64Table {
  Pair64 small[9];
  Pair64 smallLead;  // c8 hi, split
  Pair64 midP[11];
  Pair64 midPLead;
  Pair64 midQ[11];
  Pair64 midQLead;
  Pair64 tailP[12];
  Pair64 tailPLead;
  Pair64 tailQ[12];
  Pair64 tailQLead;
  double r[512];
  Pair64 l[256];
  Pair64 s[512];
};
extern const ErfInv64Table kErfInv64;

// ln 2 as a 21-bit head and the rest.
constexpr double kLn2Hi = 0.69314718246459961;
constexpr double kLn2Lo = -1.904654299957768e-09;
// ln(1 + a) ~ a + a^2 ((c1 + c2 a) + a^2 (c3 + c4 a + c5 a^2)), |a| <= 2^-9.
inline constexpr double kLog64[5] = {-0.5, 0.33333333333244408, -0.24999999999898867,
                                     0.20000075610333154, -0.16666739744959813};
// sqrt(1 + s) ~ 1 + s/2 + s^2 (d2 + d3 s + d4 s^2 + d5 s^3 + d6 s^4), |s| <= 2^-9.
inline constexpr double kSqrt64[5] = {-0.125, 0.062499999999880103, -0.039062499999667467,
                                      0.02734384119507581, -0.020507932801727545};
// Below 2^-900 the first piece runs on the x87 unit: its last products
// would leave the normal double range.
constexpr uint32_t kX87SmallHigh = 0x07B00000;  // 2^-900

// ---- bounds (both precisions) --------------------------------------------
constexpr double kSmallBound = 0.125;
constexpr double kTailBound = 0.875;

}  // namespace qmt::erfinv_tables
