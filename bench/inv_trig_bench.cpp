// Speed of the Asin, Acos, Atan and Atan2 exports beside glibc's asin, acos,
// atan, atan2 (and the float forms) called in a loop and SLEEF's AVX2 vector
// forms (u10: 1.0 ulp, u35: 3.5 ulp), at 1000 and 1000000 elements. Asin and
// Acos take arguments uniform on [-1, 1], Atan on [-10, 10], Atan2 both
// sources on [-10, 10]. The exports run single-threaded (the core thread
// count is set to 1); the "/mt" rows repeat the long arrays with the default
// thread count. Each row reports ns per element (ns_per_elem); at the end a
// table gives each export's time per element as a ratio to the glibc loop
// and to SLEEF's u10 and u35 forms of the same function and type.
//
// The glibc loops and several of the kernels branch on the argument; at
// 1000 elements the branch predictor learns the repeated array, so those
// rows are optimistic for the branching code.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "qmtcore.h"
#include "registry.h"

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};

// Arguments uniform on [-range, range]; seed 1 and 2 give the two sources
// of Atan2.
template <class T>
const std::vector<T>& Inputs(size_t n, double range, int seed = 1) {
  static std::map<std::tuple<size_t, double, int>, std::vector<T>> cache;
  std::vector<T>& v = cache[{n, range, seed}];
  if (v.size() != n) {
    std::mt19937_64 gen(41 + seed);
    std::uniform_real_distribution<double> dist(-range, range);
    v.resize(n);
    for (T& x : v) x = static_cast<T>(dist(gen));
  }
  return v;
}

double RangeOf(const std::string& fn) { return fn == "Asin" || fn == "Acos" ? 1.0 : 10.0; }

void Finish(benchmark::State& state, int64_t n) {
  state.counters["ns_per_elem"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- the exports ------------------------------------------------------------

template <class T>
void ExportOf(benchmark::State& state, const qmtvm::ExportInfo* e, int64_t n) {
  const double range = RangeOf(e->function);
  const auto& x = Inputs<T>(n, range);
  const auto& y = Inputs<T>(n, range, 2);
  std::vector<T> r(n);
  const bool two = e->sources() == 2;
  for (auto _ : state) {
    qmtvm::Call(*e, x.data(), two ? y.data() : nullptr, r.data(), nullptr, nullptr,
                static_cast<int32_t>(n));
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
}

void Export(benchmark::State& state, const qmtvm::ExportInfo* e, int32_t threads) {
  const int64_t n = state.range(0);
  const int32_t saved = qmtcoreSetNumThreads(threads);
  if (e->single())
    ExportOf<float>(state, e, n);
  else
    ExportOf<double>(state, e, n);
  qmtcoreSetNumThreads(saved);
  Finish(state, n);
}

// ---- glibc in a loop ----------------------------------------------------------

template <class T, class F>
void Libm(benchmark::State& state, double range, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<T>(n, range);
  std::vector<T> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) y[i] = f(x[i]);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class T, class F>
void Libm2(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& a = Inputs<T>(n, 10.0);
  const auto& b = Inputs<T>(n, 10.0, 2);
  std::vector<T> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) y[i] = f(a[i], b[i]);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

// ---- SLEEF, AVX2 --------------------------------------------------------------

template <class F>
void SleefD(benchmark::State& state, double range, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<double>(n, range);
  std::vector<double> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 4) _mm256_storeu_pd(&y[i], f(_mm256_loadu_pd(&x[i])));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void SleefF(benchmark::State& state, double range, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<float>(n, range);
  std::vector<float> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 8) _mm256_storeu_ps(&y[i], f(_mm256_loadu_ps(&x[i])));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void Sleef2D(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& a = Inputs<double>(n, 10.0);
  const auto& b = Inputs<double>(n, 10.0, 2);
  std::vector<double> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 4)
      _mm256_storeu_pd(&y[i], f(_mm256_loadu_pd(&a[i]), _mm256_loadu_pd(&b[i])));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void Sleef2F(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& a = Inputs<float>(n, 10.0);
  const auto& b = Inputs<float>(n, 10.0, 2);
  std::vector<float> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 8)
      _mm256_storeu_ps(&y[i], f(_mm256_loadu_ps(&a[i]), _mm256_loadu_ps(&b[i])));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class Fn>
void Add(const std::string& name, Fn fn) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), fn);
  for (int64_t n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

bool Family(const std::string& fn) {
  return fn == "Asin" || fn == "Acos" || fn == "Atan" || fn == "Atan2";
}

void RegisterAll() {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    if (e.complex() || !Family(e.function)) continue;
    Add(e.name, [p = &e](benchmark::State& s) { Export(s, p, 1); });
  }
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    if (e.complex() || !Family(e.function)) continue;
    benchmark::RegisterBenchmark((std::string(e.name) + "/mt").c_str(),
                                 [p = &e](benchmark::State& s) {
                                   Export(s, p, qmtcoreGetNumThreads());
                                 })
        ->Arg(1000000)
        ->Unit(benchmark::kMicrosecond);
  }

  Add("glibc_asin", [](benchmark::State& s) { Libm<double>(s, 1.0, [](double x) { return std::asin(x); }); });
  Add("glibc_acos", [](benchmark::State& s) { Libm<double>(s, 1.0, [](double x) { return std::acos(x); }); });
  Add("glibc_atan", [](benchmark::State& s) { Libm<double>(s, 10.0, [](double x) { return std::atan(x); }); });
  Add("glibc_atan2", [](benchmark::State& s) { Libm2<double>(s, [](double y, double x) { return std::atan2(y, x); }); });
  Add("glibc_asinf", [](benchmark::State& s) { Libm<float>(s, 1.0, [](float x) { return ::asinf(x); }); });
  Add("glibc_acosf", [](benchmark::State& s) { Libm<float>(s, 1.0, [](float x) { return ::acosf(x); }); });
  Add("glibc_atanf", [](benchmark::State& s) { Libm<float>(s, 10.0, [](float x) { return ::atanf(x); }); });
  Add("glibc_atan2f", [](benchmark::State& s) { Libm2<float>(s, [](float y, float x) { return ::atan2f(y, x); }); });

  // SLEEF, named <function><d4|f8>_<u10|u35> (the ratio table relies on it).
  Add("sleef_asind4_u10", [](benchmark::State& s) { SleefD(s, 1.0, Sleef_asind4_u10avx2); });
  Add("sleef_asind4_u35", [](benchmark::State& s) { SleefD(s, 1.0, Sleef_asind4_u35avx2); });
  Add("sleef_acosd4_u10", [](benchmark::State& s) { SleefD(s, 1.0, Sleef_acosd4_u10avx2); });
  Add("sleef_acosd4_u35", [](benchmark::State& s) { SleefD(s, 1.0, Sleef_acosd4_u35avx2); });
  Add("sleef_atand4_u10", [](benchmark::State& s) { SleefD(s, 10.0, Sleef_atand4_u10avx2); });
  Add("sleef_atand4_u35", [](benchmark::State& s) { SleefD(s, 10.0, Sleef_atand4_u35avx2); });
  Add("sleef_atan2d4_u10", [](benchmark::State& s) { Sleef2D(s, Sleef_atan2d4_u10avx2); });
  Add("sleef_atan2d4_u35", [](benchmark::State& s) { Sleef2D(s, Sleef_atan2d4_u35avx2); });
  Add("sleef_asinf8_u10", [](benchmark::State& s) { SleefF(s, 1.0, Sleef_asinf8_u10avx2); });
  Add("sleef_asinf8_u35", [](benchmark::State& s) { SleefF(s, 1.0, Sleef_asinf8_u35avx2); });
  Add("sleef_acosf8_u10", [](benchmark::State& s) { SleefF(s, 1.0, Sleef_acosf8_u10avx2); });
  Add("sleef_acosf8_u35", [](benchmark::State& s) { SleefF(s, 1.0, Sleef_acosf8_u35avx2); });
  Add("sleef_atanf8_u10", [](benchmark::State& s) { SleefF(s, 10.0, Sleef_atanf8_u10avx2); });
  Add("sleef_atanf8_u35", [](benchmark::State& s) { SleefF(s, 10.0, Sleef_atanf8_u35avx2); });
  Add("sleef_atan2f8_u10", [](benchmark::State& s) { Sleef2F(s, Sleef_atan2f8_u10avx2); });
  Add("sleef_atan2f8_u35", [](benchmark::State& s) { Sleef2F(s, Sleef_atan2f8_u35avx2); });
}

// The console output, and the ns per element of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const auto it = r.counters.find("ns_per_elem");
      if (it != r.counters.end()) ns[r.run_name.str()] = it->second.value * 1e9;
    }
  }
  std::map<std::string, double> ns;
};

void PrintRatios(const std::map<std::string, double>& ns) {
  struct Ref {
    const char* fn;
    const char* glibc[2];  // double, float
    const char* sleef[2];
  };
  const Ref refs[] = {
      {"Asin", {"glibc_asin", "glibc_asinf"}, {"sleef_asind4", "sleef_asinf8"}},
      {"Acos", {"glibc_acos", "glibc_acosf"}, {"sleef_acosd4", "sleef_acosf8"}},
      {"Atan", {"glibc_atan", "glibc_atanf"}, {"sleef_atand4", "sleef_atanf8"}},
      {"Atan2", {"glibc_atan2", "glibc_atan2f"}, {"sleef_atan2d4", "sleef_atan2f8"}},
  };
  auto get = [&](const std::string& k) {
    const auto it = ns.find(k);
    return it == ns.end() ? 0.0 : it->second;
  };
  std::printf("\n%-26s %9s %9s %9s %9s\n", "export/elements", "ns/elem", "/ glibc", "/ u10", "/ u35");
  for (const Ref& ref : refs) {
    for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
      if (e.complex() || std::string(e.function) != ref.fn) continue;
      const int t = e.single() ? 1 : 0;
      for (int64_t n : kSizes) {
        const std::string suffix = "/" + std::to_string(n);
        const double v = get(e.name + suffix);
        if (v == 0) continue;
        const double g = get(ref.glibc[t] + suffix);
        const double u10 = get(std::string(ref.sleef[t]) + "_u10" + suffix);
        const double u35 = get(std::string(ref.sleef[t]) + "_u35" + suffix);
        std::printf("%-26s %9.2f %9.2f %9.2f %9.2f\n", (e.name + suffix).c_str(), v,
                    g ? v / g : 0.0, u10 ? v / u10 : 0.0, u35 ? v / u35 : 0.0);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.ns);
  benchmark::Shutdown();
  return 0;
}
