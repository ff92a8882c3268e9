// Speed of the Sin, Cos, SinCos and Tan exports beside glibc's sin, cos,
// sincos, tan (and the float forms) called in a loop and SLEEF's AVX2 vector
// forms (u10: 1.0 ulp, u35: 3.5 ulp), at 1000 and 1000000 elements drawn
// uniformly from [-1e4, 1e4]. The exports run single-threaded (the core
// thread count is set to 1); the "/mt" rows repeat the long arrays with the
// default thread count. Each row reports ns per element (ns_per_elem); at
// the end a table gives each export's time per element as a ratio to the
// glibc loop and to SLEEF's u10 and u35 forms of the same function and type.
//
// The glibc loops branch on the argument; at 1000 elements the branch
// predictor learns the repeated array, so those rows are optimistic for
// glibc (the exports and SLEEF do not branch per element).
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qmtcore.h"
#include "registry.h"

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};

template <class T>
const std::vector<T>& Inputs(size_t n) {
  static std::vector<T> small, large;
  std::vector<T>& v = n == 1000 ? small : large;
  if (v.size() != n) {
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> dist(-1e4, 1e4);
    v.resize(n);
    for (T& x : v) x = static_cast<T>(dist(gen));
  }
  return v;
}

void Finish(benchmark::State& state, int64_t n) {
  state.counters["ns_per_elem"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- the exports ------------------------------------------------------------

void Export(benchmark::State& state, const qmtvm::ExportInfo* e, int32_t threads) {
  const int64_t n = state.range(0);
  const int32_t saved = qmtcoreSetNumThreads(threads);
  if (e->single()) {
    const auto& x = Inputs<float>(n);
    std::vector<float> y1(n), y2(n);
    for (auto _ : state) {
      qmtvm::Call(*e, x.data(), nullptr, y1.data(), y2.data(), nullptr, static_cast<int32_t>(n));
      benchmark::DoNotOptimize(y1.data());
      benchmark::ClobberMemory();
    }
  } else {
    const auto& x = Inputs<double>(n);
    std::vector<double> y1(n), y2(n);
    for (auto _ : state) {
      qmtvm::Call(*e, x.data(), nullptr, y1.data(), y2.data(), nullptr, static_cast<int32_t>(n));
      benchmark::DoNotOptimize(y1.data());
      benchmark::ClobberMemory();
    }
  }
  qmtcoreSetNumThreads(saved);
  Finish(state, n);
}

// ---- glibc in a loop ----------------------------------------------------------

template <class T, class F>
void Libm(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<T>(n);
  std::vector<T> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) y[i] = f(x[i]);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class T, class F>
void LibmSinCos(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<T>(n);
  std::vector<T> s(n), c(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) f(x[i], &s[i], &c[i]);
    benchmark::DoNotOptimize(s.data());
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

// ---- SLEEF, AVX2 --------------------------------------------------------------

template <class F>
void SleefD(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<double>(n);
  std::vector<double> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 4) _mm256_storeu_pd(&y[i], f(_mm256_loadu_pd(&x[i])));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void SleefF(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<float>(n);
  std::vector<float> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 8) _mm256_storeu_ps(&y[i], f(_mm256_loadu_ps(&x[i])));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void SleefSinCosD(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<double>(n);
  std::vector<double> s(n), c(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 4) {
      const Sleef___m256d_2 r = f(_mm256_loadu_pd(&x[i]));
      _mm256_storeu_pd(&s[i], r.x);
      _mm256_storeu_pd(&c[i], r.y);
    }
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void SleefSinCosF(benchmark::State& state, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<float>(n);
  std::vector<float> s(n), c(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 8) {
      const Sleef___m256_2 r = f(_mm256_loadu_ps(&x[i]));
      _mm256_storeu_ps(&s[i], r.x);
      _mm256_storeu_ps(&c[i], r.y);
    }
    benchmark::DoNotOptimize(s.data());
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

void RegisterAll() {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if (e.complex() || (fn != "Sin" && fn != "Cos" && fn != "SinCos" && fn != "Tan")) continue;
    Add(e.name, [p = &e](benchmark::State& s) { Export(s, p, 1); });
  }
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string fn = e.function;
    if (e.complex() || (fn != "Sin" && fn != "Cos" && fn != "SinCos" && fn != "Tan")) continue;
    benchmark::RegisterBenchmark((std::string(e.name) + "/mt").c_str(),
                                 [p = &e](benchmark::State& s) {
                                   Export(s, p, qmtcoreGetNumThreads());
                                 })
        ->Arg(1000000)
        ->Unit(benchmark::kMicrosecond);
  }

  Add("glibc_sin", [](benchmark::State& s) { Libm<double>(s, [](double x) { return std::sin(x); }); });
  Add("glibc_cos", [](benchmark::State& s) { Libm<double>(s, [](double x) { return std::cos(x); }); });
  Add("glibc_tan", [](benchmark::State& s) { Libm<double>(s, [](double x) { return std::tan(x); }); });
  Add("glibc_sincos", [](benchmark::State& s) { LibmSinCos<double>(s, ::sincos); });
  Add("glibc_sinf", [](benchmark::State& s) { Libm<float>(s, [](float x) { return ::sinf(x); }); });
  Add("glibc_cosf", [](benchmark::State& s) { Libm<float>(s, [](float x) { return ::cosf(x); }); });
  Add("glibc_tanf", [](benchmark::State& s) { Libm<float>(s, [](float x) { return ::tanf(x); }); });
  Add("glibc_sincosf", [](benchmark::State& s) { LibmSinCos<float>(s, ::sincosf); });

  // SLEEF, named <function><d4|f8>_<u10|u35> (the ratio table relies on it).
  Add("sleef_sind4_u10", [](benchmark::State& s) { SleefD(s, Sleef_sind4_u10avx2); });
  Add("sleef_sind4_u35", [](benchmark::State& s) { SleefD(s, Sleef_sind4_u35avx2); });
  Add("sleef_cosd4_u10", [](benchmark::State& s) { SleefD(s, Sleef_cosd4_u10avx2); });
  Add("sleef_cosd4_u35", [](benchmark::State& s) { SleefD(s, Sleef_cosd4_u35avx2); });
  Add("sleef_tand4_u10", [](benchmark::State& s) { SleefD(s, Sleef_tand4_u10avx2); });
  Add("sleef_tand4_u35", [](benchmark::State& s) { SleefD(s, Sleef_tand4_u35avx2); });
  Add("sleef_sincosd4_u10", [](benchmark::State& s) { SleefSinCosD(s, Sleef_sincosd4_u10avx2); });
  Add("sleef_sincosd4_u35", [](benchmark::State& s) { SleefSinCosD(s, Sleef_sincosd4_u35avx2); });
  Add("sleef_sinf8_u10", [](benchmark::State& s) { SleefF(s, Sleef_sinf8_u10avx2); });
  Add("sleef_sinf8_u35", [](benchmark::State& s) { SleefF(s, Sleef_sinf8_u35avx2); });
  Add("sleef_cosf8_u10", [](benchmark::State& s) { SleefF(s, Sleef_cosf8_u10avx2); });
  Add("sleef_cosf8_u35", [](benchmark::State& s) { SleefF(s, Sleef_cosf8_u35avx2); });
  Add("sleef_tanf8_u10", [](benchmark::State& s) { SleefF(s, Sleef_tanf8_u10avx2); });
  Add("sleef_tanf8_u35", [](benchmark::State& s) { SleefF(s, Sleef_tanf8_u35avx2); });
  Add("sleef_sincosf8_u10", [](benchmark::State& s) { SleefSinCosF(s, Sleef_sincosf8_u10avx2); });
  Add("sleef_sincosf8_u35", [](benchmark::State& s) { SleefSinCosF(s, Sleef_sincosf8_u35avx2); });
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
      {"Sin", {"glibc_sin", "glibc_sinf"}, {"sleef_sind4", "sleef_sinf8"}},
      {"Cos", {"glibc_cos", "glibc_cosf"}, {"sleef_cosd4", "sleef_cosf8"}},
      {"SinCos", {"glibc_sincos", "glibc_sincosf"}, {"sleef_sincosd4", "sleef_sincosf8"}},
      {"Tan", {"glibc_tan", "glibc_tanf"}, {"sleef_tand4", "sleef_tanf8"}},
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
