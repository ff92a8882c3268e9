/*
 * Combines processor checks, cached on first use, with two process-wide test switches that can
 * change the answer between calls.
 */
#include "real/erf/erf_isa.h"

#include <atomic>

namespace qmt::erf_isa {
namespace {
// Relaxed loads and stores suffice because neither flag publishes other data.
std::atomic<bool> forceSse{false};
std::atomic<bool> forceUnfused{false};
}  // namespace

bool UseAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceSse.load(std::memory_order_relaxed);
}

bool UseReordered() {
#if defined(__x86_64__)
  return UseAvx2() && !forceUnfused.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

bool UseFma() {
  static const bool fma = __builtin_cpu_supports("fma");
  // Either test switch turns this off too, since UseReordered itself requires UseAvx2.
  return fma && UseReordered();
}

void ForceSseForTesting(bool force) { forceSse.store(force, std::memory_order_relaxed); }
void ForceUnfusedForTesting(bool force) { forceUnfused.store(force, std::memory_order_relaxed); }

}  // namespace qmt::erf_isa
