// The differential check of the export fuzzer, in the suite: every input of
// its corpus and every input it ever failed on (tests/fuzz/crashes/), and for
// every export of the table a few calls of each kind (short, long, above the
// parallel threshold, in place, under odd caller states).
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "differential.h"
#include "qmtcore.h"
#include "registry.h"

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d))
      if (entry->d_name[0] != '.' && std::string(entry->d_name) != "README") files.push_back(dir + "/" + entry->d_name);
    closedir(d);
  }
  return files;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void ExpectPasses(const std::vector<uint8_t>& input, const std::string& what) {
  const auto outcome = qmtvm::differential::Check(input.data(), input.size());
  EXPECT_TRUE(outcome.failure.empty()) << what << ": " << outcome.failure;
}

TEST(FuzzReplay, CorpusAndPastFailures) {
  for (const char* dir : {"/tests/fuzz/corpus", "/tests/fuzz/crashes"})
    for (const auto& path : FilesIn(std::string(QMTVM_SOURCE_DIR) + dir))
      ExpectPasses(ReadFile(path), path);
}

// Kinds of call, as the input's bytes after the export's index: the caller
// state (two bytes), the mode (length class, in place, which array) and the
// length, then element bits from the input's generator.
struct CallKind {
  const char* what;
  std::vector<uint8_t> bytes;
};
const CallKind kKinds[] = {
    {"length 0", {0x00, 0x00, 0x00, 0x00}},
    {"short, usual state", {0x00, 0x00, 0x00, 0x11}},
    {"short, in place over the first array, 53-bit x87, upward SSE", {0x29, 0x02, 0x08, 0x07}},
    {"short, in place over the second array, 24-bit x87 toward zero, FTZ and DAZ",
     {0x31, 0x0d, 0x18, 0x3f}},
    {"long, downward on both units", {0x1d, 0x01, 0x04, 0xb7, 0x0b}},
    {"above the parallel threshold, in place", {0x0d, 0x00, 0x0f, 0x21, 0x03}},
    {"above the parallel threshold, 53-bit x87 toward zero, DAZ", {0x39, 0x0b, 0x07, 0x90, 0x01}},
};

TEST(FuzzReplay, EveryExportEveryKindOfCall) {
  const auto& exports = qmtvm::Exports();
  for (size_t k = 0; k < exports.size(); ++k)
    for (const CallKind& kind : kKinds) {
      std::vector<uint8_t> input = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
      input.insert(input.end(), kind.bytes.begin(), kind.bytes.end());
      const auto outcome = qmtvm::differential::Check(input.data(), input.size());
      EXPECT_TRUE(outcome.ran) << exports[k].name;
      EXPECT_EQ(outcome.exportName, exports[k].name);
      EXPECT_TRUE(outcome.failure.empty()) << kind.what << ": " << outcome.failure;
    }
}

// Inputs that once failed, each as the export and the bytes after its
// index. An element is two bytes: 0x00 and the index of a special pattern
// (1: -0, 11: the largest negative subnormal, 16: one).
std::vector<uint8_t> Repeat(std::vector<uint8_t> head, std::vector<uint8_t> element, int times) {
  for (int i = 0; i < times; ++i) head.insert(head.end(), element.begin(), element.end());
  return head;
}
struct PastFailure {
  const char* exportName;
  const char* what;
  std::vector<uint8_t> bytes;
};
const PastFailure kPastFailures[] = {
    // In place, the zero test read the stored result (+0) instead of the
    // argument: sin(-0) and tan(-0) came out +0, in a block and alone.
    {"qmtsSin_64f_A53", "sin(-0) in place", Repeat({0x00, 0x00, 0x08, 0x11}, {0x00, 0x01}, 17)},
    {"qmtsSin_64f_A50", "sin(-0) in place", Repeat({0x00, 0x00, 0x08, 0x11}, {0x00, 0x01}, 17)},
    {"qmtsTan_64f_A53", "tan(-0) in place", Repeat({0x00, 0x00, 0x08, 0x11}, {0x00, 0x01}, 17)},
    {"qmtsTan_64f_A50", "tan(-0) in place", Repeat({0x00, 0x00, 0x08, 0x11}, {0x00, 0x01}, 17)},
    // Split across threads under DAZ: the team's threads ran their chunks
    // under their own MXCSR, so subnormal parts were not read as zero there.
    {"qmtsSqrt_64fc_A53", "split call, DAZ, real part one, imaginary part subnormal",
     Repeat({0x39, 0x0b, 0x07, 0x90, 0x01}, {0x00, 0x10, 0x00, 0x0b}, 4000)},
    {"qmtsSqrt_32fc_A24", "split call, DAZ, real part one, imaginary part subnormal",
     Repeat({0x39, 0x0b, 0x07, 0x90, 0x01}, {0x00, 0x10, 0x00, 0x0b}, 4000)},
};

TEST(FuzzReplay, PastFailures) {
  // The team's threads start under the usual state (a thread starts with
  // its creator's), as in a program whose first parallel region came first.
#pragma omp parallel num_threads(qmtcoreGetNumThreads())
  { asm volatile("" ::: "memory"); }
  for (const PastFailure& f : kPastFailures) {
    const auto* e = qmtvm::FindExport(f.exportName);
    if (e == nullptr) continue;  // an export of another build
    const size_t k = static_cast<size_t>(e - qmtvm::Exports().data());
    std::vector<uint8_t> input = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
    input.insert(input.end(), f.bytes.begin(), f.bytes.end());
    const auto outcome = qmtvm::differential::Check(input.data(), input.size());
    EXPECT_EQ(outcome.exportName, f.exportName);
    EXPECT_TRUE(outcome.failure.empty()) << f.what << ": " << outcome.failure;
  }
}

}  // namespace
