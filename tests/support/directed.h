// Directed tests as tables of bit patterns.
//
// A BitCase gives the input bits, the expected result bits, the expected
// status of a one-element call and the code it must report (0: none). The
// runner calls the export on each case alone, then on all cases in one
// call (so that they meet the block paths), and checks the result bits,
// the status, each report's index and code, and that the caller's x87
// control word and MXCSR come back unchanged.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame/report.h"
#include "registry.h"

namespace qmtvm::test {

// Expected-result wildcard: any NaN.
constexpr uint64_t kAnyNaN = 0xFFFFFFFFFFFFFFFFull;

struct BitCase {
  uint64_t x;             // input (float: low 32 bits)
  uint64_t want;          // first destination
  int32_t status = 0;     // status of the one-element call
  int32_t report = 0;     // reported code, 0: no report
  uint64_t y = 0;         // second source or exponent (2_1, 2_1_1)
  uint64_t want2 = 0;     // second destination (1_2, split)
};

// Collects the reports of the calls made while it lives.
class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  std::vector<qmt::ErrorRecord> records() const;
  void clear();

 private:
  static void Observe(const qmt::ErrorRecord& r, void* self);
  mutable std::mutex mutex_;
  std::vector<qmt::ErrorRecord> records_;
};

// Runs the cases through the named export as described above; failures are
// reported through GoogleTest with the case's index and bits.
void RunBitCases(const std::string& exportName, const std::vector<BitCase>& cases);

// Bits of a float or double.
uint64_t Bits32(float x);
uint64_t Bits64(double x);

}  // namespace qmtvm::test
