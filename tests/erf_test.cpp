// Erf: the switch points of every path and their neighbours, the
// subnormal and saturation thresholds, zeros, infinities and NaNs as bit
// patterns; the quoted rows of the table; the single results as the double
// results rounded; the classes' identity; a caller whose rounding control
// is not to nearest.
//
// Expected bits are MPFR's correctly rounded values, except where the
// method rounds twice by design (the product x K of a double below 2^-1034,
// rounded to 53 bits and then to the subnormal format; a float result
// rounded from the double one): there the two roundings are worked out
// from the exact product.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "real/erf/erf_tables.h"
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

template <class T>
std::vector<T> CallExport(const char* name, std::vector<T> x) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
  EXPECT_NE(e, nullptr) << name;
  if (!e) return {};
  std::vector<T> y(x.size());
  EXPECT_EQ(qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr,
                        static_cast<int32_t>(x.size())),
            0)
      << name;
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

}  // namespace
