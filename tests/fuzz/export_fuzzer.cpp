// The differential fuzzer over every export (libFuzzer; see
// tests/support/differential.h for what one input is and what is checked).
//
//   build-fuzz/tests/fuzz/export_fuzzer -max_total_time=600 tests/fuzz/corpus
//
// QMTVM_FUZZ_ONE_PER_ELEMENT=1 compares every element with a call of its
// own instead of a call of its group of eight (kernels whose blocks and
// one-element path round differently then fail on purpose).
//
// A failed check prints the call and aborts, which leaves the input as a
// crash file: add it to tests/fuzz/crashes/ (the replay test runs it).
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "differential.h"
#include "registry.h"

namespace {
bool gOnePerElement = false;
std::set<std::string>& Covered() {
  static std::set<std::string> s;
  return s;
}
void PrintCoverage() {
  std::fprintf(stderr, "export_fuzzer: %zu of %zu exports called\n", Covered().size(),
               qmtvm::Exports().size());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* one = std::getenv("QMTVM_FUZZ_ONE_PER_ELEMENT");
  gOnePerElement = one && one[0] == '1';
  std::atexit(PrintCoverage);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto outcome = qmtvm::differential::Check(data, size, gOnePerElement);
  if (outcome.ran) Covered().insert(outcome.exportName);
  if (!outcome.failure.empty()) {
    std::fprintf(stderr, "export_fuzzer: %s\n", outcome.failure.c_str());
    std::abort();
  }
  return 0;
}
