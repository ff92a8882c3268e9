// Pow and Powx against glibc's pow and powf in a loop and SLEEF's AVX2
// pow (1-ulp versions), at 1000 and 1000000 elements, on one thread (the
// library's thread count is set to 1). Reports ns per element and, at the
// end, each export's speed-up over the glibc loop and over SLEEF (above 1:
// the export is faster).
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qmtcore.h"
#include "qmtvm.h"

namespace {

template <class T>
struct Inputs {
  std::vector<T> x, y, out;
  explicit Inputs(size_t n) : x(n), y(n), out(n) {
    uint64_t s = 12345;
    auto next = [&s] {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(s >> 11) * 0x1p-53;
    };
    for (size_t i = 0; i < n; ++i) {
      x[i] = static_cast<T>(0.5 + 7.5 * next());   // bases in [0.5, 8]
      y[i] = static_cast<T>(-10 + 20 * next());    // exponents in [-10, 10]
    }
  }
};

template <class T>
Inputs<T>& Data(size_t n) {
  static std::map<size_t, Inputs<T>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, Inputs<T>(n)).first;
  return it->second;
}

void PerElement(benchmark::State& state, size_t n) {
  state.counters["ns/elem"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(n),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

constexpr float kPowxExponent32 = 2.5f;
constexpr double kPowxExponent64 = 2.5;

template <class T>
void Export2(benchmark::State& state, QmtStatus (*f)(const T*, const T*, T*, int32_t)) {
  const size_t n = static_cast<size_t>(state.range(0));
  Inputs<T>& d = Data<T>(n);
  for (auto _ : state) {
    f(d.x.data(), d.y.data(), d.out.data(), static_cast<int32_t>(n));
    benchmark::ClobberMemory();
  }
  PerElement(state, n);
}

template <class T>
void ExportX(benchmark::State& state, QmtStatus (*f)(const T*, T, T*, int32_t), T y) {
  const size_t n = static_cast<size_t>(state.range(0));
  Inputs<T>& d = Data<T>(n);
  for (auto _ : state) {
    f(d.x.data(), y, d.out.data(), static_cast<int32_t>(n));
    benchmark::ClobberMemory();
  }
  PerElement(state, n);
}

void GlibcPowf(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Inputs<float>& d = Data<float>(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) d.out[i] = powf(d.x[i], d.y[i]);
    benchmark::ClobberMemory();
  }
  PerElement(state, n);
}

void GlibcPow(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Inputs<double>& d = Data<double>(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) d.out[i] = pow(d.x[i], d.y[i]);
    benchmark::ClobberMemory();
  }
  PerElement(state, n);
}

void SleefPowf(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Inputs<float>& d = Data<float>(n);
  for (auto _ : state) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
      _mm256_storeu_ps(&d.out[i], Sleef_powf8_u10avx2(_mm256_loadu_ps(&d.x[i]), _mm256_loadu_ps(&d.y[i])));
    for (; i < n; ++i) d.out[i] = powf(d.x[i], d.y[i]);
    benchmark::ClobberMemory();
  }
  PerElement(state, n);
}

void SleefPow(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Inputs<double>& d = Data<double>(n);
  for (auto _ : state) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
      _mm256_storeu_pd(&d.out[i], Sleef_powd4_u10avx2(_mm256_loadu_pd(&d.x[i]), _mm256_loadu_pd(&d.y[i])));
    for (; i < n; ++i) d.out[i] = pow(d.x[i], d.y[i]);
    benchmark::ClobberMemory();
  }
  PerElement(state, n);
}

// Collects ns/elem per run and prints the ratios after the console table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("ns/elem");
      // The inverted rate arrives in seconds per element.
      if (it != r.counters.end()) results_[r.benchmark_name()] = it->second.value * 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (results_.empty() || printed_) return;
    printed_ = true;
    std::printf("\n%-36s %10s %12s %12s\n", "export/size", "ns/elem", "vs glibc", "vs SLEEF");
    for (const auto& [name, ns] : results_) {
      if (name.rfind("qmts", 0) != 0) continue;
      const bool single = name.find("_32f_") != std::string::npos;
      const std::string size = name.substr(name.find('/'));
      const auto glibc = results_.find((single ? "glibc_powf" : "glibc_pow") + size);
      const auto sleef = results_.find((single ? "sleef_powf8_u10avx2" : "sleef_powd4_u10avx2") + size);
      std::printf("%-36s %10.2f %12.2f %12.2f\n", name.c_str(), ns,
                  glibc != results_.end() ? glibc->second / ns : 0.0,
                  sleef != results_.end() ? sleef->second / ns : 0.0);
    }
  }

 private:
  std::map<std::string, double> results_;
  bool printed_ = false;
};

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(1000000); }

}  // namespace

int main(int argc, char** argv) {
  const int32_t defaultThreads = qmtcoreGetNumThreads();
  qmtcoreSetNumThreads(1);
  benchmark::RegisterBenchmark("glibc_powf", GlibcPowf)->Apply(Sizes);
  benchmark::RegisterBenchmark("glibc_pow", GlibcPow)->Apply(Sizes);
  benchmark::RegisterBenchmark("sleef_powf8_u10avx2", SleefPowf)->Apply(Sizes);
  benchmark::RegisterBenchmark("sleef_powd4_u10avx2", SleefPow)->Apply(Sizes);
#define BENCH2(name, T) benchmark::RegisterBenchmark(#name, Export2<T>, &name)->Apply(Sizes)
#define BENCHX(name, T, y) benchmark::RegisterBenchmark(#name, ExportX<T>, &name, y)->Apply(Sizes)
  BENCH2(qmtsPow_32f_A11, float);
  BENCH2(qmtsPow_32f_A21, float);
  BENCH2(qmtsPow_32f_A24, float);
  BENCHX(qmtsPowx_32f_A11, float, kPowxExponent32);
  BENCHX(qmtsPowx_32f_A21, float, kPowxExponent32);
  BENCHX(qmtsPowx_32f_A24, float, kPowxExponent32);
  BENCH2(qmtsPow_64f_A50, double);
  BENCH2(qmtsPow_64f_A53, double);
  BENCHX(qmtsPowx_64f_A50, double, kPowxExponent64);
  BENCHX(qmtsPowx_64f_A53, double, kPowxExponent64);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  qmtcoreSetNumThreads(defaultThreads);
  return 0;
}
