// Exp: boundary and special inputs as bit patterns, the block paths against
// the one-element paths, in-place calls and the classes' identity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "directed.h"
#include "frame/bits.h"
#include "real/exp_log/exp_tables.h"
#include "registry.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::RunBitCases;

// input, result, status of the one-element call, reported code
const std::vector<BitCase> kExp32Cases = {
    {0x00000000, 0x3F800000},                // +0
    {0x80000000, 0x3F800000},                // -0
    {0x00000001, 0x3F800000},                // smallest subnormal
    {0x807FFFFF, 0x3F800000},                // largest negative subnormal
    {0x3F800000, 0x402DF854},                // e
    {0x42B17217, 0x7F7FFF84},                // below the bound: finite
    {0x42B17218, 0x7F800000, 12, 12},        // 88.7228394: overflow
    {0x7F7FFFFF, 0x7F800000, 12, 12},        // largest float
    {0x7F800000, 0x7F800000},                // +inf, no report
    {0xFF800000, 0x00000000},                // -inf -> +0, no report
    {0xC2AEAC50, 0x007FFFE6},                // just below the normal range
    {0xC2B17218, 0x001FFFFF},                // -88.7228394: ordinary result kept
    {0xC2CFF1B3, 0x00000001},
    {0xC2CFF1B4, 0x00000001},                // -103.972076: smallest subnormal, no report
    {0xC2CFF1B5, 0x00000000, 17, 17},        // beyond: +0, underflow
    {0xFF7FFFFF, 0x00000000, 17, 17},
    {0x7FC00000, 0x7FC00000},                // quiet NaN
    {0xFFC12345, 0xFFC12345},                // quiet NaN, payload and sign kept
    {0x7F800001, 0x7FC00001},                // signalling NaN comes back quiet
};

const std::vector<BitCase> kExp64Cases = {
    {0x0000000000000000, 0x3FF0000000000000},
    {0x8000000000000000, 0x3FF0000000000000},
    {0x0000000000000001, 0x3FF0000000000000},
    {0x3FF0000000000000, 0x4005BF0A8B145769},          // e
    {0x4086232BDD7ABCD2, 0x7FCFFFFFFFFFFF09},          // last input of the pair path
    {0x4086232BDD7ABCD3, 0x7FD0000000000184},          // first of the extended-scale path
    {0x40862E42FEFA39EF, 0x7FEFFFFFFFFFFF2A},          // just below the overflow bound
    {0x40862E42FEFA39F0, 0x7FF0000000000000, 12, 12},  // 709.78271289338409: overflow
    {0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000, 12, 12},
    {0x7FF0000000000000, 0x7FF0000000000000},          // +inf, no report
    {0xFFF0000000000000, 0x0000000000000000},          // -inf -> +0, no report
    {0xC086232BDD7ABCD3, 0x000FFFFFFFFFFE7C},          // subnormal result, no report
    {0xC087200000000000, 0x0000000000000055},
    {0xC0874910D52D3051, 0x0000000000000001},          // smallest subnormal
    {0xC0874910D52D3052, 0x0000000000000000, 17, 17},  // -745.13321910194122: underflow
    {0xFFEFFFFFFFFFFFFF, 0x0000000000000000, 17, 17},
    {0x7FF8000000000000, 0x7FF8000000000000},          // quiet NaN
    {0xFFF8000000001234, 0xFFF8000000001234},          // payload and sign kept
    {0x7FF0000000000001, 0x7FF8000000000001},          // signalling NaN comes back quiet
};

TEST(Exp, DirectedCasesEveryClass) {
  for (const char* name : {"qmtsExp_32f_A11", "qmtsExp_32f_A21", "qmtsExp_32f_A24"})
    RunBitCases(name, kExp32Cases);
  for (const char* name : {"qmtsExp_64f_A50", "qmtsExp_64f_A53"}) RunBitCases(name, kExp64Cases);
}

// Random inputs over the whole range, specials included, for one type.
template <class T>
std::vector<T> MixedInputs(size_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<T> x(n);
  const double bound = sizeof(T) == 4 ? 110.0 : 760.0;
  std::uniform_real_distribution<double> wide(-bound, bound), narrow(-2, 2);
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

template <class T>
void CheckBlockPathsAndClasses(const std::vector<const char*>& names) {
  const std::vector<T> x = MixedInputs<T>(4099, 7);
  const int32_t n = static_cast<int32_t>(x.size());
  const qmtvm::ExportInfo* first = qmtvm::FindExport(names[0]);
  ASSERT_NE(first, nullptr);
  std::vector<T> whole(x.size());
  qmtvm::Call(*first, x.data(), nullptr, whole.data(), nullptr, nullptr, n);

  // Every class of the type gives the same bits.
  for (const char* name : names) {
    std::vector<T> y(x.size());
    qmtvm::Call(*qmtvm::FindExport(name), x.data(), nullptr, y.data(), nullptr, nullptr, n);
    ExpectSameBits(y, whole, name);
  }
  // Calls of every length from 1 to 9 at every offset give the bits of the
  // whole call, whatever mix of block and tail the elements meet.
  for (int32_t len = 1; len <= 9; ++len) {
    std::vector<T> y(x.size());
    for (int32_t at = 0; at < n; at += len)
      qmtvm::Call(*first, x.data() + at, nullptr, y.data() + at, nullptr, nullptr, std::min(len, n - at));
    ExpectSameBits(y, whole, std::string(names[0]) + " in calls of " + std::to_string(len));
  }
  // In place.
  std::vector<T> y = x;
  qmtvm::Call(*first, y.data(), nullptr, y.data(), nullptr, nullptr, n);
  ExpectSameBits(y, whole, std::string(names[0]) + " in place");
}

TEST(Exp, BlocksTailsClassesAndInPlaceAgree) {
  CheckBlockPathsAndClasses<float>({"qmtsExp_32f_A24", "qmtsExp_32f_A21", "qmtsExp_32f_A11"});
  CheckBlockPathsAndClasses<double>({"qmtsExp_64f_A53", "qmtsExp_64f_A50"});
}

// The double kernel reads T0, T1 and T2 as head + tail pairs: each pair must
// rebuild its extended entry exactly, with a head of 53 bits and a tail that
// is a normal float (or zero), so that the load raises no flag.
TEST(Exp, SplitTablesRebuildTheExtendedEntries) {
  struct Table {
    const char* name;
    const qmt::Ext80* ext;
    const qmt::Ext80Split* split;
    int size;
  };
  const Table tables[] = {{"T0", qmt::exp_tables::kT0, qmt::exp_tables::kT0Split, 16},
                          {"T1", qmt::exp_tables::kT1, qmt::exp_tables::kT1Split, 32},
                          {"T2", qmt::exp_tables::kT2, qmt::exp_tables::kT2Split, 32}};
  for (const Table& t : tables) {
    for (int i = 0; i < t.size; ++i) {
      const qmt::Ext80Split& s = t.split[i];
      const qmt::Ext80 rebuilt = qmt::Ext80Of(static_cast<long double>(s.head) + s.tail);
      EXPECT_EQ(rebuilt.significand, t.ext[i].significand) << t.name << "[" << i << "]";
      EXPECT_EQ(rebuilt.signExponent, t.ext[i].signExponent) << t.name << "[" << i << "]";
      EXPECT_EQ(static_cast<double>(qmt::Load(t.ext[i])), s.head) << t.name << "[" << i << "]";
      EXPECT_TRUE(s.tail == 0 || std::fabs(s.tail) >= 0x1p-126f) << t.name << "[" << i << "]";
    }
  }
}

}  // namespace
