#include "threading_info.h"

namespace qmt::threading {

// Until the dispatch lands every call runs on the calling thread.
TopologyInfo QueryTopology() { return {0, 0, 0, -1.0f}; }

int32_t CachedThreshold(const char*) { return 2147483647; }

}  // namespace qmt::threading
