// Sinh, Cosh, Tanh: every export of the registry beside glibc's sinh, cosh,
// tanh (and sinhf, coshf, tanhf) in a loop and SLEEF's u10 AVX2 vector
// routines, single-threaded, at 1000 and 1000000 elements. Inputs are
// uniform over the ordinary range of each function and type (Sinh, Cosh:
// [-88, 88] float, [-700, 700] double; Tanh: [-9, 9] float, [-19, 19]
// double), so no element takes a special path. After the usual table the
// program prints ns per element and the time of each routine relative to
// glibc and to SLEEF (the median when run with --benchmark_repetitions=N).
// Built for AVX2 as a whole: run it on a processor that has it. For steady
// figures pin it to one core:
//   taskset -c 2 build/bench/hyperbolic_bench --benchmark_repetitions=5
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
#include <immintrin.h>
#include <sleef.h>
#endif

namespace {

constexpr int64_t kSizes[] = {1000, 1000000};
const char* const kFunctions[] = {"Sinh", "Cosh", "Tanh"};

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

double Bound(const std::string& function, bool single) {
  if (function == "Tanh") return single ? 9 : 19;
  return single ? 88 : 700;
}

template <class T>
const std::vector<T>& CachedInputs(const std::string& function, int64_t n) {
  static std::map<std::pair<std::string, int64_t>, std::vector<T>> cache;
  const auto key = std::make_pair(function, n);
  auto it = cache.find(key);
  if (it == cache.end()) {
    const double b = Bound(function, sizeof(T) == 4);
    it = cache.emplace(key, Inputs<T>(n, -b, b)).first;
  }
  return it->second;
}

// One timed routine: y[0..n) = f(x[0..n)).
template <class T, class F>
void Run(benchmark::State& state, const std::string& function, int64_t n, F f) {
  const std::vector<T>& x = CachedInputs<T>(function, n);
  std::vector<T> y(static_cast<size_t>(n));
  for (auto _ : state) {
    f(x.data(), y.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);  // items_per_second: elements
}

// One loop per peer routine: y[i] = f(x[i]), and SLEEF eight floats or four
// doubles at a time with its scalar form for the rest.
#define QMT_GLIBC_LOOPS(fn)                                           \
  void Glibc_##fn##f(const float* x, float* y, int32_t n) {           \
    for (int32_t i = 0; i < n; ++i) y[i] = ::fn##f(x[i]);             \
  }                                                                  \
  void Glibc_##fn(const double* x, double* y, int32_t n) {            \
    for (int32_t i = 0; i < n; ++i) y[i] = static_cast<double (*)(double)>(::fn)(x[i]); \
  }
QMT_GLIBC_LOOPS(sinh)
QMT_GLIBC_LOOPS(cosh)
QMT_GLIBC_LOOPS(tanh)
#undef QMT_GLIBC_LOOPS

#ifdef QMTVM_HAVE_SLEEF
#define QMT_SLEEF_LOOPS(fn)                                                           \
  void Sleef_##fn##f8(const float* x, float* y, int32_t n) {                          \
    int32_t i = 0;                                                                   \
    for (; i + 8 <= n; i += 8)                                                       \
      _mm256_storeu_ps(y + i, Sleef_##fn##f8_u10avx2(_mm256_loadu_ps(x + i)));        \
    for (; i < n; ++i) y[i] = Sleef_##fn##f_u10(x[i]);                                \
  }                                                                                  \
  void Sleef_##fn##d4(const double* x, double* y, int32_t n) {                        \
    int32_t i = 0;                                                                   \
    for (; i + 4 <= n; i += 4)                                                       \
      _mm256_storeu_pd(y + i, Sleef_##fn##d4_u10avx2(_mm256_loadu_pd(x + i)));        \
    for (; i < n; ++i) y[i] = Sleef_##fn##_u10(x[i]);                                 \
  }
QMT_SLEEF_LOOPS(sinh)
QMT_SLEEF_LOOPS(cosh)
QMT_SLEEF_LOOPS(tanh)
#undef QMT_SLEEF_LOOPS
#endif

// What the summary needs of each registered benchmark.
struct Entry {
  std::string function;  // Sinh, Cosh, Tanh
  std::string type;      // 32f, 64f
  int64_t n;
  std::string routine;   // qmtsSinh_32f_A24, glibc_sinhf, sleef_sinhf8_u10avx2
  enum Kind { Export, Glibc, Sleef } kind;
};
std::map<std::string, Entry>& Entries() {
  static std::map<std::string, Entry> entries;
  return entries;
}

template <class T, class F>
void Register(const std::string& function, const std::string& type, int64_t n,
              const std::string& routine, Entry::Kind kind, F f) {
  const std::string name = function + "_" + type + "/" + std::to_string(n) + "/" + routine;
  Entries()[name] = {function, type, n, routine, kind};
  benchmark::RegisterBenchmark(name.c_str(),
                               [function, n, f](benchmark::State& s) { Run<T>(s, function, n, f); });
}

using Loop32 = void (*)(const float*, float*, int32_t);
using Loop64 = void (*)(const double*, double*, int32_t);

struct Peers {
  const char* glibc32;
  Loop32 g32;
  const char* glibc64;
  Loop64 g64;
  const char* sleef32;
  Loop32 s32;
  const char* sleef64;
  Loop64 s64;
};

Peers PeersOf(const std::string& f) {
#ifdef QMTVM_HAVE_SLEEF
#define QMT_PEERS(fn)                                                                  \
  Peers{"glibc_" #fn "f", Glibc_##fn##f, "glibc_" #fn, Glibc_##fn, "sleef_" #fn "f8_u10avx2", \
        Sleef_##fn##f8, "sleef_" #fn "d4_u10avx2", Sleef_##fn##d4}
#else
#define QMT_PEERS(fn) \
  Peers{"glibc_" #fn "f", Glibc_##fn##f, "glibc_" #fn, Glibc_##fn, nullptr, nullptr, nullptr, nullptr}
#endif
  if (f == "Sinh") return QMT_PEERS(sinh);
  if (f == "Cosh") return QMT_PEERS(cosh);
  return QMT_PEERS(tanh);
#undef QMT_PEERS
}

void RegisterAll() {
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (const char* function : kFunctions) {
    const Peers p = PeersOf(function);
    for (int64_t n : kSizes) {
      for (const char* type : {"32f", "64f"}) {
        const bool single = type[0] == '3';
        for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
          if (e.function != std::string(function) || e.typeName != std::string(type)) continue;
          if (single)
            Register<float>(function, type, n, e.name, Entry::Export,
                            reinterpret_cast<QmtStatus (*)(const float*, float*, int32_t)>(e.address));
          else
            Register<double>(function, type, n, e.name, Entry::Export,
                             reinterpret_cast<QmtStatus (*)(const double*, double*, int32_t)>(e.address));
        }
        if (single) {
          Register<float>(function, type, n, p.glibc32, Entry::Glibc, p.g32);
          if (avx2 && p.s32) Register<float>(function, type, n, p.sleef32, Entry::Sleef, p.s32);
        } else {
          Register<double>(function, type, n, p.glibc64, Entry::Glibc, p.g64);
          if (avx2 && p.s64) Register<double>(function, type, n, p.sleef64, Entry::Sleef, p.s64);
        }
      }
    }
  }
}

// The console table, then ns per element and the ratios per function, type
// and size.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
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
    std::printf("\nSinh, Cosh, Tanh, single-threaded: ns per element, and time relative to\n"
                "glibc's loop and to SLEEF u10 AVX2 (below 1: faster than it)\n\n");
    std::printf("%-5s %-5s %-8s %-22s %9s %9s %9s\n", "func", "type", "n", "routine", "ns/elem",
                "/glibc", "/SLEEF");
    for (const char* function : kFunctions) {
      for (const char* type : {"32f", "64f"}) {
        for (int64_t n : kSizes) {
          double glibc = 0, sleef = 0;
          for (const auto& [name, e] : Entries()) {
            if (e.function != function || e.type != type || e.n != n || !measured_.count(name))
              continue;
            if (e.kind == Entry::Glibc) glibc = measured_[name];
            if (e.kind == Entry::Sleef) sleef = measured_[name];
          }
          for (Entry::Kind kind : {Entry::Export, Entry::Glibc, Entry::Sleef}) {
            for (const auto& [name, e] : Entries()) {
              if (e.function != function || e.type != type || e.n != n || e.kind != kind ||
                  !measured_.count(name))
                continue;
              const double ns = measured_[name];
              char g[16] = "-", s[16] = "-";
              if (glibc > 0) std::snprintf(g, sizeof g, "%.2f", ns / glibc);
              if (sleef > 0) std::snprintf(s, sizeof s, "%.2f", ns / sleef);
              std::printf("%-5s %-5s %-8lld %-22s %9.3f %9s %9s\n", function, type,
                          static_cast<long long>(n), e.routine.c_str(), ns, g, s);
            }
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
