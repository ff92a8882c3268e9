/*
 * Decides which instruction set the kernels run on: the processor check is made once and kept,
 * while the test overrides are read again at every query.
 */
#include <atomic>

#include "frame/fpenv.h"
#include "real/inv_trig/inv_trig_common.h"
#include "real/inv_trig/lanes_64f.h"

namespace qmt::inv_trig {
namespace {
std::atomic<bool> forceSse{false};
std::atomic<bool> forceX87{false};
}  // namespace

bool UseAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !forceSse.load(std::memory_order_relaxed);
}

void ForceSseForTesting(bool force) { forceSse.store(force, std::memory_order_relaxed); }

bool UseLanes64() {
  static const bool lanes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return lanes && !forceX87.load(std::memory_order_relaxed);
}

void ForceX87StepsForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

}  // namespace qmt::inv_trig

namespace qmt::inv_trig::lanes64 {

// The mask 0xFFC0 leaves out the six sticky exception flags, so earlier inexact results do not
// matter; the x87 rounding and precision fields are not tested.
bool StateAllows() {
  return (ReadMxcsr() & 0xFFC0) == fpenv::kMxcsrExceptionMasks &&
         (ReadX87ControlWord() & fpenv::kX87ExceptionMasks) == fpenv::kX87ExceptionMasks;
}

}  // namespace qmt::inv_trig::lanes64
