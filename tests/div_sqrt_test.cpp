// Inv, Div, Sqrt and InvSqrt: boundary and special inputs as bit patterns,
// the order of reports within a block, blocks against tails, in-place
// calls, the classes' identity, the caller's floating-point state, and the
// quadratic table of the double roots.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/fpenv.h"
#include "real/roots/inv_div_sqrt_32f_isa.h"
#include "real/roots/sqrt_tables.h"
#include "registry.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::kAnyNaN;
using qmtvm::test::ReportCapture;
using qmtvm::test::RunBitCases;

const std::vector<const char*> k32Classes = {"A11", "A21", "A24"};
const std::vector<const char*> k64Classes = {"A50", "A53"};

std::vector<std::string> Names(const std::string& function, const std::string& type) {
  std::vector<std::string> names;
  for (const char* cls : type == "32f" ? k32Classes : k64Classes)
    names.push_back("qmts" + function + "_" + type + "_" + cls);
  return names;
}

void RunForEveryClass(const std::string& function, const std::string& type,
                      const std::vector<BitCase>& cases) {
  for (const std::string& name : Names(function, type)) RunBitCases(name, cases);
}

// ---- Inv and Div ---------------------------------------------------------
// {x, want, status, report}; for Div {a, want, status, report, b}.

const std::vector<BitCase> kInv32Cases = {
    {0x00000000, 0x7F800000, 18, 18},  // +0: +inf, singularity
    {0x80000000, 0xFF800000, 18, 18},  // -0: -inf
    {0x00000001, 0x7F800000},          // smallest subnormal: overflow, no report
    {0x007FFFFF, 0x7E800001},          // largest subnormal
    {0x00800000, 0x7E800000},          // smallest normal: 2^126
    {0x7F7FFFFF, 0x00200000},          // largest float: subnormal 2^-128, no report
    {0x7F800000, 0x00000000},          // +inf: +0
    {0xFF800000, 0x80000000},          // -inf: -0
    {0x40400000, 0x3EAAAAAB},          // 3: 1/3 rounded to nearest
    {0xC0000000, 0xBF000000},          // -2
    {0x7FC00000, 0x7FC00000},          // quiet NaN
    {0xFFC12345, 0xFFC12345},          // payload and sign kept
    {0x7F800001, 0x7FC00001},          // signalling NaN comes back quiet
};

const std::vector<BitCase> kDiv32Cases = {
    {0x00000000, 0xFFC00000, 18, 18, 0x00000000},  // 0/0: the default NaN
    {0x00000000, 0xFFC00000, 18, 18, 0x80000000},  // 0/-0
    {0x3F800000, 0x7F800000, 18, 18, 0x00000000},  // 1/0: +inf
    {0xBF800000, 0xFF800000, 18, 18, 0x00000000},  // -1/0
    {0x3F800000, 0xFF800000, 18, 18, 0x80000000},  // 1/-0
    {0x7F800000, 0x7F800000, 18, 18, 0x00000000},  // inf/0
    {0xFF800000, 0x7F800000, 18, 18, 0x80000000},  // -inf/-0
    {0x7FC00000, 0x7FC00000, 0, 0, 0x00000000},    // NaN/0: not reported in single precision
    {0xFFC00001, 0xFFC00001, 0, 0, 0x80000000},    // NaN/-0
    {0x7F800000, 0xFFC00000, 0, 0, 0x7F800000},    // inf/inf: NaN, no report
    {0x3F800000, 0x00000000, 0, 0, 0x7F800000},    // 1/inf: +0
    {0xBF800000, 0x80000000, 0, 0, 0x7F800000},    // -1/inf: -0
    {0x40A00000, 0x80000000, 0, 0, 0xFF800000},    // 5/-inf: -0
    {0x7FC00000, 0x7FC00000, 0, 0, 0x3F800000},    // NaN/1
    {0x3F800000, 0x7FC00000, 0, 0, 0x7FC00000},    // 1/NaN
    {0x7F7FFFFF, 0x7F800000, 0, 0, 0x3F000000},    // largest/0.5: overflow, no report
    {0x7F7FFFFF, 0x7F800000, 0, 0, 0x00000001},    // largest/smallest subnormal
    {0x00800000, 0x00200000, 0, 0, 0x40800000},    // smallest normal/4: subnormal, exact
    {0x00000001, 0x00000000, 0, 0, 0x40000000},    // 2^-150: tie, rounds to even (0)
    {0x00000003, 0x00000002, 0, 0, 0x40000000},    // 1.5 2^-149: tie, rounds to even
    {0x40C00000, 0x40000000, 0, 0, 0x40400000},    // 6/3
    {0x3F800000, 0x3EAAAAAB, 0, 0, 0x40400000},    // 1/3
};

const std::vector<BitCase> kInv64Cases = {
    {0x0000000000000000, 0x7FF0000000000000, 18, 18},
    {0x8000000000000000, 0xFFF0000000000000, 18, 18},
    {0x0000000000000001, 0x7FF0000000000000},  // smallest subnormal: overflow, no report
    {0x000FFFFFFFFFFFFF, 0x7FD0000000000001},  // largest subnormal
    {0x0010000000000000, 0x7FD0000000000000},  // smallest normal: 2^1022
    {0x7FEFFFFFFFFFFFFF, 0x0004000000000000},  // largest double: subnormal 2^-1024
    {0x7FF0000000000000, 0x0000000000000000},
    {0xFFF0000000000000, 0x8000000000000000},
    {0x4008000000000000, 0x3FD5555555555555},  // 3
    {0x4022000000000000, 0x3FBC71C71C71C71C},  // 9
    {0xC000000000000000, 0xBFE0000000000000},  // -2
    {0x7FF8000000000000, 0x7FF8000000000000},
    {0xFFF8000000001234, 0xFFF8000000001234},  // payload and sign kept
    {0x7FF0000000000001, 0x7FF8000000000001},  // signalling NaN comes back quiet
};

const std::vector<BitCase> kDiv64Cases = {
    {0x0000000000000000, 0xFFF8000000000000, 18, 18, 0x0000000000000000},  // 0/0: default NaN
    {0x3FF0000000000000, 0x7FF0000000000000, 18, 18, 0x0000000000000000},  // 1/0
    {0x3FF0000000000000, 0xFFF0000000000000, 18, 18, 0x8000000000000000},  // 1/-0
    {0xFFF0000000000000, 0x7FF0000000000000, 18, 18, 0x8000000000000000},  // -inf/-0
    {0x7FF8000000000000, 0x7FF8000000000000, 18, 18, 0x0000000000000000},  // NaN/0: reported in double
    {0x7FF0000000000000, 0xFFF8000000000000, 0, 0, 0x7FF0000000000000},    // inf/inf
    {0x3FF0000000000000, 0x0000000000000000, 0, 0, 0x7FF0000000000000},    // 1/inf
    {0xBFF0000000000000, 0x8000000000000000, 0, 0, 0x7FF0000000000000},    // -1/inf
    {0x7FF8000000001234, 0x7FF8000000001234, 0, 0, 0x3FF0000000000000},    // NaN/1
    {0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000, 0, 0, 0x3FE0000000000000},    // overflow, no report
    {0x0010000000000000, 0x0004000000000000, 0, 0, 0x4010000000000000},    // subnormal quotient
    {0x4018000000000000, 0x4000000000000000, 0, 0, 0x4008000000000000},    // 6/3
    {0x3FF0000000000000, 0x3FD5555555555555, 0, 0, 0x4008000000000000},    // 1/3
};

TEST(InvDiv, DirectedCasesEveryClass) {
  RunForEveryClass("Inv", "32f", kInv32Cases);
  RunForEveryClass("Div", "32f", kDiv32Cases);
  RunForEveryClass("Inv", "64f", kInv64Cases);
  RunForEveryClass("Div", "64f", kDiv64Cases);
}

struct Record {
  int32_t index, code;
  bool operator==(const Record& o) const { return index == o.index && code == o.code; }
};
void PrintTo(const Record& r, std::ostream* os) { *os << "(" << r.index << ", " << r.code << ")"; }

std::vector<Record> Records(const ReportCapture& capture) {
  std::vector<Record> out;
  for (const auto& r : capture.records()) out.push_back({r.index, r.code});
  return out;
}

// Several zero divisors of one float block are all reported, in lane order,
// and each report names the arrays of the call.
TEST(InvDiv, ZeroDivisorsOfOneBlockInLaneOrder) {
  const float x[5] = {0.0f, 2.0f, -0.0f, 0.0f, 4.0f};
  float y[5];
  ReportCapture capture;
  EXPECT_EQ(qmtsInv_32f_A24(x, y, 5), 18);
  EXPECT_EQ(Records(capture), (std::vector<Record>{{0, 18}, {2, 18}, {3, 18}}));
  EXPECT_EQ(y[1], 0.5f);
  EXPECT_EQ(y[4], 0.25f);
  const std::vector<qmt::ErrorRecord> records = capture.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].firstArg, 0.0);
  EXPECT_EQ(records[0].secondArg, 0.0);
  EXPECT_TRUE(std::isinf(records[0].firstResult));
}

// A double block with a zero divisor goes element by element through the
// scalar division: its other elements get the quotients of one division
// each, and the zero is reported with its index.
TEST(InvDiv, DoubleBlockWithAZeroTakesTheScalarStep) {
  const double x[4] = {2, 0, 4, 8};
  double y[4];
  ReportCapture capture;
  EXPECT_EQ(qmtsInv_64f_A50(x, y, 4), 18);
  EXPECT_EQ(Records(capture), (std::vector<Record>{{1, 18}}));
  EXPECT_EQ(y[0], 0.5);
  EXPECT_EQ(y[1], INFINITY);
  EXPECT_EQ(y[2], 0.25);
  EXPECT_EQ(y[3], 0.125);
}

// Four values of 1e-20: the block's product 1e-80 is zero as a float, so
// the block goes through the scalar step, without a report.
TEST(InvDiv, DoubleBlockWhoseProductLeavesTheFloatRange) {
  const double tiny[4] = {1e-20, 1e-20, 1e-20, 1e-20};
  const double huge[4] = {1e20, 1e20, 1e20, 1e20};  // product 1e80: +inf as a float
  double y[4];
  ReportCapture capture;
  EXPECT_EQ(qmtsInv_64f_A53(tiny, y, 4), 0);
  for (double v : y) EXPECT_EQ(v, 1e20);
  EXPECT_EQ(qmtsInv_64f_A53(huge, y, 4), 0);
  for (double v : y) EXPECT_EQ(v, 1e-20);
  EXPECT_TRUE(capture.records().empty());
}

// The block path of the double kernels forms a reciprocal from products and
// one shared division: within 0.5 + 2^-8 ulp of the quotient, and the same
// for any mix of magnitudes whose product stays in the float range.
TEST(InvDiv, DoubleBlockQuotientsAreNearlyCorrectlyRounded) {
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  std::uniform_int_distribution<int> expo(-30, 30);
  const int n = 4096;
  std::vector<double> a(n), b(n), q(n), r(n);
  for (int i = 0; i < n; ++i) {
    a[i] = std::ldexp(mant(rng), expo(rng)) * (rng() & 1 ? -1 : 1);
    b[i] = std::ldexp(mant(rng), expo(rng));
  }
  ASSERT_EQ(qmtsDiv_64f_A53(a.data(), b.data(), q.data(), n), 0);
  ASSERT_EQ(qmtsInv_64f_A53(b.data(), r.data(), n), 0);
  mpfr_t exact, t;
  mpfr_inits2(128, exact, t, static_cast<mpfr_ptr>(nullptr));
  for (int i = 0; i < n; ++i) {
    for (int f = 0; f < 2; ++f) {
      if (f == 0) {
        mpfr_set_d(t, a[i], MPFR_RNDN);
        mpfr_div_d(exact, t, b[i], MPFR_RNDN);
      } else {
        mpfr_set_d(t, 1.0, MPFR_RNDN);
        mpfr_div_d(exact, t, b[i], MPFR_RNDN);
      }
      const double got = f == 0 ? q[i] : r[i];
      mpfr_sub_d(t, exact, got, MPFR_RNDN);
      const double ulp = std::ldexp(1.0, static_cast<int>(mpfr_get_exp(exact)) - 53);
      EXPECT_LE(std::fabs(mpfr_get_d(t, MPFR_RNDN)) / ulp, 0.5 + 0x1p-8)
          << (f == 0 ? "Div " : "Inv ") << a[i] << " / " << b[i];
    }
  }
  mpfr_clears(exact, t, static_cast<mpfr_ptr>(nullptr));
}

// ---- Sqrt and InvSqrt -----------------------------------------------------

// The float roots start from the processor's estimate, whose low bits
// differ between models; every expected result below is the same for any
// estimate within 2^-11 (the largest float is left out: its root is
// 0x5F7FFFFF or 0x5F800000 depending on the estimate).
const std::vector<BitCase> kSqrt32Cases = {
    {0x00000000, 0x00000000},          // +0
    {0x80000000, 0x80000000},          // -0 keeps its sign
    {0x00000001, 0x1A3504F3},          // smallest subnormal: scaled path, 3.74e-23
    {0x007FFFFF, 0x1FFFFFFF},          // largest subnormal
    {0x00800000, 0x20000000},          // smallest normal: 2^-63
    {0x7F000000, 0x5F3504F3},          // 2^127
    {0x7F800000, 0x7F800000},          // +inf
    {0x3F800000, 0x3F800000},          // 1
    {0x40800000, 0x40000000},          // 4
    {0x3E800000, 0x3F000000},          // 0.25
    {0x41100000, 0x40400000},          // 9
    {0x40000000, 0x3FB504F3},          // 2
    {0x40400000, 0x3FDDB3D7},          // 3
    {0xBF800000, 0xFFC00000, 19, 19},  // -1: domain
    {0xFF800000, 0xFFC00000, 19, 19},  // -inf
    {0x80000001, 0xFFC00000, 19, 19},  // negative subnormal
    {0x7FC00000, 0x7FC00000},          // quiet NaN
    {0xFFC12345, 0xFFC12345},          // payload and sign kept
    {0x7F800001, 0x7FC00001},          // signalling NaN comes back quiet
};

const std::vector<BitCase> kSqrt64Cases = {
    {0x0000000000000000, 0x0000000000000000},
    {0x8000000000000000, 0x8000000000000000},
    {0x0000000000000001, 0x1E60000000000000},          // smallest subnormal: 2^-537
    {0x000FFFFFFFFFFFFF, 0x1FFFFFFFFFFFFFFF},          // largest subnormal
    {0x0010000000000000, 0x2000000000000000},          // smallest normal: 2^-511
    {0x7FEFFFFFFFFFFFFF, 0x5FEFFFFFFFFFFFFF},          // largest double
    {0x7FF0000000000000, 0x7FF0000000000000},          // +inf
    {0x3FF0000000000000, 0x3FF0000000000000},          // 1
    {0x4010000000000000, 0x4000000000000000},          // 4: exactly 2
    {0x4022000000000000, 0x4008000000000000},          // 9
    {0x4000000000000000, 0x3FF6A09E667F3BCC},          // 2: one ulp below the rounded root
    {0x4008000000000000, 0x3FFBB67AE8584CAA},          // 3
    {0xBFF0000000000000, 0x7FF8A5A55A5A5A5A, 19, 19},  // -1: domain
    {0xFFF0000000000000, 0x7FF8A5A55A5A5A5A, 19, 19},  // -inf
    {0x8000000000000001, 0x7FF8A5A55A5A5A5A, 19, 19},  // negative subnormal
    {0x7FF8000000000000, 0x7FF8000000000000},
    {0xFFF8000000001234, 0xFFF8000000001234},          // payload and sign kept
    {0x7FF0000000000001, 0x7FF8000000000001},          // signalling NaN: quiet, same payload
    {0xFFF4000000000001, 0xFFFC000000000001},          // negative signalling NaN: no domain report
};

// Zeros and negative values meet in separate tables: within a group of
// eight the float kernel reports every zero before every negative value,
// which the order test below checks.
const std::vector<BitCase> kInvSqrt32ZeroCases = {
    {0x00000000, 0x7F800000, 18, 18},  // +0: +inf, singularity
    {0x80000000, 0xFF800000, 18, 18},  // -0: -inf
    {0x00000001, 0x64B504F3},          // smallest subnormal: x87 result, no report
    {0x007FFFFF, 0x5F000001},          // largest subnormal
    {0x00800000, 0x5F000000},          // smallest normal: 2^62
    {0x7F7FFFFF, 0x1F800000},          // largest float
    {0x7F800000, 0x00000000},          // +inf: +0
    {0x3F800000, 0x3F800000},          // 1
    {0x40800000, 0x3F000000},          // 4
    {0x3E800000, 0x40000000},          // 0.25
    {0x41100000, 0x3EAAAAAB},          // 9
    {0x40000000, 0x3F3504F3},          // 2
    {0x7FC00000, kAnyNaN},             // NaN
    {0x7F800001, kAnyNaN},             // signalling NaN
};
const std::vector<BitCase> kInvSqrt32NegativeCases = {
    {0xBF800000, 0xFFC00000, 19, 19},  // -1: the x87 default NaN, domain
    {0xFF800000, 0xFFC00000, 19, 19},  // -inf
    {0x80000001, 0xFFC00000, 19, 19},  // negative subnormal
    {0x40800000, 0x3F000000},          // 4
    {0x40400000, 0x3F13CD3A},          // 3
    {0xFFC00000, kAnyNaN},             // negative NaN: no domain report
};

const std::vector<BitCase> kInvSqrt64Cases = {
    {0x0000000000000000, 0x7FF0000000000000, 18, 18},  // +0: +inf, singularity
    {0x8000000000000000, 0xFFF0000000000000, 18, 18},  // -0: -inf
    {0x0000000000000001, 0x6180000000000000},          // smallest subnormal: 2^537 (4.4989e161)
    {0x0010000000000000, 0x5FE0000000000000},          // smallest normal
    {0x7FEFFFFFFFFFFFFF, 0x1FF0000000000000},          // largest double
    {0x7FF0000000000000, 0x0000000000000000},          // +inf: +0
    {0x3FF0000000000000, 0x3FF0000000000000},          // 1
    {0x4010000000000000, 0x3FE0000000000000},          // 4
    {0x3FD0000000000000, 0x4000000000000000},          // 0.25
    {0x4022000000000000, 0x3FD5555555555555},          // 9
    {0x4008000000000000, 0x3FE279A74590331C},          // 3
    {0xBFF0000000000000, 0x7FF8A5A55A5A5A5A, 19, 19},  // -1: domain
    {0xFFF0000000000000, 0x7FF8A5A55A5A5A5A, 19, 19},  // -inf
    {0x800FFFFFFFFFFFFF, 0x7FF8A5A55A5A5A5A, 19, 19},  // negative subnormal
    {0x7FF8000000000000, 0x7FF8000000000000},
    {0xFFF8000000001234, 0xFFF8000000001234},          // payload and sign kept
    {0x7FF0000000000001, 0x7FF8000000000001},          // signalling NaN: quiet, same payload
};

TEST(SqrtInvSqrt, DirectedCasesEveryClass) {
  RunForEveryClass("Sqrt", "32f", kSqrt32Cases);
  RunForEveryClass("Sqrt", "64f", kSqrt64Cases);
  RunForEveryClass("InvSqrt", "32f", kInvSqrt32ZeroCases);
  RunForEveryClass("InvSqrt", "32f", kInvSqrt32NegativeCases);
  RunForEveryClass("InvSqrt", "64f", kInvSqrt64Cases);
}

// A float group of eight with one negative element: the seven others keep
// their roots, the negative one gets the NaN, and one report names it.
TEST(SqrtInvSqrt, FloatGroupWithANegativeElement) {
  const float x[8] = {1, 1, 1, -4, 1, 1, 1, 1};
  float y[8];
  ReportCapture capture;
  EXPECT_EQ(qmtsSqrt_32f_A11(x, y, 8), 19);
  EXPECT_EQ(Records(capture), (std::vector<Record>{{3, 19}}));
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(qmtvm::test::Bits32(y[k]), k == 3 ? 0xFFC00000u : 0x3F800000u) << k;
}

// Within a float block of four the zero reports come before the negative
// ones, so the status is that of the block's last negative element; blocks
// report in order (a group of eight reports as its two blocks, as a call
// split into chunks at multiples of four does); in the double kernel the
// reports follow the elements.
TEST(SqrtInvSqrt, ReportOrderWithinAGroup) {
  {
    const float x[8] = {1, 4, -1, 9, 16, 0, 25, 36};
    float y[8];
    ReportCapture capture;
    EXPECT_EQ(qmtsInvSqrt_32f_A21(x, y, 8), 18);
    EXPECT_EQ(Records(capture), (std::vector<Record>{{2, 19}, {5, 18}}));
    EXPECT_EQ(y[1], 0.5f);
    EXPECT_EQ(y[5], INFINITY);
  }
  {
    const float x[8] = {0, -1, 4, 9, 16, -4, 0, 36};
    float y[8];
    ReportCapture capture;
    EXPECT_EQ(qmtsInvSqrt_32f_A24(x, y, 8), 19);
    EXPECT_EQ(Records(capture), (std::vector<Record>{{0, 18}, {1, 19}, {6, 18}, {5, 19}}));
  }
  {
    const double a[2] = {-1, 0}, b[2] = {0, -1};
    double y[2];
    ReportCapture capture;
    EXPECT_EQ(qmtsInvSqrt_64f_A50(a, y, 2), 18);
    EXPECT_EQ(qmtsInvSqrt_64f_A50(b, y, 2), 19);
    EXPECT_EQ(Records(capture), (std::vector<Record>{{0, 19}, {1, 18}, {0, 18}, {1, 19}}));
  }
}

// An ordinary element of a float InvSqrt group with a special element keeps
// the polynomial's result, whatever its neighbours and the caller's x87
// control word: at x = 0x3F8020C9 the polynomial is one ulp above the
// rounded 1/sqrt(x) whatever the processor's estimate (any within 2^-11
// truncates to the same 9 bits) and the x87 unit's result rounds to it, so
// taking the x87 value beside a special element would change it, and a
// call split into chunks at multiples of four would then differ from one
// call wherever a chunk boundary cuts a group of eight.
TEST(SqrtInvSqrt, FloatOrdinaryElementsKeepThePolynomialBesideSpecialOnes) {
  const uint32_t bits = 0x3F8020C9;
  float x;
  std::memcpy(&x, &bits, 4);
  const float alone[8] = {x, 4, 4, 4, 4, 4, 4, 4};
  const float withZero[8] = {x, 0, 4, 4, 4, 4, 4, 4};
  const float withNaNAbove[8] = {x, 4, 4, 4, NAN, 4, 4, 4};
  float y[8], z[8], w[8];
  const uint16_t cw = qmt::ReadX87ControlWord();
  qmt::WriteX87ControlWord(0x037F);  // 64-bit significand, rounding to nearest
  EXPECT_EQ(qmtsInvSqrt_32f_A24(alone, y, 8), 0);
  EXPECT_EQ(qmtsInvSqrt_32f_A24(withZero, z, 8), 18);
  qmt::WriteX87ControlWord(static_cast<uint16_t>((cw & ~0x0F00) | 0x0C00));  // 64 bits, toward 0
  EXPECT_EQ(qmtsInvSqrt_32f_A24(withNaNAbove, w, 8), 0);
  qmt::WriteX87ControlWord(cw);
  EXPECT_EQ(qmtvm::test::Bits32(y[0]), 0x3F7FDF3Eu);  // polynomial
  EXPECT_EQ(qmtvm::test::Bits32(z[0]), 0x3F7FDF3Eu);
  EXPECT_EQ(qmtvm::test::Bits32(w[0]), 0x3F7FDF3Eu);
  EXPECT_EQ(qmtvm::test::Bits32(z[1]), 0x7F800000u);
  EXPECT_EQ(y[2], 0.5f);
  EXPECT_EQ(z[2], 0.5f);
}

// A report leaves its IEEE flag raised in the x87 status word after the
// call, also for the kernels that compute with SSE alone: divide-by-zero
// for a singularity (code 18), invalid for a domain error (code 19). An
// element that is not reported (a NaN over a zero in single precision)
// raises neither there.
TEST(InvDivSqrt, ReportsLeaveTheirX87Flag) {
  constexpr uint16_t kInvalid = 0x0001, kZeroDivide = 0x0004;
  struct FlagCase {
    const char* name;
    uint64_t x, y;  // one element (float: low 32 bits); y is the divisor of Div
    uint16_t want;  // x87 flags among invalid and divide-by-zero
  };
  const FlagCase cases[] = {
      {"qmtsInv_32f_A24", 0x00000000, 0, kZeroDivide},
      {"qmtsDiv_32f_A11", 0x3F800000, 0x80000000, kZeroDivide},
      {"qmtsDiv_32f_A24", 0x7FC00000, 0x00000000, 0},  // NaN/0: no report
      {"qmtsSqrt_32f_A21", 0xBF800000, 0, kInvalid},
      {"qmtsInvSqrt_32f_A24", 0x00000000, 0, kZeroDivide},
      {"qmtsInvSqrt_32f_A11", 0xC0800000, 0, kInvalid},
      {"qmtsInv_64f_A53", 0x8000000000000000, 0, kZeroDivide},
      {"qmtsDiv_64f_A50", 0x7FF8000000000000, 0, kZeroDivide},  // NaN/0: reported in double
      {"qmtsSqrt_64f_A53", 0xBFF0000000000000, 0, kInvalid},
      {"qmtsInvSqrt_64f_A50", 0x0000000000000000, 0, kZeroDivide},
      {"qmtsInvSqrt_64f_A53", 0xFFF0000000000000, 0, kInvalid},
      {"qmtsSqrt_64f_A50", 0x4010000000000000, 0, 0},  // 4: nothing
  };
  for (const FlagCase& c : cases) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    uint64_t x = c.x, y = c.y, out = 0;  // a float sits in the low bytes
    asm volatile("fnclex");
    qmtvm::Call(*e, &x, &y, &out, nullptr, nullptr, 1);
    const uint16_t flags = qmt::ReadX87StatusWord() & (kInvalid | kZeroDivide);
    EXPECT_EQ(flags, c.want) << c.name << " x=" << std::hex << c.x;
  }
  asm volatile("fnclex");
}

// ---- every kernel: blocks, tails, classes, in place, caller state -------------

template <class T>
std::vector<T> MixedInputs(size_t n, uint32_t seed, bool positiveNormalOnly) {
  std::mt19937_64 rng(seed);
  std::vector<T> x(n);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  const int maxExp = sizeof(T) == 4 ? 127 : 1023;
  const int minExp = sizeof(T) == 4 ? -126 : -1022;
  std::uniform_int_distribution<int> expo(minExp, maxExp);
  const T inf = std::numeric_limits<T>::infinity();
  const T specials[] = {T(0), -T(0), inf, -inf, std::numeric_limits<T>::quiet_NaN(),
                        std::numeric_limits<T>::denorm_min(), -T(1), T(1) / T(3)};
  for (size_t i = 0; i < n; ++i) {
    const uint64_t r = rng();
    T v = static_cast<T>(std::ldexp(mant(rng), expo(rng)));
    if (!positiveNormalOnly) {
      if (r % 16 == 0) v = specials[(r >> 8) % 8];
      if (r % 16 == 1) v = -v;
    }
    x[i] = v;
  }
  return x;
}

template <class T>
void ExpectSameBits(const std::vector<T>& a, const std::vector<T>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(T)), 0) << what << " element " << i;
}

struct KernelCase {
  const char* function;
  const char* type;
  // Calls of any length give the bits of one whole call: the one-element
  // path computes ordinary elements as the blocks do (not so for the double
  // Inv and Div, whose scalar division can differ in the last bit).
  bool splitInvariant;
  // Mixed inputs (zeros, negatives, NaNs...) or positive normal ones only.
  bool mixed;
};

const KernelCase kKernels[] = {
    {"Inv", "32f", true, true},       {"Div", "32f", true, true},
    {"Inv", "64f", false, true},      {"Div", "64f", false, true},
    {"Sqrt", "32f", true, true},      {"Sqrt", "64f", true, true},
    {"InvSqrt", "32f", true, true}, {"InvSqrt", "64f", true, true},
};

template <class T>
void CheckKernel(const KernelCase& kc) {
  const std::vector<std::string> names = Names(kc.function, kc.type);
  const std::vector<T> a = MixedInputs<T>(4099, 7, !kc.mixed);
  const std::vector<T> b = MixedInputs<T>(4099, 8, !kc.mixed);
  const int32_t n = static_cast<int32_t>(a.size());
  const qmtvm::ExportInfo* first = qmtvm::FindExport(names[0]);
  ASSERT_NE(first, nullptr) << names[0];
  const bool two = first->sources() == 2;
  auto call = [&](const qmtvm::ExportInfo& e, const T* x1, const T* x2, T* y, int32_t len) {
    return qmtvm::Call(e, x1, two ? x2 : nullptr, y, nullptr, nullptr, len);
  };
  std::vector<T> whole(a.size());
  call(*first, a.data(), b.data(), whole.data(), n);

  for (const std::string& name : names) {  // every class: the same bits
    std::vector<T> y(a.size());
    call(*qmtvm::FindExport(name), a.data(), b.data(), y.data(), n);
    ExpectSameBits(y, whole, name);
  }
  if (kc.splitInvariant) {
    for (int32_t len = 1; len <= 17; ++len) {
      std::vector<T> y(a.size());
      for (int32_t at = 0; at < n; at += len)
        call(*first, a.data() + at, b.data() + at, y.data() + at, std::min(len, n - at));
      ExpectSameBits(y, whole, names[0] + " in calls of " + std::to_string(len));
    }
  }
  {  // in place, on each source
    std::vector<T> y = a;
    call(*first, y.data(), b.data(), y.data(), n);
    ExpectSameBits(y, whole, names[0] + " in place");
    if (two) {
      std::vector<T> z = b;
      call(*first, a.data(), z.data(), z.data(), n);
      ExpectSameBits(z, whole, names[0] + " in place on the divisors");
    }
  }
  {  // a caller that rounds toward zero with flush-to-zero, and an x87 unit
     // set to 24 bits toward zero, gets the same bits and its state back
    const uint32_t mxcsr = qmt::ReadMxcsr();
    const uint16_t cw = qmt::ReadX87ControlWord();
    const uint16_t callerCw = static_cast<uint16_t>((cw & ~0x0F00) | 0x0C00);
    const uint32_t callerMxcsr = (mxcsr & ~0xE03Fu) | 0xE000u;
    std::vector<T> y(a.size());
    qmt::WriteMxcsr(callerMxcsr);
    qmt::WriteX87ControlWord(callerCw);
    call(*first, a.data(), b.data(), y.data(), n);
    const uint32_t mxcsrAfter = qmt::ReadMxcsr();
    const uint16_t cwAfter = qmt::ReadX87ControlWord();
    qmt::WriteX87ControlWord(cw);
    qmt::WriteMxcsr(mxcsr);
    EXPECT_EQ(mxcsrAfter, callerMxcsr) << names[0];
    EXPECT_EQ(cwAfter, callerCw) << names[0];
    ExpectSameBits(y, whole, names[0] + " under the caller's rounding toward zero");
  }
}

TEST(InvDivSqrt, BlocksTailsClassesInPlaceAndCallerState) {
  for (const KernelCase& kc : kKernels) {
    SCOPED_TRACE(std::string(kc.function) + "_" + kc.type);
    if (std::string(kc.type) == "32f")
      CheckKernel<float>(kc);
    else
      CheckKernel<double>(kc);
  }
}

// The float kernels' AVX2 form (where the processor has it) and SSE form
// give the same bits, statuses and reports, in the same order, for every
// length and offset over inputs full of special values.
TEST(InvDivSqrt, FloatAvx2AndSseFormsAgree) {
  if (!qmt::div_sqrt32::UseAvx2()) GTEST_SKIP() << "no AVX2: only the SSE form runs";
  const std::vector<float> a = MixedInputs<float>(1031, 21, false);
  const std::vector<float> b = MixedInputs<float>(1031, 22, false);
  struct Run {
    std::vector<float> y;
    std::vector<int32_t> statuses;
    std::vector<Record> records;
  };
  for (const char* name : {"qmtsInv_32f_A24", "qmtsDiv_32f_A24", "qmtsSqrt_32f_A24",
                           "qmtsInvSqrt_32f_A24"}) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    auto run = [&](bool sse) {
      qmt::div_sqrt32::ForceSseForTesting(sse);
      Run r;
      r.y.assign(a.size(), 0.0f);
      ReportCapture capture;
      for (int32_t len : {1031, 7, 8, 9, 15, 16, 17, 100}) {
        for (int32_t at = 0; at + len <= static_cast<int32_t>(a.size()); at += 211)
          r.statuses.push_back(qmtvm::Call(*e, a.data() + at, b.data() + at, r.y.data() + at,
                                           nullptr, nullptr, len));
      }
      r.records = Records(capture);
      qmt::div_sqrt32::ForceSseForTesting(false);
      return r;
    };
    const Run sse = run(true), avx2 = run(false);
    ExpectSameBits(avx2.y, sse.y, name);
    EXPECT_EQ(avx2.statuses, sse.statuses) << name;
    EXPECT_EQ(avx2.records, sse.records) << name;
    EXPECT_FALSE(sse.records.empty()) << name << ": the inputs meet no reported case";
  }
}

// Flush-to-zero in the caller's SSE state does not flush: subnormal
// quotients and roots come out as such.
TEST(InvDivSqrt, FlushToZeroCallerGetsSubnormals) {
  const uint32_t mxcsr = qmt::ReadMxcsr();
  qmt::WriteMxcsr(mxcsr | 0x8000u);
  const float a[5] = {0x1p-126f, 0x1p-126f, 0x1p-126f, 0x1p-126f, 0x1p-126f};
  const float b[5] = {4, 8, 16, 2, 4};
  float q[5], r[5];
  const float big[5] = {0x1p127f, 0x1p126f, 0x1p125f, 0x1p127f, 0x1p126f};
  const int sq = qmtsDiv_32f_A24(a, b, q, 5);
  const int si = qmtsInv_32f_A24(big, r, 5);
  qmt::WriteMxcsr(mxcsr);
  EXPECT_EQ(sq, 0);
  EXPECT_EQ(si, 0);
  EXPECT_EQ(q[0], 0x1p-128f);
  EXPECT_EQ(q[1], 0x1p-129f);
  EXPECT_EQ(q[4], 0x1p-128f);
  EXPECT_EQ(r[0], 0x1p-127f);
  EXPECT_EQ(r[4], 0x1p-126f);
}

// ---- the quadratic table of the double roots ------------------------------

// The committed table is what the generator prints (tables.gen_sqrt_tables);
// here its rows are held to the fit's own properties: each row's relative
// error stays within the bound of row 0 (4.61e-9), row 127 within 5.86e-10,
// the error is largest at the ends and the quarter points with alternating
// signs, and three reference rows of an independent fit of the same
// interpolation agree with the committed ones.
TEST(SqrtTables, RowsMeetTheirBounds) {
  using qmt::sqrt_tables::RsqrtQuadTable;
  mpfr_t m, p, s;
  mpfr_inits2(160, m, p, s, static_cast<mpfr_ptr>(nullptr));
  auto relErr = [&](int j, double frac) {  // P_j(m) sqrt(m) - 1 at m = 1 + (j + frac)/128
    const auto& row = RsqrtQuadTable[j];
    mpfr_set_d(m, (j + frac) / 128.0, MPFR_RNDN);
    mpfr_add_ui(m, m, 1, MPFR_RNDN);
    mpfr_mul_d(p, m, row.a2, MPFR_RNDN);
    mpfr_add_d(p, p, row.a1, MPFR_RNDN);
    mpfr_mul(p, p, m, MPFR_RNDN);
    mpfr_add_d(p, p, row.a0, MPFR_RNDN);
    mpfr_sqrt(s, m, MPFR_RNDN);
    mpfr_mul(p, p, s, MPFR_RNDN);
    mpfr_sub_ui(p, p, 1, MPFR_RNDN);
    return mpfr_get_d(p, MPFR_RNDN);
  };
  for (int j = 0; j < 128; ++j) {
    double worst = 0;
    for (int k = 0; k <= 256; ++k) worst = std::fmax(worst, std::fabs(relErr(j, k / 256.0)));
    EXPECT_LE(worst, j == 127 ? 5.86e-10 : 4.61e-9) << "row " << j;
    const double e0 = relErr(j, 0), e1 = relErr(j, 0.25), e3 = relErr(j, 0.75), e4 = relErr(j, 1);
    EXPECT_TRUE(e0 < 0 && e1 > 0 && e3 < 0 && e4 > 0) << "row " << j;
    for (double e : {e0, e1, e3, e4}) EXPECT_GE(std::fabs(e), 0.98 * worst) << "row " << j;
  }
  EXPECT_GE(std::fabs(relErr(0, 0)), 4.6e-9);  // the largest error, at m = 1

  struct Quoted {
    int j;
    double a0, a1, a2;
  };
  const Quoted quoted[] = {
      {0, 1.8713552252000643, -1.2427210833380069, 0.37136585352870338},
      {64, 1.5289439919019434, -0.67776693439013058, 0.13520132866315038},
      {127, 1.3271230568021104, -0.44324053290949472, 0.066616197654283837},
  };
  for (const Quoted& q : quoted) {
    const auto& row = RsqrtQuadTable[q.j];
    // The fits agree to about 1e-14 in each coefficient; as quadratics on
    // the subinterval they differ by less than 1e-16, half an ulp of their
    // values: after the Newton step that is below 1e-24 relative.
    EXPECT_NEAR(row.a0, q.a0, 2e-14) << q.j;
    EXPECT_NEAR(row.a1, q.a1, 2e-14) << q.j;
    EXPECT_NEAR(row.a2, q.a2, 2e-14) << q.j;
    for (int k = 0; k <= 8; ++k) {
      const long double mm = 1.0L + (q.j + k / 8.0L) / 128.0L;
      const long double mine = row.a0 + mm * (row.a1 + mm * row.a2);
      const long double theirs = q.a0 + mm * (q.a1 + mm * q.a2);
      EXPECT_LE(std::fabs(static_cast<double>(mine - theirs)), 1e-16) << q.j << " at " << k;
    }
  }
  mpfr_clears(m, p, s, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
