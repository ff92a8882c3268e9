// Ln and Log10: every export beside glibc's log, logf, log10 and log10f in a
// loop and SLEEF's u10 AVX2 vector forms, at 1000 and 1000000 elements.
// Reports ns per element, then each export's time as a ratio to glibc's and
// to SLEEF's (below 1: the export is faster); with --benchmark_repetitions
// the table uses the medians. Single-threaded as long as the call stays on
// the calling thread (length below the export's parallel threshold).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "registry.h"

namespace lnbench {
#ifdef QMTVM_HAVE_SLEEF
void SleefLogD(const double* x, double* y, int32_t n);
void SleefLog10D(const double* x, double* y, int32_t n);
void SleefLogF(const float* x, float* y, int32_t n);
void SleefLog10F(const float* x, float* y, int32_t n);
#endif
}  // namespace lnbench

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};

// Positive inputs, log-uniform over [2^-60, 2^60].
template <class T>
const std::vector<T>& Inputs(size_t n) {
  static std::map<size_t, std::vector<T>> cache;
  auto& v = cache[n];
  if (v.empty()) {
    v.resize(n);
    uint64_t s = 0x1234567;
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

template <class T>
void BenchExport(benchmark::State& state, const qmtvm::ExportInfo* e) {
  const int64_t n = state.range(0);
  const std::vector<T>& x = Inputs<T>(static_cast<size_t>(n));
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state)
    qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, static_cast<int32_t>(n));
  Finish(state, n, y.data());
}

template <class T, T (*F)(T)>
void BenchLibm(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<T>& x = Inputs<T>(static_cast<size_t>(n));
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) y[i] = F(x[i]);
    benchmark::ClobberMemory();
  }
  Finish(state, n, y.data());
}

double GlibcLog(double x) { return std::log(x); }
double GlibcLog10(double x) { return std::log10(x); }
float GlibcLogf(float x) { return std::log(x); }
float GlibcLog10f(float x) { return std::log10(x); }

#ifdef QMTVM_HAVE_SLEEF
template <class T, void (*F)(const T*, T*, int32_t)>
void BenchSleef(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<T>& x = Inputs<T>(static_cast<size_t>(n));
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state) F(x.data(), y.data(), static_cast<int32_t>(n));
  Finish(state, n, y.data());
}
#endif

// Collects ns per element of every run and prints the ratio table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With --benchmark_repetitions the median replaces the single runs.
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      auto it = r.counters.find("ns/elem");
      if (it != r.counters.end()) nsPerElem_[r.run_name.str()] = it->second.value * 1e9;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %9s %10s %10s %10s %10s\n", "export", "n", "ns/elem", "glibc", "/glibc",
                "/sleef");
    for (const auto& [name, ns] : nsPerElem_) {
      if (name.rfind("qmts", 0) != 0) continue;
      // name: qmtsLn_32f_A24/1000
      const size_t slash = name.find('/');
      const std::string exp = name.substr(0, slash), size = name.substr(slash + 1);
      const bool single = exp.find("_32f") != std::string::npos;
      const bool decimal = exp.find("Log10") != std::string::npos;
      const std::string base = std::string(decimal ? "log10" : "log") + (single ? "f" : "");
      const double glibc = Lookup("glibc_" + base + "/" + size);
      const double sleef = Lookup("sleef_" + base + "/" + size);
      char vsSleef[32] = "-";
      if (sleef > 0) std::snprintf(vsSleef, sizeof vsSleef, "%.2f", ns / sleef);
      std::printf("%-22s %9s %10.3f %10.3f %10.2f %10s\n", exp.c_str(), size.c_str(), ns, glibc,
                  glibc > 0 ? ns / glibc : 0.0, vsSleef);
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
    if (fn != "Ln" && fn != "Log10") continue;
    auto* b = e.single() ? benchmark::RegisterBenchmark(e.name, BenchExport<float>, &e)
                         : benchmark::RegisterBenchmark(e.name, BenchExport<double>, &e);
    for (int64_t n : kSizes) b->Arg(n);
  }
  struct Baseline {
    const char* name;
    void (*fn)(benchmark::State&);
  };
  std::vector<Baseline> baselines = {
      {"glibc_log", BenchLibm<double, GlibcLog>},
      {"glibc_log10", BenchLibm<double, GlibcLog10>},
      {"glibc_logf", BenchLibm<float, GlibcLogf>},
      {"glibc_log10f", BenchLibm<float, GlibcLog10f>},
  };
#ifdef QMTVM_HAVE_SLEEF
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    baselines.push_back({"sleef_log", BenchSleef<double, lnbench::SleefLogD>});
    baselines.push_back({"sleef_log10", BenchSleef<double, lnbench::SleefLog10D>});
    baselines.push_back({"sleef_logf", BenchSleef<float, lnbench::SleefLogF>});
    baselines.push_back({"sleef_log10f", BenchSleef<float, lnbench::SleefLog10F>});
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
