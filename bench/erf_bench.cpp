// Erf, Erfc, ErfInv: every export beside glibc's erf, erff, erfc, erfcf in
// a loop, SLEEF's erf u10 and erfc u15 AVX2 vector forms, and, for ErfInv,
// a plain loop of Giles' single-precision approximation (M. Giles, "Approximating
// the erfinv function", GPU Computing Gems, 2011), written here, evaluated
// in float and in double. 1000 and 1000000 elements; ns per element, then
// each export's time as a ratio to the baselines (below 1: the export is
// faster). Built for AVX2 as a whole (run it on a processor that has it);
// single-threaded (the core module's thread count set to 1). Prints the
// processor model first.
#include <benchmark/benchmark.h>
#ifdef QMTVM_HAVE_SLEEF
#include <immintrin.h>
#include <sleef.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "qmtcore.h"
#include "registry.h"

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};

// Inputs by function: Erf on [-6, 6], Erfc on [-6, 27] (doubles) or
// [-4, 10] (floats), ErfInv on (-1, 1).
template <class T>
const std::vector<T>& Inputs(const std::string& fn, size_t n) {
  static std::map<std::pair<std::string, size_t>, std::vector<T>> cache;
  auto& v = cache[{fn, n}];
  if (v.empty()) {
    v.resize(n);
    double lo = -6, hi = 6;
    if (fn == "Erfc") lo = sizeof(T) == 4 ? -4 : -6, hi = sizeof(T) == 4 ? 10 : 27;
    if (fn == "ErfInv") lo = -0.999999, hi = 0.999999;
    uint64_t s = 0x1234567;
    for (auto& x : v) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      const double u = static_cast<double>(s >> 11) * 0x1p-53;
      x = static_cast<T>(lo + (hi - lo) * u);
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
  const std::vector<T>& x = Inputs<T>(e->function, static_cast<size_t>(n));
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state)
    qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, static_cast<int32_t>(n));
  Finish(state, n, y.data());
}

template <class T, T (*F)(T)>
void BenchLoop(benchmark::State& state, const char* fn) {
  const int64_t n = state.range(0);
  const std::vector<T>& x = Inputs<T>(fn, static_cast<size_t>(n));
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) y[i] = F(x[i]);
    benchmark::ClobberMemory();
  }
  Finish(state, n, y.data());
}

double GlibcErf(double x) { return std::erf(x); }
float GlibcErff(float x) { return std::erf(x); }
double GlibcErfc(double x) { return std::erfc(x); }
float GlibcErfcf(float x) { return std::erfc(x); }

// Giles' approximation of erfinv (about 4e-7 relative in float arithmetic).
template <class T>
T GilesErfInv(T x) {
  T w = -std::log((T(1) - x) * (T(1) + x)), p;
  if (w < T(5)) {
    w = w - T(2.5);
    p = T(2.81022636e-08);
    p = T(3.43273939e-07) + p * w;
    p = T(-3.5233877e-06) + p * w;
    p = T(-4.39150654e-06) + p * w;
    p = T(0.00021858087) + p * w;
    p = T(-0.00125372503) + p * w;
    p = T(-0.00417768164) + p * w;
    p = T(0.246640727) + p * w;
    p = T(1.50140941) + p * w;
  } else {
    w = std::sqrt(w) - T(3);
    p = T(-0.000200214257);
    p = T(0.000100950558) + p * w;
    p = T(0.00134934322) + p * w;
    p = T(-0.00367342844) + p * w;
    p = T(0.00573950773) + p * w;
    p = T(-0.0076224613) + p * w;
    p = T(0.00943887047) + p * w;
    p = T(1.00167406) + p * w;
    p = T(2.83297682) + p * w;
  }
  return p * x;
}
float GilesErfInvF(float x) { return GilesErfInv<float>(x); }
double GilesErfInvD(double x) { return GilesErfInv<double>(x); }

#ifdef QMTVM_HAVE_SLEEF
void SleefErfD(const double* x, double* y, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_erfd4_u10avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_erf_u10(x[i]);
}
void SleefErfF(const float* x, float* y, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_erff8_u10avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_erff_u10(x[i]);
}
void SleefErfcD(const double* x, double* y, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_erfcd4_u15avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_erfc_u15(x[i]);
}
void SleefErfcF(const float* x, float* y, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_erfcf8_u15avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_erfcf_u15(x[i]);
}

template <class T, void (*F)(const T*, T*, int32_t)>
void BenchSleef(benchmark::State& state, const char* fn) {
  const int64_t n = state.range(0);
  const std::vector<T>& x = Inputs<T>(fn, static_cast<size_t>(n));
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
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      auto it = r.counters.find("ns/elem");
      if (it != r.counters.end()) nsPerElem_[r.run_name.str()] = it->second.value * 1e9;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %9s %10s %12s %10s %10s\n", "export", "n", "ns/elem", "baseline", "/loop",
                "/sleef");
    for (const auto& [name, ns] : nsPerElem_) {
      if (name.rfind("qmts", 0) != 0) continue;
      const size_t slash = name.find('/');
      const std::string exp = name.substr(0, slash), size = name.substr(slash + 1);
      const bool single = exp.find("_32f") != std::string::npos;
      std::string base = exp.find("ErfInv") != std::string::npos ? "giles_erfinv"
                         : exp.find("Erfc") != std::string::npos ? "glibc_erfc"
                                                                 : "glibc_erf";
      std::string sleefBase = base == "glibc_erfc" ? "sleef_erfc" : base == "glibc_erf" ? "sleef_erf" : "";
      if (single) base += "f", sleefBase += sleefBase.empty() ? "" : "f";
      const double loop = Lookup(base + "/" + size);
      const double sleef = sleefBase.empty() ? 0 : Lookup(sleefBase + "/" + size);
      char vsSleef[32] = "-";
      if (sleef > 0) std::snprintf(vsSleef, sizeof vsSleef, "%.2f", ns / sleef);
      std::printf("%-22s %9s %10.3f %12s %10.2f %10s\n", exp.c_str(), size.c_str(), ns,
                  base.c_str(), loop > 0 ? ns / loop : 0.0, vsSleef);
    }
  }

 private:
  double Lookup(const std::string& key) const {
    auto it = nsPerElem_.find(key);
    return it == nsPerElem_.end() ? 0 : it->second;
  }
  std::map<std::string, double> nsPerElem_;
};

void PrintProcessor() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) {
      std::printf("processor: %s\n", line.substr(line.find(':') + 2).c_str());
      break;
    }
  std::printf("features: avx2 %s, fma %s\n", __builtin_cpu_supports("avx2") ? "yes" : "no",
              __builtin_cpu_supports("fma") ? "yes" : "no");
}

void RegisterAll() {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if (fn != "Erf" && fn != "Erfc" && fn != "ErfInv") continue;
    auto* b = e.single() ? benchmark::RegisterBenchmark(e.name, BenchExport<float>, &e)
                         : benchmark::RegisterBenchmark(e.name, BenchExport<double>, &e);
    for (int64_t n : kSizes) b->Arg(n);
  }
  auto add = [](const char* name, auto fn, const char* family) {
    auto* r = benchmark::RegisterBenchmark(name, fn, family);
    for (int64_t n : kSizes) r->Arg(n);
  };
  add("glibc_erf", BenchLoop<double, GlibcErf>, "Erf");
  add("glibc_erff", BenchLoop<float, GlibcErff>, "Erf");
  add("glibc_erfc", BenchLoop<double, GlibcErfc>, "Erfc");
  add("glibc_erfcf", BenchLoop<float, GlibcErfcf>, "Erfc");
  add("giles_erfinv", BenchLoop<double, GilesErfInvD>, "ErfInv");
  add("giles_erfinvf", BenchLoop<float, GilesErfInvF>, "ErfInv");
#ifdef QMTVM_HAVE_SLEEF
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    add("sleef_erf", BenchSleef<double, SleefErfD>, "Erf");
    add("sleef_erff", BenchSleef<float, SleefErfF>, "Erf");
    add("sleef_erfc", BenchSleef<double, SleefErfcD>, "Erfc");
    add("sleef_erfcf", BenchSleef<float, SleefErfcF>, "Erfc");
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  PrintProcessor();
  qmtcoreSetNumThreads(1);  // single-threaded: the kernels alone
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
