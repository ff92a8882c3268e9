// Asin, Acos, Atan and Atan2 kernels: the domain rules and their reports,
// the special values, the x87 flags left after a domain error, and classes
// that share a kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "qmtvm.h"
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
}

}  // namespace
