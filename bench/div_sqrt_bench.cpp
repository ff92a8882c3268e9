// Inv, Div, Sqrt and InvSqrt: every export beside plain loops over 1/x, a/b,
// sqrt(x) and 1/sqrt(x) (this file is built with -O2 -march=native; std::sqrt
// keeps glibc's errno path), the same loops vectorised by GCC
// (div_sqrt_bench_vec.cpp, -O3 -fno-math-errno), SLEEF's
// u05 AVX2 square roots, and memcpy of the same bytes as the limit, at 1000
// and 1000000 elements. An export runs with the core module's thread count
// (the A11 classes never split) and once more on one thread (the ".../1"
// runs, thread count 1). Prints ns per element, then each export's time as a
// ratio to the loop, to the vectorised loop, to SLEEF and to memcpy (below 1: the export is faster);
// with --benchmark_repetitions the table uses the medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qmtcore.h"
#include "registry.h"
#ifdef QMTVM_HAVE_SLEEF
#include <immintrin.h>
#include <sleef.h>
#endif

namespace divsqrtbench {
void VecInvF(const float* a, const float* b, float* y, int64_t n);
void VecInvD(const double* a, const double* b, double* y, int64_t n);
void VecDivF(const float* a, const float* b, float* y, int64_t n);
void VecDivD(const double* a, const double* b, double* y, int64_t n);
void VecSqrtF(const float* a, const float* b, float* y, int64_t n);
void VecSqrtD(const double* a, const double* b, double* y, int64_t n);
void VecInvSqrtF(const float* a, const float* b, float* y, int64_t n);
void VecInvSqrtD(const double* a, const double* b, double* y, int64_t n);
}  // namespace divsqrtbench

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};

// Positive inputs, log-uniform over [2^-60, 2^60]; a second stream for the
// divisors.
template <class T>
const std::vector<T>& Inputs(size_t n, int stream) {
  static std::map<std::pair<size_t, int>, std::vector<T>> cache;
  auto& v = cache[{n, stream}];
  if (v.empty()) {
    v.resize(n);
    uint64_t s = 0x1234567 + static_cast<uint64_t>(stream) * 0x9E3779B97F4A7C15ull;
    for (auto& x : v) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      const double u = static_cast<double>(s >> 11) * 0x1p-53;
      x = static_cast<T>(std::exp2(-60.0 + 120.0 * u));
    }
  }
  return v;
}

template <class T>
void Finish(benchmark::State& state, int64_t n, T* y) {
  benchmark::DoNotOptimize(y);
  benchmark::ClobberMemory();
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns/elem"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): length; range(1): thread count for the call, 0 for the core
// module's own.
template <class T>
void BenchExport(benchmark::State& state, const qmtvm::ExportInfo* e) {
  const int64_t n = state.range(0);
  const std::vector<T>& a = Inputs<T>(static_cast<size_t>(n), 0);
  const std::vector<T>& b = Inputs<T>(static_cast<size_t>(n), 1);
  std::vector<T> y(static_cast<size_t>(n));
  const int32_t saved = qmtcoreGetNumThreads();
  if (state.range(1) > 0) qmtcoreSetNumThreads(static_cast<int32_t>(state.range(1)));
  for (auto _ : state)
    qmtvm::Call(*e, a.data(), e->sources() == 2 ? b.data() : nullptr, y.data(), nullptr, nullptr,
                static_cast<int32_t>(n));
  qmtcoreSetNumThreads(saved);
  Finish(state, n, y.data());
}

// The plain loops.
template <class T> void LoopInv(const T* a, const T*, T* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = T(1) / a[i];
}
template <class T> void LoopDiv(const T* a, const T* b, T* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = a[i] / b[i];
}
template <class T> void LoopSqrt(const T* a, const T*, T* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = std::sqrt(a[i]);
}
template <class T> void LoopInvSqrt(const T* a, const T*, T* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = T(1) / std::sqrt(a[i]);
}
template <class T> void Memcpy(const T* a, const T*, T* y, int64_t n) {
  std::memcpy(y, a, static_cast<size_t>(n) * sizeof(T));
}
#ifdef QMTVM_HAVE_SLEEF
void SleefSqrtD(const double* a, const double*, double* y, int64_t n) {
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_sqrtd4_u05avx2(_mm256_loadu_pd(a + i)));
  for (; i < n; ++i) y[i] = Sleef_sqrt_u05(a[i]);
}
void SleefSqrtF(const float* a, const float*, float* y, int64_t n) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_sqrtf8_u05avx2(_mm256_loadu_ps(a + i)));
  for (; i < n; ++i) y[i] = Sleef_sqrtf_u05(a[i]);
}
#endif

template <class T, void (*F)(const T*, const T*, T*, int64_t)>
void BenchLoop(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<T>& a = Inputs<T>(static_cast<size_t>(n), 0);
  const std::vector<T>& b = Inputs<T>(static_cast<size_t>(n), 1);
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state) {
    F(a.data(), b.data(), y.data(), n);
    benchmark::ClobberMemory();
  }
  Finish(state, n, y.data());
}

// Collects ns per element of every run and prints the ratio table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      auto it = r.counters.find("ns/elem");
      if (it == r.counters.end()) continue;
      std::string name = r.run_name.str();
      nsPerElem_[name] = it->second.value * 1e9;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %9s %7s %9s %8s %8s %8s %8s\n", "export", "n", "threads", "ns/elem",
                "/loop", "/vec", "/sleef", "/memcpy");
    for (const auto& [name, ns] : nsPerElem_) {
      if (name.rfind("qmts", 0) != 0) continue;
      // name: qmtsInv_32f_A24/1000/0
      const size_t s1 = name.find('/'), s2 = name.find('/', s1 + 1);
      const std::string exp = name.substr(0, s1), size = name.substr(s1 + 1, s2 - s1 - 1);
      const std::string threads = name.substr(s2 + 1) == "0" ? "all" : name.substr(s2 + 1);
      const std::string type = exp.find("_32f") != std::string::npos ? "32f" : "64f";
      const std::string fn = exp.substr(4, exp.find('_') - 4);
      const double loop = Lookup("loop_" + fn + "_" + type + "/" + size);
      const double vec = Lookup("vec_" + fn + "_" + type + "/" + size);
      const double sleef = Lookup("sleef_" + fn + "_" + type + "/" + size);
      const double copy = Lookup("memcpy_" + type + "/" + size);
      auto ratio = [ns](double base) {
        char buf[32] = "-";
        if (base > 0) std::snprintf(buf, sizeof buf, "%.2f", ns / base);
        return std::string(buf);
      };
      std::printf("%-22s %9s %7s %9.3f %8s %8s %8s %8s\n", exp.c_str(), size.c_str(),
                  threads.c_str(), ns, ratio(loop).c_str(), ratio(vec).c_str(), ratio(sleef).c_str(),
                  ratio(copy).c_str());
    }
  }

 private:
  double Lookup(const std::string& key) const {
    auto it = nsPerElem_.find(key);
    return it == nsPerElem_.end() ? 0 : it->second;
  }
  std::map<std::string, double> nsPerElem_;
};

void RegisterAll() {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if (fn != "Inv" && fn != "Div" && fn != "Sqrt" && fn != "InvSqrt") continue;
    if (e.complex()) continue;
    auto* b = e.single() ? benchmark::RegisterBenchmark(e.name, BenchExport<float>, &e)
                         : benchmark::RegisterBenchmark(e.name, BenchExport<double>, &e);
    for (int64_t n : kSizes) {
      b->Args({n, 0});
      b->Args({n, 1});
    }
  }
  struct Baseline {
    const char* name;
    void (*fn)(benchmark::State&);
  };
  std::vector<Baseline> baselines = {
      {"loop_Inv_32f", BenchLoop<float, LoopInv<float>>},
      {"loop_Inv_64f", BenchLoop<double, LoopInv<double>>},
      {"loop_Div_32f", BenchLoop<float, LoopDiv<float>>},
      {"loop_Div_64f", BenchLoop<double, LoopDiv<double>>},
      {"loop_Sqrt_32f", BenchLoop<float, LoopSqrt<float>>},
      {"loop_Sqrt_64f", BenchLoop<double, LoopSqrt<double>>},
      {"loop_InvSqrt_32f", BenchLoop<float, LoopInvSqrt<float>>},
      {"loop_InvSqrt_64f", BenchLoop<double, LoopInvSqrt<double>>},
      {"vec_Inv_32f", BenchLoop<float, divsqrtbench::VecInvF>},
      {"vec_Inv_64f", BenchLoop<double, divsqrtbench::VecInvD>},
      {"vec_Div_32f", BenchLoop<float, divsqrtbench::VecDivF>},
      {"vec_Div_64f", BenchLoop<double, divsqrtbench::VecDivD>},
      {"vec_Sqrt_32f", BenchLoop<float, divsqrtbench::VecSqrtF>},
      {"vec_Sqrt_64f", BenchLoop<double, divsqrtbench::VecSqrtD>},
      {"vec_InvSqrt_32f", BenchLoop<float, divsqrtbench::VecInvSqrtF>},
      {"vec_InvSqrt_64f", BenchLoop<double, divsqrtbench::VecInvSqrtD>},
      {"memcpy_32f", BenchLoop<float, Memcpy<float>>},
      {"memcpy_64f", BenchLoop<double, Memcpy<double>>},
  };
#ifdef QMTVM_HAVE_SLEEF
  if (__builtin_cpu_supports("avx2")) {
    baselines.push_back({"sleef_Sqrt_32f", BenchLoop<float, SleefSqrtF>});
    baselines.push_back({"sleef_Sqrt_64f", BenchLoop<double, SleefSqrtD>});
  }
#endif
  for (const Baseline& b : baselines) {
    auto* r = benchmark::RegisterBenchmark(b.name, b.fn);
    for (int64_t n : kSizes) r->Arg(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
