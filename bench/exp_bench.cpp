// Exp: every Exp export of the registry beside glibc's exp/expf in a loop
// and SLEEF's u10 AVX2 vector routines, single-threaded, at 1000 and
// 1000000 elements. Inputs are uniform over the ordinary range of each
// type ([-700, 700] for double, [-87, 87] for float), so no element takes
// a special path. After the usual table the program prints ns per element
// and the time of each routine relative to glibc and to SLEEF (the median
// when run with --benchmark_repetitions=N). For steady figures pin it to one
// core: taskset -c 2 build/bench/exp_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qmtcore.h"
#include "registry.h"

#ifdef QMTVM_HAVE_SLEEF
// sleef.h declares its AVX2 entry points only when the whole file is built
// for AVX2; this program builds for the baseline and calls them from
// functions with the avx2 target after a CPU check, so it declares the two
// it uses itself (signatures as in sleef.h).
#include <immintrin.h>
#include <sleef.h>
extern "C" {
__m256d Sleef_expd4_u10avx2(__m256d);
__m256 Sleef_expf8_u10avx2(__m256);
}
#endif

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};

template <class T>
std::vector<T> Inputs(int64_t n, double lo, double hi) {
  std::vector<T> v(static_cast<size_t>(n));
  uint64_t s = 0x9E3779B97F4A7C15ull;
  for (T& x : v) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    x = static_cast<T>(lo + (hi - lo) * static_cast<double>(s >> 11) * 0x1p-53);
  }
  return v;
}

template <class T>
const std::vector<T>& CachedInputs(int64_t n) {
  static std::map<int64_t, std::vector<T>> cache;
  auto it = cache.find(n);
  if (it == cache.end())
    it = cache.emplace(n, sizeof(T) == 4 ? Inputs<T>(n, -87, 87) : Inputs<T>(n, -700, 700)).first;
  return it->second;
}

// One timed routine: y[0..n) = f(x[0..n)).
template <class T, class F>
void Run(benchmark::State& state, int64_t n, F f) {
  const std::vector<T>& x = CachedInputs<T>(n);
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state) {
    f(x.data(), y.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);  // items_per_second: elements
}

void GlibcExpf(const float* x, float* y, int32_t n) {
  for (int32_t i = 0; i < n; ++i) y[i] = expf(x[i]);
}
void GlibcExp(const double* x, double* y, int32_t n) {
  for (int32_t i = 0; i < n; ++i) y[i] = exp(x[i]);
}

#ifdef QMTVM_HAVE_SLEEF
__attribute__((target("avx2"))) void SleefExpf8(const float* x, float* y, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_expf8_u10avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_expf_u10(x[i]);
}
__attribute__((target("avx2"))) void SleefExpd4(const double* x, double* y, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_expd4_u10avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_exp_u10(x[i]);
}
#endif

// What the summary needs of each registered benchmark.
struct Entry {
  std::string type;     // 32f, 64f
  int64_t n;
  std::string routine;  // qmtsExp_32f_A24, glibc expf, SLEEF expf8_u10avx2
  enum Kind { Export, Glibc, Sleef } kind;
};
std::map<std::string, Entry>& Entries() {
  static std::map<std::string, Entry> entries;
  return entries;
}

template <class T, class F>
void Register(const std::string& type, int64_t n, const std::string& routine, Entry::Kind kind, F f) {
  const std::string name = "Exp_" + type + "/" + std::to_string(n) + "/" + routine;
  Entries()[name] = {type, n, routine, kind};
  benchmark::RegisterBenchmark(name.c_str(), [n, f](benchmark::State& s) { Run<T>(s, n, f); });
}

void RegisterAll() {
  const bool avx2 = __builtin_cpu_supports("avx2");
  (void)avx2;
  for (int64_t n : kSizes) {
    for (const char* type : {"32f", "64f"}) {
      const bool single = type[0] == '3';
      for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
        if (std::string(e.function) != "Exp" || e.typeName != std::string(type)) continue;
        if (single)
          Register<float>(type, n, e.name, Entry::Export,
                          reinterpret_cast<QmtStatus (*)(const float*, float*, int32_t)>(e.address));
        else
          Register<double>(type, n, e.name, Entry::Export,
                           reinterpret_cast<QmtStatus (*)(const double*, double*, int32_t)>(e.address));
      }
      if (single)
        Register<float>(type, n, "glibc_expf", Entry::Glibc, GlibcExpf);
      else
        Register<double>(type, n, "glibc_exp", Entry::Glibc, GlibcExp);
#ifdef QMTVM_HAVE_SLEEF
      if (avx2) {
        if (single)
          Register<float>(type, n, "sleef_expf8_u10avx2", Entry::Sleef, SleefExpf8);
        else
          Register<double>(type, n, "sleef_expd4_u10avx2", Entry::Sleef, SleefExpd4);
      }
#endif
    }
  }
}

// The console table, then ns per element and the ratios per type and size.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter()
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      // With repetitions keep the median; otherwise the one iteration run.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const std::string name = r.run_name.function_name;
      auto it = Entries().find(name);
      if (it == Entries().end()) continue;
      const double ns = r.cpu_accumulated_time / static_cast<double>(r.iterations) * 1e9 /
                        static_cast<double>(it->second.n);
      if (r.run_type == Run::RT_Aggregate || !measured_.count(name)) measured_[name] = ns;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nExp, single-threaded: ns per element, and time relative to glibc's loop\n"
                "and to SLEEF u10 AVX2 (below 1: faster than it)\n\n");
    std::printf("%-5s %-8s %-22s %9s %9s %9s\n", "type", "n", "routine", "ns/elem", "/glibc", "/SLEEF");
    for (const char* type : {"32f", "64f"}) {
      for (int64_t n : kSizes) {
        double glibc = 0, sleef = 0;
        for (const auto& [name, e] : Entries()) {
          if (e.type != type || e.n != n || !measured_.count(name)) continue;
          if (e.kind == Entry::Glibc) glibc = measured_[name];
          if (e.kind == Entry::Sleef) sleef = measured_[name];
        }
        for (Entry::Kind kind : {Entry::Export, Entry::Glibc, Entry::Sleef}) {
          for (const auto& [name, e] : Entries()) {
            if (e.type != type || e.n != n || e.kind != kind || !measured_.count(name)) continue;
            const double ns = measured_[name];
            char g[16] = "-", s[16] = "-";
            if (glibc > 0) std::snprintf(g, sizeof g, "%.2f", ns / glibc);
            if (sleef > 0) std::snprintf(s, sizeof s, "%.2f", ns / sleef);
            std::printf("%-5s %-8lld %-22s %9.3f %9s %9s\n", type, static_cast<long long>(n),
                        e.routine.c_str(), ns, g, s);
          }
        }
      }
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> measured_;
};

}  // namespace

int main(int argc, char** argv) {
  qmtcoreSetNumThreads(1);  // single-threaded: the kernels alone
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
