#include "harness.h"

#include <benchmark/benchmark.h>
#include <cpuid.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>

#include "qmtcore.h"
#include "registry.h"

namespace qmtvm::bench {
namespace {

std::deque<Group>& Groups() {
  static std::deque<Group> groups;
  return groups;
}
std::vector<int64_t>& Sizes() {
  static std::vector<int64_t> sizes = {1000, 1000000};
  return sizes;
}

// The inputs of one group at one size, made once: for each source a
// uniform sample of its interval (a fixed linear congruential sequence).
struct Inputs {
  std::vector<std::vector<unsigned char>> sources;
};
std::vector<unsigned char> Sample(int64_t n, size_t elementSize, bool complex, bool logUniform,
                                  std::pair<double, double> range, uint64_t seed) {
  const size_t parts = complex ? 2 : 1;
  const size_t count = static_cast<size_t>(n) * parts;
  std::vector<unsigned char> bytes(static_cast<size_t>(n) * elementSize);
  uint64_t s = seed;
  for (size_t k = 0; k < count; ++k) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(s >> 11) * 0x1p-53;
    const double v = logUniform ? std::exp2(std::log2(range.first) +
                                            (std::log2(range.second) - std::log2(range.first)) * u)
                                : range.first + (range.second - range.first) * u;
    if (elementSize / parts == 4) {
      const float f = static_cast<float>(v);
      std::memcpy(bytes.data() + 4 * k, &f, 4);
    } else {
      std::memcpy(bytes.data() + 8 * k, &v, 8);
    }
  }
  return bytes;
}
const Inputs& InputsOf(const Group& g, int64_t n) {
  static std::map<std::pair<const Group*, int64_t>, Inputs> cache;
  auto it = cache.find({&g, n});
  if (it != cache.end()) return it->second;
  Inputs in;
  for (size_t k = 0; k < g.ranges.size(); ++k)
    in.sources.push_back(
        Sample(n, g.elementSize, g.complex, g.logUniform, g.ranges[k], 0x9E3779B97F4A7C15ull + k));
  return cache.emplace(std::make_pair(&g, n), std::move(in)).first->second;
}

struct Measured {
  const Group* group;
  int64_t n;
  const Group::Contender* contender;
  double ns = -1;  // per element
};
std::map<std::string, Measured>& Registry() {
  static std::map<std::string, Measured> r;
  return r;
}

void Time(benchmark::State& state, const Group& g, int64_t n, const Group::Contender& c) {
  const Inputs& in = InputsOf(g, n);
  const size_t bytes = static_cast<size_t>(n) * g.elementSize;
  std::vector<unsigned char> d1(bytes), d2(g.destinations > 1 ? bytes : 0);
  const void* a = in.sources[0].data();
  const void* b = in.sources.size() > 1 ? in.sources[1].data() : nullptr;
  for (auto _ : state) {
    c.routine(a, b, d1.data(), d2.empty() ? nullptr : d2.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(d1.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

std::string ProcessorModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  unsigned r[12] = {};
  if (__get_cpuid(0x80000002, &r[0], &r[1], &r[2], &r[3]) &&
      __get_cpuid(0x80000003, &r[4], &r[5], &r[6], &r[7]) &&
      __get_cpuid(0x80000004, &r[8], &r[9], &r[10], &r[11]))
    return std::string(reinterpret_cast<const char*>(r), 48).c_str();
  return "unknown processor";
}

std::string VectorFeatures() {
  std::string f;
  auto add = [&f](bool has, const char* name) {
    if (has) f += std::string(f.empty() ? "" : " ") + name;
  };
  add(__builtin_cpu_supports("sse2"), "sse2");
  add(__builtin_cpu_supports("sse4.2"), "sse4.2");
  add(__builtin_cpu_supports("avx"), "avx");
  add(__builtin_cpu_supports("avx2"), "avx2");
  add(__builtin_cpu_supports("fma"), "fma");
  add(__builtin_cpu_supports("avx512f"), "avx512f");
  return f;
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      auto it = Registry().find(r.run_name.function_name);
      if (it == Registry().end()) continue;
      if (r.run_type == Run::RT_Iteration && it->second.ns >= 0) continue;  // keep the median
      it->second.ns = r.cpu_accumulated_time / static_cast<double>(r.iterations) * 1e9 /
                      static_cast<double>(it->second.n);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nProcessor: %s (%s), %d thread(s)\n", ProcessorModel().c_str(),
                VectorFeatures().c_str(), threads_omp_of_n_qmt);
    std::printf("ns per element, and time relative to the libm loop and to the fastest vector\n"
                "contender (below 1: faster than it)\n");
    for (const Group& g : Groups()) {
      for (int64_t n : Sizes()) {
        double libm = 0, vector = 0;
        std::vector<const Measured*> rows;
        for (const auto& [name, m] : Registry()) {
          if (m.group != &g || m.n != n || m.ns < 0) continue;
          rows.push_back(&m);
          if (m.contender->kind == Kind::Libm && libm == 0) libm = m.ns;
          if (m.contender->kind == Kind::Vector && (vector == 0 || m.ns < vector)) vector = m.ns;
        }
        if (rows.empty()) continue;
        std::printf("\n%s %s, %lld elements\n", g.function.c_str(), g.type.c_str(),
                    static_cast<long long>(n));
        std::printf("  %-28s %9s %9s %9s\n", "routine", "ns/elem", "/libm", "/vector");
        for (Kind kind : {Kind::Export, Kind::Libm, Kind::Vector}) {
          for (const Measured* m : rows) {
            if (m->contender->kind != kind) continue;
            char l[16] = "-", v[16] = "-";
            if (libm > 0) std::snprintf(l, sizeof l, "%.2f", m->ns / libm);
            if (vector > 0) std::snprintf(v, sizeof v, "%.2f", m->ns / vector);
            std::printf("  %-28s %9.3f %9s %9s\n", m->contender->name.c_str(), m->ns, l, v);
          }
        }
      }
    }
    std::fflush(stdout);
  }
};

}  // namespace

Group::Group(std::string f, std::string t, std::vector<std::pair<double, double>> r)
    : function(std::move(f)), type(std::move(t)), ranges(std::move(r)) {
  complex = type.size() > 3;
  elementSize = (type[0] == '3' ? 4 : 8) * (complex ? 2 : 1);
}

Group& Group::Exports() {
  for (const ExportInfo& e : qmtvm::Exports()) {
    if (function != e.function || type != e.typeName) continue;
    sources = e.sources();
    destinations = e.destinations();
    const ExportInfo* info = &e;
    Add(e.name, Kind::Export, [info](const void* a, const void* b, void* d1, void* d2, int32_t n) {
      qmtvm::Call(*info, a, b, d1, d2, b, n);
    });
  }
  return *this;
}

Group& Group::Add(const std::string& name, Kind kind, Routine routine, bool available) {
  if (available) contenders.push_back({name, kind, std::move(routine)});
  return *this;
}

Group& AddGroup(const std::string& function, const std::string& type,
                std::vector<std::pair<double, double>> ranges) {
  Groups().emplace_back(function, type, std::move(ranges));
  return Groups().back();
}

void SetSizes(std::vector<int64_t> sizes) { Sizes() = std::move(sizes); }

bool RequiresAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

int Main(int argc, char** argv) {
  int threads = 1;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--threads") == 0) {
      threads = std::atoi(argv[i + 1]);
      for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  qmtcoreSetNumThreads(threads);
  for (const Group& g : Groups())
    for (int64_t n : Sizes())
      for (const Group::Contender& c : g.contenders) {
        const std::string name = g.function + "_" + g.type + "/" + std::to_string(n) + "/" + c.name;
        Registry()[name] = {&g, n, &c};
        benchmark::RegisterBenchmark(name.c_str(), [&g, n, &c](benchmark::State& s) {
          Time(s, g, n, c);
        });
      }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qmtvm::bench
