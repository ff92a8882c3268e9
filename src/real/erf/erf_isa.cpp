#include "real/erf/erf_isa.h"

#include <atomic>

namespace qmt::erf_isa {
namespace {
std::atomic<bool> forceSse{false};
std::atomic<bool> forceUnfused{false};
}  // namespace

bool UseAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceSse.load(std::memory_order_relaxed);
}

bool UseFma() {
  static const bool fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return fma && !forceSse.load(std::memory_order_relaxed) &&
         !forceUnfused.load(std::memory_order_relaxed);
}

void ForceSseForTesting(bool force) { forceSse.store(force, std::memory_order_relaxed); }
void ForceUnfusedForTesting(bool force) { forceUnfused.store(force, std::memory_order_relaxed); }
bool UnfusedForced() { return forceUnfused.load(std::memory_order_relaxed); }

}  // namespace qmt::erf_isa
