// The choice of the kernels' blocks, made once from the processor's
// features (see rounding_common.h).
#include <algorithm>
#include <atomic>

#include "real/rounding/rounding_common.h"

namespace qmt::rounding {
namespace {

std::atomic<Lanes> limit{Lanes::kAvx2};

Lanes Widest() {
  if (__builtin_cpu_supports("avx2")) return Lanes::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return Lanes::kSse41;
  return Lanes::kOneAtATime;
}

}  // namespace

Lanes LanesInUse() {
  static const Lanes widest = Widest();
  return std::min(widest, limit.load(std::memory_order_relaxed));
}

void LimitLanesForTesting(Lanes widest) { limit.store(widest, std::memory_order_relaxed); }

}  // namespace qmt::rounding
