// What the parallel dispatch knows, for the qmtvm tool and the tests.
#include "threading_info.h"

#include <atomic>
#include <cstring>

#include "front_end.h"
#include "kernels.h"
#include "topology.h"

namespace qmt::threading {
namespace {

// Every export with an accuracy class and its front end's cache, from the
// export table (the front-end type is spelt as in src/frame/exports.cpp).
struct CacheEntry {
  const char* name;
  std::atomic<int32_t>* cache;
};
const CacheEntry kCaches[] = {
#define QMT_EXPORT(fn, ty, cls, shape, fid, guard, kernel)                                   \
  {"qmts" #fn "_" #ty "_" #cls,                                                              \
   &FrontEnd<ElemTypeOf<qmt##ty>::value, Shape::S##shape, fid,                               \
             accuracyIndex(AccuracyClass::cls), &kernels::kernel>::cachedThreshold},
#include "qmtvm_exports.h"
    {nullptr, nullptr},
};

}  // namespace

TopologyInfo QueryTopology() {
  const Topology& t = ProbedTopology();
  return {t.packageCount, t.coreCount, t.logicalCount, t.baseEstimate};
}

int32_t CachedThreshold(const char* exportName) {
  if (exportName == nullptr) return -2;
  for (const CacheEntry* e = kCaches; e->name != nullptr; ++e)
    if (std::strcmp(e->name, exportName) == 0) return e->cache->load(std::memory_order_relaxed);
  return -2;
}

void ResetCachedThresholdsForTesting() {
  for (const CacheEntry* e = kCaches; e->name != nullptr; ++e)
    e->cache->store(-1, std::memory_order_relaxed);
}

}  // namespace qmt::threading
