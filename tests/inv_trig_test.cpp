// Asin, Acos, Atan and Atan2 kernels: the domain rules and their reports,
// the special values, the x87 flags left after a domain error, and classes
// that share a kernel.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/x87.h"
#include "qmtvm.h"
#include "real/inv_trig/inv_trig_common.h"
#include "reference.h"
#include "registry.h"

namespace {

using qmtvm::ExportInfo;
using qmtvm::FindExport;
using qmtvm::test::BitCase;
using qmtvm::test::kAnyNaN;
using qmtvm::test::ReportCapture;
using qmtvm::test::RunBitCases;

constexpr uint64_t kNaN32Default = 0xFFC00000;
constexpr uint64_t kNaN64Default = 0xFFF8000000000000ull;
constexpr uint64_t kHalfPi32 = 0x3FC90FDB;  // 1.57079637
constexpr uint64_t kPi32 = 0x40490FDB;      // 3.14159274
constexpr uint64_t kHalfPi64 = 0x3FF921FB54442D18ull;
constexpr uint64_t kPi64 = 0x400921FB54442D18ull;
constexpr uint64_t kSign32 = 0x80000000;
constexpr uint64_t kSign64 = 0x8000000000000000ull;

const char* const kAsinAcos32Fast[] = {"qmtsAsin_32f_A11", "qmtsAsin_32f_A21", "qmtsAcos_32f_A11",
                                       "qmtsAcos_32f_A21"};

bool IsAcos(const std::string& name) { return name.find("Acos") != std::string::npos; }

// ---- Asin, Acos: the domain ------------------------------------------------

// |x| = 1, the next float above 1, infinities, NaNs, zeros. The A11/A21
// kernels store a NaN argument's own bits, the signalling ones included.
TEST(AsinAcosDomain, SingleA11A21) {
  for (const char* name : kAsinAcos32Fast) {
    const bool acos = IsAcos(name);
    const std::vector<BitCase> cases = {
        {0x3F800000, acos ? 0 : kHalfPi32},                    // x = 1
        {0xBF800000, acos ? kPi32 : kHalfPi32 | kSign32},      // x = -1
        {0x3F800001, kNaN32Default, 19, 19},                   // 1.00000012
        {0xBF800001, kNaN32Default, 19, 19},
        {0x7F800000, kNaN32Default, 19, 19},                   // +inf
        {0xFF800000, kNaN32Default, 19, 19},                   // -inf
        {0x7F7FFFFF, kNaN32Default, 19, 19},                   // largest float
        {0x7FC12345, 0x7FC12345},                              // quiet NaN: its bits
        {0xFFC00001, 0xFFC00001},
        {0x7F812345, 0x7F812345},                              // signalling NaN: its bits
        {0xFFBFFFFF, 0xFFBFFFFF},
        {0x00000000, acos ? kHalfPi32 : 0},
        {0x80000000, acos ? kHalfPi32 : kSign32},              // asin(-0) = -0
        {0x00000001, acos ? kHalfPi32 : 1},                    // smallest subnormal
    };
    SCOPED_TRACE(name);
    RunBitCases(name, cases);
  }
}

TEST(AsinAcosDomain, SingleA24) {
  for (const char* name : {"qmtsAsin_32f_A24", "qmtsAcos_32f_A24"}) {
    const bool acos = IsAcos(name);
    const std::vector<BitCase> cases = {
        {0x3F800000, acos ? 0 : kHalfPi32},
        {0xBF800000, acos ? kPi32 : kHalfPi32 | kSign32},
        {0x3F800001, kNaN32Default, 19, 19},
        {0xBF800001, kNaN32Default, 19, 19},
        {0x7F800000, kNaN32Default, 19, 19},
        {0xFF800000, kNaN32Default, 19, 19},
        {0x7F7FFFFF, kNaN32Default, 19, 19},
        {0x7FC12345, kAnyNaN},                      // a quiet NaN, no report
        {0x7F812345, kAnyNaN},
        {0xFFC00001, kAnyNaN},
        {0x00000000, acos ? kHalfPi32 : 0},
        // acos(-0) is pi/2 as for +0 (taking the tail's sign from the sign
        // bit and the factor from x >= 0 would give 0x3FC90FD9).
        {0x80000000, acos ? kHalfPi32 : kSign32},
        {0x00000001, acos ? kHalfPi32 : 1},
        {0x80000001, acos ? kHalfPi32 : 0x80000001},
    };
    SCOPED_TRACE(name);
    RunBitCases(name, cases);
  }
}

TEST(AsinAcosDomain, Double) {
  for (const char* cls : {"A50", "A53"}) {
    for (const char* fn : {"Asin", "Acos"}) {
      const std::string name = std::string("qmts") + fn + "_64f_" + cls;
      const bool acos = IsAcos(name);
      const std::vector<BitCase> cases = {
          {0x3FF0000000000000ull, acos ? 0 : kHalfPi64},
          {0xBFF0000000000000ull, acos ? kPi64 : kHalfPi64 | kSign64},
          {0x3FF0000000000001ull, kNaN64Default, 19, 19},
          {0xBFF0000000000001ull, kNaN64Default, 19, 19},
          {0x7FF0000000000000ull, kNaN64Default, 19, 19},
          {0xFFF0000000000000ull, kNaN64Default, 19, 19},
          {0x7FEFFFFFFFFFFFFFull, kNaN64Default, 19, 19},
          {0x7FF8000000012345ull, kAnyNaN},            // quiet NaN, no report
          {0xFFF8000000000000ull, kAnyNaN},
          {0x7FF4000000000000ull, kAnyNaN},            // signalling NaN
          {0x7FF0000000000001ull, kAnyNaN},            // NaN with the high word of +inf
          {0x0000000000000000ull, acos ? kHalfPi64 : 0},
          {0x8000000000000000ull, acos ? kHalfPi64 : kSign64},
          {0x0000000000000001ull, acos ? kHalfPi64 : 1},
      };
      SCOPED_TRACE(name);
      RunBitCases(name, cases);
    }
  }
}

// A NaN result of a kernel that computes with NaN arguments is quiet.
TEST(AsinAcosDomain, NaNResultsAreQuiet) {
  for (const char* name : {"qmtsAsin_32f_A24", "qmtsAcos_32f_A24"}) {
    const uint32_t in[5] = {0x7F812345, 0xFF812345, 0x7FC00001, 0x7F800001, 0x3F000000};
    uint32_t out[5];
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(qmtvm::Call(*e, in, nullptr, out, nullptr, nullptr, 5), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i] & 0x7FC00000u, 0x7FC00000u) << name << " " << i;
  }
  for (const char* name : {"qmtsAsin_64f_A53", "qmtsAcos_64f_A50"}) {
    const uint64_t in[2] = {0x7FF4000000000000ull, 0xFFF0000000000001ull};
    uint64_t out[2];
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(qmtvm::Call(*e, in, nullptr, out, nullptr, nullptr, 2), 0);
    for (uint64_t v : out) EXPECT_EQ(v & 0x7FF8000000000000ull, 0x7FF8000000000000ull) << name;
  }
}

// ---- Asin, Acos: the reports -------------------------------------------------

uint16_t X87Flags() { return qmt::ReadX87StatusWord() & 0x3F; }
constexpr uint16_t kInvalid = 0x01, kZeroDivide = 0x04;

void RaiseX87ZeroDivide() {
  long double z = 0, one = 1;
  asm volatile("fdivr %%st(1), %%st(0)\n\t" : "+t"(z) : "u"(one));
  (void)z;
}

struct ReportCase {
  const char* name;
  char tag;  // the record's kernelTag
};

// One domain error at index 6 of a call of 11 (in a block, or in the tail
// for the eight-wide kernels' second call): the record carries the code,
// the index, the first source and destination elements and the tag; the
// x87 invalid flag is set after the call, and flags raised before it stay.
TEST(AsinAcosReports, RecordTagAndX87Flags) {
  const ReportCase cases[] = {
      {"qmtsAsin_32f_A11", 0}, {"qmtsAsin_32f_A21", 0}, {"qmtsAcos_32f_A11", 0},
      {"qmtsAcos_32f_A21", 0}, {"qmtsAsin_32f_A24", 's'}, {"qmtsAcos_32f_A24", 's'},
      {"qmtsAsin_64f_A50", 0}, {"qmtsAsin_64f_A53", 0},   {"qmtsAcos_64f_A50", 0},
      {"qmtsAcos_64f_A53", 0},
  };
  for (const ReportCase& c : cases) {
    const ExportInfo* e = FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    for (int32_t bad : {6, 9}) {
      float f[11], fo[11];
      double d[11], dout[11];
      for (int i = 0; i < 11; ++i) f[i] = 0.25f, d[i] = 0.25;
      f[bad] = 2.0f;
      d[bad] = 2.0;
      asm volatile("fnclex");
      RaiseX87ZeroDivide();
      ASSERT_EQ(X87Flags() & kInvalid, 0);
      ReportCapture capture;
      const int32_t status = e->single() ? qmtvm::Call(*e, f, nullptr, fo, nullptr, nullptr, 11)
                                         : qmtvm::Call(*e, d, nullptr, dout, nullptr, nullptr, 11);
      const uint16_t flags = X87Flags();
      asm volatile("fnclex");
      EXPECT_EQ(status, 19) << c.name;
      const auto records = capture.records();
      ASSERT_EQ(records.size(), 1u) << c.name;
      const qmt::ErrorRecord& r = records[0];
      EXPECT_EQ(r.code, 19) << c.name;
      EXPECT_EQ(r.index, bad) << c.name;
      EXPECT_EQ(r.firstArg, 0.25) << c.name;
      EXPECT_EQ(r.secondArg, 0.25) << c.name;
      const double first = e->single() ? static_cast<double>(fo[0]) : dout[0];
      EXPECT_EQ(r.firstResult, first) << c.name;
      EXPECT_EQ(r.secondResult, first) << c.name;
      EXPECT_EQ(r.kernelTag, c.tag) << c.name;
      EXPECT_EQ(r.terminator, 0) << c.name;
      EXPECT_TRUE(flags & kInvalid) << c.name << ": invalid flag after a domain error";
      EXPECT_TRUE(flags & kZeroDivide) << c.name << ": a flag raised before the call";
    }
  }
}

// No domain error, no report, no invalid flag: |x| = 1 and NaNs.
TEST(AsinAcosReports, NoneForOneAndNaN) {
  for (const char* name : {"qmtsAsin_32f_A11", "qmtsAcos_32f_A21", "qmtsAsin_32f_A24",
                           "qmtsAcos_32f_A24"}) {
    const uint32_t in[9] = {0x3F800000, 0xBF800000, 0x7FC00000, 0xFFC12345, 0x3F800000,
                            0x7F812345, 0x3F000000, 0xBF800000, 0x7FC00000};
    uint32_t out[9];
    asm volatile("fnclex");
    ReportCapture capture;
    EXPECT_EQ(qmtvm::Call(*FindExport(name), in, nullptr, out, nullptr, nullptr, 9), 0) << name;
    EXPECT_TRUE(capture.records().empty()) << name;
    EXPECT_EQ(X87Flags() & kInvalid, 0) << name;
  }
}

// Several domain errors in one call: reported in index order, the status
// is the domain code.
TEST(AsinAcosReports, InIndexOrder) {
  for (const char* name : {"qmtsAcos_32f_A11", "qmtsAsin_32f_A24", "qmtsAsin_64f_A53"}) {
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    const int n = 19;
    std::vector<float> f(n, 0.75f), fo(n);
    std::vector<double> d(n, 0.75), dout(n);
    for (int i : {0, 3, 7, 8, 12, 17, 18}) f[i] = -3.0f, d[i] = -3.0;
    ReportCapture capture;
    const int32_t status = e->single()
                               ? qmtvm::Call(*e, f.data(), nullptr, fo.data(), nullptr, nullptr, n)
                               : qmtvm::Call(*e, d.data(), nullptr, dout.data(), nullptr, nullptr, n);
    asm volatile("fnclex");
    EXPECT_EQ(status, 19);
    std::vector<int32_t> got;
    for (const auto& r : capture.records()) got.push_back(r.index);
    EXPECT_EQ(got, (std::vector<int32_t>{0, 3, 7, 8, 12, 17, 18})) << name;
  }
}

// ---- classes that share a kernel ------------------------------------------

// Arguments from every region of a function's domain and beyond: random
// bit patterns (of magnitude below limit) and random values in [-1, 1].
template <class T>
std::vector<T> Sample(size_t n, double limit, uint64_t seed) {
  std::vector<T> v(n);
  uint64_t s = seed;
  for (size_t i = 0; i < n; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(s >> 11) * 0x1p-53 * 2 - 1;
    if (i % 3 == 0) {
      v[i] = static_cast<T>(u * limit);
    } else if (i % 3 == 1) {
      v[i] = static_cast<T>(u);
    } else {
      uint64_t b = s;
      if constexpr (sizeof(T) == 4) {
        const uint32_t u32 = static_cast<uint32_t>(b >> 32);
        std::memcpy(&v[i], &u32, 4);
      } else {
        std::memcpy(&v[i], &b, 8);
      }
    }
  }
  return v;
}

template <class T>
std::vector<uint64_t> Bits(const std::vector<T>& v) {
  std::vector<uint64_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if constexpr (sizeof(T) == 4) {
      uint32_t u;
      std::memcpy(&u, &v[i], 4);
      out[i] = u;
    } else {
      std::memcpy(&out[i], &v[i], 8);
    }
  }
  return out;
}

// The results of two exports on the same arguments (two sources for Atan2).
template <class T>
void ExpectSameBits(const char* a, const char* b, double limit) {
  const ExportInfo* ea = FindExport(a);
  const ExportInfo* eb = FindExport(b);
  ASSERT_NE(ea, nullptr) << a;
  ASSERT_NE(eb, nullptr) << b;
  const size_t n = 100003;
  const std::vector<T> x = Sample<T>(n, limit, 0xA51);
  const std::vector<T> y = Sample<T>(n, limit, 0xA52);
  std::vector<T> ra(n), rb(n);
  ReportCapture capture;
  const int32_t sa = qmtvm::Call(*ea, x.data(), y.data(), ra.data(), nullptr, nullptr,
                                 static_cast<int32_t>(n));
  const size_t reportsA = capture.records().size();
  const int32_t sb = qmtvm::Call(*eb, x.data(), y.data(), rb.data(), nullptr, nullptr,
                                 static_cast<int32_t>(n));
  asm volatile("fnclex");
  EXPECT_EQ(sa, sb) << a << " " << b;
  EXPECT_EQ(capture.records().size(), 2 * reportsA) << a << " " << b;
  const auto ba = Bits(ra), bb = Bits(rb);
  size_t differ = 0;
  for (size_t i = 0; i < n; ++i) differ += ba[i] != bb[i];
  EXPECT_EQ(differ, 0u) << a << " and " << b << " differ";
}

TEST(SharedKernels, IdenticalBits) {
  ExpectSameBits<float>("qmtsAsin_32f_A11", "qmtsAsin_32f_A21", 2.0);
  ExpectSameBits<float>("qmtsAcos_32f_A11", "qmtsAcos_32f_A21", 2.0);
  ExpectSameBits<double>("qmtsAsin_64f_A50", "qmtsAsin_64f_A53", 2.0);
  ExpectSameBits<double>("qmtsAcos_64f_A50", "qmtsAcos_64f_A53", 2.0);
  ExpectSameBits<float>("qmtsAtan_32f_A11", "qmtsAtan_32f_A21", 8.0);
  ExpectSameBits<double>("qmtsAtan_64f_A50", "qmtsAtan_64f_A53", 8.0);
  ExpectSameBits<float>("qmtsAtan2_32f_A11", "qmtsAtan2_32f_A21", 8.0);
  ExpectSameBits<double>("qmtsAtan2_64f_A50", "qmtsAtan2_64f_A53", 8.0);
}

// ---- Atan ----------------------------------------------------------------------

TEST(AtanSpecial, Values) {
  for (const char* name : {"qmtsAtan_32f_A11", "qmtsAtan_32f_A21", "qmtsAtan_32f_A24"}) {
    const std::vector<BitCase> cases = {
        {0x7F800000, kHalfPi32},            // atan(+inf) = pi/2
        {0xFF800000, kHalfPi32 | kSign32},  // atan(-inf) = -pi/2
        {0x00000000, 0x00000000},
        {0x80000000, 0x80000000},           // atan(-0) = -0
        {0x00000001, 0x00000001},           // subnormals come back unchanged
        {0x807FFFFF, 0x807FFFFF},
        {0x7F7FFFFF, kHalfPi32},            // largest float
        {0xFF7FFFFF, kHalfPi32 | kSign32},
        {0x7FC12345, kAnyNaN},
        {0xFF812345, kAnyNaN},
    };
    SCOPED_TRACE(name);
    RunBitCases(name, cases);
  }
  for (const char* name : {"qmtsAtan_64f_A50", "qmtsAtan_64f_A53"}) {
    const std::vector<BitCase> cases = {
        {0x7FF0000000000000ull, kHalfPi64},
        {0xFFF0000000000000ull, kHalfPi64 | kSign64},
        {0x0000000000000000ull, 0},
        {0x8000000000000000ull, kSign64},
        {0x0000000000000001ull, 1},
        {0x800FFFFFFFFFFFFFull, 0x800FFFFFFFFFFFFFull},
        {0x3E3FFFFFFFFFFFFFull, 0x3E3FFFFFFFFFFFFFull},  // just below 2^-27: x itself
        {0x7FEFFFFFFFFFFFFFull, kHalfPi64},
        {0x7FF8000000012345ull, kAnyNaN},
        {0xFFF4000000000000ull, kAnyNaN},
    };
    SCOPED_TRACE(name);
    RunBitCases(name, cases);
  }
}

// Error in ulps of a float result against MPFR.
double UlpErr32(float got, double x, double y, bool two) {
  mpfr_t mx, my, r;
  mpfr_inits2(128, mx, my, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_set_d(my, y, MPFR_RNDN);
  if (two)
    mpfr_atan2(r, mx, my, MPFR_RNDN);
  else
    mpfr_atan(r, mx, MPFR_RNDN);
  const double e = qmtvm::UlpError(got, r, true);
  mpfr_clears(mx, my, r, static_cast<mpfr_ptr>(nullptr));
  return e;
}

// A block of the A11/A21 kernel that holds an infinity is computed whole by
// the scalar x87 routine, which is more accurate than the packed path:
// arguments on which the packed path is more than 1.5 ulp off are within
// 1 ulp when an infinity shares their block (and a tail infinity leaves
// the block before it alone).
TEST(AtanSpecial, BlockWithInfinity) {
  const ExportInfo* e = FindExport("qmtsAtan_32f_A11");
  ASSERT_NE(e, nullptr);
  std::vector<float> poor;
  for (int k = 0; k < 200000 && poor.size() < 30; ++k) {
    const float x = 0.05f + 0.0000731f * static_cast<float>(k);
    float v[4] = {x, x, x, x}, r[4];
    qmtvm::Call(*e, v, nullptr, r, nullptr, nullptr, 4);
    if (UlpErr32(r[0], x, 0, false) > 1.5) poor.push_back(x);
  }
  ASSERT_GE(poor.size(), 10u) << "no argument where the packed path is poor";
  for (size_t k = 0; k + 3 <= poor.size(); k += 3) {
    for (int lane = 0; lane < 4; ++lane) {
      float v[5], r[5];
      for (int l = 0, m = 0; l < 4; ++l) v[l] = l == lane ? INFINITY : poor[k + m++];
      v[4] = -INFINITY;  // the tail
      EXPECT_EQ(qmtvm::Call(*e, v, nullptr, r, nullptr, nullptr, 5), 0);
      for (int l = 0; l < 4; ++l) {
        if (l == lane) {
          EXPECT_EQ(qmt::BitsOf(r[l]), kHalfPi32);
        } else {
          EXPECT_LE(UlpErr32(r[l], v[l], 0, false), 1.0) << "x = " << v[l] << " lane " << l;
        }
      }
      EXPECT_EQ(qmt::BitsOf(r[4]), kHalfPi32 | kSign32);
    }
  }
}

// ---- Atan2 ---------------------------------------------------------------------

// The special values of atan2(y, x): rows y = +inf, 3, +0, -0, -3, -inf,
// NaN; columns x = -inf, -2, -0, +0, 2, +inf, NaN. 'c' marks a computed
// value (checked by the accuracy tests), 'n' a NaN.
struct Atan2Table {
  uint64_t y[7], x[7];
  uint64_t pi, halfPi, quarterPi, threeQuarterPi, sign;
};

std::vector<BitCase> Atan2Cases(const Atan2Table& t) {
  const uint64_t P = t.pi, H = t.halfPi, Q = t.quarterPi, T = t.threeQuarterPi, S = t.sign;
  const uint64_t C = 1, N = kAnyNaN;  // C: computed, skipped
  const uint64_t want[7][7] = {
      {T, H, H, H, H, Q, N},                  // y = +inf
      {P, C, H, H, C, 0, N},                  // y > 0
      {P, P, P, 0, 0, 0, N},                  // y = +0
      {P | S, P | S, P | S, S, S, S, N},      // y = -0
      {P | S, C, H | S, H | S, C, S, N},      // y < 0
      {T | S, H | S, H | S, H | S, H | S, Q | S, N},  // y = -inf
      {N, N, N, N, N, N, N},                  // y = NaN
  };
  std::vector<BitCase> cases;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c)
      if (want[r][c] != C) cases.push_back({t.y[r], want[r][c], 0, 0, t.x[c]});
  return cases;
}

TEST(Atan2Special, WholeTable) {
  const Atan2Table single = {
      {0x7F800000, 0x40400000, 0x00000000, 0x80000000, 0xC0400000, 0xFF800000, 0x7FC00000},
      {0xFF800000, 0xC0000000, 0x80000000, 0x00000000, 0x40000000, 0x7F800000, 0x7FC00000},
      kPi32, kHalfPi32, 0x3F490FDB, 0x4016CBE4, kSign32};
  const Atan2Table dbl = {
      {0x7FF0000000000000ull, 0x4008000000000000ull, 0, kSign64, 0xC008000000000000ull,
       0xFFF0000000000000ull, 0x7FF8000000000000ull},
      {0xFFF0000000000000ull, 0xC000000000000000ull, kSign64, 0, 0x4000000000000000ull,
       0x7FF0000000000000ull, 0x7FF8000000000000ull},
      kPi64, kHalfPi64, 0x3FE921FB54442D18ull, 0x4002D97C7F3321D2ull, kSign64};
  for (const char* name : {"qmtsAtan2_32f_A11", "qmtsAtan2_32f_A21", "qmtsAtan2_32f_A24"}) {
    SCOPED_TRACE(name);
    RunBitCases(name, Atan2Cases(single));
  }
  for (const char* name : {"qmtsAtan2_64f_A50", "qmtsAtan2_64f_A53"}) {
    SCOPED_TRACE(name);
    RunBitCases(name, Atan2Cases(dbl));
  }
}

// Blocks that fail the product test with every element finite and nonzero
// (the product of the eight arguments leaves the range: 1e-40 four times,
// 1e30 eight times), and blocks with one zero, infinity or NaN in each lane
// position, followed by tails of one to three elements: every ordinary
// element stays within 1 ulp (3.5 for A11/A21) of atan2, and the special
// ones give their table values.
TEST(Atan2Special, BlocksAndTails) {
  const struct {
    const char* name;
    double bound;
  } kernels[] = {{"qmtsAtan2_32f_A11", 3.5}, {"qmtsAtan2_32f_A21", 3.5}, {"qmtsAtan2_32f_A24", 1.5}};
  const float ordinary[][2] = {{1e-40f, 1e-40f},  {1e-40f, -2e-40f}, {-3e-40f, 1e-40f},
                               {-1e-40f, -1e-40f}, {1e30f, 2e30f},    {-3e30f, 1e30f},
                               {0.7f, -0.2f},      {-1.5f, 2.5f}};
  const float special[][2] = {{0.0f, 1.0f}, {1.0f, -0.0f}, {INFINITY, 2.0f}, {1.0f, NAN}};
  for (const auto& k : kernels) {
    const ExportInfo* e = FindExport(k.name);
    ASSERT_NE(e, nullptr);
    for (int len = 1; len <= 11; ++len) {
      for (int pos = -1; pos < len; ++pos) {
        for (int sp = 0; sp < (pos < 0 ? 1 : 4); ++sp) {
          std::vector<float> y(len), x(len), r(len);
          for (int i = 0; i < len; ++i) {
            const int o = (i + len + sp) % 8;
            y[i] = ordinary[o][0];
            x[i] = ordinary[o][1];
          }
          if (pos >= 0) y[pos] = special[sp][0], x[pos] = special[sp][1];
          EXPECT_EQ(qmtvm::Call(*e, y.data(), x.data(), r.data(), nullptr, nullptr, len), 0);
          for (int i = 0; i < len; ++i) {
            const double err = UlpErr32(r[i], y[i], x[i], true);
            EXPECT_LE(err, k.bound) << k.name << " len " << len << " element " << i << " y=" << y[i]
                                    << " x=" << x[i] << " got " << r[i];
          }
        }
      }
    }
  }
}

// The AVX2 form of the float kernels (where the processor has it) and
// their SSE form give the same bits and the same flags at every length
// and offset, over blocks that are known ordinary, blocks whose product
// test must be formed (subnormal, huge, zero, infinite and NaN arguments,
// every exponent field 0xFE) and blocks that take the special path.
TEST(Atan2Special, FloatAvx2AndSseFormsAgree) {
  if (!qmt::inv_trig::UseAvx2()) GTEST_SKIP() << "no AVX2: only the SSE form runs";
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<float> wide(-20, 20);
  const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-40f, -3e-45f, 1e-30f,
                            3e38f, -3.4e38f, 0x1.8p127f, 1e30f, 2.0f, -0.5f};
  std::vector<float> y(1031), x(1031);
  for (size_t i = 0; i < y.size(); ++i) {
    const bool rare = rng() % 5 == 0;
    y[i] = rare ? specials[rng() % (sizeof specials / sizeof specials[0])] : wide(rng);
    x[i] = rng() % 7 == 0 ? specials[rng() % (sizeof specials / sizeof specials[0])] : wide(rng);
  }
  for (size_t i = 600; i < 640; ++i) y[i] = x[i] = 0x1.8p127f;  // exponent field 0xFE in every lane
  for (const char* name : {"qmtsAtan2_32f_A11", "qmtsAtan2_32f_A21", "qmtsAtan2_32f_A24"}) {
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    auto run = [&](bool sse, std::vector<uint32_t>* flags) {
      qmt::inv_trig::ForceSseForTesting(sse);
      std::vector<float> r(y.size());
      const int32_t n = static_cast<int32_t>(y.size());
      for (int32_t len : {n, 1, 3, 4, 5, 8, 9, 12, 16, 17}) {
        for (int32_t at = 0; at + len <= n; at += len == n ? n : 89) {
          std::feclearexcept(FE_ALL_EXCEPT);
          EXPECT_EQ(qmtvm::Call(*e, y.data() + at, x.data() + at, r.data() + at, nullptr, nullptr, len), 0);
          // The flags of calls short enough to run on the calling thread
          // (a long call's chunks raise theirs on the threads that run them).
          if (len < n)
            flags->push_back(static_cast<uint32_t>(std::fetestexcept(FE_ALL_EXCEPT)));
        }
      }
      qmt::inv_trig::ForceSseForTesting(false);
      return r;
    };
    std::vector<uint32_t> flagsSse, flagsAvx2;
    const std::vector<float> sse = run(true, &flagsSse), avx2 = run(false, &flagsAvx2);
    for (size_t i = 0; i < sse.size(); ++i)
      ASSERT_EQ(qmt::BitsOf(avx2[i]), qmt::BitsOf(sse[i])) << name << " element " << i;
    EXPECT_EQ(flagsAvx2, flagsSse) << name;
  }
}

// The same for the double Atan kernel: its AVX2 form and its SSE2 form
// give the same bits and flags, over tiny, huge, subnormal and special
// arguments and every reduction interval, at every length and offset.
TEST(AtanDouble, Avx2AndSseFormsAgree) {
  if (!qmt::inv_trig::UseAvx2()) GTEST_SKIP() << "no AVX2: only the SSE form runs";
  std::mt19937_64 rng(53);
  std::uniform_real_distribution<double> wide(-4, 4);
  const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 1e-300, -5e-324, 1e-9,
                             0x1p-27, 0.4375, 0.6875, 1.1875, 2.4375, 1e300, -0x1p1023};
  std::vector<double> x(1031);
  for (double& v : x)
    v = rng() % 5 == 0 ? specials[rng() % (sizeof specials / sizeof specials[0])] : wide(rng);
  for (const char* name : {"qmtsAtan_64f_A50", "qmtsAtan_64f_A53"}) {
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    auto run = [&](bool sse, std::vector<uint32_t>* flags) {
      qmt::inv_trig::ForceSseForTesting(sse);
      std::vector<double> r(x.size());
      const int32_t n = static_cast<int32_t>(x.size());
      for (int32_t len : {n, 1, 3, 4, 5, 7, 8, 9}) {
        for (int32_t at = 0; at + len <= n; at += len == n ? n : 89) {
          std::feclearexcept(FE_ALL_EXCEPT);
          EXPECT_EQ(qmtvm::Call(*e, x.data() + at, nullptr, r.data() + at, nullptr, nullptr, len), 0);
          if (len < n)
            flags->push_back(static_cast<uint32_t>(std::fetestexcept(FE_ALL_EXCEPT)));
        }
      }
      qmt::inv_trig::ForceSseForTesting(false);
      return r;
    };
    std::vector<uint32_t> flagsSse, flagsAvx2;
    const std::vector<double> sse = run(true, &flagsSse), avx2 = run(false, &flagsAvx2);
    for (size_t i = 0; i < sse.size(); ++i)
      ASSERT_EQ(qmt::BitsOf(avx2[i]), qmt::BitsOf(sse[i])) << name << " element " << i;
    EXPECT_EQ(flagsAvx2, flagsSse) << name;
  }
}

// The double kernel: a block with a tiny or huge element is computed whole
// by the partial-arctangent instruction, the others by the reduction; both
// stay within their bound, next to the limits of the ordinary range too.
TEST(Atan2Special, DoubleRanges) {
  const ExportInfo* e = FindExport("qmtsAtan2_64f_A53");
  ASSERT_NE(e, nullptr);
  const double edges[] = {1e-310, 0x1p-1021, 0x1.0000000000001p-1021, 0x1p1020, 0x1.1p1020, 3.0,
                          -0.7, 1e300, -1e-300};
  mpfr_t my, mx, ref;
  mpfr_inits2(128, my, mx, ref, static_cast<mpfr_ptr>(nullptr));
  for (double a : edges) {
    for (double b : edges) {
      double y[5] = {a, 1.0, -2.0, 0.5, b}, x[5] = {b, 2.0, 3.0, -1.0, a}, r[5];
      EXPECT_EQ(qmtvm::Call(*e, y, x, r, nullptr, nullptr, 5), 0);
      for (int i = 0; i < 5; ++i) {
        mpfr_set_d(my, y[i], MPFR_RNDN);
        mpfr_set_d(mx, x[i], MPFR_RNDN);
        mpfr_atan2(ref, my, mx, MPFR_RNDN);
        EXPECT_LE(qmtvm::UlpError(r[i], ref, false), 0.6) << "y=" << y[i] << " x=" << x[i];
      }
    }
  }
  mpfr_clears(my, mx, ref, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace

namespace {

// ---- Atan2 64f: the lanes and the x87 steps ---------------------------------

// Inputs of the double Atan2 kernel for the comparison of its two forms.
// The first group was found by search on the x87 steps' value v before its
// rounding to double (a 64-bit significand): v on a rounding midpoint of the
// double format (where the tie rule decides), v a double (the store is
// exact), v a few units of 2^-11 ulp from either, and v about as far from a
// midpoint as the lanes' margin, in every reduction interval j and for both
// signs of x. The lanes must leave the first four kinds to the x87 steps.
struct Atan2Case {
  double y, x;
};
const Atan2Case kAtan2Cases[] = {
    {0x1.ec6710f71d076p+0, 0x1.8c4b3bee7601p+2},     // j 0, x > 0, on a midpoint
    {-0x1.6fa5fef5a542dp-4, 0x1.13d848154d1c7p-2},   // j 0, x > 0, a double
    {0x1.4bc6918f1b5a7p-4, 0x1.d11d58b0f3b9p-3},     // j 0, x > 0, near a midpoint (2^-11 ulp)
    {-0x1.529e03c2ca8eep-2, 0x1.569cc5255bbp+0},     // j 0, x > 0, near a double (2^-10 ulp)
    {0x1.5c09a190f512ap-5, 0x1.6166acbca08f4p-3},    // j 0, x > 0, midpoint at the margin
    {0x1.138c5b8814db9p-2, -0x1.d201dbb82c02ep-1},   // j 0, x < 0, on a midpoint
    {0x1.562a1d55a7941p-5, -0x1.0d46acd5f930fp-3},   // j 0, x < 0, a double
    {0x1.5f241760bb313p-4, -0x1.6a9da005d62a3p-2},   // j 0, x < 0, near a midpoint
    {0x1.783a281e23743p-4, -0x1.455286a956f28p-2},   // j 0, x < 0, near a double
    {-0x1.de13ce5738033p-3, -0x1.d63af7a11f81bp-1},  // j 0, x < 0, midpoint at the margin
    {-0x1.bf56f3ea45eb1p-3, 0x1.e9027f5b09fb8p-2},   // j 1, x > 0, on a midpoint
    {0x1.1ec3c5c4873bfp-3, 0x1.c86e46344baep-3},     // j 1, x > 0, a double
    {0x1.e3696d2c68c5ep-4, 0x1.7ff07aaff981p-3},     // j 1, x > 0, near a midpoint
    {0x1.b6bc56b62dc04p-1, 0x1.ce6281060e96p+0},     // j 1, x > 0, near a double
    {0x1.7ea32f966397dp+1, 0x1.7a7eb18c08687p+2},    // j 1, x > 0, midpoint at the margin
    {0x1.f764f7e758de6p-3, -0x1.8dd336c5d32aep-2},   // j 1, x < 0, on a midpoint
    {0x1.1f8609a8858a8p-3, -0x1.e557a0b625041p-3},   // j 1, x < 0, a double
    {0x1.840777f2173efp-3, -0x1.9832e151a5acap-2},   // j 1, x < 0, near a midpoint
    {-0x1.314752f2fc012p+1, -0x1.e38d7d3a2f3d1p+1},  // j 1, x < 0, near a double
    {-0x1.e714da16b5c0bp-2, -0x1.d3ed3456011edp-1},  // j 1, x < 0, midpoint at the margin
    {0x1.60404fc670892p+1, 0x1.b169c17063dd7p+1},    // j 2, x > 0, on a midpoint
    {-0x1.f4a9f32f4597p-3, 0x1.0fceb2626a46fp-2},    // j 2, x > 0, a double
    {-0x1.8268d3ed2d9b8p+0, 0x1.ff84c7bca6af3p+0},   // j 2, x > 0, near a midpoint
    {-0x1.033f06fe78a92p+1, 0x1.f61a76201cafp+0},    // j 2, x > 0, near a double
    {0x1.dc115cf69ef71p-2, 0x1.14ff016423114p-1},    // j 2, x > 0, midpoint at the margin
    {0x1.05320025051d1p-1, -0x1.6214a4411386cp-1},   // j 2, x < 0, on a midpoint
    {-0x1.781aa87fcc08bp-2, -0x1.b1cbbb87d9554p-2},  // j 2, x < 0, a double
    {-0x1.4065d6a95997p-1, -0x1.4197cb5b825d2p-1},   // j 2, x < 0, near a midpoint
    {0x1.0d81268aad3e2p+2, -0x1.f57f5cdcd705cp+1},   // j 2, x < 0, near a double
    {0x1.4829aac75cf2ap-2, -0x1.5eaa933f6c758p-2},   // j 2, x < 0, midpoint at the margin
    {0x1.5fa9f92af245ep-1, 0x1.623ac47a1097cp-2},    // j 3, x > 0, on a midpoint
    {0x1.d98f34d6370adp-2, 0x1.f9c50c20454dep-3},    // j 3, x > 0, a double
    {0x1.8daee7ba7d801p+2, 0x1.b852ea54e2fcep+1},    // j 3, x > 0, near a midpoint
    {0x1.05b03e9765e13p+4, 0x1.e732204c3b8a6p+2},    // j 3, x > 0, near a double
    {-0x1.addcf04a735b1p-2, 0x1.14c3be55755b5p-2},   // j 3, x > 0, midpoint at the margin
    {-0x1.e4083a8997cc8p-3, -0x1.1f6a9350da758p-3},  // j 3, x < 0, on a midpoint
    {-0x1.2ee3196430699p-2, -0x1.a03b662c044edp-3},  // j 3, x < 0, a double
    {-0x1.b8c06af0fcf8cp+1, -0x1.9af4818ab22ep+0},   // j 3, x < 0, near a midpoint
    {0x1.3fd3c5a0efedbp-2, -0x1.3f1e63b2a08a1p-3},   // j 3, x < 0, near a double
    {-0x1.c69f36a3a26bfp+3, -0x1.b04310d1b7c96p+2},  // j 3, x < 0, midpoint at the margin
    {0x1.c7643d55cf387p+1, 0x1.aaf87750da996p-1},    // j 4, x > 0, on a midpoint
    {0x1.77ef776825f9ep+2, 0x1.862dd0ad58c4cp+0},    // j 4, x > 0, a double
    {0x1.4d5e75151df8p-1, 0x1.7d901f39d65bcp-3},     // j 4, x > 0, near a midpoint
    {-0x1.950b476f80b11p+0, 0x1.7ae229fd82fcap-2},   // j 4, x > 0, near a double
    {0x1.4f36eedf0cd19p+2, 0x1.66c7ba51d5942p+0},    // j 4, x > 0, midpoint at the margin
    {-0x1.6a65e33f28335p+0, -0x1.74addf7743807p-2},  // j 4, x < 0, on a midpoint
    {0x1.0da170a20d3bep-1, -0x1.0d473771a2ebbp-3},   // j 4, x < 0, a double
    {-0x1.0bec7b2e691edp+2, -0x1.faf2e15439f79p-1},  // j 4, x < 0, near a midpoint
    {-0x1.73bf859d9787ap+0, -0x1.99e3d18da58c3p-2},  // j 4, x < 0, near a double
    {0x1.83200714721dep+2, -0x1.5ad5884b3f7ccp+0},   // j 4, x < 0, midpoint at the margin
    // |y| = c |x| for the centres (the numerator is zero: atanhi + atanlo)
    // and the interval bounds with their neighbours.
    {1.5, 1.5}, {-3.0, 3.0}, {2.0, -2.0}, {-0x1.8p-7, -0x1.8p-7}, {1.0, 2.0}, {-3.0, -2.0},
    {0.4375, 1.0}, {0x1.c000000000001p-2, 1.0}, {0.6875, -1.0}, {0x1.6000000000001p-1, 1.0},
    {1.1875, 1.0}, {0x1.3000000000001p+0, -1.0}, {-2.4375, 1.0}, {0x1.3800000000001p+1, 1.0},
    {0x1.bffffp-2, 1.0}, {0x1.c0001p-2, 1.0}, {0x1.37fffp+1, -1.0}, {0x1.38001p+1, -1.0},
    // Tiny and huge ratios: results below the lanes' 2^-900 (left to the
    // x87 steps), just above it, and results near pi/2 and pi.
    {0x1p-950, 1.0}, {-0x1p-899, 1.0}, {0x1p-850, 0x1p50}, {0x1p-950, -1.0}, {0x1p900, 0x1p-900},
    {-0x1p-900, -0x1p900}, {0x1.8p-959, 0x1.8p959},
    // The lanes' range of |x| and |y|, [2^-960, 2^960), and past it; the
    // x87 steps' own bounds 2^-1021 and 2^1020.
    {0x1p-960, 1.0}, {1.0, 0x1p-960}, {0x1.fffffffffffffp-961, 1.0}, {1.0, -0x1.fffffffffffffp-961},
    {0x1.fffffffffffffp959, 1.0}, {0x1p960, 1.0}, {-1.0, 0x1p960}, {0x1p-1021, 0x1p-1020},
    {0x1p1020, -0x1p1019},
    // Blocks with a special element.
    {0.0, 1.0}, {-0.0, -1.0}, {1.0, 0.0}, {NAN, 1.0}, {1.0, -INFINITY}, {INFINITY, INFINITY},
    {5e-324, 1.0},
};

struct Atan2Run {
  std::vector<uint64_t> bits;
  int32_t status;
  uint16_t x87Flags;
  uint32_t sseFlags;
};

// One call with the flags of both units cleared (or some raised first), the
// results and each unit's flags after it.
Atan2Run CallAtan2(const ExportInfo& e, const double* y, const double* x, double* out, int32_t len,
                   int preset) {
  std::feclearexcept(FE_ALL_EXCEPT);
  if (preset & 1) {
    volatile double one = 1.0, three = 3.0;
    volatile double third = one / three;  // MXCSR's precision flag
    (void)third;
  }
  if (preset & 2) qmt::x87::RaiseInexact();
  Atan2Run r;
  r.status = qmtvm::Call(e, y, x, out, nullptr, nullptr, len);
  r.x87Flags = qmt::ReadX87StatusWord() & 0x3F;
  r.sseFlags = qmt::ReadMxcsr() & 0x3F;
  for (int32_t i = 0; i < len; ++i) r.bits.push_back(qmt::BitsOf(out[i]));
  return r;
}

// Every case in every position of a block (and in the tail), beside
// ordinary elements, at lengths 4, 5 and 8, in place too: the lanes and the
// x87 steps forced give the same bits, status and flags of each unit, with
// the flags clear or the precision flag of either unit already raised.
TEST(Atan2Double, LanesAndX87StepsAgree) {
  if (!qmt::inv_trig::UseLanes64()) GTEST_SKIP() << "no AVX2 and FMA: only the x87 steps run";
  const Atan2Case filler[] = {{0.75, 1.25}, {-2.0, 0.3}, {5.0, -7.0}, {-0.1, -0.2},
                              {3.5, 0.5},   {-1e-3, 9.0}, {0.25, -0.26}, {-8.0, -1.0}};
  for (const char* name : {"qmtsAtan2_64f_A50", "qmtsAtan2_64f_A53"}) {
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    for (const Atan2Case& c : kAtan2Cases) {
      for (int32_t len : {4, 5, 8}) {
        for (int32_t at = 0; at < len; ++at) {
          double y[8], x[8];
          for (int32_t i = 0; i < 8; ++i) {
            y[i] = i == at ? c.y : filler[i].y;
            x[i] = i == at ? c.x : filler[i].x;
          }
          for (int preset = 0; preset < 4; ++preset) {
            for (bool inPlace : {false, true}) {
              double yy[8], out[8];
              std::memcpy(yy, y, sizeof y);
              double* dst = inPlace ? yy : out;
              qmt::inv_trig::ForceX87StepsForTesting(true);
              const Atan2Run old = CallAtan2(*e, yy, x, dst, len, preset);
              std::memcpy(yy, y, sizeof y);
              qmt::inv_trig::ForceX87StepsForTesting(false);
              const Atan2Run lanes = CallAtan2(*e, yy, x, dst, len, preset);
              const std::string where = std::string(name) + " y=" + std::to_string(c.y) + " x=" +
                                        std::to_string(c.x) + " at " + std::to_string(at) + " of " +
                                        std::to_string(len) + " preset " + std::to_string(preset) +
                                        (inPlace ? " in place" : "");
              EXPECT_EQ(lanes.bits, old.bits) << where;
              EXPECT_EQ(lanes.status, old.status) << where;
              EXPECT_EQ(lanes.x87Flags, old.x87Flags) << where;
              EXPECT_EQ(lanes.sseFlags, old.sseFlags) << where;
            }
          }
        }
      }
    }
  }
}

// Caller states in which the lanes would not give the x87 steps' bits or
// flags keep the x87 steps for the whole call: MXCSR rounding other than to
// nearest (the x87 steps' SSE products round by it), flushing to zero or
// subnormal operands read as zero, and a destination that overlaps a
// source one element on (the element order shows there). The same calls
// with the x87 steps forced give the same bits and flags.
TEST(Atan2Double, CallerStatesKeepTheX87Steps) {
  if (!qmt::inv_trig::UseLanes64()) GTEST_SKIP() << "no AVX2 and FMA: only the x87 steps run";
  const ExportInfo* e = FindExport("qmtsAtan2_64f_A53");
  ASSERT_NE(e, nullptr);
  std::mt19937_64 rng(59);
  std::uniform_real_distribution<double> wide(-10, 10);
  std::vector<double> y(203), x(203);
  for (size_t i = 0; i < y.size(); ++i) {
    y[i] = wide(rng);
    x[i] = wide(rng);
  }
  for (size_t i = 0; i < 8; ++i) y[40 + i] = x[40 + i] * (i < 4 ? 0.4375 : 2.4375);
  // |x| whose product by an interval bound lies just past a double whose
  // low word is 0xFFFFFFFF (rounding up changes its high word) or just
  // before one whose low word is 0 (rounding down or toward zero does), and
  // |y| with the high word that then decides the interval.
  const Atan2Case bounds[] = {{0x1.1000100000005p+0, 0x1.be5bfffffffffp-2},
                              {0x1.1000200000005p+0, -0x1.be5c1a41a41a4p-2},
                              {-0x1.1000100000005p+0, 0x1.36db7ffffffffp+1},
                              {0x1.1000200000005p+0, 0x1.36db924924924p+1},
                              {0x1.1000100000005p+0, -0x1.8ba2fffffffffp+0},
                              {-0x1.1000300000005p+0, 0x1.8ba32e8ba2e8bp+0},
                              {0x1.1000100000005p+0, 0x1.ca1b0d79435e4p-1},
                              {0x1.1000100000005p+0, -0x1.ca1b0d79435e5p-1}};
  for (size_t i = 0; i < 8; ++i) {
    y[80 + i] = bounds[i].y;
    x[80 + i] = bounds[i].x;
  }
  struct State {
    uint32_t mxcsrSet;  // bits ORed into MXCSR for the call
    int overlap;        // destination = y + overlap (-1: a separate array)
  };
  const State states[] = {{0x2000, -1}, {0x4000, -1}, {0x6000, -1}, {0x8000, -1}, {0x0040, -1},
                          {0, 1}, {0, 3}};
  for (const State& s : states) {
    auto run = [&](bool x87) {
      qmt::inv_trig::ForceX87StepsForTesting(x87);
      std::vector<double> yy(y.size() + 4), out(y.size());
      std::copy(y.begin(), y.end(), yy.begin());
      double* dst = s.overlap < 0 ? out.data() : yy.data() + s.overlap;
      const uint32_t saved = qmt::ReadMxcsr();
      std::feclearexcept(FE_ALL_EXCEPT);
      qmt::WriteMxcsr((qmt::ReadMxcsr() & ~0x3Fu) | s.mxcsrSet);
      const int32_t status = qmtvm::Call(*e, yy.data(), x.data(), dst, nullptr, nullptr,
                                         static_cast<int32_t>(y.size()));
      const uint32_t sse = qmt::ReadMxcsr() & 0x3F;
      const uint16_t x87Flags = qmt::ReadX87StatusWord() & 0x3F;
      qmt::WriteMxcsr(saved);
      qmt::inv_trig::ForceX87StepsForTesting(false);
      std::vector<uint64_t> bits;
      for (size_t i = 0; i < y.size(); ++i) bits.push_back(qmt::BitsOf(dst[i]));
      bits.push_back(static_cast<uint64_t>(status));
      bits.push_back(sse);
      bits.push_back(x87Flags);
      return bits;
    };
    EXPECT_EQ(run(false), run(true)) << "MXCSR | " << std::hex << s.mxcsrSet << ", overlap "
                                     << s.overlap;
  }
}

}  // namespace

namespace {

// ---- Asin, Acos 64f: the lanes and the x87 steps ----------------------------

// Arguments found by search on the x87 steps' value before its rounding to
// double: on a rounding midpoint, a double, a few units of 2^-11 ulp from
// either, and about as far from a midpoint as the lanes' margin, for each
// range (inner |x| < 1/2, outer) and sign, Asin and Acos each.
struct AsinAcosCase {
  bool acos;
  double x;
};
const AsinAcosCase kAsinAcosCases[] = {
    {false, 0x1.d360012a95d9p-1},    // on a midpoint, x in [1/2, 1]
    {false, 0x1.88f97828f4dc6p-1},   // a double, x in [1/2, 1]
    {false, 0x1.ba78086527f7p-1},    // near a midpoint, x in [1/2, 1]
    {false, 0x1.6a6e2de97cf4p-1},    // near a double, x in [1/2, 1]
    {false, 0x1.daa594beb7e2ap-1},   // midpoint at the margin, x in [1/2, 1]
    {false, -0x1.93961af8bd228p-1},  // on a midpoint, x in [-1, -1/2]
    {false, -0x1.b170cede4b10dp-1},  // a double, x in [-1, -1/2]
    {false, -0x1.ac0551c74b4ep-1},   // near a midpoint, x in [-1, -1/2]
    {false, -0x1.e493cd005c82bp-1},  // near a double, x in [-1, -1/2]
    {false, -0x1.1d47f32e15ca6p-1},  // midpoint at the margin, x in [-1, -1/2]
    {false, 0x1.d243972a74dc8p-7},   // on a midpoint, x in (0, 1/2)
    {false, 0x1.975927a280c0cp-2},   // a double, x in (0, 1/2)
    {false, 0x1.34632fd5cadecp-2},   // near a midpoint, x in (0, 1/2)
    {false, 0x1.3c7c436992094p-2},   // near a double, x in (0, 1/2)
    {false, 0x1.b128f76879288p-3},   // midpoint at the margin, x in (0, 1/2)
    {false, -0x1.49f8318b9a506p-19}, // on a midpoint, x in (-1/2, 0)
    {false, -0x1.b9c1cb3b6ff78p-4},  // a double, x in (-1/2, 0)
    {false, -0x1.800a81a2f2ffdp-5},  // near a midpoint, x in (-1/2, 0)
    {false, -0x1.177ff74f5d006p-10}, // near a double, x in (-1/2, 0)
    {false, -0x1.088c42dcc64a2p-4},  // midpoint at the margin, x in (-1/2, 0)
    {true, 0x1.b1a1e1b5571d6p-1},    // on a midpoint, x in [1/2, 1]
    {true, 0x1.b64dbfe0ef544p-1},    // a double, x in [1/2, 1]
    {true, 0x1.80e2319a14aaep-1},    // near a midpoint, x in [1/2, 1]
    {true, 0x1.e1f222553c50ap-1},    // near a double, x in [1/2, 1]
    {true, 0x1.4231d8c3a48dcp-1},    // midpoint at the margin, x in [1/2, 1]
    {true, -0x1.d9707fdd0c3d9p-1},   // on a midpoint, x in [-1, -1/2]
    {true, -0x1.a5d882f6764aep-1},   // a double, x in [-1, -1/2]
    {true, -0x1.d78c3d182d2f1p-1},   // near a midpoint, x in [-1, -1/2]
    {true, -0x1.efcebd5636cd6p-1},   // near a double, x in [-1, -1/2]
    {true, -0x1.1d47f32e15ca6p-1},   // midpoint at the margin, x in [-1, -1/2]
    {true, 0x1.a26f0202c6d88p-4},    // on a midpoint, x in (0, 1/2)
    {true, 0x1.3609b85e46556p-20},   // a double, x in (0, 1/2)
    {true, 0x1.bcd670ff4f27cp-5},    // near a midpoint, x in (0, 1/2)
    {true, 0x1.e844384337066p-9},    // near a double, x in (0, 1/2)
    {true, 0x1.9b2f3a093e9fcp-2},    // midpoint at the margin, x in (0, 1/2)
    {true, -0x1.5dd7371c190dp-2},    // on a midpoint, x in (-1/2, 0)
    {true, -0x1.4baae4b7c9884p-2},   // a double, x in (-1/2, 0)
    {true, -0x1.4a62d62611828p-2},   // near a midpoint, x in (-1/2, 0)
    {true, -0x1.791244c184618p-12},  // near a double, x in (-1/2, 0)
    {true, -0x1.ed6f4a0a28cfep-2},   // midpoint at the margin, x in (-1/2, 0)
};

// Arguments for both functions: the range boundary 1/2 and the double
// below it, +-1 and the doubles inside them, the lanes' lower end 2^-250
// and the double below it, arguments small enough that the series adds
// less than the margin, and those outside [-1, 1] (reported), NaN, zeros,
// subnormals.
const double kAsinAcosEdges[] = {0.5, -0.5, 0x1.fffffffffffffp-2, -0x1.fffffffffffffp-2, 1.0, -1.0,
                                 0x1.fffffffffffffp-1, -0x1.fffffffffffffp-1, 0x1.ffffffffffffep-1,
                                 0x1p-250, -0x1p-250, 0x1.fffffffffffffp-251, 0x1p-30, -0x1.8p-27,
                                 0x1p-20, 1.0000000000000002, -2.0, INFINITY, NAN, 0.0, -0.0, 5e-324,
                                 -1e-310};

// Every case in every position of a block (and in the tail), beside
// ordinary elements of both ranges, at lengths 4, 5 and 8, in place too:
// the lanes and the x87 steps forced give the same bits, status, reports
// (index and first result) and flags of each unit.
TEST(AsinAcosDouble, LanesAndX87StepsAgree) {
  if (!qmt::inv_trig::UseLanes64()) GTEST_SKIP() << "no AVX2 and FMA: only the x87 steps run";
  std::vector<AsinAcosCase> cases(std::begin(kAsinAcosCases), std::end(kAsinAcosCases));
  for (double x : kAsinAcosEdges) {
    cases.push_back({false, x});
    cases.push_back({true, x});
  }
  const double filler[] = {0.75, -0.3, 0.1, -0.9, 0.55, -0.45, 0.999, -0.02};
  struct Run {
    std::vector<uint64_t> bits;
    int32_t status;
    uint16_t x87Flags;
    uint32_t sseFlags;
    std::vector<std::pair<int64_t, uint64_t>> reports;
  };
  for (const char* suffix : {"_64f_A50", "_64f_A53"}) {
    for (const AsinAcosCase& c : cases) {
      const std::string name = std::string(c.acos ? "qmtsAcos" : "qmtsAsin") + suffix;
      const ExportInfo* e = FindExport(name.c_str());
      ASSERT_NE(e, nullptr);
      for (int32_t len : {4, 5, 8}) {
        for (int32_t at = 0; at < len; ++at) {
          double x[8];
          for (int32_t i = 0; i < 8; ++i) x[i] = i == at ? c.x : filler[i];
          for (int preset = 0; preset < 4; ++preset) {
            for (bool inPlace : {false, true}) {
              auto run = [&](bool x87) {
                double xx[8], out[8];
                std::memcpy(xx, x, sizeof x);
                double* dst = inPlace ? xx : out;
                qmt::inv_trig::ForceX87StepsForTesting(x87);
                std::feclearexcept(FE_ALL_EXCEPT);
                if (preset & 1) {
                  volatile double one = 1.0, three = 3.0;
                  volatile double third = one / three;
                  (void)third;
                }
                if (preset & 2) qmt::x87::RaiseInexact();
                Run r;
                ReportCapture capture;
                r.status = qmtvm::Call(*e, xx, nullptr, dst, nullptr, nullptr, len);
                r.x87Flags = qmt::ReadX87StatusWord() & 0x3F;
                r.sseFlags = qmt::ReadMxcsr() & 0x3F;
                qmt::inv_trig::ForceX87StepsForTesting(false);
                for (int32_t i = 0; i < len; ++i) r.bits.push_back(qmt::BitsOf(dst[i]));
                for (const qmt::ErrorRecord& rec : capture.records())
                  r.reports.push_back({rec.index, qmt::BitsOf(rec.firstResult)});
                return r;
              };
              const Run old = run(true), lanes = run(false);
              const std::string where = name + " x=" + std::to_string(c.x) + " at " + std::to_string(at) +
                                        " of " + std::to_string(len) + " preset " + std::to_string(preset) +
                                        (inPlace ? " in place" : "");
              EXPECT_EQ(lanes.bits, old.bits) << where;
              EXPECT_EQ(lanes.status, old.status) << where;
              EXPECT_EQ(lanes.x87Flags, old.x87Flags) << where;
              EXPECT_EQ(lanes.sseFlags, old.sseFlags) << where;
              EXPECT_EQ(lanes.reports, old.reports) << where;
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// Asin and Acos 64f in the caller states that keep the x87 steps (MXCSR
// rounding other than to nearest, flushing, subnormal operands as zero, a
// destination one or three elements into the source): the same bits,
// status and flags as with the x87 steps forced.
TEST(AsinAcosDouble, CallerStatesKeepTheX87Steps) {
  if (!qmt::inv_trig::UseLanes64()) GTEST_SKIP() << "no AVX2 and FMA: only the x87 steps run";
  std::mt19937_64 rng(61);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<double> x(203);
  for (double& v : x) v = unit(rng);
  const uint32_t mxcsrSets[] = {0x2000, 0x4000, 0x6000, 0x8000, 0x0040, 0, 0};
  const int overlaps[] = {-1, -1, -1, -1, -1, 1, 3};
  for (const char* name : {"qmtsAsin_64f_A53", "qmtsAcos_64f_A50"}) {
    const ExportInfo* e = FindExport(name);
    ASSERT_NE(e, nullptr);
    for (int s = 0; s < 7; ++s) {
      auto run = [&](bool x87) {
        qmt::inv_trig::ForceX87StepsForTesting(x87);
        std::vector<double> xx(x.size() + 4), out(x.size());
        std::copy(x.begin(), x.end(), xx.begin());
        double* dst = overlaps[s] < 0 ? out.data() : xx.data() + overlaps[s];
        const uint32_t saved = qmt::ReadMxcsr();
        std::feclearexcept(FE_ALL_EXCEPT);
        qmt::WriteMxcsr((qmt::ReadMxcsr() & ~0x3Fu) | mxcsrSets[s]);
        const int32_t status =
            qmtvm::Call(*e, xx.data(), nullptr, dst, nullptr, nullptr, static_cast<int32_t>(x.size()));
        const uint32_t sse = qmt::ReadMxcsr() & 0x3F;
        const uint16_t x87Flags = qmt::ReadX87StatusWord() & 0x3F;
        qmt::WriteMxcsr(saved);
        qmt::inv_trig::ForceX87StepsForTesting(false);
        std::vector<uint64_t> bits;
        for (size_t i = 0; i < x.size(); ++i) bits.push_back(qmt::BitsOf(dst[i]));
        bits.push_back(static_cast<uint64_t>(status));
        bits.push_back(sse);
        bits.push_back(x87Flags);
        return bits;
      };
      EXPECT_EQ(run(false), run(true)) << name << ": MXCSR | " << std::hex << mxcsrSets[s] << ", overlap "
                                       << overlaps[s];
    }
  }
}

}  // namespace
