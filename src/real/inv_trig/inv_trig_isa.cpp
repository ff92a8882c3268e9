#include <atomic>

#include "real/inv_trig/inv_trig_common.h"

namespace qmt::inv_trig {
namespace {
std::atomic<bool> forceSse{false};
}  // namespace

bool UseAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceSse.load(std::memory_order_relaxed);
}

void ForceSseForTesting(bool force) { forceSse.store(force, std::memory_order_relaxed); }

}  // namespace qmt::inv_trig
