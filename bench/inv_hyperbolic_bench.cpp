// Speed of the Acosh, Asinh and Atanh exports beside glibc's acosh, asinh,
// atanh (and the float forms) called in a loop and SLEEF's u10 AVX2 vector
// forms, at 1000 and 1000000 elements. The inputs of each function are
// uniform over one interval that reaches both ways of the float kernels
// and every path of the double ones: Acosh [1, 10] (the series near one,
// the logarithm; for float, a block of four above 4 takes the four-lane
// path), Asinh [-10, 10], Atanh (-1, 1). The exports run single-threaded
// (the core thread count is set to 1); the "/mt" rows repeat the long
// arrays with the default thread count. Each row reports ns per element
// (ns_per_elem); at the end a table gives each export's time per element
// as a ratio to the glibc loop and to SLEEF's u10 form.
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

struct Range {
  const char* fn;
  double lo, hi;
};
const Range kRanges[] = {{"Acosh", 1.0, 10.0}, {"Asinh", -10.0, 10.0}, {"Atanh", -0.9999, 0.9999}};

const Range& RangeOf(const std::string& fn) {
  for (const Range& r : kRanges)
    if (fn == r.fn) return r;
  return kRanges[0];
}

template <class T>
const std::vector<T>& Inputs(const std::string& fn, size_t n) {
  static std::map<std::pair<std::string, size_t>, std::vector<T>> cache;
  std::vector<T>& v = cache[{fn, n}];
  if (v.size() != n) {
    const Range& r = RangeOf(fn);
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> dist(r.lo, r.hi);
    v.resize(n);
    for (T& x : v) x = static_cast<T>(dist(gen));
  }
  return v;
}

void Finish(benchmark::State& state, int64_t n) {
  state.counters["ns_per_elem"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Export(benchmark::State& state, const qmtvm::ExportInfo* e, int32_t threads) {
  const int64_t n = state.range(0);
  const int32_t saved = qmtcoreSetNumThreads(threads);
  if (e->single()) {
    const auto& x = Inputs<float>(e->function, n);
    std::vector<float> y(n);
    for (auto _ : state) {
      qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, static_cast<int32_t>(n));
      benchmark::DoNotOptimize(y.data());
      benchmark::ClobberMemory();
    }
  } else {
    const auto& x = Inputs<double>(e->function, n);
    std::vector<double> y(n);
    for (auto _ : state) {
      qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, static_cast<int32_t>(n));
      benchmark::DoNotOptimize(y.data());
      benchmark::ClobberMemory();
    }
  }
  qmtcoreSetNumThreads(saved);
  Finish(state, n);
}

template <class T, class F>
void Libm(benchmark::State& state, const char* fn, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<T>(fn, n);
  std::vector<T> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) y[i] = f(x[i]);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void SleefD(benchmark::State& state, const char* fn, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<double>(fn, n);
  std::vector<double> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 4) _mm256_storeu_pd(&y[i], f(_mm256_loadu_pd(&x[i])));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

template <class F>
void SleefF(benchmark::State& state, const char* fn, F f) {
  const int64_t n = state.range(0);
  const auto& x = Inputs<float>(fn, n);
  std::vector<float> y(n);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; i += 8) _mm256_storeu_ps(&y[i], f(_mm256_loadu_ps(&x[i])));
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

bool Ours(const qmtvm::ExportInfo& e) {
  const std::string fn = e.function;
  return !e.complex() && (fn == "Acosh" || fn == "Asinh" || fn == "Atanh");
}

void RegisterAll() {
  for (const qmtvm::ExportInfo& e : qmtvm::Exports())
    if (Ours(e)) Add(e.name, [p = &e](benchmark::State& s) { Export(s, p, 1); });
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    if (!Ours(e)) continue;
    benchmark::RegisterBenchmark((std::string(e.name) + "/mt").c_str(),
                                 [p = &e](benchmark::State& s) { Export(s, p, qmtcoreGetNumThreads()); })
        ->Arg(1000000)
        ->Unit(benchmark::kMicrosecond);
  }

  Add("glibc_acosh", [](benchmark::State& s) { Libm<double>(s, "Acosh", [](double x) { return ::acosh(x); }); });
  Add("glibc_asinh", [](benchmark::State& s) { Libm<double>(s, "Asinh", [](double x) { return ::asinh(x); }); });
  Add("glibc_atanh", [](benchmark::State& s) { Libm<double>(s, "Atanh", [](double x) { return ::atanh(x); }); });
  Add("glibc_acoshf", [](benchmark::State& s) { Libm<float>(s, "Acosh", [](float x) { return ::acoshf(x); }); });
  Add("glibc_asinhf", [](benchmark::State& s) { Libm<float>(s, "Asinh", [](float x) { return ::asinhf(x); }); });
  Add("glibc_atanhf", [](benchmark::State& s) { Libm<float>(s, "Atanh", [](float x) { return ::atanhf(x); }); });

  Add("sleef_acoshd4_u10", [](benchmark::State& s) { SleefD(s, "Acosh", Sleef_acoshd4_u10avx2); });
  Add("sleef_asinhd4_u10", [](benchmark::State& s) { SleefD(s, "Asinh", Sleef_asinhd4_u10avx2); });
  Add("sleef_atanhd4_u10", [](benchmark::State& s) { SleefD(s, "Atanh", Sleef_atanhd4_u10avx2); });
  Add("sleef_acoshf8_u10", [](benchmark::State& s) { SleefF(s, "Acosh", Sleef_acoshf8_u10avx2); });
  Add("sleef_asinhf8_u10", [](benchmark::State& s) { SleefF(s, "Asinh", Sleef_asinhf8_u10avx2); });
  Add("sleef_atanhf8_u10", [](benchmark::State& s) { SleefF(s, "Atanh", Sleef_atanhf8_u10avx2); });
}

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
  auto get = [&](const std::string& k) {
    const auto it = ns.find(k);
    return it == ns.end() ? 0.0 : it->second;
  };
  std::printf("\n%-26s %9s %9s %9s\n", "export/elements", "ns/elem", "/ glibc", "/ u10");
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    if (!Ours(e)) continue;
    std::string lower = e.function;
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    const std::string glibc = "glibc_" + lower + (e.single() ? "f" : "");
    const std::string sleef = "sleef_" + lower + (e.single() ? "f8_u10" : "d4_u10");
    for (int64_t n : kSizes) {
      const std::string suffix = "/" + std::to_string(n);
      const double v = get(e.name + suffix);
      if (v == 0) continue;
      const double g = get(glibc + suffix), u = get(sleef + suffix);
      std::printf("%-26s %9.2f %9.2f %9.2f\n", (e.name + suffix).c_str(), v, g ? v / g : 0.0,
                  u ? v / u : 0.0);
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
