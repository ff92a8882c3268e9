/*
 * Holds one pair of guard load counters per thread, initially zero.
 */
#include "frame/fpenv.h"

namespace qmt::fpenv {

LoadCounters& ThreadLoadCounters() {
  static thread_local LoadCounters counters;
  return counters;
}

}  // namespace qmt::fpenv
