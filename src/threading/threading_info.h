// What the parallel dispatch knows, for the qmtvm tool: the topology found
// by the probe. The exports' cached thresholds are in binding/threshold_caches.h.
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

}  // namespace qmt::threading
