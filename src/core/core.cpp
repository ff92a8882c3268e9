// The core module: the thread count that the qmt libraries read.
#include "qmtcore.h"

#include <sched.h>

namespace {
int32_t ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}
}  // namespace

extern "C" {

// Dynamic initialisation runs when the module is loaded, before any library
// that imports the variable runs its code.
int32_t threads_omp_of_n_qmt = ProcessorsAvailable();

int32_t qmtcoreSetNumThreads(int32_t n) {
  const int32_t previous = threads_omp_of_n_qmt;
  threads_omp_of_n_qmt = n < 1 ? 1 : n;
  return previous;
}

int32_t qmtcoreGetNumThreads(void) { return threads_omp_of_n_qmt; }

}  // extern "C"
