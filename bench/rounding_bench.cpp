// The rounding family beside glibc's scalar functions called in a loop over
// the same arrays: ns per element for each, and at the end the ratio
// (qmtvm time / libm time; below 1 means qmtvm is faster). With
// --benchmark_repetitions the ratios use the medians.
//
// Inputs: uniform in [-1000, 1000] with both signs, so nearly every element
// has a fraction to remove (the costliest class), at 1000 elements (in the
// caches) and 1000000 elements (memory bound).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qmtvm.h"

namespace {

template <class T>
const std::vector<T>& Input(size_t n) {
  static std::map<size_t, std::vector<T>> cache;
  std::vector<T>& v = cache[n];
  if (v.empty()) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    v.resize(n);
    for (T& x : v) x = static_cast<T>(u(rng));
  }
  return v;
}

template <class T>
void SetCounters(benchmark::State& state, size_t n) {
  state.counters["ns/elem"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(n),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

template <class T, QmtStatus (*F)(const T*, T*, int32_t)>
void Qmt(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<T>& src = Input<T>(n);
  std::vector<T> dst(n);
  for (auto _ : state) {
    F(src.data(), dst.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetCounters<T>(state, n);
}

template <class T, QmtStatus (*F)(const T*, T*, T*, int32_t)>
void QmtSplit(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<T>& src = Input<T>(n);
  std::vector<T> whole(n), frac(n);
  for (auto _ : state) {
    F(src.data(), whole.data(), frac.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(whole.data());
    benchmark::DoNotOptimize(frac.data());
    benchmark::ClobberMemory();
  }
  SetCounters<T>(state, n);
}

template <class T, T (*F)(T)>
void Libm(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<T>& src = Input<T>(n);
  std::vector<T> dst(n);
  for (auto _ : state) {
    const T* s = src.data();
    T* d = dst.data();
    for (size_t i = 0; i < n; ++i) d[i] = F(s[i]);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetCounters<T>(state, n);
}

template <class T, T (*F)(T, T*)>
void LibmSplit(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<T>& src = Input<T>(n);
  std::vector<T> whole(n), frac(n);
  for (auto _ : state) {
    const T* s = src.data();
    T* w = whole.data();
    T* f = frac.data();
    for (size_t i = 0; i < n; ++i) f[i] = F(s[i], &w[i]);
    benchmark::DoNotOptimize(whole.data());
    benchmark::DoNotOptimize(frac.data());
    benchmark::ClobberMemory();
  }
  SetCounters<T>(state, n);
}

// Each pair runs at both lengths: "qmts<Fn>_<type>/<n>" and "libm <fn>/<n>".
#define PAIR(qname, qbench, lname, lbench)                                              \
  BENCHMARK(qbench)->Name(qname)->Arg(1000)->Arg(1000000);                              \
  BENCHMARK(lbench)->Name(lname)->Arg(1000)->Arg(1000000);

PAIR("qmtsCeil_32f", (Qmt<float, qmtsCeil_32f>), "libm ceilf", (Libm<float, ceilf>))
PAIR("qmtsCeil_64f", (Qmt<double, qmtsCeil_64f>), "libm ceil", (Libm<double, ceil>))
PAIR("qmtsFloor_32f", (Qmt<float, qmtsFloor_32f>), "libm floorf", (Libm<float, floorf>))
PAIR("qmtsFloor_64f", (Qmt<double, qmtsFloor_64f>), "libm floor", (Libm<double, floor>))
PAIR("qmtsRound_32f", (Qmt<float, qmtsRound_32f>), "libm roundf", (Libm<float, roundf>))
PAIR("qmtsRound_64f", (Qmt<double, qmtsRound_64f>), "libm round", (Libm<double, round>))
PAIR("qmtsTrunc_32f", (Qmt<float, qmtsTrunc_32f>), "libm truncf", (Libm<float, truncf>))
PAIR("qmtsTrunc_64f", (Qmt<double, qmtsTrunc_64f>), "libm trunc", (Libm<double, trunc>))
PAIR("qmtsRint_32f", (Qmt<float, qmtsRint_32f>), "libm rintf", (Libm<float, rintf>))
PAIR("qmtsRint_64f", (Qmt<double, qmtsRint_64f>), "libm rint", (Libm<double, rint>))
PAIR("qmtsNearbyInt_32f", (Qmt<float, qmtsNearbyInt_32f>), "libm nearbyintf",
     (Libm<float, nearbyintf>))
PAIR("qmtsNearbyInt_64f", (Qmt<double, qmtsNearbyInt_64f>), "libm nearbyint",
     (Libm<double, nearbyint>))
PAIR("qmtsModf_32f", (QmtSplit<float, qmtsModf_32f>), "libm modff", (LibmSplit<float, modff>))
PAIR("qmtsModf_64f", (QmtSplit<double, qmtsModf_64f>), "libm modf", (LibmSplit<double, modf>))

// Collects each run's ns per element and prints the pairs' ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the run; without, the run.
    for (const Run& r : runs) {
      auto it = r.counters.find("ns/elem");
      if (it == r.counters.end()) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (median || (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
        nsPerElement_[r.run_name.str()] = it->second.value * 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %10s %10s %12s %8s\n", "export", "n", "qmt ns/el", "libm ns/el", "ratio");
    for (const auto& [name, ns] : nsPerElement_) {
      if (name.rfind("qmts", 0) != 0) continue;
      const size_t slash = name.find('/');
      const std::string fn = name.substr(4, name.find('_') - 4);
      const bool single = name.find("_32f") != std::string::npos;
      std::string lib = "libm ";
      for (char c : fn) lib += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (single) lib += 'f';
      lib += name.substr(slash);
      auto other = nsPerElement_.find(lib);
      if (other == nsPerElement_.end()) continue;
      std::printf("%-24s %10s %10.3f %12.3f %8.2f\n", name.substr(0, slash).c_str(),
                  name.substr(slash + 1).c_str(), ns, other->second, ns / other->second);
    }
  }

 private:
  std::map<std::string, double> nsPerElement_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
