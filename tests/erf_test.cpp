// Erf, Erfc and ErfInv: the switch points of every path and their neighbours, the
// subnormal and saturation thresholds, zeros, infinities and NaNs as bit
// patterns; the quoted rows of the table; the single results as the double
// results rounded; the classes' identity; a caller whose rounding control
// is not to nearest; the underflow reports of Erfc and the domain reports
// of ErfInv.
//
// Expected bits are MPFR's correctly rounded values, except where the
// method rounds twice by design (the product x K of a double below 2^-1034,
// rounded to 53 bits and then to the subnormal format; a float result
// rounded from the double one): there the two roundings are worked out
// from the exact product.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/report.h"
#include "real/erf/erf_isa.h"
#include "real/erf/erf_tables.h"
#include "real/erf/erfc_tables.h"
#include "real/erf/erfinv_tables.h"
#include "registry.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::RunBitCases;

const char* const kErf32[] = {"qmtsErf_32f_A11", "qmtsErf_32f_A21", "qmtsErf_32f_A24"};
const char* const kErf64[] = {"qmtsErf_64f_A50", "qmtsErf_64f_A53"};

// input, result (no element is ever reported)
const std::vector<BitCase> kErf64Cases = {
    {0x0000000000000000, 0x0000000000000000},  // +0 unchanged
    {0x8000000000000000, 0x8000000000000000},  // -0 unchanged
    // below 2^-1034: x K rounded to 53 bits, then to the subnormal format
    {0x0000000000000001, 0x0000000000000001},
    {0x00000000000007E8, 0x00000000000008EC},  // 1e-320
    {0x800000FFFFFFFFFF, 0x80000120DD750429},  // just below 2^-1034
    // from 2^-1034 to 2^-1022 / K: the double-double product rounded once
    {0x0000010000000000, 0x00000120DD75042A},  // 2^-1034
    {0x000012688B70E62B, 0x000014C5898977C4},  // 1e-310
    {0x000E2DFC48DA77B4, 0x000FFFFFFFFFFFFF},  // just below 2^-1022 / K: largest subnormal
    // from 2^-1022 / K: normal results of the scaled product
    {0x000E2DFC48DA77B5, 0x0010000000000000},  // 1.971920364530142e-308: 2^-1022
    {0x0010000000000000, 0x00120DD750429B6D},  // smallest normal
    {0x01A56E1FC2F8F359, 0x01A82E6D98711D3A},  // 1e-300
    {0xBD6FFFFFFFFFFFFF, 0xBD720DD750429B6D},  // just below 2^-40
    // the small path from 2^-40 to 0.125
    {0x3D70000000000000, 0x3D720DD750429B6D},  // 2^-40
    {0x3FB999999999999A, 0x3FBCCA5EA24FB334},  // 0.1
    {0x3FBFFFFFFFFFFFFF, 0x3FC1F5E1A35C3B89},  // just below 0.125
    // rows: first element of a row and the last of the row before
    {0x3FC0000000000000, 0x3FC1F5E1A35C3B89},  // 0.125, row 0, t = -1/64
    {0x3FC3FFFFFFFFFFFF, 0x3FC662A0BDF7A89E},
    {0x3FC4000000000000, 0x3FC662A0BDF7A89F},  // row 1
    {0x3FCFFFFFFFFFFFFF, 0x3FD1AF54E232D608},
    {0x3FD0000000000000, 0x3FD1AF54E232D609},  // row 4
    {0x3FDFFFFFFFFFFFFF, 0x3FE0A7EF5C18EDD2},
    {0x3FE0000000000000, 0x3FE0A7EF5C18EDD2},  // row 8
    {0x3FEFFFFFFFFFFFFF, 0x3FEAF767A741088A},
    {0x3FF0000000000000, 0x3FEAF767A741088B},  // row 12
    {0xBFF0000000000000, 0xBFEAF767A741088B},  // -1
    {0x3FFFFFFFFFFFFFFF, 0x3FEFD9AE142795E3},
    {0x4000000000000000, 0x3FEFD9AE142795E3},  // row 16
    {0x400FFFFFFFFFFFFF, 0x3FEFFFFFF7B91176},
    {0x4010000000000000, 0x3FEFFFFFF7B91176},  // row 20
    {0x4013FFFFFFFFFFFF, 0x3FEFFFFFFFFFC9E8},
    {0x4014000000000000, 0x3FEFFFFFFFFFC9E8},  // 5, row 21
    // Just below the saturation the last row still answers: 1 - erf(x) is
    // 2^-54 (1 - 1.6e-15), a hair inside the rounding midpoint below 1, and
    // the polynomial lands on the other side of it (0.5 ulp, the largest
    // error of the kernel); from the threshold on the result is 1 exactly.
    {0x4017AFB48DC96627, 0x3FEFFFFFFFFFFFFF},
    // saturation at 5.9215871957945083 and beyond
    {0x4017AFB48DC96628, 0x3FF0000000000000},
    {0xC01C000000000000, 0xBFF0000000000000},  // -7
    {0x7FEFFFFFFFFFFFFF, 0x3FF0000000000000},
    {0x7FF0000000000000, 0x3FF0000000000000},  // +inf
    {0xFFF0000000000000, 0xBFF0000000000000},  // -inf
    {0x7FF8000000000000, 0x7FF8000000000000},  // quiet NaN
    {0xFFF8000000001234, 0xFFF8000000001234},  // payload and sign kept
    {0x7FF0000000000001, 0x7FF8000000000001},  // signalling NaN comes back quiet
};

const std::vector<BitCase> kErf32Cases = {
    {0x00000000, 0x00000000},  // +0
    {0x80000000, 0x80000000},  // -0
    {0x00000001, 0x00000001},  // 2^-149: K 2^-149 rounds to 2^-149
    {0x807FFFFF, 0x80906EB9},  // largest subnormal
    {0x00800000, 0x00906EBB},  // smallest normal
    {0x2B7FFFFF, 0x2B906EBA},  // just below 2^-40: the scaled product
    {0x2B800000, 0x2B906EBB},  // 2^-40: the small path
    {0x3DCCCCCD, 0x3DE652F5},  // 0.1
    {0x3DFFFFFF, 0x3E0FAF0D},  // just below 0.125
    {0x3E000000, 0x3E0FAF0D},  // 0.125
    {0x3F800000, 0x3F57BB3D},  // 1
    {0xBF800000, 0xBF57BB3D},  // -1
    {0x4079999A, 0x3F7FFFFF},  // 3.9: the float just below 1
    {0x407FFFFF, 0x3F800000},
    {0x40800000, 0x3F800000},  // 4
    {0x40BD7DA4, 0x3F800000},  // just below the saturation
    {0x40BD7DA5, 0x3F800000},  // just above
    {0xFF7FFFFF, 0xBF800000},
    {0x7F800000, 0x3F800000},  // +inf
    {0xFF800000, 0xBF800000},  // -inf
    {0x7FC00000, 0x7FC00000},  // quiet NaN
    {0xFFC12345, 0xFFC12345},  // payload and sign kept
    {0x7F800001, 0x7FC00001},  // signalling NaN comes back quiet
};

TEST(Erf, DirectedCasesEveryClass) {
  for (const char* name : kErf32) RunBitCases(name, kErf32Cases);
  for (const char* name : kErf64) RunBitCases(name, kErf64Cases);
}

// The entries that the method's documentation quotes.
TEST(Erf, TableHoldsTheQuotedEntries) {
  using namespace qmt::erf_tables;
  const double* r0 = kErfTable[0];
  EXPECT_EQ(r0[kNegCentre], -0.140625);
  EXPECT_EQ(r0[kA0Hi], 0.15763852138168022);
  EXPECT_EQ(r0[kA0Lo], 2.5106099519251896e-17);
  EXPECT_EQ(r0[kA1Hi], 1.1062842164768556);
  EXPECT_EQ(r0[kA1Lo], 1.6877117519139182e-16);
  EXPECT_EQ(qmt::BitsOf(r0[kA2Hi]), 0xBFC3E9C1F0000000ull);
  EXPECT_EQ(r0[kA2Lo], -3.0873405874900376e-09);
  EXPECT_EQ(r0[kA3], -0.3541766038102173);
  EXPECT_EQ(r0[kA14], -2.8460701951631856e-05);
  EXPECT_EQ(kErfTable[21][kNegCentre], -5.4607935978972542);
  EXPECT_EQ(kErfTable[21][kA0Hi], 0.99999999999998856);
  EXPECT_EQ(kErfTable[21][kA0Lo], 4.8731586622885068e-17);
  // Every row: the centres, and a2 hi short enough for exact products with
  // a 26-bit half of t.
  for (int i = 0; i < kRows; ++i) {
    const double* r = kErfTable[i];
    if (i < 21) {
      const double s = std::ldexp(1.0, i / 4 - 3);
      EXPECT_EQ(-r[kNegCentre], s * (1 + (2 * (i % 4) + 1) / 8.0)) << "row " << i;
    }
    EXPECT_EQ(qmt::BitsOf(r[kA2Hi]) & 0x0FFFFFFFull, 0u) << "row " << i;
    // hi parts no larger than the coefficient: hi and lo share the sign.
    EXPECT_GE(r[kA0Hi] * r[kA0Lo], 0) << "row " << i;
    EXPECT_GE(r[kA1Hi] * r[kA1Lo], 0) << "row " << i;
    EXPECT_GE(r[kA2Hi] * r[kA2Lo], 0) << "row " << i;
  }
}

// Inputs from every path of the method, in the type's format.
template <class T>
std::vector<T> MixedInputs(size_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> wide(-7, 7), small(-0.13, 0.13);
  std::uniform_int_distribution<int> binade(-1074, -30);
  std::vector<T> x(n);
  for (size_t i = 0; i < n; ++i) {
    switch (rng() % 6) {
      case 0: x[i] = static_cast<T>(small(rng)); break;
      case 1: x[i] = static_cast<T>(std::ldexp(wide(rng) / 7, binade(rng))); break;
      case 2: {
        const T specials[] = {T(0), -T(0), T(1) / T(0), -T(1) / T(0), T(0) / T(0), T(1e30)};
        x[i] = specials[rng() % 6];
        break;
      }
      default: x[i] = static_cast<T>(wide(rng));
    }
  }
  return x;
}

// The results of one call over x; the status must be `status` (Erf never
// reports; Erfc reports its flushed elements), unless it is -1.
template <class T>
std::vector<T> CallExport(const char* name, std::vector<T> x, int32_t status = 0) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  EXPECT_NE(e, nullptr) << name;
  if (!e) return {};
  std::vector<T> y(x.size());
  const int32_t got = qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr,
                                  static_cast<int32_t>(x.size()));
  if (status >= 0) {
    EXPECT_EQ(got, status) << name;
  }
  return y;
}

template <class T>
void ExpectSameBits(const std::vector<T>& a, const std::vector<T>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(T)), 0) << what << " element " << i;
}

TEST(Erf, ClassesAgreeAndInPlaceAgrees) {
  const std::vector<float> xf = MixedInputs<float>(5001, 11);
  const std::vector<float> yf = CallExport(kErf32[0], xf);
  for (const char* name : kErf32) ExpectSameBits(CallExport(name, xf), yf, name);
  std::vector<float> inPlace = xf;
  qmtvm::Call(*qmtvm::FindExport(kErf32[2]), inPlace.data(), nullptr, inPlace.data(), nullptr,
              nullptr, static_cast<int32_t>(inPlace.size()));
  ExpectSameBits(inPlace, yf, "32f in place");

  const std::vector<double> xd = MixedInputs<double>(5001, 12);
  const std::vector<double> yd = CallExport(kErf64[0], xd);
  for (const char* name : kErf64) ExpectSameBits(CallExport(name, xd), yd, name);
}

// A float result is the double result of the widened argument, rounded to
// float (both roundings to nearest), for every path.
TEST(Erf, SingleResultsAreTheDoubleResultsRounded) {
  const std::vector<float> xf = MixedInputs<float>(20000, 13);
  std::vector<double> xd(xf.begin(), xf.end());
  const std::vector<float> yf = CallExport(kErf32[2], xf);
  const std::vector<double> yd = CallExport(kErf64[1], xd);
  for (size_t i = 0; i < xf.size(); ++i) {
    if (std::isnan(xf[i])) continue;
    ASSERT_EQ(qmt::BitsOf(yf[i]), qmt::BitsOf(static_cast<float>(yd[i])))
        << "x = " << xf[i] << " (0x" << std::hex << qmt::BitsOf(xf[i]) << ")";
  }
}

// A caller whose x87 control word and MXCSR round toward zero, with
// flush-to-zero set, gets the results of a caller that rounds to nearest
// (subnormal results included), and its settings back.
TEST(Erf, CallerRoundingTowardZeroGetsNearestResults) {
  const std::vector<double> xd = MixedInputs<double>(3001, 14);
  const std::vector<float> xf(xd.begin(), xd.end());
  const std::vector<double> wantD = CallExport(kErf64[1], xd);
  const std::vector<float> wantF = CallExport(kErf32[2], xf);
  const uint16_t cw = qmt::ReadX87ControlWord();
  const uint32_t mxcsr = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(static_cast<uint16_t>(cw | 0x0C00));
  qmt::WriteMxcsr(mxcsr | 0xE000);
  const std::vector<double> gotD = CallExport(kErf64[1], xd);
  const std::vector<float> gotF = CallExport(kErf32[2], xf);
  const uint16_t cwAfter = qmt::ReadX87ControlWord();
  const uint32_t mxcsrAfter = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(cw);
  qmt::WriteMxcsr(mxcsr);
  EXPECT_EQ(cwAfter, static_cast<uint16_t>(cw | 0x0C00));
  EXPECT_EQ(mxcsrAfter & 0xFFC0, (mxcsr | 0xE000) & 0xFFC0);
  ExpectSameBits(gotD, wantD, "64f toward zero");
  ExpectSameBits(gotF, wantF, "32f toward zero");
}


// ---- Erfc ------------------------------------------------------------------

const char* const kErfc32[] = {"qmtsErfc_32f_A11", "qmtsErfc_32f_A21", "qmtsErfc_32f_A24"};
const char* const kErfc64[] = {"qmtsErfc_64f_A50", "qmtsErfc_64f_A53"};

// input, result, status of the one-element call, reported code
const std::vector<BitCase> kErfc64Cases = {
    {0x0000000000000000, 0x3FF0000000000000},  // +0
    {0x8000000000000000, 0x3FF0000000000000},  // -0
    {0x0000000000000001, 0x3FF0000000000000},  // subnormal
    {0x39B4484BFEEBC2A0, 0x3FF0000000000000},  // 1e-30
    {0xB9B4484BFEEBC2A0, 0x3FF0000000000000},  // -1e-30
    {0x3B8FFFFFFFFFFFFF, 0x3FF0000000000000},  // just below 2^-70: 1 + x
    {0x3B90000000000000, 0x3FF0000000000000},  // 2^-70: row 0
    {0xBB90000000000000, 0x3FF0000000000000},
    {0x3FC0000000000000, 0x3FEB82879728F11E},  // 0.125, the point of row 0
    {0x3FC837F0518DB8A9, 0x3FE93FAD900F3ADC},  // last of row 0
    {0x3FC837F0518DB8AA, 0x3FE93FAD900F3ADC},  // first of row 1
    {0x3FEFFFFFFFFFFFFF, 0x3FC4226162FBDDD7},  // last of row 3
    {0x3FF0000000000000, 0x3FC4226162FBDDD5},  // 1, row 4
    // Rows 3 and 4 expand about a point outside their interval, so that
    // |b0| < |b1 t|: the leading sums need the exact sum of either order.
    {0x3FF29C44086EAFC8, 0x3FB998620A06D6CA},  // 1.1631508187665407
    {0x3FFD413CCCFE7799, 0x3F83E5D4A1C8EC87},  // 1.82842712474619: row 5 (w = 63.99999999999997)
    {0x3FFD413CCCFE779A, 0x3F83E5D4A1C8EC82},  // 1.8284271247461903: row 6 and e^(-x^2)
    {0x4008000000000000, 0x3EF729DF6503422A},  // 3
    {0x402E000000000000, 0x2B593E1B371520A1},  // 15
    {0xBFF0000000000000, 0x3FFD7BB3D3A08445},  // -1: 2 - erfc(1)
    {0xC017744F8F74E949, 0x3FFFFFFFFFFFFFFF},  // just above the lower threshold
    {0xC017744F8F74E94A, 0x4000000000000000},  // -5.8635847487551676: 2
    {0xC017744F8F74E94B, 0x4000000000000000},
    {0xFFEFFFFFFFFFFFFF, 0x4000000000000000},
    {0xFFF0000000000000, 0x4000000000000000},  // -inf: 2
    {0x403A8B12FC6E4891, 0x0010000000000332},  // just below 26.543258454250982: normal
    {0x403A8B12FC6E4892, 0x000FFFFFFFFFFFE0},  // 26.543258454250982: subnormal, rounded once
    {0x403A99999999999A, 0x0000C860A467B1A5},  // 26.6, no report
    {0x403AB30A0F9C4611, 0x0000010000000000},  // 26.699372268345602: still rounded once
    {0x403AB30A0F9C4612, 0x000000FFFFFFFFFF},  // beyond: from the 53-bit scaled value
    {0x403B000000000000, 0x0000000000019E0F},  // 27
    {0x403B39DC41E48BFC, 0x0000000000000001},  // just below the flush: smallest subnormal
    {0x403B39DC41E48BFD, 0x0000000000000000, 17, 17},  // 27.226017111108366: +0, reported
    {0x7E37E43C8800759C, 0x0000000000000000, 17, 17},  // 1e300
    {0x7FEFFFFFFFFFFFFF, 0x0000000000000000, 17, 17},
    {0x7FF0000000000000, 0x0000000000000000},  // +inf: +0, not reported
    {0x7FF8000000000000, 0x7FF8000000000000},  // quiet NaN
    {0xFFF8000000001234, 0xFFF8000000001234},
    {0x7FF0000000000001, 0x7FF8000000000001},  // signalling NaN comes back quiet
};

const std::vector<BitCase> kErfc32Cases = {
    {0x00000000, 0x3F800000},
    {0x80000000, 0x3F800000},
    {0x00000001, 0x3F800000},  // subnormal
    {0x1D7FFFFF, 0x3F800000},  // just below 2^-70
    {0x1D800000, 0x3F800000},  // 2^-70
    {0x3E000000, 0x3F5C143D},  // 0.125
    {0x3F800000, 0x3E21130B},  // 1
    {0xBF800000, 0x3FEBDD9F},  // -1
    {0x3FEA09E6, 0x3C1F2EA7},  // row 5
    {0x3FEA09E7, 0x3C1F2EA2},  // row 6
    {0xC07547CA, 0x3FFFFFFF},  // just above -3.832506856900711
    {0xC07547CB, 0x40000000},  // the first float at or below it: 2
    {0xC079999A, 0x40000000},  // -3.9
    {0xFF800000, 0x40000000},  // -inf
    {0x41200000, 0x00000001},  // 10: a float subnormal, no report
    {0x4120DDFB, 0x00000001},  // the last float below 10.054194928818097
    {0x4120DDFC, 0x00000000, 17, 17},  // the first at or above it: +0, reported
    {0x4121999A, 0x00000000, 17, 17},  // 10.1
    {0x7F7FFFFF, 0x00000000, 17, 17},
    {0x7F800000, 0x00000000},  // +inf, not reported
    {0x7FC00000, 0x7FC00000},
    {0xFFC12345, 0xFFC12345},
    {0x7F800001, 0x7FC00001},  // signalling NaN comes back quiet
};

TEST(Erfc, DirectedCasesEveryClass) {
  for (const char* name : kErfc32) RunBitCases(name, kErfc32Cases);
  for (const char* name : kErfc64) RunBitCases(name, kErfc64Cases);
}

TEST(Erfc, TablesHoldTheQuotedEntries) {
  using namespace qmt::erfc_tables;
  const double* r0 = kErfcTable[0];
  EXPECT_EQ(r0[kNegPoint], -0.125);
  EXPECT_EQ(r0[kB0Hi], 0.8596837951986661);
  EXPECT_EQ(r0[kB0Hi + 1], 7.067062302091855e-17);
  EXPECT_EQ(r0[kB0Hi + 2], -1.1108852695966625);
  EXPECT_EQ(r0[kB0Hi + 3], -5.013462509852387e-17);
  EXPECT_EQ(r0[kB6], 0.022662794786245923);
  EXPECT_EQ(r0[kB15], 1.2901735402708746e-05);
  EXPECT_EQ(kErfcTable[19][kB0Hi], 0.023487546063682637);
  EXPECT_EQ(kErfcTable[19][kB0Hi + 1], 2.525310446004378e-18);
  EXPECT_EQ(kErfcExpHi[1], 1.0108892619609833);
  EXPECT_EQ(kErfcExpLo[1], 2.4090717183653223e-08);
  EXPECT_EQ(kErfcExpHi[63], 1.9784560203552246);
  EXPECT_EQ(kErfcExpLo[63], 6.0327263588832495e-09);
  const double points[kRows] = {0.125, 0.3125, 0.625, 1.25, 1.5, 1.5, 2.5, 3,  3,  5,
                                6,     6,      10,    12,   12,  12,  20,  24, 24, 24};
  for (int e = 0; e < kRows; ++e) EXPECT_EQ(kErfcTable[e][kNegPoint], -points[e]) << "row " << e;
  for (int j = 0; j < 64; ++j) {
    // 26-bit heads, and head + tail within a tail's rounding of 2^(j/64).
    EXPECT_EQ(qmt::BitsOf(kErfcExpHi[j]) & 0x7FFFFFFull, 0u) << j;
    const long double v = static_cast<long double>(kErfcExpHi[j]) + kErfcExpLo[j];
    EXPECT_NEAR(static_cast<double>(v / std::exp2(static_cast<long double>(j) / 64) - 1), 0, 1e-17) << j;
  }
}

// Two flushed elements in one call: two reports, in index order, and every
// other element computed as alone.
TEST(Erfc, EachFlushedElementIsReportedInOrder) {
  for (const char* name : {"qmtsErfc_64f_A53", "qmtsErfc_32f_A11"}) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr);
    const bool single = e->single();
    std::vector<double> xd = {0.5, -1, 2, 40, 3, 0.1, -4, 40, 1e-3, 5};
    std::vector<float> xf(xd.begin(), xd.end());
    std::vector<double> yd(xd.size());
    std::vector<float> yf(xd.size());
    qmtvm::test::ReportCapture capture;
    const int32_t st = single ? qmtvm::Call(*e, xf.data(), nullptr, yf.data(), nullptr, nullptr, 10)
                              : qmtvm::Call(*e, xd.data(), nullptr, yd.data(), nullptr, nullptr, 10);
    EXPECT_EQ(st, 17) << name;
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u) << name;
    EXPECT_EQ(records[0].index, 3);
    EXPECT_EQ(records[1].index, 7);
    for (const auto& r : records) {
      EXPECT_EQ(r.code, 17);
      EXPECT_EQ(r.firstArg, 0.5);  // the arrays' first elements
      EXPECT_EQ(r.firstResult, single ? static_cast<double>(yf[0]) : yd[0]);
    }
    for (int i = 0; i < 10; ++i) {
      double alone;
      float aloneF;
      if (single)
        qmtvm::Call(*e, &xf[i], nullptr, &aloneF, nullptr, nullptr, 1);
      else
        qmtvm::Call(*e, &xd[i], nullptr, &alone, nullptr, nullptr, 1);
      if (single)
        EXPECT_EQ(qmt::BitsOf(yf[i]), qmt::BitsOf(aloneF)) << name << " " << i;
      else
        EXPECT_EQ(qmt::BitsOf(yd[i]), qmt::BitsOf(alone)) << name << " " << i;
    }
  }
}

TEST(Erfc, ClassesAgreeSingleIsDoubleRoundedAndNearestWhateverTheCaller) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> wide(-7, 28), narrow(-4, 10.2);
  std::vector<double> xd(6000);
  for (size_t i = 0; i < xd.size(); ++i) xd[i] = (i % 2) ? wide(rng) : narrow(rng);
  const std::vector<float> xf(xd.begin(), xd.end());
  const std::vector<double> yd = CallExport(kErfc64[0], xd, 17);
  const std::vector<float> yf = CallExport(kErfc32[0], xf, 17);
  ExpectSameBits(CallExport(kErfc64[1], xd, 17), yd, kErfc64[1]);
  for (const char* name : kErfc32) ExpectSameBits(CallExport(name, xf, 17), yf, name);
  // The float kernel is the double one rounded, below its flush threshold.
  const std::vector<double> xfd(xf.begin(), xf.end());
  const std::vector<double> yfd = CallExport(kErfc64[1], xfd, 17);
  for (size_t i = 0; i < xf.size(); ++i)
    if (xf[i] < 10.054194928818097 && xf[i] > -3.832506856900711) {
      ASSERT_EQ(qmt::BitsOf(yf[i]), qmt::BitsOf(static_cast<float>(yfd[i]))) << xf[i];
    }
  const uint16_t cw = qmt::ReadX87ControlWord();
  const uint32_t mxcsr = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(static_cast<uint16_t>(cw | 0x0C00));
  qmt::WriteMxcsr(mxcsr | 0xE000);
  const std::vector<double> gotD = CallExport(kErfc64[1], xd, 17);
  const std::vector<float> gotF = CallExport(kErfc32[2], xf, 17);
  qmt::WriteX87ControlWord(cw);
  qmt::WriteMxcsr(mxcsr);
  ExpectSameBits(gotD, yd, "64f toward zero");
  ExpectSameBits(gotF, yf, "32f toward zero");
}


// ---- ErfInv ----------------------------------------------------------------

const char* const kErfInv32Names[] = {"qmtsErfInv_32f_A11", "qmtsErfInv_32f_A21", "qmtsErfInv_32f_A24"};
const char* const kErfInv64Names[] = {"qmtsErfInv_64f_A50", "qmtsErfInv_64f_A53"};

// input, result, status of the one-element call, reported code; the
// expected bits are MPFR's root of erf(y) = x, correctly rounded
const std::vector<BitCase> kErfInv32Cases = {
    {0x00000000, 0x00000000},  // +0
    {0x80000000, 0x80000000},  // -0
    {0x00000001, 0x00000001},  // 2^-149: x sqrt(pi)/2 rounds to 2^-149
    {0x80000001, 0x80000001},
    {0x00800000, 0x00716FE2},  // smallest normal
    {0x3DFFFFFF, 0x3DE3CF69},  // just below 0.125: x P(x^2)
    {0x3E000000, 0x3DE3CF6A},  // 0.125: the middle form
    {0x3F000000, 0x3EF430FE},  // 0.5: 0.4769362762
    {0xBF000000, 0xBEF430FE},  // -0.5: odd, bit for bit
    {0x3F666666, 0x3F94E00A},  // 0.9: 1.1630871537
    {0x3F5FFFFF, 0x3F8ADA4C},  // just below 0.875
    {0x3F600000, 0x3F8ADA4D},  // 0.875: the tail form
    {0x3F7FFFFF, 0x407547CB},  // 1 - 2^-24: 3.8325069
    {0xBF7FFFFF, 0xC07547CB},
    {0x3F800000, 0x7F800000},  // 1: +inf, not reported
    {0xBF800000, 0xFF800000},  // -1: -inf, not reported
    {0x3F800001, 0xFFC00000, 19, 19},  // the float above 1: the NaN of 0/0, domain
    {0xBF800001, 0xFFC00000, 19, 19},
    {0x40000000, 0xFFC00000, 19, 19},
    {0x7F800000, 0xFFC00000, 19, 19},  // +inf: domain
    {0xFF800000, 0xFFC00000, 19, 19},
    {0x7FC00000, 0x7FC00000},  // quiet NaN, not reported
    {0xFFC12345, 0xFFC12345},
    {0x7F800001, 0x7FC00001},  // signalling NaN comes back quiet
};

const std::vector<BitCase> kErfInv64Cases = {
    {0x0000000000000000, 0x0000000000000000},  // +0
    {0x8000000000000000, 0x8000000000000000},  // -0 keeps its sign
    {0x0000000000000001, 0x0000000000000001},  // smallest subnormal
    {0x000012688B70E62B, 0x00001050624D5CED},  // 1e-310: x p0, a subnormal result
    {0x800FFFFFFFFFFFFF, 0x800E2DFC48DA77B4},  // largest subnormal
    {0x07AFFFFFFFFFFFFF, 0x07AC5BF891B4EF6A},  // just below 2^-900 (the x87 path)
    {0x07B0000000000000, 0x07AC5BF891B4EF6B},  // 2^-900 (the SSE path)
    {0x3FBFFFFFFFFFFFFF, 0x3FBC79ED33D00AAF},  // just below 0.125
    {0x3FC0000000000000, 0x3FBC79ED33D00AB0},  // 0.125: the middle form
    // |x| - 0.875 is inexact below about 0.4375: its rounding error is
    // a - (v + 0.875), which (a - v) - 0.875 loses.
    {0x3FD18812541B9709, 0x3FCFB5F79E2F1EC9},  // 0.27393015111589186
    {0x3FE0000000000000, 0x3FDE861FBB24C00A},  // 0.5: 0.4769362762044699
    {0xBFE0000000000000, 0xBFDE861FBB24C00A},
    {0x3FECCCCCCCCCCCCD, 0x3FF29C0146770651},  // 0.9: 1.1630871536766743
    {0x3FEBFFFFFFFFFFFF, 0x3FF15B49A7C38E2D},  // just below 0.875
    {0x3FEC000000000000, 0x3FF15B49A7C38E2F},  // 0.875: the tail form
    // y = 2^h S[k] sqrt(1 + s): both factors carry low parts of about
    // 2^-21, whose product must enter y.
    {0x3FEF6C445D022D67, 0x3FFAC18CA3148411},  // 0.981966191918599
    {0x3FEFFFFFFFFFFFFF, 0x4017744F8F74E94A},  // 1 - 2^-53: 5.8635847487551676 (E = 5)
    {0xBFEFFFFFFFFFFFFF, 0xC017744F8F74E94A},
    {0x3FF0000000000000, 0x7FF0000000000000},  // 1: +inf, not reported
    {0xBFF0000000000000, 0xFFF0000000000000},  // -1: -inf
    {0x3FF0000000000001, 0xFFF8000000000000, 19, 19},  // the double above 1: domain
    {0x4000000000000000, 0xFFF8000000000000, 19, 19},
    {0x7FF0000000000000, 0xFFF8000000000000, 19, 19},  // +inf: domain
    {0xFFF0000000000000, 0xFFF8000000000000, 19, 19},
    {0x7FF8000000000000, 0x7FF8000000000000},  // quiet NaN, not reported
    {0xFFF8000000001234, 0xFFF8000000001234},
    {0x7FF0000000000001, 0x7FF8000000000001},  // signalling NaN comes back quiet
};

TEST(ErfInv, DirectedCasesEveryClass) {
  for (const char* name : kErfInv32Names) RunBitCases(name, kErfInv32Cases);
  for (const char* name : kErfInv64Names) RunBitCases(name, kErfInv64Cases);
}

TEST(ErfInv, TablesHoldTheQuotedEntries) {
  using namespace qmt::erfinv_tables;
  EXPECT_EQ(kT1[0], 0.96969696969696972);
  EXPECT_EQ(kT2[0], 0.03077165866675366);
  EXPECT_EQ(kT3[0], 1.0155048005794951);
  EXPECT_EQ(kT3[31], 1.984313483298443);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(kT1[16 + j], kT1[j] / 2) << j;
  EXPECT_EQ(kErfInv64.small[0].hi, 0.88622692545275805);
  EXPECT_EQ(kErfInv64.small[0].lo, -3.8332919812157375e-17);
  EXPECT_EQ(kErfInv64.midP[0].hi, 1.2397566172220378);
  EXPECT_EQ(kErfInv64.midP[0].lo, 9.352370023398099e-17);
  EXPECT_EQ(kErfInv64.midQ[0].hi, 1.0);
  EXPECT_EQ(kErfInv64.midQ[0].lo, 0.0);
  EXPECT_EQ(kErfInv64.tailQ[0].hi, 1.0);
  EXPECT_EQ(kErfInv64.tailQ[0].lo, 0.0);
  EXPECT_EQ(kErfInv64.small[8].hi, 0.033731236049930925);
  EXPECT_EQ(kErfInv64.midP[10].hi, 0.04713474343599728);
  EXPECT_EQ(kErfInv64.midQ[10].hi, 0.35570538812520708);
  EXPECT_EQ(kErfInv64.tailP[11].hi, 9.2901777650553297e-05);
  EXPECT_EQ(kErfInv64.tailQ[11].hi, 9.2900799264550941e-05);
  EXPECT_EQ(kErfInv64.r[0], 0.99805068969726562);
  EXPECT_EQ(kErfInv64.l[0].hi, 0.0019512129947543144);
  EXPECT_EQ(kErfInv64.l[0].lo, -3.1407313415118602e-10);
  EXPECT_EQ(kErfInv64.s[0].hi, 1.0009756088256836);
  EXPECT_EQ(kErfInv64.s[0].lo, 4.7357332535045582e-07);
  // Each leading coefficient's stored split rebuilds its hi part, with a
  // head of 26 bits; R, L and S heads have 21 bits.
  const Pair64* leads[][2] = {{&kErfInv64.small[8], &kErfInv64.smallLead},
                              {&kErfInv64.midP[10], &kErfInv64.midPLead},
                              {&kErfInv64.midQ[10], &kErfInv64.midQLead},
                              {&kErfInv64.tailP[11], &kErfInv64.tailPLead},
                              {&kErfInv64.tailQ[11], &kErfInv64.tailQLead}};
  for (auto& l : leads) {
    EXPECT_EQ(l[1]->hi + l[1]->lo, l[0]->hi);
    EXPECT_EQ(qmt::BitsOf(l[1]->hi) & 0x7FFFFFFull, 0u);
  }
  for (int k = 0; k < 512; ++k) {
    EXPECT_EQ(qmt::BitsOf(kErfInv64.r[k]) & 0xFFFFFFFFull, 0u) << k;
    EXPECT_EQ(qmt::BitsOf(kErfInv64.s[k].hi) & 0xFFFFFFFFull, 0u) << k;
  }
  for (int j = 0; j < 256; ++j) EXPECT_EQ(qmt::BitsOf(kErfInv64.l[j].hi) & 0xFFFFFFFFull, 0u) << j;
}

TEST(ErfInv, OddClassesAgreeAndNearestWhateverTheCaller) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> xd(6000);
  for (size_t i = 0; i < xd.size(); ++i) {
    const double v = u(rng);
    // the tail near 1 densely, the rest uniformly
    xd[i] = (i % 3 == 0) ? std::copysign(1 - std::ldexp(std::fabs(v), -static_cast<int>(rng() % 50)), v) : v;
  }
  const std::vector<float> xf(xd.begin(), xd.end());
  std::vector<double> nd(xd.size());
  std::vector<float> nf(xf.size());
  for (size_t i = 0; i < xd.size(); ++i) nd[i] = -xd[i], nf[i] = -xf[i];
  const std::vector<double> yd = CallExport(kErfInv64Names[1], xd);
  const std::vector<float> yf = CallExport(kErfInv32Names[2], xf, -1);
  ExpectSameBits(CallExport(kErfInv64Names[0], xd), yd, kErfInv64Names[0]);
  for (const char* name : kErfInv32Names) ExpectSameBits(CallExport(name, xf, -1), yf, name);
  // erfinv(-x) = -erfinv(x), bit for bit.
  const std::vector<double> zd = CallExport(kErfInv64Names[1], nd);
  const std::vector<float> zf = CallExport(kErfInv32Names[2], nf, -1);
  for (size_t i = 0; i < xd.size(); ++i) {
    ASSERT_EQ(qmt::BitsOf(zd[i]), qmt::BitsOf(-yd[i])) << xd[i];
    if (std::fabs(xf[i]) != 1) {
      ASSERT_EQ(qmt::BitsOf(zf[i]), qmt::BitsOf(-yf[i])) << xf[i];
    }
  }
  const uint16_t cw = qmt::ReadX87ControlWord();
  const uint32_t mxcsr = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(static_cast<uint16_t>(cw | 0x0C00));
  qmt::WriteMxcsr(mxcsr | 0xE000);
  const std::vector<double> gotD = CallExport(kErfInv64Names[1], xd);
  const std::vector<float> gotF = CallExport(kErfInv32Names[2], xf, -1);
  qmt::WriteX87ControlWord(cw);
  qmt::WriteMxcsr(mxcsr);
  ExpectSameBits(gotD, yd, "64f toward zero");
  ExpectSameBits(gotF, yf, "32f toward zero");
}

// Domain elements are reported in index order with the arrays' first
// elements in the record; +-1 are not reported.
TEST(ErfInv, DomainElementsAreReportedInOrder) {
  for (const char* name : {"qmtsErfInv_64f_A53", "qmtsErfInv_32f_A11"}) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xd = {0.25, 1, -1, 1.5, 0.5, -inf, 0.99};
    std::vector<float> xf(xd.begin(), xd.end());
    std::vector<double> yd(xd.size());
    std::vector<float> yf(xd.size());
    qmtvm::test::ReportCapture capture;
    const int32_t st = e->single()
        ? qmtvm::Call(*e, xf.data(), nullptr, yf.data(), nullptr, nullptr, 7)
        : qmtvm::Call(*e, xd.data(), nullptr, yd.data(), nullptr, nullptr, 7);
    EXPECT_EQ(st, 19) << name;
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u) << name;
    EXPECT_EQ(records[0].index, 3);
    EXPECT_EQ(records[1].index, 5);
    for (const auto& r : records) {
      EXPECT_EQ(r.code, 19);
      EXPECT_EQ(r.firstArg, 0.25);
    }
  }
}


// ---- block paths ---------------------------------------------------------

// Calls of every length from 1 to 9 at every offset give the bits of one
// call over the whole array, whatever mix of four-lane blocks, fixed-up
// lanes and one-element tail the elements meet; in place as well.
template <class T>
void CheckBlocksAgainstOneAtATime(const char* name, const std::vector<T>& x) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  ASSERT_NE(e, nullptr) << name;
  const int32_t n = static_cast<int32_t>(x.size());
  std::vector<T> whole(x.size());
  qmtvm::Call(*e, x.data(), nullptr, whole.data(), nullptr, nullptr, n);
  for (int32_t len = 1; len <= 9; ++len) {
    std::vector<T> y(x.size());
    for (int32_t at = 0; at < n; at += len)
      qmtvm::Call(*e, x.data() + at, nullptr, y.data() + at, nullptr, nullptr, std::min(len, n - at));
    ExpectSameBits(y, whole, std::string(name) + " in calls of " + std::to_string(len));
  }
  std::vector<T> y = x;
  qmtvm::Call(*e, y.data(), nullptr, y.data(), nullptr, nullptr, n);
  ExpectSameBits(y, whole, std::string(name) + " in place");
}

TEST(ErfFamily, BlocksTailsAndInPlaceAgree) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> wide(-8, 30), unit(-1.2, 1.2);
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, inf, -inf, std::nan(""), 1e-30, 1e300, -1e300,
                             26.6, 27.0, 27.3, -5.9, 10.06, -3.9, 1.0, -1.0, 5e-324};
  std::vector<double> xd(4003);
  for (size_t i = 0; i < xd.size(); ++i) {
    switch (rng() % 4) {
      case 0: xd[i] = specials[rng() % (sizeof specials / sizeof specials[0])]; break;
      case 1: xd[i] = unit(rng); break;
      default: xd[i] = wide(rng);
    }
  }
  const std::vector<float> xf(xd.begin(), xd.end());
  for (const char* name : {"qmtsErf_64f_A53", "qmtsErfc_64f_A53", "qmtsErfInv_64f_A53"})
    CheckBlocksAgainstOneAtATime(name, xd);
  for (const char* name : {"qmtsErf_32f_A24", "qmtsErfc_32f_A24", "qmtsErfInv_32f_A24"})
    CheckBlocksAgainstOneAtATime(name, xf);
}

// The AVX2 form (where the processor has it) and the SSE2 form give the
// same bits, statuses, reports (in the same order) and flags, for lengths
// around the block sizes at several offsets, over inputs from every piece
// with special values among them.
template <class T>
void CheckIsaFormsAgree(const char* name, const std::vector<T>& x) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  ASSERT_NE(e, nullptr) << name;
  struct Run {
    std::vector<T> y;
    std::vector<int32_t> statuses;
    std::vector<std::pair<int32_t, int32_t>> records;  // index, code
    std::vector<uint32_t> flags;  // x87 and SSE exception flags of each call
  };
  auto run = [&](bool sse) {
    qmt::erf_isa::ForceSseForTesting(sse);
    Run r;
    r.y.assign(x.size(), T(0));
    const int32_t n = static_cast<int32_t>(x.size());
    // One long call (its chunks may run on several threads, which report
    // in any order and raise their flags where they run), then short calls
    // on the calling thread, whose reports and flags are compared too.
    r.statuses.push_back(qmtvm::Call(*e, x.data(), nullptr, r.y.data(), nullptr, nullptr, n));
    qmtvm::test::ReportCapture capture;
    for (int32_t len : {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17}) {
      for (int32_t at = 0; at + len <= n; at += 97) {
        std::feclearexcept(FE_ALL_EXCEPT);
        r.statuses.push_back(qmtvm::Call(*e, x.data() + at, nullptr, r.y.data() + at, nullptr,
                                         nullptr, len));
        r.flags.push_back((qmt::ReadX87StatusWord() & 0x3D) | ((qmt::ReadMxcsr() & 0x3D) << 8));
      }
    }
    for (const auto& rec : capture.records()) r.records.push_back({rec.index, rec.code});
    qmt::erf_isa::ForceSseForTesting(false);
    return r;
  };
  const Run sse = run(true), avx2 = run(false);
  ExpectSameBits(avx2.y, sse.y, std::string(name) + " AVX2 against SSE2");
  EXPECT_EQ(avx2.statuses, sse.statuses) << name;
  EXPECT_EQ(avx2.records, sse.records) << name;
  EXPECT_EQ(avx2.flags, sse.flags) << name;
}

TEST(ErfFamily, Avx2AndSse2FormsAgree) {
  if (!qmt::erf_isa::UseAvx2()) GTEST_SKIP() << "no AVX2: only the SSE2 form runs";
  std::mt19937_64 rng(43);
  std::uniform_real_distribution<double> wide(-8, 30), unit(-1, 1), tail(0.875, 1);
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, inf, -inf, std::nan(""), 1e-30, 1e300, -1e300,
                             26.6, 27.0, 27.3, -5.9, 10.06, -3.9, 1.0, -1.0, 1.5, 5e-324,
                             0x1p-950, 0.125, 0.875, -0.875};
  std::vector<double> xd(1031);
  for (size_t i = 0; i < xd.size(); ++i) {
    switch (rng() % 8) {
      case 0: xd[i] = specials[rng() % (sizeof specials / sizeof specials[0])]; break;
      case 1: case 2: xd[i] = unit(rng); break;
      case 3: xd[i] = unit(rng) * 0.125; break;
      case 4: xd[i] = (rng() & 1 ? -1 : 1) * tail(rng); break;
      default: xd[i] = wide(rng);
    }
  }
  const std::vector<float> xf(xd.begin(), xd.end());
  for (const char* name : {"qmtsErf_64f_A53", "qmtsErfc_64f_A53", "qmtsErfInv_64f_A53"})
    CheckIsaFormsAgree(name, xd);
  for (const char* name : {"qmtsErf_32f_A24", "qmtsErfc_32f_A24", "qmtsErfInv_32f_A24"})
    CheckIsaFormsAgree(name, xf);
}

}  // namespace

namespace {

// The reordered AVX2 forms against the first AVX2 form of each kernel
// (erf_isa::ForceUnfusedForTesting): the double ErfInv kernel's sorted
// form (processors with AVX2 and FMA), the float one's collected tails and
// the Erfc kernels' four-block walk.
// The same bits, statuses, reports (in the same order) and flags of each
// unit, in calls of every length up to 17 and long ones, at every offset
// of a table of inputs that puts each case in every lane of a block of
// eight: the pieces and their edges, the edge 2^-300 of the sorted range,
// significands of 26 bits or fewer (a block of them only goes the first
// way), specials; in place, over overlapping arrays and under a caller's
// MXCSR with denormals-are-zero.
template <class T>
struct FormRun {
  std::vector<T> y;
  std::vector<int32_t> statuses;
  // Index, code and the first result's bits as each report found it (the
  // elements before a reported one are stored by then).
  std::vector<std::tuple<int32_t, int32_t, uint64_t>> records;
  std::vector<uint32_t> flags;  // x87 status word bits 0..5, MXCSR bits 0..5 at bit 8
};

template <class T>
FormRun<T> RunForm(const char* name, const std::vector<T>& x, bool unfused, uint32_t extraMxcsr) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  qmt::erf_isa::ForceUnfusedForTesting(unfused);
  FormRun<T> r;
  const int32_t n = static_cast<int32_t>(x.size());
  r.y.assign(x.size() + 1, T(0));
  qmtvm::test::ReportCapture capture;
  const uint32_t saved = qmt::ReadMxcsr();
  auto call = [&](const T* src, T* dst, int32_t len) {
    std::feclearexcept(FE_ALL_EXCEPT);
    qmt::WriteMxcsr(qmt::ReadMxcsr() | extraMxcsr);
    r.statuses.push_back(qmtvm::Call(*e, src, nullptr, dst, nullptr, nullptr, len));
    const uint32_t mxcsr = qmt::ReadMxcsr();
    qmt::WriteMxcsr(saved);
    r.flags.push_back((qmt::ReadX87StatusWord() & 0x3F) | ((mxcsr & 0x3F) << 8));
  };
  for (int32_t len = 1; len <= 17; ++len)
    for (int32_t at = 0; at + len <= n; at += 7) call(x.data() + at, r.y.data() + at, len);
  call(x.data(), r.y.data(), n);
  call(x.data() + 3, r.y.data() + 3, n - 3);
  std::vector<T> inPlace(x);
  call(inPlace.data(), inPlace.data(), n);
  r.y.insert(r.y.end(), inPlace.begin(), inPlace.end());
  std::vector<T> overlap(x);
  overlap.push_back(T(0.5));
  call(overlap.data(), overlap.data() + 1, n);  // each result lands on the next source
  r.y.insert(r.y.end(), overlap.begin(), overlap.end());
  for (const auto& rec : capture.records())
    r.records.push_back({rec.index, rec.code, qmt::BitsOf(rec.firstResult)});
  qmt::erf_isa::ForceUnfusedForTesting(false);
  return r;
}

template <class T>
void CheckReorderedForm(const char* name, const std::vector<T>& x) {
  RunForm(name, x, false, 0);  // the first calls of a process raise flags of their own
  for (uint32_t daz : {0u, 0x0040u}) {
    const FormRun<T> first = RunForm(name, x, true, daz), reordered = RunForm(name, x, false, daz);
    ExpectSameBits(reordered.y, first.y, std::string(name) + " reordered against first form");
    EXPECT_EQ(reordered.statuses, first.statuses) << name;
    EXPECT_EQ(reordered.records, first.records) << name;
    EXPECT_EQ(reordered.flags, first.flags) << name;
  }
}

TEST(ErfInv, ReorderedAndFirstFormsAgree) {
  if (!qmt::erf_isa::UseAvx2()) GTEST_SKIP() << "no AVX2: only the SSE2 form runs";
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {
      0x1.1p-300, -0x1.0000000000001p-300, 0x1p-300, 0x1.fffffffffffffp-301,  // the sorted range's edge
      0x1.2345678abcdefp-200, 0x1p-950,                                           // first lanes, x87 piece
      0.1, -0.0625, std::nextafter(0.125, 0.0), 0.125, -0.125,                  // small piece and its edge
      0.3, -0.7, std::nextafter(0.875, 0.0), 0.875, -0.875,                     // middle piece and its edge
      0.9375, -0.99, 1 - 0x1p-53, -(1 - 0x1p-24), 0.999999999,                  // tail
      0.5, 0.25, -0.75, 0.8125, 0x1.fffffep-1, 0x1.00001p-4,                    // 26 significant bits or fewer
      0.0, -0.0, 1.0, -1.0, 1.5, -2.0, inf, -inf, std::nan(""), 5e-324, -1e-310,  // specials
  };
  const int kCases = sizeof cases / sizeof cases[0];
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> unit(-1, 1), tail(0.875, 1);
  // Ordinary elements around each case, the case at every lane of a block
  // of eight; a run of short significands; then many tails among the
  // others, so that collected tails meet special blocks.
  std::vector<double> x;
  for (int c = 0; c < kCases; ++c)
    for (int lane = 0; lane < 8; ++lane)
      for (int k = 0; k < 8; ++k) x.push_back(k == lane ? cases[c] : unit(rng));
  for (int k = 0; k < 8; ++k) x.push_back(cases[21 + k % 6]);
  for (int k = 0; k < 400; ++k) {
    const uint64_t pick = rng() % 12;
    x.push_back(pick == 0 ? cases[rng() % kCases] : pick < 5 ? (rng() & 1 ? -1 : 1) * tail(rng) : unit(rng));
  }
  if (qmt::erf_isa::UseFma()) CheckReorderedForm("qmtsErfInv_64f_A53", x);
  CheckReorderedForm("qmtsErfInv_32f_A24", std::vector<float>(x.begin(), x.end()));
}

TEST(Erfc, FourBlockAndFirstWalksAgree) {
  if (!qmt::erf_isa::UseAvx2()) GTEST_SKIP() << "no AVX2: only the SSE2 form runs";
  const double inf = std::numeric_limits<double>::infinity();
  // Every kind of element that a block fixes up after its lanes (tiny,
  // below the lower threshold, subnormal and underflowing results, NaN,
  // infinities) and the rows' edges, each at every lane of four blocks.
  // The subnormal range's edges and the edge of its two forms too.
  const double cases[] = {0.0, -0.0, 1e-30, -5.9, -5.86, 26.6, 26.7, 27.0, 27.3, inf, -inf,
                          std::nan(""), 0.5, 1.83, -1.83, 3.0, 10.06, -3.9, 9.9, 25.0,
                          26.543258454250982, std::nextafter(26.543258454250982, 0.0),
                          26.699372268345602, std::nextafter(26.699372268345602, 30.0),
                          27.226017111108366, std::nextafter(27.226017111108366, 0.0)};
  std::mt19937_64 rng(53);
  std::uniform_real_distribution<double> wide(-8, 30);
  std::vector<double> x;
  for (double c : cases)
    for (int lane = 0; lane < 16; ++lane)
      for (int k = 0; k < 16; ++k) x.push_back(k == lane ? c : wide(rng));
  for (int k = 0; k < 300; ++k) x.push_back(wide(rng));
  CheckReorderedForm("qmtsErfc_64f_A53", x);
  CheckReorderedForm("qmtsErfc_32f_A24", std::vector<float>(x.begin(), x.end()));
}

}  // namespace
