// Sinh, Cosh, Tanh: boundary and special inputs as bit patterns, overflow
// reports and flags, the block paths against the one-element paths, the
// classes' identity, the caller's control state, and the quoted table rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/bits.h"
#include "directed.h"
#include "frame/fpenv.h"
#include "frame/x87.h"
#include "registry.h"
#include "real/hyperbolic/sinh_cosh_tables.h"
#include "real/hyperbolic/tanh_tables.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::kAnyNaN;
using qmtvm::test::RunBitCases;

// input, result, status of the one-element call, reported code. Finite
// results are the correctly rounded values (MPFR).
const std::vector<BitCase> kSinh64Cases = {
    {0x0000000000000000, 0x0000000000000000},
    {0x8000000000000000, 0x8000000000000000},
    {0x0000000000000001, 0x0000000000000001},          // smallest subnormal
    {0x000012688B70E62B, 0x000012688B70E62B},          // 1e-310
    {0x3EE4F8B588E368F1, 0x3EE4F8B588E4E940},          // 1e-5: the series
    {0x3F4F000000000000, 0x3F4F00004D94AAE5},          // last input of the series
    {0x3F4F000000000001, 0x3F4F00004D94AAE6},          // first of the table path
    {0x3F50624DD2F1A9FC, 0x3F50624E00C1C9E3},          // 0.001
    {0xBF50624DD2F1A9FC, 0xBF50624E00C1C9E3},
    {0x3FF0000000000000, 0x3FF2CD9FC44EB982},          // 1
    {0x4037FFFFFFFFFFFF, 0x4208AB7FB5475F9F},          // below 24: both halves
    {0x4038000000000000, 0x4208AB7FB5475FB7},          // 24: the larger half alone
    {0xC038000000000000, 0xC208AB7FB5475FB7},
    {0xC040000000000000, 0xC2C1F43FCC4B662C},          // -32
    {0x408633CE8FB9F87D, 0x7FEFFFFFFFFFFD3B},          // just below the overflow bound
    {0xC08633CE8FB9F87D, 0xFFEFFFFFFFFFFD3B},
    {0x408633CE8FB9F87E, 0x7FF0000000000000, 12, 12},  // 710.47586007394398: overflow
    {0xC08633CE8FB9F87E, 0xFFF0000000000000, 12, 12},
    {0xC086380000000000, 0xFFF0000000000000, 12, 12},  // -711
    {0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000, 12, 12},  // largest double
    {0x7FF0000000000000, 0x7FF0000000000000},          // +inf, no report
    {0xFFF0000000000000, 0xFFF0000000000000},          // -inf, no report
    {0x7FF8000000000000, 0x7FF8000000000000},          // quiet NaN
    {0xFFF8000000001234, 0xFFF8000000001234},          // payload and sign kept
    {0x7FF0000000000001, 0x7FF8000000000001},          // signalling NaN comes back quiet
};

const std::vector<BitCase> kCosh64Cases = {
    {0x0000000000000000, 0x3FF0000000000000},
    {0x8000000000000000, 0x3FF0000000000000},
    {0x0000000000000001, 0x3FF0000000000000},
    {0x01A56E1FC2F8F359, 0x3FF0000000000000},          // 1e-300
    {0x3FE0000000000000, 0x3FF20AC1862AE8D0},          // 0.5
    {0x3FF0000000000000, 0x3FF8B07551D9F550},          // 1
    {0xBFF0000000000000, 0x3FF8B07551D9F550},
    {0x4034000000000000, 0x41ACEB088B68E804},          // 20
    {0x4037FFFFFFFFFFFF, 0x4208AB7FB5475F9F},          // below 24: both halves
    {0x4038000000000000, 0x4208AB7FB5475FB7},          // 24: the larger half alone
    {0xC038000000000000, 0x4208AB7FB5475FB7},
    {0x4040000000000000, 0x42C1F43FCC4B662C},          // 32
    {0x408633CE8FB9F87D, 0x7FEFFFFFFFFFFD3B},          // 710.47586007394386: finite
    {0xC08633CE8FB9F87D, 0x7FEFFFFFFFFFFD3B},
    {0x408633CE8FB9F87E, 0x7FF0000000000000, 12, 12},  // 710.47586007394398: overflow
    {0xC08F400000000000, 0x7FF0000000000000, 12, 12},  // -1000
    {0xFFEFFFFFFFFFFFFF, 0x7FF0000000000000, 12, 12},
    {0x7FF0000000000000, 0x7FF0000000000000},          // +inf, no report
    {0xFFF0000000000000, 0x7FF0000000000000},          // -inf -> +inf, no report
    {0x7FF8000000000000, 0x7FF8000000000000},
    {0xFFF8000000001234, 0xFFF8000000001234},
    {0x7FF0000000000001, 0x7FF8000000000001},
};

const std::vector<BitCase> kSinh32Cases = {
    {0x00000000, 0x00000000},
    {0x80000000, 0x80000000},
    {0x00000001, 0x00000001},
    {0x800116C2, 0x800116C2},          // -1e-40
    {0x00800000, 0x00800000},
    {0x3951B717, 0x3951B717},          // 0.0002: x itself
    {0x399D4951, 0x399D4951},          // last input below the small bound
    {0x399D4952, 0x399D4952},          // 0.000300000014: the formula
    {0x39A2877F, 0x39A2877F},          // 0.00031
    {0x3F800000, 0x3F966CFE},          // 1
    {0x42B2D4FC, 0x7F7FFFEC},          // 89.4159851: finite, near the largest float
    {0xC2B2D4FC, 0xFF7FFFEC},
    {0x42B2D4FD, 0x7F800000, 12, 12},  // 89.4159927: overflow
    {0xC2B2D4FD, 0xFF800000, 12, 12},
    {0x7F7FFFFF, 0x7F800000, 12, 12},
    {0x7F800000, 0x7F800000},          // +inf, no report
    {0xFF800000, 0xFF800000},          // -inf, no report
    {0x7FC00000, 0x7FC00000},
    {0xFFC12345, 0xFFC12345},
    {0x7F800001, 0x7FC00001},
};

const std::vector<BitCase> kCosh32Cases = {
    {0x00000000, 0x3F800000},
    {0x80000000, 0x3F800000},
    {0x000116C2, 0x3F800000},          // 1e-40
    {0x807FFFFF, 0x3F800000},
    {0x00800000, 0x3F800000},          // smallest normal: the formula
    {0x1E3CE508, 0x3F800000},          // 1e-20
    {0x3F800000, 0x3FC583AB},          // 1
    {0xC0400000, 0x41211525},          // -3
    {0x42B2D4FC, 0x7F7FFFEC},          // 89.4159851
    {0xC2B2D4FC, 0x7F7FFFEC},
    {0x42B2D4FD, 0x7F800000, 12, 12},  // 89.4159927: overflow
    {0x42C80000, 0x7F800000, 12, 12},  // 100
    {0xC2C80000, 0x7F800000, 12, 12},
    {0x7F800000, 0x7F800000},          // +inf, no report
    {0xFF800000, 0x7F800000},          // -inf -> +inf, no report
    {0x7FC00000, 0x7FC00000},
    {0xFFC12345, 0xFFC12345},
    {0x7F800001, 0x7FC00001},
};

const std::vector<BitCase> kTanh32Cases = {
    {0x00000000, 0x00000000},
    {0x80000000, 0x80000000},
    {0x00000001, 0x00000001},
    {0x80000001, 0x80000001},
    {0x000116C2, 0x000116C2},  // 1e-40 unchanged
    {0x00800000, 0x00800000},  // smallest normal: x
    {0x00800001, 0x00800001},  // the series
    {0x0DA24260, 0x0DA24260},  // 1e-30
    {0x3A03126F, 0x3A03126E},  // 0.0005: the series
    {0x3A83126E, 0x3A83126B},  // last input of the series
    {0x3A83126F, 0x3A83126C},  // 0.00100000005: the table path
    {0x3F000000, 0x3EEC9A9F},  // 0.5: j = 8, r = 0
    {0xC0400000, 0xBF7EBBE9},  // -3
    {0x411FD70A, 0x3F800000},  // 9.99: j = 160
    {0x411FFFFF, 0x3F800000},
    {0x41200000, 0x3F800000},  // 10
    {0xC1200000, 0xBF800000},
    {0x7F7FFFFF, 0x3F800000},
    {0x7F800000, 0x3F800000},
    {0xFF800000, 0xBF800000},
    {0x7FC00000, 0x7FC00000},
    {0xFFC12345, 0xFFC12345},
    {0x7F800001, 0x7FC00001},
};

const std::vector<BitCase> kTanh64Cases = {
    {0x0000000000000000, 0x0000000000000000},
    {0x8000000000000000, 0x8000000000000000},
    {0x800012688B70E62B, 0x800012688B70E62B},  // -1e-310
    {0x0010000000000000, 0x0010000000000000},  // smallest normal
    {0x3DDB7CDFD9D7BDBB, 0x3DDB7CDFD9D7BDBB},  // 1e-10
    {0x3F5F212D77318FC5, 0x3F5F212B02BB6374},  // 0.0019: the series
    {0x3F60624D00000000, 0x3F60624B917F5FB7},  // high word at the series bound
    {0x3F60624DD2F1A9FC, 0x3F60624C6470D267},  // 0.002, same high word
    {0x3F60624E00000000, 0x3F60624C917F1C9B},  // first high word of the ordinary path
    {0x3FE0000000000000, 0x3FDD9353D7568AF3},  // 0.5
    {0x3FF0000000000000, 0x3FE85EFAB514F394},  // 1
    {0x4000000000000000, 0x3FEED9505E1BC3D4},  // 2
    {0xC000000000000000, 0xBFEED9505E1BC3D4},
    {0x4033FFFFFFFFFFFF, 0x3FF0000000000000},  // below 20: rounds to 1
    {0x4034000000000000, 0x3FF0000000000000},  // 20
    {0x4039000000000000, 0x3FF0000000000000},  // 25
    {0xC039000000000000, 0xBFF0000000000000},
    {0x7FF0000000000000, 0x3FF0000000000000},
    {0xFFF0000000000000, 0xBFF0000000000000},
    {0x7FF8000000000000, 0x7FF8000000000000},
    {0xFFF8000000001234, 0xFFF8000000001234},
    {0x7FF0000000000001, 0x7FF8000000000001},
};

TEST(Hyperbolic, DirectedCasesEveryClass) {
  struct Family {
    const char* function;
    const std::vector<BitCase>* single;
    const std::vector<BitCase>* dbl;
  };
  for (const Family& f : {Family{"Sinh", &kSinh32Cases, &kSinh64Cases},
                          Family{"Cosh", &kCosh32Cases, &kCosh64Cases},
                          Family{"Tanh", &kTanh32Cases, &kTanh64Cases}}) {
    for (const char* cls : {"A11", "A21", "A24"})
      RunBitCases(std::string("qmts") + f.function + "_32f_" + cls, *f.single);
    for (const char* cls : {"A50", "A53"})
      RunBitCases(std::string("qmts") + f.function + "_64f_" + cls, *f.dbl);
  }
}

// One special element moved through every position of calls of 1 to 9
// ordinary elements: it meets every lane of a block and every place of the
// tail. Its result, the status and the one report (index and code) must
// not depend on where it sits, nor may the ordinary results around it.
struct Special {
  const char* exportName;
  uint64_t x, want;
  int32_t code;  // 0: no report
};

template <class T>
void MoveThroughBlocks(const Special& s) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(s.exportName);
  ASSERT_NE(e, nullptr) << s.exportName;
  const T ordinary = static_cast<T>(0.75);
  T alone;
  qmtvm::Call(*e, &ordinary, nullptr, &alone, nullptr, nullptr, 1);
  for (int32_t len = 1; len <= 9; ++len) {
    for (int32_t at = 0; at < len; ++at) {
      std::vector<T> x(len, ordinary), y(len);
      std::memcpy(&x[at], &s.x, sizeof(T));
      qmtvm::test::ReportCapture capture;
      const int32_t status = qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, len);
      const std::string where = std::string(s.exportName) + " length " + std::to_string(len) +
                                " position " + std::to_string(at);
      uint64_t got = 0;
      std::memcpy(&got, &y[at], sizeof(T));
      EXPECT_EQ(got, s.want) << where;
      for (int32_t i = 0; i < len; ++i)
        if (i != at) {
          EXPECT_EQ(std::memcmp(&y[i], &alone, sizeof(T)), 0) << where << " element " << i;
        }
      EXPECT_EQ(status, s.code) << where;
      const auto records = capture.records();
      if (s.code) {
        ASSERT_EQ(records.size(), 1u) << where;
        EXPECT_EQ(records[0].index, at) << where;
        EXPECT_EQ(records[0].code, s.code) << where;
      } else {
        EXPECT_TRUE(records.empty()) << where;
      }
    }
  }
}

TEST(Hyperbolic, SpecialElementAtEveryPositionOfBlockAndTail) {
  const Special singles[] = {
      {"qmtsSinh_32f_A21", 0xC2C80000, 0xFF800000, 12},  // -100: overflow
      {"qmtsSinh_32f_A21", 0xFF800000, 0xFF800000, 0},   // -inf
      {"qmtsSinh_32f_A21", 0x3951B717, 0x3951B717, 0},   // 0.0002: x itself
      {"qmtsCosh_32f_A24", 0x42B2D4FD, 0x7F800000, 12},  // the bound
      {"qmtsCosh_32f_A24", 0x000116C2, 0x3F800000, 0},   // 1e-40
      {"qmtsCosh_32f_A24", 0x7FC00000, 0x7FC00000, 0},   // NaN
      {"qmtsTanh_32f_A11", 0x80000001, 0x80000001, 0},
      {"qmtsTanh_32f_A11", 0x3A03126F, 0x3A03126E, 0},   // the series
      {"qmtsTanh_32f_A11", 0xC1200000, 0xBF800000, 0},
  };
  for (const Special& s : singles) MoveThroughBlocks<float>(s);
  const Special doubles[] = {
      {"qmtsSinh_64f_A50", 0xC086380000000000, 0xFFF0000000000000, 12},
      {"qmtsSinh_64f_A50", 0x3EE4F8B588E368F1, 0x3EE4F8B588E4E940, 0},
      {"qmtsCosh_64f_A53", 0x408633CE8FB9F87E, 0x7FF0000000000000, 12},
      {"qmtsCosh_64f_A53", 0xFFF0000000000000, 0x7FF0000000000000, 0},
      {"qmtsTanh_64f_A50", 0x0000000000000000, 0x0000000000000000, 0},
      {"qmtsTanh_64f_A50", 0x3F5F212D77318FC5, 0x3F5F212B02BB6374, 0},
      {"qmtsTanh_64f_A50", 0xFFF0000000000000, 0xBFF0000000000000, 0},
      {"qmtsTanh_64f_A50", 0x7FF0000000000001, 0x7FF8000000000001, 0},
  };
  for (const Special& s : doubles) MoveThroughBlocks<double>(s);
}

// A block (0, 1e-40, 100, NaN): 1, 1, +inf and a NaN, one report at index 2.
TEST(Hyperbolic, CoshBlockOfSpecials) {
  const float x[4] = {0.0f, 1e-40f, 100.0f, std::nanf("")};
  float y[4];
  qmtvm::test::ReportCapture capture;
  const int32_t status = qmtvm::Call(*qmtvm::FindExport("qmtsCosh_32f_A24"), x, nullptr, y, nullptr,
                                     nullptr, 4);
  EXPECT_EQ(status, 12);
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_EQ(y[1], 1.0f);
  EXPECT_EQ(qmt::BitsOf(y[2]), 0x7F800000u);
  EXPECT_TRUE(std::isnan(y[3]));
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].index, 2);
  EXPECT_EQ(records[0].code, 12);
}

// The overflow leaves the x87 overflow flag raised after the call: through
// the report for a finite argument, and in the double kernels also for an
// infinite one, whose result is stored without a report.
TEST(Hyperbolic, OverflowRaisesTheX87OverflowFlag) {
  struct Case {
    const char* exportName;
    uint64_t x;
    int32_t len;  // 1: the one-element path; 4: a block
  };
  const Case cases[] = {
      {"qmtsSinh_64f_A53", 0xFFF0000000000000, 1},  // -inf: no report, flag raised
      {"qmtsSinh_64f_A53", 0xC086380000000000, 1},  // -711
      {"qmtsCosh_64f_A50", 0x408633CE8FB9F87E, 1},
      {"qmtsCosh_64f_A50", 0x7FF0000000000000, 1},
      {"qmtsSinh_32f_A11", 0x42C80000, 1},
      {"qmtsSinh_32f_A11", 0x42C80000, 4},
      {"qmtsCosh_32f_A21", 0xC2B2D4FD, 1},
      {"qmtsCosh_32f_A21", 0xC2B2D4FD, 4},
  };
  for (const Case& c : cases) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(c.exportName);
    ASSERT_NE(e, nullptr);
    unsigned char x[32] = {}, y[32];
    for (int32_t i = 0; i < c.len; ++i) std::memcpy(x + i * e->elementSize(), &c.x, e->elementSize());
    asm volatile("fnclex");
    qmtvm::Call(*e, x, nullptr, y, nullptr, nullptr, c.len);
    EXPECT_TRUE(qmt::ReadX87StatusWord() & 0x08) << c.exportName << " x=" << std::hex << c.x;
    asm volatile("fnclex");
  }
}

// Random inputs over the whole range, specials included, for one type.
template <class T>
std::vector<T> MixedInputs(size_t n, uint32_t seed, double bound) {
  std::mt19937_64 rng(seed);
  std::vector<T> x(n);
  std::uniform_real_distribution<double> wide(-bound, bound), narrow(-0.01, 0.01);
  for (size_t i = 0; i < n; ++i) {
    switch (rng() % 8) {
      case 0: x[i] = static_cast<T>(narrow(rng)); break;
      case 1: {
        const T specials[] = {T(0), -T(0), T(1) / T(0), -T(1) / T(0), T(0) / T(0), T(1e30), T(-1e30)};
        x[i] = specials[rng() % 7];
        break;
      }
      default: x[i] = static_cast<T>(wide(rng));
    }
  }
  return x;
}

template <class T>
void ExpectSameBits(const std::vector<T>& a, const std::vector<T>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(T)), 0) << what << " element " << i;
}

// Every class of a type gives the bits of the first; calls of every length
// from 1 to 9 at every offset give the bits of the whole call, whatever mix
// of block and one-element paths the elements meet; and so does a call in
// place.
template <class T>
void CheckBlockPathsAndClasses(const std::vector<const char*>& names, double bound) {
  const std::vector<T> x = MixedInputs<T>(4099, 11, bound);
  const int32_t n = static_cast<int32_t>(x.size());
  const qmtvm::ExportInfo* first = qmtvm::FindExport(names[0]);
  ASSERT_NE(first, nullptr);
  std::vector<T> whole(x.size());
  qmtvm::Call(*first, x.data(), nullptr, whole.data(), nullptr, nullptr, n);
  for (const char* name : names) {
    std::vector<T> y(x.size());
    qmtvm::Call(*qmtvm::FindExport(name), x.data(), nullptr, y.data(), nullptr, nullptr, n);
    ExpectSameBits(y, whole, name);
  }
  for (int32_t len = 1; len <= 9; ++len) {
    std::vector<T> y(x.size());
    for (int32_t at = 0; at < n; at += len)
      qmtvm::Call(*first, x.data() + at, nullptr, y.data() + at, nullptr, nullptr, std::min(len, n - at));
    ExpectSameBits(y, whole, std::string(names[0]) + " in calls of " + std::to_string(len));
  }
  std::vector<T> y = x;
  qmtvm::Call(*first, y.data(), nullptr, y.data(), nullptr, nullptr, n);
  ExpectSameBits(y, whole, std::string(names[0]) + " in place");
}

TEST(Hyperbolic, BlocksTailsClassesAndInPlaceAgree) {
  for (const char* f : {"Sinh", "Cosh"}) {
    const std::string p = std::string("qmts") + f;
    CheckBlockPathsAndClasses<float>({(p + "_32f_A24").c_str(), (p + "_32f_A21").c_str(),
                                      (p + "_32f_A11").c_str()}, 95);
    CheckBlockPathsAndClasses<double>({(p + "_64f_A53").c_str(), (p + "_64f_A50").c_str()}, 720);
  }
  CheckBlockPathsAndClasses<float>({"qmtsTanh_32f_A24", "qmtsTanh_32f_A21", "qmtsTanh_32f_A11"}, 12);
  CheckBlockPathsAndClasses<double>({"qmtsTanh_64f_A53", "qmtsTanh_64f_A50"}, 24);
}

// A double block with a zero goes element by element; its other results
// are those of an ordinary block.
TEST(Hyperbolic, TanhBlockWithAZeroGivesTheOrdinaryResults) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsTanh_64f_A50");
  ASSERT_NE(e, nullptr);
  const double mixed[4] = {0.5, 1, 2, 0}, ordinary[4] = {0.5, 1, 2, 3};
  double y1[4], y2[4];
  qmtvm::Call(*e, mixed, nullptr, y1, nullptr, nullptr, 4);
  qmtvm::Call(*e, ordinary, nullptr, y2, nullptr, nullptr, 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(qmt::BitsOf(y1[i]), qmt::BitsOf(y2[i])) << i;
  EXPECT_EQ(qmt::BitsOf(y1[3]), 0u);
}

// The kernels set the control state they need: a caller with a 24-bit x87
// significand rounding down, and an SSE unit rounding up with flush-to-zero
// and denormals-are-zero, gets the bits of the default state, and its own
// state back.
TEST(Hyperbolic, CallerControlStateDoesNotChangeTheBits) {
  for (const char* f : {"Sinh", "Cosh", "Tanh"}) {
    for (const char* type : {"32f", "64f"}) {
      const std::string name = std::string("qmts") + f + "_" + type + (type[0] == '3' ? "_A24" : "_A53");
      const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
      ASSERT_NE(e, nullptr) << name;
      const bool single = e->single();
      const size_t n = 1027;
      std::vector<float> xf = MixedInputs<float>(n, 5, f[0] == 'T' ? 12 : 95);
      std::vector<double> xd = MixedInputs<double>(n, 5, f[0] == 'T' ? 24 : 720);
      for (size_t i = 0; i < n; i += 7) xf[i] = 1e-40f * static_cast<float>(i % 5), xd[i] = 1e-310 * (i % 5);
      const void* x = single ? static_cast<const void*>(xf.data()) : xd.data();
      std::vector<unsigned char> want(n * e->elementSize()), got(n * e->elementSize());
      qmtvm::Call(*e, x, nullptr, want.data(), nullptr, nullptr, static_cast<int32_t>(n));

      const uint16_t cw = qmt::ReadX87ControlWord();
      const uint32_t mxcsr = qmt::ReadMxcsr();
      const uint16_t callerCw = static_cast<uint16_t>((cw & ~0x0F00) | 0x0400);  // 24 bits, down
      const uint32_t callerMxcsr = (mxcsr & ~0xE000u) | 0x4000u | 0x8000u | 0x0040u;  // up, FTZ, DAZ
      qmt::WriteX87ControlWord(callerCw);
      qmt::WriteMxcsr(callerMxcsr);
      qmtvm::Call(*e, x, nullptr, got.data(), nullptr, nullptr, static_cast<int32_t>(n));
      const uint16_t cwAfter = qmt::ReadX87ControlWord();
      const uint32_t mxcsrAfter = qmt::ReadMxcsr();
      qmt::WriteX87ControlWord(cw);
      qmt::WriteMxcsr(mxcsr);
      EXPECT_EQ(cwAfter, callerCw) << name;
      EXPECT_EQ(mxcsrAfter & ~0x3Fu, callerMxcsr & ~0x3Fu) << name;
      EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size()), 0) << name;
    }
  }
}

// The table rows that the methods quote.
TEST(Hyperbolic, QuotedTableRows) {
  using namespace qmt;
  auto ext = [](const Ext80Split& e) { return static_cast<long double>(e.head) + e.tail; };
  EXPECT_EQ(static_cast<double>(ext(sinh_cosh_tables::kT0[1])), 1.0218971486541166);
  EXPECT_EQ(static_cast<double>(ext(sinh_cosh_tables::kT1[1])), 1.0006771306930664);
  EXPECT_EQ(static_cast<double>(ext(sinh_cosh_tables::kT2[1])), 1.0000423072413958);
  EXPECT_EQ(sinh_cosh_tables::kT32[1], 1.0108892860517005);
  EXPECT_EQ(sinh_cosh_tables::kT32[2], 1.0218971486541166);
  EXPECT_EQ(sinh_cosh_tables::kT32[64], 1.0);
  EXPECT_EQ(tanh_tables::kT32[0], 0.0);
  EXPECT_EQ(tanh_tables::kT32[1], 0.062418746747512514);
  EXPECT_EQ(tanh_tables::kT32[2], 0.12435300177159621);
  EXPECT_EQ(tanh_tables::kT32[160], 0.99999999587769273);
  EXPECT_EQ(static_cast<double>(ext(tanh_tables::kT64[1])), 1.0108892860517005);
  EXPECT_EQ(static_cast<double>(ext(tanh_tables::kT64[63])), 1.978456026387951);
  // The constants that the double kernels read as head + tail pairs are
  // the quoted extended values exactly; log2 e is the unit's own.
  struct Pair {
    const char* name;
    const Ext80Split& split;
    Ext80 quoted;
  };
  const Pair pairs[] = {
      {"P2", sinh_cosh_tables::kP2Split, sinh_cosh_tables::kP2},
      {"P1", sinh_cosh_tables::kP1Split, sinh_cosh_tables::kP1},
      {"ln 2", sinh_cosh_tables::kLn2Split, sinh_cosh_tables::kLn2},
      {"log2 e", sinh_cosh_tables::kLog2eSplit, Ext80{0xB8AA3B295C17F0BCull, 0x3FFF}},
      {"K", tanh_tables::kKSplit, tanh_tables::kK},
      {"c1", tanh_tables::kC1Split, tanh_tables::kC1},
  };
  for (const Pair& p : pairs) {
    const Ext80 rebuilt = Ext80Of(ext(p.split));
    EXPECT_EQ(rebuilt.significand, p.quoted.significand) << p.name;
    EXPECT_EQ(rebuilt.signExponent, p.quoted.signExponent) << p.name;
  }
  EXPECT_EQ(Ext80Of(x87::Log2e()).significand, 0xB8AA3B295C17F0BCull);
  // Each head + tail pair has a normal float tail (or none), so its load
  // raises no flag.
  for (const Ext80Split* t : {sinh_cosh_tables::kT0, sinh_cosh_tables::kT1, tanh_tables::kT64})
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(t[i].tail == 0 || std::fabs(t[i].tail) >= 0x1p-126f);
}

}  // namespace
