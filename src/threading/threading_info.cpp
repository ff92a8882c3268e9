// What the parallel dispatch knows, for the qmtvm tool and the tests.
#include "threading/threading_info.h"

#include "threading/topology.h"

namespace qmt::threading {

TopologyInfo QueryTopology() {
  const Topology& t = ProbedTopology();
  return {t.packageCount, t.coreCount, t.logicalCount, t.baseEstimate};
}

}  // namespace qmt::threading
