// What the parallel dispatch knows, for the qmtvm tool: the topology found
// by the probe and the cached threshold of an export.
#pragma once
#include <cstdint>

namespace qmt::threading {

struct TopologyInfo {
  int32_t packageCount;
  int32_t coreCount;
  int32_t logicalCount;
  float baseEstimate;  // -1: never split
};

// Runs the probe if it has not run yet.
TopologyInfo QueryTopology();

// The export's cached threshold: -1 until its first call, 2147483647 for
// never; -2 when the name is not an export with an accuracy class.
int32_t CachedThreshold(const char* exportName);

}  // namespace qmt::threading

namespace qmt::threading {

// Test seam: puts every export's cache back to -1 (not computed), so that
// the next call of each export computes its threshold again. Not to be
// called while another thread may be in the library.
void ResetCachedThresholdsForTesting();

}  // namespace qmt::threading
