// The recorded error limits of tests/data/ulp_max.txt, read in one place.
//
// Each line is "export max_ulp" (the reference's default range) or
// "export lo hi max_ulp" (an interval); '#' starts a comment. A line of any
// other shape is kept with maxUlp = -1, so that the test reading it fails
// instead of skipping it.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace qmtvm::test {

constexpr const char* kUlpMaxPath = QMTVM_SOURCE_DIR "/tests/data/ulp_max.txt";

struct UlpLimit {
  std::string exportName;
  bool defaultRange = true;
  double lo = 0, hi = 0;  // the interval (defaultRange false)
  double maxUlp = -1;
  int lineNumber = 0;
};

// How GoogleTest names a line in its messages: export and line number.
void PrintTo(const UlpLimit& l, std::ostream* os);

// Every line of the file, in file order (the repository's file unless a
// path is given).
std::vector<UlpLimit> ReadUlpLimits(const std::string& path = kUlpMaxPath);

// The limit of the export's default-range line, or -1 when it has none.
// Interval lines never answer this: their first number is a bound of the
// interval, not a limit.
double DefaultUlpLimit(const std::string& exportName, const std::string& path = kUlpMaxPath);

// The largest limit recorded for the export over its default range and all
// its intervals, or -1 when it has no line: the bound for a test that samples
// more widely than any one line.
double LargestUlpLimit(const std::string& exportName, const std::string& path = kUlpMaxPath);

}  // namespace qmtvm::test
