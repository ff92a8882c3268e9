// The core module: the thread count that the qmt libraries read.
#include "qmtcore.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {
#if defined(_WIN32)
// The processors in the process's affinity mask (one bit each).
int32_t ProcessorsAvailable() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  int32_t n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n > 0 ? n : 1;
}
#else
int32_t ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}
#endif
}  // namespace

extern "C" {

// Dynamic initialisation runs when the module is loaded, before any library
// that imports the variable runs its code.
int32_t threads_omp_of_n_qmt = ProcessorsAvailable();

// The count may be set while calls run on other threads: it is written and
// read as one atomic 32-bit access (relaxed: a call uses the value it reads,
// old or new), which keeps the variable a plain int32_t for its readers.
int32_t qmtcoreSetNumThreads(int32_t n) {
  return __atomic_exchange_n(&threads_omp_of_n_qmt, n < 1 ? 1 : n, __ATOMIC_RELAXED);
}

int32_t qmtcoreGetNumThreads(void) { return __atomic_load_n(&threads_omp_of_n_qmt, __ATOMIC_RELAXED); }

}  // extern "C"
