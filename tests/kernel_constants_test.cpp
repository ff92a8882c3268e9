// Every hand-written kernel constant against its published bit pattern.
//
// The generators check the computed tables; the constants written by hand in
// the kernels' headers (coefficients, shifters, splits of pi, bounds, and the
// table entries quoted in the library's documentation) are checked here, each
// typed from its documented value: bits where the value is published as
// bits, otherwise the double nearest to the published 17-digit decimal, which
// names exactly one double. A last-bit change of any of them fails here,
// whether or not it moves a result that another test looks at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frame/bits.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
#include "real/exp_log/exp_tables.h"
#include "real/exp_log/log_tables.h"
#include "real/exp_log/pow_tables.h"
#include "real/trig/kernel_constants.h"
#include "real/trig/large_arg_tables.h"
#include "real/trig/trig_common.h"
#include "real/trig/tan_64f_constants.h"
#include "real/trig/trig_poly_tables.h"
#include "threading/threshold.h"
#include "threading/topology.h"

namespace {

// Returns the 64-bit pattern of a double, so the tests compare representations instead of numeric
// values. With == a wrong sign on zero would pass, because -0.0 equals 0.0, and a NaN would never
// match itself. memcpy copies the bytes without breaking the aliasing rules. Bits(1.0), for
// example, is 0x3FF0000000000000.
uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

// A double constant of the code and the value it must have.
struct DoubleCase {
  // Printed through SCOPED_TRACE when the case fails, so it has to tell the constant apart from
  // its neighbours in the same list.
  const char* name;
  double got;
  // Either a hexadecimal literal or Bits() of a decimal with enough digits to fix the double.
  uint64_t want;  // bits
};
// A bit pattern held as an integer by the code.
struct WordCase {
  // Holds single-precision patterns, double-precision patterns, high words and plain integers
  // alike. A 32-bit value is widened to 64 bits, so its expected literal has a zero upper half.
  const char* name;
  uint64_t got, want;
};
// An x87 extended value: significand with its integer bit, sign and exponent.
struct ExtCase {
  // The value is significand / 2^63 * 2^(exponent - 16383). For A2 the exponent field 0x4001 gives
  // 2^2 and the significand 0x8A7F... gives about 1.082, so the constant is about 4.328. Bits are
  // compared directly because a double keeps 53 significant bits and would round away the last 11
  // of these 64.
  const char* name;
  qmt::Ext80 got;
  uint16_t wantSignExponent;
  uint64_t wantSignificand;
};

// EXPECT_EQ does not stop the test, so one run reports every wrong entry in the list. The trace
// lives for one loop pass and names the entry that failed.
void Check(const DoubleCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].name);
    // The comparison is between integers, which the failure message prints in decimal; hexfloat
    // adds the actual value in a form that shows its exact significand and exponent.
    EXPECT_EQ(Bits(cases[i].got), cases[i].want) << std::hexfloat << cases[i].got;
  }
}
void Check(const WordCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].got, cases[i].want);
  }
}
// The two fields are compared separately, so a failure shows whether the sign and exponent or the
// significand is off.
void Check(const ExtCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].got.signExponent, cases[i].wantSignExponent);
    EXPECT_EQ(cases[i].got.significand, cases[i].wantSignificand);
  }
}
// Takes the array by reference so that N comes from its type and no count has to be kept in step
// with the lists. The element type then picks one of the pointer overloads above. A new case
// struct needs its own pointer overload before it can be passed here.
template <class T, size_t N>
void Check(const T (&cases)[N]) {
  Check(cases, N);
}

// ---- Exp ----------------------------------------------------------------------

TEST(KernelConstants, Exp) {
  using namespace qmt::exp_tables;
  // The 32f shifter is 1.5 * 2^17, where neighbouring floats are 1/64 apart, so adding it to a
  // small float rounds that float to a multiple of 1/64. The 64f shifter is 1.5 * 2^38, written as
  // a single-precision pattern although it belongs to the double entries. The one-element high
  // word 0x4086232B is the upper half of the extended-scale bound 0x4086232BDD7ABCD3, so those two
  // entries have to change together.
  const WordCase words[] = {
      {"32f magnitude mask", kAbsMask32, 0x7FFFFFFF},
      {"32f threshold 88.7228394", kThreshold32Bits, 0x42B17218},
      {"32f underflow bound 103.972076", kUnderflow32Bits, 0x42CFF1B4},
      {"32f shifter S32 196608", kShifter32Bits, 0x48400000},
      {"32f B1", kB1Bits, 0x4007154FB6849716},
      {"32f B0", kB0Bits, 0x4010A6A6C7C4AE3A},
      {"64f shifter S64 412316860416", kShifter64Bits, 0x52C00000},
      {"64f overflow result", kOverflow64Bits, 0x7FF0000000000000},
      {"64f one-element high word 708.39", kSpecialHigh64, 0x4086232B},
      {"64f extended-scale bound 708.39641853226419", kExtendedScale64Bits, 0x4086232BDD7ABCD3},
      {"64f overflow bound 709.78271289338409", kOverflow64BoundBits, 0x40862E42FEFA39F0},
      {"64f underflow bound 745.13321910194122", kUnderflow64BoundBits, 0x40874910D52D3052},
  };
  Check(words);
  // The quoted entries follow c2 * 2^(j/64). With c2 about 0.24022607, entry 32 is 0.24022607 *
  // 1.41421356 = 0.3397310. The c2 here is close to ln(2)^2 / 2 but not equal to it, so
  // recomputing the table from the exact series coefficient would fail.
  const DoubleCase doubles[] = {
      {"T32[0] = c2", kT32[0], 0x3FCEBFBA4E02D234},
      {"T32[1]", kT32[1], Bits(0.24284195703355807)},
      {"T32[32]", kT32[32], Bits(0.33973096152936971)},
      {"T32[63]", kT32[63], Bits(0.47527670931148319)},
  };
  Check(doubles);
  // T2[1] is about 1.0219, which is 2^(1/32), and T1[1] is about 1.000677, which is 2^(1/1024):
  // the two tables step the exponent at different scales.
  const ExtCase ext[] = {
      {"A2", kA2, 0x4001, 0x8A7FAC5F0DF14283},
      {"A1", kA1, 0x4002, 0xC7CFB95CAC480639},
      {"A0", kA0, 0x4003, 0x90222B58DB3C8E05},
      {"T2[1]", kT2[1], 0x3FFF, 0x82CD8698AC2BA1D7},
      {"T1[1]", kT1[1], 0x3FFF, 0x8016302F17467628},
      {"T0[0] = c3", kT0[0], 0x3FFA, 0xE35846B8A818FBD6},
  };
  Check(ext);
}

// ---- Ln, Log10 -------------------------------------------------------------------

TEST(KernelConstants, LnLog10) {
  using namespace qmt::log_tables;
  // The s sets are the plain series 1, -1/2, 1/3, ... and, for Log10, the same terms times
  // 0.43429448190325182. The q sets lie close to them but are different numbers: Ln q1 is 81 units
  // in the last place short of -0.5 in magnitude. The coefficients are stored as bit patterns,
  // hence DoubleOf before the comparison.
  const DoubleCase polynomials[] = {
      {"Ln q0", qmt::DoubleOf(kLnQ[0]), Bits(1.0)},
      {"Ln q1", qmt::DoubleOf(kLnQ[1]), 0xBFDFFFFFFFFFFFAF},
      {"Ln q2", qmt::DoubleOf(kLnQ[2]), Bits(0.33333333331983062)},
      {"Ln q3", qmt::DoubleOf(kLnQ[3]), Bits(-0.24999998524219055)},
      {"Ln q4", qmt::DoubleOf(kLnQ[4]), Bits(0.19999270610222492)},
      {"Ln q5", qmt::DoubleOf(kLnQ[5]), Bits(-0.16500333306925632)},
      {"Log10 q0", qmt::DoubleOf(kLog10Q[0]), Bits(0.43429448190325182)},
      {"Log10 q1", qmt::DoubleOf(kLog10Q[1]), Bits(-0.21714724095162394)},
      {"Log10 q2", qmt::DoubleOf(kLog10Q[2]), Bits(0.14476482729521981)},
      {"Log10 q3", qmt::DoubleOf(kLog10Q[3]), Bits(-0.10857361406657776)},
      {"Log10 q4", qmt::DoubleOf(kLog10Q[4]), Bits(0.086855728681095076)},
      {"Log10 q5", qmt::DoubleOf(kLog10Q[5]), Bits(-0.071660037047622374)},
      {"Ln s0", qmt::DoubleOf(kLnS[0]), Bits(1.0)},
      {"Ln s1", qmt::DoubleOf(kLnS[1]), Bits(-0.5)},
      {"Ln s2", qmt::DoubleOf(kLnS[2]), Bits(0.33333333333333331)},
      {"Ln s3", qmt::DoubleOf(kLnS[3]), Bits(-0.25)},
      {"Ln s4", qmt::DoubleOf(kLnS[4]), Bits(0.20000000000000001)},
      {"Ln s5", qmt::DoubleOf(kLnS[5]), Bits(-0.16666666666666666)},
      {"Log10 s0", qmt::DoubleOf(kLog10S[0]), Bits(0.43429448190325182)},
      {"Log10 s1", qmt::DoubleOf(kLog10S[1]), Bits(-0.21714724095162591)},
      {"Log10 s2", qmt::DoubleOf(kLog10S[2]), Bits(0.14476482730108395)},
      {"Log10 s3", qmt::DoubleOf(kLog10S[3]), Bits(-0.10857362047581295)},
      {"Log10 s4", qmt::DoubleOf(kLog10S[4]), Bits(0.086858896380650363)},
      {"Log10 s5", qmt::DoubleOf(kLog10S[5]), Bits(-0.072382413650541974)},
  };
  Check(polynomials);
  struct CubicRowCase {
    const char* name;
    const CubicRow& got;
    double a0, a1, a2, a3;
  };
  // Each row gives a0 + a1*x + a2*x^2 + a3*x^3. Row 0 is the cubic expansion of ln around 1, and
  // at x = 1 its terms cancel: -1.8333 + 3 - 1.5 + 0.3333 = 0. Row 255 is the expansion around 2,
  // with a1 = 3/2, a2 = -3/8 and a3 = 1/24. Row 0 of the Log10 table is row 0 of the first table
  // times 0.4342944819. Both ends are quoted because an index shifted by one shows up there.
  const CubicRowCase cubic[] = {
      {"LogCubicTable[0]", LogCubicTable[0], -1.8333333333333333, 3, -1.5, 0.33333333333333331},
      {"LogCubicTable[1]", LogCubicTable[1], -1.8275761931406556, 2.9827772605822109,
       -1.4828257624682419, 0.32762469526931781},
      {"LogCubicTable[128]", LogCubicTable[128], -1.4265684385807409, 1.9974018339547466,
       -0.66493549364471016, 0.098380935246658391},
      {"LogCubicTable[254]", LogCubicTable[254], -1.1431208415467478, 1.5044083785186462,
       -0.37720736791778431, 0.042035092094637308},
      {"LogCubicTable[255]", LogCubicTable[255], -1.1401861527733881, 1.5, -0.375,
       0.041666666666666664},
      {"Log10CubicTable[0]", Log10CubicTable[0], -0.79620655015596165, 1.3028834457097553,
       -0.65144172285487767, 0.14476482730108392},
  };
  for (const CubicRowCase& c : cubic) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bits(c.got.a0), Bits(c.a0));
    EXPECT_EQ(Bits(c.got.a1), Bits(c.a1));
    EXPECT_EQ(Bits(c.got.a2), Bits(c.a2));
    EXPECT_EQ(Bits(c.got.a3), Bits(c.a3));
  }
  struct RowCase {
    const char* name;
    const LogRow& got;
    double a, b, r;
  };
  // For row i, r is 1 / (1 + i/256) rounded, and a + b is the logarithm of 1 + i/256, with b
  // holding what does not fit in a. Row 128 has r = 2/3 and a = ln 1.5 = 0.405465. Being around
  // 1e-17, b would be largely lost if it were added to a in a double, so the two parts are
  // compared on their own.
  const RowCase rows[] = {
      {"LogTable256[0]", LogTable256[0], 0, 0, 1},
      {"LogTable256[1]", LogTable256[1], 0.0038986404156573229, 1.2541659038304966e-19,
       0.99610894941634243},
      {"LogTable256[128]", LogTable256[128], 0.40546510810816433, 5.2630013205295183e-17,
       0.66666666666666663},
      {"LogTable256[255]", LogTable256[255], 0.69119214572414189, 6.5733502297481578e-17,
       0.50097847358121328},
      {"Log10Table256[128]", Log10Table256[128], 0.17609125905568124, 4.7036338290870839e-18,
       0.66666666666666663},
  };
  for (const RowCase& c : rows) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bits(c.got.a), Bits(c.a));
    EXPECT_EQ(Bits(c.got.b), Bits(c.b));
    EXPECT_EQ(Bits(c.got.r), Bits(c.r));
  }
}

// ---- Pow, Powx ---------------------------------------------------------------------

TEST(KernelConstants, PowFloat) {
  using namespace qmt::pow_tables;
  // The fast |t| limit is the high word of the double 512.0 (0x4080000000000000); read as a float,
  // the same word would be 4.0. The low 29 bits of G are zero, so it fits 24 significant bits, and
  // its product with a factor of up to 29 significant bits is exact in a double.
  const WordCase words[] = {
      {"fast shifter 196608", kFastShifterBits, 0x48400000},
      {"fast E0", kE0Bits, 0x3FEFFFFFFFFEC4D5},
      {"fast E1", kE1Bits, 0x3FE62E48530C4CC0},
      {"fast E2", kE2Bits, 0x3FCEBFC42758C920},
      {"fast |t| limit 512", kFastTHighLimit, 0x40800000},
      {"G = log2 e to 24 bits", kGBits, 0x3FF7154740000000},
      {"overflow/underflow exponent sum 2057", kHugeExponentSum, 0x809},
      {"rounds-to-one exponent sum 1985", kTinyExponentSum, 0x7C1},
  };
  Check(words);
  // Built from a literal, not from kGBits, so the R3 entries are still checked against the right
  // value if kGBits itself changes.
  const double g = qmt::DoubleOf(0x3FF7154740000000);
  // R1[i] is close to 32 / (32 + i), cut to a short significand: R1[16] is 0.666656, not the
  // double nearest to 2/3. R2 falls below 1 at first (R2[8] is near 64/65), is above 1 at index 16
  // (near 64/63) and is back at 1 by index 32. The 1.5 * 2^45 shifter has a spacing of 1/128, the
  // step of the 2^(j/128) table. D1 is the gap between log2 e and G, about 9.6e-8, so changing G
  // means changing D1 as well. F1 to F5 follow ln(2)^k / k!.
  const DoubleCase doubles[] = {
      {"log2 cubic row 0 T0", kLog2Cubic[0].t0, Bits(-2.6428321135673012)},
      {"log2 cubic row 0 T1", kLog2Cubic[0].t1, Bits(4.3217618207810382)},
      {"log2 cubic row 0 T2", kLog2Cubic[0].t2, Bits(-2.157722341080857)},
      {"log2 cubic row 0 T3", kLog2Cubic[0].t3, Bits(0.47879263386711995)},
      {"log2 cubic row 128 T0", kLog2Cubic[128].t0, Bits(-2.0581032118291467)},
      {"log2 cubic row 128 T1", kLog2Cubic[128].t1, Bits(2.8816417205090339)},
      {"log2 cubic row 128 T2", kLog2Cubic[128].t2, Bits(-0.95929913919227816)},
      {"log2 cubic row 128 T3", kLog2Cubic[128].t3, Bits(0.14193368739837228)},
      {"log2 cubic row 255 T0", kLog2Cubic[255].t0, Bits(-1.6459987063278971)},
      {"log2 cubic row 255 T1", kLog2Cubic[255].t1, Bits(2.1656296461829347)},
      {"log2 cubic row 255 T2", kLog2Cubic[255].t2, Bits(-0.54180437668030224)},
      {"log2 cubic row 255 T3", kLog2Cubic[255].t3, Bits(0.06024461508540456)},
      {"2^(1/64)", kExp2Of64[1], Bits(1.0108892860517005)},
      {"R1[0]", kR1[0], Bits(1.0)},
      {"R1[1]", kR1[1], Bits(0.969696044921875)},
      {"R1[16]", kR1[16], Bits(0.666656494140625)},
      {"R1[31]", kR1[31], Bits(0.5079345703125)},
      {"R1[32]", kR1[32], Bits(0.5)},
      {"R2[0]", kR2[0], Bits(1.0)},
      {"R2[1]", kR2[1], Bits(0.998046875)},
      {"R2[8]", kR2[8], Bits(0.984619140625)},
      {"R2[16]", kR2[16], Bits(1.015869140625)},
      {"R2[24]", kR2[24], Bits(1.00787353515625)},
      {"R2[32]", kR2[32], Bits(1.0)},
      {"R3[0] = G", kR3[0], Bits(g)},
      {"R3[1]", kR3[1], Bits(1.4426507949829102)},
      {"R3[64]", kR3[64], Bits(1.4441051483154297)},
      {"R3[128] = G", kR3[128], Bits(g)},
      {"X[64] hi", kExp2Of128[64].hi, Bits(1.4142135623730951)},
      {"splitter 2^27 + 1", qmt::exact::kSplitter, Bits(134217729.0)},
      {"shifter 1.5 * 2^45", kShifter128, Bits(52776558133248.0)},
      {"D1", kD1, Bits(9.5979350332335032e-08)},
      {"D2", kD2, Bits(-0.3465736568077919)},
      {"D3", kD3, Bits(0.16015105075870564)},
      {"D4", kD4, Bits(-0.08325619496470027)},
      {"F1", kF1, Bits(0.69314718055994529)},
      {"F2", kF2, Bits(0.24022650695910072)},
      {"F3", kF3, Bits(0.055504108664821583)},
      {"F4", kF4, Bits(0.0096181291076284769)},
      {"F5", kF5, Bits(0.0013333558146428443)},
  };
  Check(doubles);
}

// Several values here look the same as those in PowFloat but are separate doubles: power 2 ends in
// ...069 where F2 ends in ...072, and Q0 differs from D1 in its last digits. Replacing one set
// with the other would fail.
TEST(KernelConstants, PowDouble) {
  using namespace qmt::pow_tables;
  // The two |t| limits are the high words of 1022.0 and 1075.0. Both doubles have a zero low word,
  // so a >= test on the high word of |t| gives the same answer as a test on the full value.
  const WordCase words[] = {
      {"extended shifter 412316860416", kExtShifterBits, 0x52C00000},
      {"extended pair limit |t| >= 1022", kExtPairLimitHigh, 0x408FF000},
      {"extended range |t| >= 1075", kExtRangeHigh, 0x4090CC00},
      {"accurate exponent bias", kAccLogHighBias, 0x3FE7FC00},
  };
  Check(words);
  const double g = qmt::DoubleOf(0x3FF7154740000000);
  // The log2 rows keep the high and low parts of log2(1 + i/256) in a and b; row 128 is log2 1.5 =
  // 0.5849625. Row 0 must be positive zero in both parts, which the bit comparison enforces. The R
  // entries fall from G to about half of it: R[256] is close to G * 512/768 = 0.9618.
  const DoubleCase doubles[] = {
      {"log2 row 0 a", kLog2Row[0].a, Bits(0.0)},
      {"log2 row 0 b", kLog2Row[0].b, Bits(0.0)},
      {"log2 row 0 r", kLog2Row[0].r, Bits(1.0)},
      {"log2 row 1 a", kLog2Row[1].a, Bits(0.0056245491938781067)},
      {"log2 row 1 b", kLog2Row[1].b, Bits(2.5360350193112362e-19)},
      {"log2 row 128 a", kLog2Row[128].a, Bits(0.58496250072115608)},
      {"log2 row 128 b", kLog2Row[128].b, Bits(1.0579781240112554e-16)},
      {"P1", kP1, Bits(1.4426950408889634)},
      {"P2", kP2, Bits(-0.72134752044447525)},
      {"P3", kP3, Bits(0.48089834694350753)},
      {"P4", kP4, Bits(-0.36067373893122234)},
      {"P5", kP5, Bits(0.2885284853076438)},
      {"P6", kP6, Bits(-0.238049490349166)},
      {"C1", kC1, Bits(0.69314718055994529)},
      {"C2", kC2, Bits(0.24022650699493103)},
      {"C3", kC3, Bits(0.055504108672272283)},
      {"R[0] = G", kR512[0], Bits(g)},
      {"R[1]", kR512[1], Bits(1.4398825168609619)},
      {"R[256]", kR512[256], Bits(0.96179664134979248)},
      {"R[512]", kR512[512], Bits(0.72134745121002197)},
      {"Q0", kQ0, Bits(9.5979350332335112e-08)},
      {"Q1", kQ1, Bits(-0.3465736568077919)},
      {"Q2", kQ2, Bits(0.16015105075297303)},
      {"Q3", kQ3, Bits(-0.083256194960726712)},
      {"Q4", kQ4, Bits(0.046167041872023737)},
      {"Q5", kQ5, Bits(-0.026667131649815552)},
      {"Q6", kQ6, Bits(0.015843641906397053)},
      {"power 1", kH1, Bits(0.69314718055994529)},
      {"power 2", kH2, Bits(0.24022650695910069)},
      {"power 3", kH3, Bits(0.055504108664821576)},
      {"power 4", kH4, Bits(0.0096181291076284769)},
      {"power 5", kH5, Bits(0.0013333558146428443)},
  };
  Check(doubles);
}

// ---- large-argument trigonometry ---------------------------------------------------

TEST(KernelConstants, LargeArgumentTrig) {
  using namespace qmt::trig;
  // The leading parts of each split end in zero bits, so that a small integer times a part is
  // exact. Part 1 of pi/32 has 31 significant bits, which leaves room for a 22-bit multiplier. A
  // part can be negative when the one before it was rounded up: Tan B1 lies above pi/32, so B2 is
  // below zero. B23 is -(B2 + B3), with the opposite sign to B2. The P, Q and R sets are three
  // different splits of pi/4. The 1.5 * 2^52 shifter rounds to integers, the 1.5 * 2^56 one to
  // multiples of 16.
  const DoubleCase doubles[] = {
      {"32/pi", kThirtyTwoOverPi, 0x40245F306DC9C883},
      {"shifter 1.5 * 2^52", kShifter52, 0x4338000000000000},
      {"pi/32 part 1", kPi32Part1, 0x3FB921FB54400000},
      {"pi/32 part 2", kPi32Part2, 0x3D90B4611A600000},
      {"pi/32 part 3", kPi32Part3, 0x3B63198A2E037073},
      {"S1", kS1, 0xBFC5555555555555},
      {"S2", kS2, 0x3F81111111111111},
      {"S3", kS3, 0xBF2A01A01A01A01A},
      {"S4", kS4, 0x3EC71DE3A556C734},
      {"C1", kC1, 0xBFE0000000000000},
      {"C2", kC2, 0x3FA5555555555555},
      {"C3", kC3, 0xBF56C16C16C16C17},
      {"C4", kC4, 0x3EFA01A01A01A01A},
      {"Tan shifter 1.5 * 2^56", kShifter56, 0x4378000000000000},
      {"Tan A1", kA1, 0x3FB921FB54440000},
      {"Tan A2", kA2, 0x3D468C234C4C0000},
      {"Tan A3", kA3, 0x3AE98A2E03707345},
      {"Tan B1", kB1, 0x3FB921FB54444000},
      {"Tan B2", kB2, 0xBD32E7B967674000},
      {"Tan B3", kB3, 0x3AA8A2E03707344A},
      {"Tan B23", kB23, 0x3D32E7B9676733AF},
      {"4/pi", kFourOverPi, 0x3FF45F306DC9C883},
      {"sign +1", kSign[0], Bits(1.0)},
      {"sign -1", kSign[1], Bits(-1.0)},
      {"odd correction 0", kOddCorrection[0], Bits(0.0)},
      {"odd correction -1", kOddCorrection[1], Bits(-1.0)},
      {"P1", kP1, 0x3FE921FB54000000},
      {"P2", kP2, 0x3E010B4612000000},
      {"P3", kP3, 0xBC2676733C000000},
      {"P4", kP4, 0x3A61701B839A2520},
      {"Q1", kQ1, 0x3FE921FA00000000},
      {"Q2", kQ2, 0x3EA5444300000000},
      {"Q3", kQ3, 0xBD373DCA00000000},
      {"Q4", kQ4, 0xBBF3B39A00000000},
      {"Q5", kQ5, 0x3A845C06E0E68948},
      {"splitter 1.5 * 2^26", kSplitter26, 0x4198000000000000},
      {"R1", kR1, 0x3FE921FB40000000},
      {"R2", kR2, 0x3E64442D18469899},
      {"FourOverPiBits[0]", FourOverPiBits[0], 0},
      {"FourOverPiBits[1]", FourOverPiBits[1], 0x4C745F3060000000},
      {"FourOverPiBits[50]", FourOverPiBits[50], 0},
      {"FourOverPiBits[51]", FourOverPiBits[51], 0},
  };
  Check(doubles);
  // The Tan bound is the top 16 bits of the double 12800.0, 0x40C9000000000000. The ym mask clears
  // the low 18 bits of a 32-bit word.
  const WordCase words[] = {
      {"Tan reduction bound 12800 (upper 16 bits)", kTanReduceHigh16, 0x40C9},
      {"ym mask", kYmMaskLo, 0xFFFC0000},
  };
  Check(words);
  struct EntryCase {
    int j;
    double cosRest, sinHi, sinLo, cosShort;
  };
  // Entry j describes the angle j * pi/32. Its cosine is split as cosShort + cosRest, with
  // cosShort zero or a power of two: for j = 8, 0.5 + 0.20710678 = 0.70710678. The sine is sinHi +
  // sinLo. At j = 16 the angle is pi/2, so the cosine parts must both be exactly zero.
  const EntryCase entries[] = {
      {1, -0.0048152733278031138, 0.098017140329560604, -1.6345824060817233e-18, 1},
      {8, 0.20710678118654752, 0.70710678118654757, -4.8336467839381133e-17, 0.5},
      {15, -0.026982859670439396, 0.99518472667219693, -4.2486914553924588e-17, 0.125},
      {16, 0, 1, 0, 0},
  };
  for (const EntryCase& c : entries) {
    SCOPED_TRACE("SinCosPi32Table[" + std::to_string(c.j) + "]");
    const SinCosPi32Entry& e = SinCosPi32Table[c.j];
    EXPECT_EQ(Bits(e.cosRest), Bits(c.cosRest));
    EXPECT_EQ(Bits(e.sinHi), Bits(c.sinHi));
    EXPECT_EQ(Bits(e.sinLo), Bits(c.sinLo));
    EXPECT_EQ(Bits(e.cosShort), Bits(c.cosShort));
  }
  // Entry 16 stands for pi/2, where tan(pi/2 + x) = -1/x + x/3 + ... This gives a reciprocal
  // weight of 1, a slope of 1/3 and no constant term. Taken as the two halves of a 64-bit mask,
  // the mask words keep the sign, the exponent and the top 17 fraction bits of a double.
  const TanPi32Entry& middle = TanPi32Table[16];
  EXPECT_EQ(Bits(middle.slopeRest), Bits(0.33333333333333331));
  EXPECT_EQ(Bits(middle.constHi), Bits(0.0));
  EXPECT_EQ(Bits(middle.constLo), Bits(0.0));
  EXPECT_EQ(Bits(middle.recipWeight), Bits(1.0));
  EXPECT_EQ(middle.recipMaskLo, 0u);
  EXPECT_EQ(middle.recipMaskHi, 0xFFFFFFF8u);
}

// ---- Sin, Cos, SinCos, Tan ---------------------------------------------------------

TEST(KernelConstants, TrigKernels) {
  using namespace qmt::trig;
  // The high part of pi/2 ends in 18 zero bits and the low part supplies the rest, so they are
  // only meaningful as a pair. The hand-over entry is the upper half of the double 128000.0.
  const WordCase words[] = {
      {"pi/2 high part (35 bits)", kHalfPiHiBits, 0x3FF921FB54440000},
      {"pi/2 low part", kHalfPiLoBits, 0x3D868C234C4C6629},
      {"2/pi single", kTwoOverPi32Bits, 0x3F22F983},
      {"pi/4 single", kQuarterPi32Bits, 0x3F490FDB},
      {"double hand-over high word 128000", kHandOverHigh64, 0x40FF4000},
  };
  Check(words);
  // The four parts of pi/2 must add up to it: the first three are cut short, to 23, 21 and 22
  // significant bits, and the last fills a whole double.
  const DoubleCase doubles[] = {
      {"Tan 64f 2/pi", kHalfPi64Constants.twoOverPi, 0x3FE45F306DC9C883},
      {"Tan 64f pi/2 part 1", kHalfPi64Constants.halfPi[0], 0x3FF921FB40000000},
      {"Tan 64f pi/2 part 2", kHalfPi64Constants.halfPi[1], 0x3E74442D00000000},
      {"Tan 64f pi/2 part 3", kHalfPi64Constants.halfPi[2], 0x3CF8469880000000},
      {"Tan 64f pi/2 part 4", kHalfPi64Constants.halfPi[3], 0x3B78CC51701B839A},
      {"Tan 64f u1", kTan64Coefficients.u1, 0xBFC06B97BF03648A},
      {"Tan 64f u2", kTan64Coefficients.u2, 0x3F66FC6FE2982A7B},
      {"Tan 64f u3", kTan64Coefficients.u3, 0xBEDF637DEA7C0B2C},
      {"Tan 64f d1", kTan64Coefficients.d1, 0xBFDD8B2134D70767},
      {"Tan 64f d2", kTan64Coefficients.d2, 0x3F97E7B68D9A55F3},
      {"Tan 64f d3", kTan64Coefficients.d3, 0xBF2B525B10D0A168},
  };
  Check(doubles);
  // The quoted rows of the double kernels' piecewise polynomial tables.
  struct SinRowCase {
    int k;
    double c[5];
  };
  // Row 0 starts with the sine series, -1/6 and 1/120, and later rows drift away from it slightly.
  // Row 65 must be all positive zeros.
  const SinRowCase sinRows[] = {
      {0,
       {-0.16666666666666666, 0.0083333333333333332, -0.00019841269841269836,
        2.7557319222101858e-06, -2.5051823200351557e-08}},
      {32,
       {-0.16666666665016244, 0.0083333332035437739, -0.00019841229006976559,
        2.7550892450660037e-06, -2.4545655619387472e-08}},
      {64,
       {-0.16666665171049472, 0.0083333034209353962, -0.00019838874022732182,
        2.7461144259669618e-06, -2.3110163778536015e-08}},
      {65, {0, 0, 0, 0, 0}},
  };
  for (const SinRowCase& c : sinRows)
    for (int j = 0; j < 5; ++j) {
      SCOPED_TRACE("SinPoly64Table row " + std::to_string(c.k) + " c" + std::to_string(j));
      // The table is indexed by coefficient first and row second, the reverse of how the rows are
      // written above.
      EXPECT_EQ(Bits(kSinPoly64Table.c[j][c.k]), Bits(c.c[j]));
    }
  struct SinCosRowCase {
    int k;
    double c[8];  // d0..d3, e0..e3
  };
  // Row 0 shows the order: 1/24 and -1/720 from the cosine series begin the first four, -1/6 and
  // 1/120 from the sine series begin the last four. Row 145 is a zero row like row 65 above.
  const SinCosRowCase sinCosRows[] = {
      {0,
       {0.041666666666666664, -0.001388888888888887, 2.4801587296847332e-05,
        -2.7556803528674288e-07, -0.16666666666666666, 0.0083333333333333332,
        -0.00019841269841265301, 2.7557301060236224e-06}},
      {144,
       {0.041666666360105874, -0.0013888869130238956, 2.4796809001564332e-05,
        -2.7043012539470475e-07, -0.16666666299640584, 0.0083333096739955266,
        -0.00019835546822276657, 2.6941031115421021e-06}},
      {145, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const SinCosRowCase& c : sinCosRows)
    for (int j = 0; j < 8; ++j) {
      SCOPED_TRACE("SinCosPoly64Table row " + std::to_string(c.k) + " coefficient " +
                   std::to_string(j));
      EXPECT_EQ(Bits(kSinCosPoly64Table.c[j][c.k]), Bits(c.c[j]));
    }
}

// Names are fully qualified because the same ones, such as kThreshold24Bits, occur in several of
// these namespaces with different values. A11 entries are single-precision patterns. A24
// coefficients are double patterns, but the A24 hand-over bounds are single ones: 0x48F42400 is
// 500000.0f. A24 K0 is about 1 + 2e-9 and must not be tidied to 1. Indices differ too: kC32Bits
// starts at C0, kC64Bits at C2.
TEST(KernelConstants, FloatSinCos) {
  const WordCase words[] = {
      // Sin, Cos: pi in two parts (35 significant bits, then the rest).
      {"pi high part", qmt::trig::sin_cos32::kPiHiBits, 0x400921FB54440000},
      {"pi low part", qmt::trig::sin_cos32::kPiLoBits, 0x3D968C234C4C6629},
      {"A11 pi/2", qmt::trig::sin_cos32::kHalfPi32Bits, 0x3FC90FDB},
      {"A11 1/pi", qmt::trig::sin_cos32::kInvPi32Bits, 0x3EA2F983},
      {"A11 K0", qmt::trig::sin_cos32::kK32Bits[0], 0x3F800000},
      {"A11 K1", qmt::trig::sin_cos32::kK32Bits[1], 0xBE2AAAA5},
      {"A11 K2", qmt::trig::sin_cos32::kK32Bits[2], 0x3C088773},
      {"A11 K3", qmt::trig::sin_cos32::kK32Bits[3], 0xB94FBAF1},
      {"A11 K4", qmt::trig::sin_cos32::kK32Bits[4], 0x362F0519},
      {"A11 Cos hand-over 10048.0", qmt::trig::sin_cos32::kCosThreshold32Bits, 0x461D0000},
      {"A11 Sin hand-over 1000000.0", qmt::trig::sin_cos32::kSinThreshold32Bits, 0x49742400},
      {"A24 pi/2", qmt::trig::sin_cos32::kHalfPi64Bits, 0x3FF921FB54442D18},
      {"A24 1/pi", qmt::trig::sin_cos32::kInvPi64Bits, 0x3FD45F306DC9C883},
      {"A24 K0", qmt::trig::sin_cos32::kK64Bits[0], 0x3FF000000089705F},
      {"A24 K1", qmt::trig::sin_cos32::kK64Bits[1], 0xBFC55554AE8BA1BD},
      {"A24 K2", qmt::trig::sin_cos32::kK64Bits[2], 0x3F8110EE64CD0933},
      {"A24 K3", qmt::trig::sin_cos32::kK64Bits[3], 0xBF29F75E2C166F94},
      {"A24 K4", qmt::trig::sin_cos32::kK64Bits[4], 0x3EC5E0A329A17541},
      {"A24 hand-over 500000.0", qmt::trig::sin_cos32::kThreshold24Bits, 0x48F42400},
      // SinCos.
      {"SinCos A11 hand-over 1000000.0", qmt::trig::sincos32::kThresholdBits, 0x49742400},
      // A24 hands over above 2^19, where N (pi/2 high part) stops being exact in double.
      {"SinCos A24 hand-over 524288.0", qmt::trig::sincos32::kThreshold24Bits, 0x49000000},
      {"SinCos A11 S1", qmt::trig::sincos32::kS32Bits[0], 0xBE2AAAA3},
      {"SinCos A11 S2", qmt::trig::sincos32::kS32Bits[1], 0x3C08839D},
      {"SinCos A11 S3", qmt::trig::sincos32::kS32Bits[2], 0xB94CA1F0},
      {"SinCos A11 C0", qmt::trig::sincos32::kC32Bits[0], 0x3F800000},
      {"SinCos A11 C1", qmt::trig::sincos32::kC32Bits[1], 0xBF000000},
      {"SinCos A11 C2", qmt::trig::sincos32::kC32Bits[2], 0x3D2AAAA5},
      {"SinCos A11 C3", qmt::trig::sincos32::kC32Bits[3], 0xBAB6061A},
      {"SinCos A11 C4", qmt::trig::sincos32::kC32Bits[4], 0x37CCF5CE},
      {"SinCos A24 2/pi", qmt::trig::sincos32::kTwoOverPi64Bits, 0x3FE45F306DC9C883},
      {"SinCos A24 S1", qmt::trig::sincos32::kS64Bits[0], 0xBFC55554527AF340},
      {"SinCos A24 S2", qmt::trig::sincos32::kS64Bits[1], 0x3F811073AFCE563F},
      {"SinCos A24 S3", qmt::trig::sincos32::kS64Bits[2], 0xBF29943E0FBEA90A},
      {"SinCos A24 C2", qmt::trig::sincos32::kC64Bits[0], 0x3FA55554A115B568},
      {"SinCos A24 C3", qmt::trig::sincos32::kC64Bits[1], 0xBF56C0C33A81BD97},
      {"SinCos A24 C4", qmt::trig::sincos32::kC64Bits[2], 0x3EF99EB9C49F772E},
      // Tan.
      {"Tan A11 a1", qmt::trig::tan32::kA1_32Bits, 0xBDC433B8},
      {"Tan A11 b1", qmt::trig::tan32::kB1_32Bits, 0xBEDBB7AF},
      {"Tan A11 b2", qmt::trig::tan32::kB2_32Bits, 0x3C1F3375},
      {"Tan A11 hand-over 500000.0", qmt::trig::tan32::kThreshold32Bits, 0x48F42400},
      {"Tan A24 2/pi", qmt::trig::tan32::kTwoOverPi64Bits, 0x3FE45F306DC9C883},
      {"Tan A24 a1", qmt::trig::tan32::kA1_64Bits, 0xBFB8867706ED6612},
      {"Tan A24 b1", qmt::trig::tan32::kB1_64Bits, 0xBFDB76F5E7F08C11},
      {"Tan A24 b2", qmt::trig::tan32::kB2_64Bits, 0x3F83E66EA6AA37F2},
      {"Tan A24 hand-over 128000.0", qmt::trig::tan32::kThreshold24Bits, 0x47FA0000},
  };
  Check(words);
}

// Each part of pi here is the matching part of pi/2 with its exponent raised by one, so the two
// splits cut at the same bits. The scales tie in with the polynomial tables quoted in TrigKernels:
// 576/pi takes pi/4 to 144, the last nonzero SinCos row checked there, and 127/pi takes pi/2 to
// 63.5.
TEST(KernelConstants, DoubleSinCos) {
  const WordCase words[] = {
      {"Sin/Cos 1/pi", qmt::trig::sin_cos64::kInvPiBits, 0x3FD45F306DC9C883},
      {"Cos pi/2", qmt::trig::sin_cos64::kHalfPiBits, 0x3FF921FB54442D18},
      {"pi part 1", qmt::trig::sin_cos64::kPiBits[0], 0x400921FB40000000},
      {"pi part 2", qmt::trig::sin_cos64::kPiBits[1], 0x3E84442D00000000},
      {"pi part 3", qmt::trig::sin_cos64::kPiBits[2], 0x3D08469880000000},
      {"pi part 4", qmt::trig::sin_cos64::kPiBits[3], 0x3B88CC51701B839A},
      {"127/pi", qmt::trig::sin_cos64::kScaleBits, 0x404436720CEE34F2},
      {"SinCos 2/pi", qmt::trig::sincos64::kTwoOverPiBits, 0x3FE45F306DC9C883},
      {"pi/2 part 1", qmt::trig::sincos64::kHalfPiBits[0], 0x3FF921FB40000000},
      {"pi/2 part 2", qmt::trig::sincos64::kHalfPiBits[1], 0x3E74442D00000000},
      {"pi/2 part 3", qmt::trig::sincos64::kHalfPiBits[2], 0x3CF8469880000000},
      {"pi/2 part 4", qmt::trig::sincos64::kHalfPiBits[3], 0x3B78CC51701B839A},
      {"576/pi", qmt::trig::sincos64::kScaleBits, 0x4066EB167B830193},
  };
  Check(words);
}

// ---- the frame and the parallel threshold -------------------------------------------

TEST(KernelConstants, FrameAndThreshold) {
  // In the x87 control word bits 8-9 select precision and bits 10-11 rounding, so the mask 0x0F00
  // covers both; 0x0200 selects a 53-bit significand and 0x0300 a 64-bit one, each with rounding
  // bits 00, to nearest. In MXCSR, 0xE000 covers rounding (bits 13-14) and flush-to-zero (bit 15),
  // but not denormals-are-zero, which is bit 6. The never-split value is 2^31 - 1; a negative one
  // would wrap in the cast and fail.
  const WordCase words[] = {
      {"x87 precision and rounding field", qmt::fpenv::kX87PrecisionRoundingMask, 0x0F00},
      {"x87 target, 53-bit significand, to nearest", qmt::fpenv::kX87Target53, 0x0200},
      {"x87 target, 64-bit significand, to nearest", qmt::fpenv::kX87Target64, 0x0300},
      {"SSE rounding and flush-to-zero bits", qmt::fpenv::kMxcsrRoundingFlushMask, 0xE000},
      {"never split", static_cast<uint64_t>(qmt::threading::kNeverSplit), 2147483647},
  };
  Check(words);
  struct WeightCase {
    const char* name;
    float got, want;
  };
  const WeightCase weights[] = {
      {"a thread on another package", qmt::threading::kWeightOtherPackage, 9000.0f},
      {"a thread on another core", qmt::threading::kWeightOtherCore, 60000.0f},
      {"a thread on the same core", qmt::threading::kWeightSameCore, 500000.0f},
  };
  for (const WeightCase& w : weights) {
    SCOPED_TRACE(w.name);
    // Comparing floats with == is exact here: the expected weights are whole numbers below 2^24,
    // which a float holds without rounding.
    EXPECT_EQ(w.got, w.want);
  }
}

}  // namespace
