// The reader of the recorded error limits: an interval's bounds are never
// taken for its limit, whatever the order of the lines, and a malformed line
// stays visible as a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ulp_max.h"

namespace {

using qmtvm::test::DefaultUlpLimit;
using qmtvm::test::LargestUlpLimit;
using qmtvm::test::ReadUlpLimits;

class UlpMaxFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "ulp_max_test_" + std::to_string(getpid()) + ".txt";
    std::ofstream out(path_);
    out << "# comment line\n"
           "\n"
           "qmtsA_32f_A24 -1 1 0.62   # interval before the default line\n"
           "qmtsA_32f_A24 0.61\n"
           "qmtsB_64f_A53 700 709.78 0.80\n"  // only an interval
           "qmtsC_32f_A11 0.5 0.7\n"          // three fields: malformed
           "qmtsD_32f_A11 2 1 0.5\n"          // empty interval: malformed
           "qmtsE_32f_A11 0.5x\n"             // not a number: malformed
           "qmtsF_64f_A50 1.921\n";
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(UlpMaxFile, DefaultLimitIsNeverAnIntervalBound) {
  struct Case {
    const char* name;
    double defaultLimit, largest;
  };
  const Case cases[] = {
      {"qmtsA_32f_A24", 0.61, 0.62},
      {"qmtsB_64f_A53", -1, 0.80},  // no default line: not 700
      {"qmtsF_64f_A50", 1.921, 1.921},
      {"qmtsNone_32f_A24", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultUlpLimit(c.name, path_), c.defaultLimit);
    EXPECT_EQ(LargestUlpLimit(c.name, path_), c.largest);
  }
}

TEST_F(UlpMaxFile, LinesKeepTheirFieldsAndNumbers) {
  const auto lines = ReadUlpLimits(path_);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_FALSE(lines[0].defaultRange);
  EXPECT_EQ(lines[0].lo, -1);
  EXPECT_EQ(lines[0].hi, 1);
  EXPECT_EQ(lines[0].maxUlp, 0.62);
  EXPECT_EQ(lines[0].lineNumber, 3);
  EXPECT_TRUE(lines[1].defaultRange);
  EXPECT_EQ(lines[1].maxUlp, 0.61);
  for (int malformed : {3, 4, 5}) {
    SCOPED_TRACE(lines[malformed].exportName);
    EXPECT_EQ(lines[malformed].maxUlp, -1);
  }
}

TEST(UlpMaxRepository, EveryLineWellFormed) {
  const auto lines = ReadUlpLimits();
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) EXPECT_GE(l.maxUlp, 0) << "tests/data/ulp_max.txt line " << l.lineNumber;
}

}  // namespace
