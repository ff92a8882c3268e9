/*
 * Looks up and resets the cached parallel thresholds of the exports by name. Expanding the export
 * table builds an array that pairs each export name with the address of its front end's cache, so
 * the functions here work on the same atomics as the front ends and keep no copy. Lookup and reset
 * both walk that array up to its null-name end marker.
 */
#include "binding/threshold_caches.h"

#include <atomic>
#include <cstring>

#include "binding/front_ends.h"

namespace qmt::binding {
namespace {

// Every export with an accuracy class and its front end's cache.
struct CacheEntry {
  // Spelled exactly like the exported symbol, for example qmtsExp_32f_A11 for the row Exp, 32f,
  // A11; null only in the end marker.
  const char* name;
  // Points at a static member of the front-end type, so it is not owned here and stays valid for
  // the whole program.
  std::atomic<int32_t>* cache;
};
// Only QMT_EXPORT is defined for this expansion, so the rounding exports have no entry. The null
// entry must stay last, because the loops below stop on it and not on a count.
const CacheEntry kCaches[] = {
#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel) \
  {"qmts" #fn "_" #ty "_" #cls, &FrontEnd_##fn##_##ty##_##cls::cachedThreshold},
#include "qmtvm_exports.h"
    {nullptr, nullptr},
};

}  // namespace

// The match is exact and case-sensitive, found by a linear scan: qmtsExp_32f_A11 yields its cache
// value, while qmtsCeil_32f, an export without a class, yields -2. The relaxed load is atomic but
// orders no other memory.
int32_t CachedThreshold(const char* exportName) {
  // strcmp must not be given a null pointer, so null is answered like an unknown name.
  if (exportName == nullptr) return -2;
  for (const CacheEntry* e = kCaches; e->name != nullptr; ++e)
    if (std::strcmp(e->name, exportName) == 0) return e->cache->load(std::memory_order_relaxed);
  // Differs from -1, so a caller can tell an unknown name from an export whose threshold is not
  // computed yet.
  return -2;
}

// The caches are reset one after another, not as one atomic step, so a call running at the same
// time could see some reset and others not, or store its own value after the reset.
void ResetCachedThresholdsForTesting() {
  for (const CacheEntry* e = kCaches; e->name != nullptr; ++e)
    e->cache->store(-1, std::memory_order_relaxed);
}

}  // namespace qmt::binding
