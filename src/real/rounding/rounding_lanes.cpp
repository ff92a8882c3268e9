// The choice between the AVX2 blocks and one element at a time, made once
// from the processor's features (see rounding_common.h).
#include <atomic>

#include "real/rounding/rounding_common.h"

namespace qmt::rounding {
namespace {

std::atomic<bool> forceOneAtATime{false};

}  // namespace

bool UseAvx2Lanes() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceOneAtATime.load(std::memory_order_relaxed);
}

void ForceOneAtATimeForTesting(bool force) { forceOneAtATime.store(force, std::memory_order_relaxed); }

}  // namespace qmt::rounding
