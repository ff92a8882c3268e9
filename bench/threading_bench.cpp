// The parallel split: Exp 64f A53 and Exp 32f A24 on 10^7 elements with 1,
// 2, 4, 8 and all threads (speedup = items/s over those of 1 thread), and a
// call just above its threshold against the same length on the calling
// thread (the kernel itself).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "binding/threshold_caches.h"
#include "frame/kernels.h"
#include "qmtcore.h"
#include "qmtvm.h"
#include "threading/threading_info.h"

namespace {

constexpr int32_t kLongLength = 10000000;

// Steps through the fractional parts of i times the golden ratio's, which spreads the values
// evenly over -60 to 60 without a random generator: i = 0 gives -60, i = 1 about 14.16, i = 2
// about -31.67. Equal lengths get equal inputs, and exp of them stays finite and normal even in
// float.
template <class T>
std::vector<T> Inputs(size_t n) {
  std::vector<T> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<T>(-60.0 + 120.0 * std::fmod(i * 0.6180339887, 1.0));
  return v;
}

using Exp32 = QmtStatus (*)(const qmt32f*, qmt32f*, int32_t);
using Exp64 = QmtStatus (*)(const qmt64f*, qmt64f*, int32_t);

template <class T, class F>
void Run(benchmark::State& state, F f, int32_t len) {
  // Both arrays are allocated and filled before the timed loop, so neither the allocation nor the
  // first touch of their pages is measured.
  const std::vector<T> src = Inputs<T>(len);
  std::vector<T> dst(len);
  for (auto _ : state) {
    f(src.data(), dst.data(), len);
    // Together these two make the compiler treat the results as read, so it cannot drop the stores
    // of a repeated call.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(len));
}

// The export on 10^7 elements with `threads` threads.
template <class T, class F>
void LongCall(benchmark::State& state, F exportFn, int32_t threads) {
  // The setter hands back the previous count, which is restored at the end so that the next
  // benchmark does not inherit this one.
  const int32_t saved = qmtcoreSetNumThreads(threads);
  Run<T>(state, exportFn, kLongLength);
  state.counters["threads"] = threads;
  qmtcoreSetNumThreads(saved);
}

// The export at threshold + 1 elements (threshold computed for `threads`),
// or, when `serial`, the kernel at the same length on the calling thread.
template <class T, class F, class K>
void AboveThreshold(benchmark::State& state, F exportFn, K kernel, const char* name,
                    int32_t threads, bool serial) {
  const int32_t saved = qmtcoreSetNumThreads(threads);
  // The order matters: the count is set first, the reset drops thresholds cached for another
  // count, and the one-element call makes the export cache a new one for CachedThreshold to read.
  qmt::binding::ResetCachedThresholdsForTesting();
  T x = 1, y;
  exportFn(&x, &y, 1);
  const int32_t threshold = qmt::binding::CachedThreshold(name);
  // A threshold this close to the int32_t maximum means no length splits, and adding 1 to the
  // maximum would overflow. The thread count has to be restored on this exit too.
  if (threshold >= 2147483647 - 1) {
    state.SkipWithError("this machine never splits");
    qmtcoreSetNumThreads(saved);
    return;
  }
  // At least 100 elements per thread: with 4 threads, a threshold of 250 gives 401 elements and
  // one of 5000 gives 5001.
  const int32_t len = std::max<int32_t>(threshold, 100 * threads) + 1;
  if (serial)
    Run<T>(state, kernel, len);
  else
    Run<T>(state, exportFn, len);
  state.counters["len"] = len;
  state.counters["threads"] = threads;
  qmtcoreSetNumThreads(saved);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t all = qmtcoreGetNumThreads();
  std::vector<int32_t> counts = {1, 2, 4, 8};
  // Drops the counts not below all, then appends all, so it appears once and last: 6 gives 1, 2,
  // 4, 6, and 8 gives 1, 2, 4, 8.
  counts.erase(std::remove_if(counts.begin(), counts.end(), [all](int32_t t) { return t >= all; }),
               counts.end());
  counts.push_back(all);

  // Thresholds cached for all threads, so that every long call splits.
  qmtcoreSetNumThreads(all);
  {
    float xf = 1, yf;
    double xd = 1, yd;
    // Thresholds are cached per export name, so each export needs its own call.
    qmtsExp_32f_A24(&xf, &yf, 1);
    qmtsExp_64f_A53(&xd, &yd, 1);
  }
  for (int32_t t : counts) {
    // The lambda runs after this loop has ended, so it captures t by value. Real time is used
    // because the processor time of the calling thread would miss the work of the others.
    benchmark::RegisterBenchmark(("Exp_64f_A53/1e7/threads:" + std::to_string(t)).c_str(),
                                 [t](benchmark::State& s) {
                                   LongCall<qmt64f>(s, qmtsExp_64f_A53, t);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Exp_32f_A24/1e7/threads:" + std::to_string(t)).c_str(),
                                 [t](benchmark::State& s) {
                                   LongCall<qmt32f>(s, qmtsExp_32f_A24, t);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Registered after the long calls, which need the thresholds cached above: each of these runs
  // replaces them with ones for its own count.
  for (int32_t t : {std::min<int32_t>(4, all), all}) {
    for (bool serial : {false, true}) {
      const std::string suffix = std::string(serial ? "serial" : "split") + "/threads:" +
                                 std::to_string(t);
      benchmark::RegisterBenchmark(("Exp_64f_A53/threshold+1/" + suffix).c_str(),
                                   [t, serial](benchmark::State& s) {
                                     AboveThreshold<qmt64f>(s, qmtsExp_64f_A53,
                                                            qmt::kernels::Exp_64f,
                                                            "qmtsExp_64f_A53", t, serial);
                                   })
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("Exp_32f_A24/threshold+1/" + suffix).c_str(),
                                   [t, serial](benchmark::State& s) {
                                     AboveThreshold<qmt32f>(s, qmtsExp_32f_A24,
                                                            qmt::kernels::Exp_32f,
                                                            "qmtsExp_32f_A24", t, serial);
                                   })
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // Nothing has been timed up to here; the registered lambdas run inside RunSpecifiedBenchmarks,
  // once Initialize has read the flags.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
