/*
 * Times library exports against scalar loops, vector routines and memcpy with Google Benchmark,
 * then prints comparison tables. Programs fill groups through AddGroup and Add, then call Main,
 * which reads the options, filters the exports and registers one benchmark per group, size,
 * contender and thread mode. The registered name is also the key into Registry(), through which
 * the Reporter carries each measured time back to its group and contender. Groups and contenders
 * must be complete before Main registers them, since measurements, buffers and benchmark lambdas
 * hold their addresses.
 */
#include "harness.h"

#include <benchmark/benchmark.h>
#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

#include "qmtcore.h"
#include "registry.h"

namespace qmtvm::bench {
namespace {

// A deque, because appending to it leaves references to existing elements valid: callers keep the
// Group& from AddGroup while adding more groups, and Measured and Buffers store pointers to them.
std::deque<Group>& Groups() {
  static std::deque<Group> groups;
  return groups;
}

// What the program and its options chose.
struct Settings {
  // The program's default from SetSizes is replaced by --sizes, which Main reads later. Time
  // passes a count on as int32_t, so it must not exceed 2147483647.
  std::vector<int64_t> sizes = {1000, 1000000};
  bool dispatch = false;
  double minTime = 0;  // 0: Google Benchmark's
  // Null when no --exports was given, which keeps every export.
  std::unique_ptr<std::regex> exports;
  std::string exportsPattern;
  int pin = -1;  // processor of the single-threaded runs, -1: not bound
  std::string markdown;
  int32_t singleThreads = 1;
  int32_t dispatchThreads = 1;  // the library's default, read at the start
  cpu_set_t startMask;          // the processors the process started with
};
Settings& Set() {
  static Settings s;
  return s;
}

// The inputs and destinations of one group at one size. Only the last one
// made is kept (ten million complex doubles take 160 MB a buffer), and the
// benchmarks of a group and size run one after another.
struct Buffers {
  // Group and size together are the cache key; a null group matches no request.
  const Group* group = nullptr;
  int64_t n = 0;
  std::vector<std::vector<unsigned char>> sources;
  std::vector<unsigned char> d1, d2;
};
// Fills n elements from a fixed seed, so every run of the program sees the same inputs. A complex
// element takes two independent draws from the same range. With u = 0.5, the range [-6, 6] gives 0
// linearly, while a log-uniform [1, 16] gives 2^(0 + 4 * 0.5) = 4; the log form needs positive
// bounds.
std::vector<unsigned char> Sample(int64_t n, size_t elementSize, bool complex, bool logUniform,
                                  std::pair<double, double> range, uint64_t seed) {
  const size_t parts = complex ? 2 : 1;
  const size_t count = static_cast<size_t>(n) * parts;
  std::vector<unsigned char> bytes(static_cast<size_t>(n) * elementSize);
  uint64_t s = seed;
  for (size_t k = 0; k < count; ++k) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the upper 53 bits of the generator, which a double holds exactly, so u lies
    // in [0, 1). The generator itself relies on unsigned wraparound modulo 2^64.
    const double u = static_cast<double>(s >> 11) * 0x1p-53;
    const double v = logUniform ? std::exp2(std::log2(range.first) +
                                            (std::log2(range.second) - std::log2(range.first)) * u)
                                : range.first + (range.second - range.first) * u;
    // The width of one component decides the format: a complex double has 16 / 2 = 8 bytes, a real
    // float 4 / 1 = 4.
    if (elementSize / parts == 4) {
      const float f = static_cast<float>(v);
      std::memcpy(bytes.data() + 4 * k, &f, 4);
    } else {
      std::memcpy(bytes.data() + 8 * k, &v, 8);
    }
  }
  return bytes;
}
// Returns the cached buffers or rebuilds them. A call for another group or size frees the arrays,
// so pointers taken from an earlier result are then dangling.
Buffers& BuffersOf(const Group& g, int64_t n) {
  static Buffers b;
  if (b.group == &g && b.n == n) return b;
  // Frees the old arrays before the new ones are allocated, so two large sets never coexist. The
  // key is stored last, so an allocation that throws leaves no half-built set that looks like a
  // match.
  b = Buffers{};
  for (size_t k = 0; k < g.ranges.size(); ++k)
    b.sources.push_back(
        Sample(n, g.elementSize, g.complex, g.logUniform, g.ranges[k], 0x9E3779B97F4A7C15ull + k));
  const size_t bytes = static_cast<size_t>(n) * g.elementSize;
  b.d1.assign(bytes, 0);  // written once, so that no page is first touched while timed
  b.d2.assign(g.destinations > 1 ? bytes : 0, 0);
  b.group = &g;
  b.n = n;
  return b;
}

// One registered benchmark and its result. The time stays negative until a run is reported, and
// the tables skip such entries, for example those excluded by a benchmark filter.
struct Measured {
  const Group* group;
  int64_t n;
  const Group::Contender* contender;
  bool dispatch;
  double ns = -1;  // per element, the least of the runs
};
// Ordered by benchmark name, which also fixes the order of rows within a table. Map nodes do not
// move, so the summaries can hold pointers to the entries.
std::map<std::string, Measured>& Registry() {
  static std::map<std::string, Measured> r;
  return r;
}

// The thread count and processor binding of the next runs; the affinity
// call is made only when the binding changes.
void RunAs(bool dispatch) {
  Settings& s = Set();
  qmtcoreSetNumThreads(dispatch ? s.dispatchThreads : s.singleThreads);
  if (s.pin < 0) return;
  static int bound = -2;  // -2: not set yet, -1: the start mask
  // Runs that split across threads get the whole start mask back; left on the single pinned
  // processor, their threads would all compete for it.
  const int want = dispatch ? -1 : s.pin;
  if (want == bound) return;
  if (want < 0) {
    sched_setaffinity(0, sizeof s.startMask, &s.startMask);
  } else {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(want, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
      std::fprintf(stderr, "--pin=%d: cannot bind to that processor\n", want);
      std::exit(2);
    }
  }
  bound = want;
}

// Google Benchmark may call this several times while it settles the iteration count; the cached
// buffers make the repeats cheap. Buffers and binding are prepared before the loop, so neither is
// timed. The group needs at least one range, as sources[0] is read unconditionally.
void Time(benchmark::State& state, const Group& g, int64_t n, const Group::Contender& c,
          bool dispatch) {
  Buffers& b = BuffersOf(g, n);
  RunAs(dispatch);
  const void* a = b.sources[0].data();
  const void* s2 = b.sources.size() > 1 ? b.sources[1].data() : nullptr;
  void* d2 = b.d2.empty() ? nullptr : b.d2.data();
  for (auto _ : state) {
    c.routine(a, s2, b.d1.data(), d2, static_cast<int32_t>(n));
    // Together with the clobber this makes the stored results count as observed, so the compiler
    // cannot drop or merge the calls.
    benchmark::DoNotOptimize(b.d1.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

std::string BrandString();

// The brand string, then the family and model of CPUID leaf 1 (a virtual
// machine's brand string may name only the product line).
std::string ProcessorModel() {
  std::string model = BrandString();
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    // The extended family counts only when the base family is 15, the extended model only for
    // family 6 or from 15 up. EAX 0x000906EA gives family 6 and model 0x9E = 158; 0x00A20F12 gives
    // family 15 + 10 = 25 and model 0x21 = 33.
    unsigned family = (a >> 8) & 0xF, number = (a >> 4) & 0xF;
    if (family == 0xF) family += (a >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) number += ((a >> 16) & 0xF) << 4;
    model += ", family " + std::to_string(family) + " model " + std::to_string(number);
  }
  return model;
}

// Three extended CPUID leaves hold 16 bytes of the name each. If one is unsupported or the name is
// blank, the text comes from /proc/cpuinfo, and failing that a fixed string is returned.
std::string BrandString() {
  unsigned r[12] = {};
  if (__get_cpuid(0x80000002, &r[0], &r[1], &r[2], &r[3]) &&
      __get_cpuid(0x80000003, &r[4], &r[5], &r[6], &r[7]) &&
      __get_cpuid(0x80000004, &r[8], &r[9], &r[10], &r[11])) {
    std::string brand(reinterpret_cast<const char*>(r), 48);
    // Cuts the 48 bytes at the first NUL, so that padding does not end up in the string.
    brand = brand.c_str();
    const size_t first = brand.find_first_not_of(' ');
    const size_t last = brand.find_last_not_of(' ');
    if (first != std::string::npos) return brand.substr(first, last - first + 1);
  }
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown processor";
}

std::string VectorFeatures() {
  std::string f;
  auto add = [&f](bool has, const char* name) {
    f += std::string(f.empty() ? "" : ", ") + name + (has ? " yes" : " no");
  };
  add(__builtin_cpu_supports("sse4.1"), "sse4.1");
  add(__builtin_cpu_supports("avx"), "avx");
  add(__builtin_cpu_supports("avx2"), "avx2");
  add(__builtin_cpu_supports("fma"), "fma");
  add(__builtin_cpu_supports("avx512f"), "avx512f");
  return f;
}

std::string ThreadsLine() {
  const Settings& s = Set();
  std::string line = "single-threaded runs: " + std::to_string(s.singleThreads) + " thread(s)";
  line += s.pin >= 0 ? ", bound to processor " + std::to_string(s.pin) : ", not bound";
  if (s.dispatch) line += "; dispatch runs: " + std::to_string(s.dispatchThreads) + " threads";
  return line;
}

// Shortens powers of ten from a thousand up: 100000 becomes 1e5, while 100 and 2000 are written
// out, the first for its small exponent and the second because 2 is left after the zeros are
// removed.
std::string SizeName(int64_t n) {
  int e = 0;
  int64_t m = n;
  while (m >= 10 && m % 10 == 0) m /= 10, ++e;
  if (m == 1 && e >= 3) return "1e" + std::to_string(e);
  return std::to_string(n);
}

// The figures of one group at one size.
struct Summary {
  std::vector<const Measured*> rows;
  const Measured* loop = nullptr;    // the first scalar loop
  const Measured* vector = nullptr;  // the fastest vector contender
  const Measured* copy = nullptr;
  const Measured* peer = nullptr;  // the fastest single-threaded contender not of the library
};
// Collects the measured rows and picks the reference contenders in one pass over the registry. As
// that pass follows name order, the first scalar loop is the first by name, not by order of Add.
// The references are always single-threaded, because Main registers dispatch runs for exports
// only.
Summary SummaryOf(const Group& g, int64_t n) {
  Summary s;
  for (const auto& [name, m] : Registry()) {
    if (m.group != &g || m.n != n || m.ns < 0) continue;
    s.rows.push_back(&m);
    const Kind k = m.contender->kind;
    if (k == Kind::Libm && !s.loop) s.loop = &m;
    if (k == Kind::Vector && (!s.vector || m.ns < s.vector->ns)) s.vector = &m;
    if (k == Kind::Copy && !s.copy) s.copy = &m;
    if ((k == Kind::Libm || k == Kind::Vector) && (!s.peer || m.ns < s.peer->ns)) s.peer = &m;
  }
  return s;
}
// Matches the contender by address and returns null when that combination was not registered or
// has no result; Ns and Ratio print null as a dash.
const Measured* Find(const Group& g, int64_t n, const Group::Contender& c, bool dispatch) {
  for (const auto& [name, m] : Registry())
    if (m.group == &g && m.n == n && m.contender == &c && m.dispatch == dispatch && m.ns >= 0)
      return &m;
  return nullptr;
}
// Time of m over time of base: 0.5 ns against 2 ns gives 0.25, four times as fast. A missing side
// or a zero base gives a dash instead of a division.
std::string Ratio(const Measured* m, const Measured* base) {
  if (!m || !base || base->ns <= 0) return "-";
  char t[32];
  std::snprintf(t, sizeof t, "%.2f", m->ns / base->ns);
  return t;
}
std::string Ns(const Measured* m) {
  if (!m) return "-";
  char t[32];
  std::snprintf(t, sizeof t, m->ns < 10 ? "%.3f" : m->ns < 100 ? "%.2f" : "%.1f", m->ns);
  return t;
}
std::string RowName(const Measured& m) {
  std::string name = m.contender->name;
  if (m.dispatch) name += " (" + std::to_string(Set().dispatchThreads) + " threads)";
  return name;
}

// One line per export: ns per element at each size, its time relative to
// the scalar loop and to the fastest vector contender at each size, the
// dispatch at the largest size against the fastest single-threaded peer,
// and against memcpy where the group has it.
void WriteMarkdown(std::FILE* out, int repetitions) {
  const Settings& s = Set();
  const std::vector<int64_t>& sizes = s.sizes;
  // Needs at least one size, since the result of max_element is dereferenced; Main refuses an
  // empty --sizes list.
  const int64_t largest = *std::max_element(sizes.begin(), sizes.end());
  std::string sizeList;
  for (int64_t n : sizes) sizeList += (sizeList.empty() ? "" : " · ") + SizeName(n);
  std::fprintf(out, "Processor: %s (%s). %s. ns per element, each the least of %d run(s); "
                    "ratios are the export's time over the other's (below 1: faster).\n\n",
               ProcessorModel().c_str(), VectorFeatures().c_str(), ThreadsLine().c_str(),
               repetitions);
  // Heading, alignment row and data rows must produce the same number of columns. Two sizes with
  // dispatch on give 1 + 2 + 3 + 2 + 1 = 9 in each of them.
  std::fprintf(out, "| export |");
  for (int64_t n : sizes) std::fprintf(out, " ns %s |", SizeName(n).c_str());
  std::fprintf(out, " /loop %s | /vector %s | fastest vector (%s) |", sizeList.c_str(),
               sizeList.c_str(), SizeName(largest).c_str());
  if (s.dispatch)
    std::fprintf(out, " dispatch ns %s | dispatch /fastest peer |", SizeName(largest).c_str());
  std::fprintf(out, " /memcpy %s |\n|---|", sizeList.c_str());
  for (size_t k = 0; k < sizes.size(); ++k) std::fprintf(out, "---:|");
  std::fprintf(out, "---:|---:|---|");
  if (s.dispatch) std::fprintf(out, "---:|---:|");
  std::fprintf(out, "---:|\n");
  for (const Group& g : Groups()) {
    std::map<int64_t, Summary> sum;
    for (int64_t n : sizes) sum[n] = SummaryOf(g, n);
    for (const Group::Contender& c : g.contenders) {
      if (c.kind != Kind::Export) continue;
      std::vector<const Measured*> single;
      bool any = false;
      for (int64_t n : sizes) {
        single.push_back(Find(g, n, c, false));
        any = any || single.back();
      }
      // An export with no single-threaded result at any size gets no line; one measured at some
      // sizes shows dashes at the others.
      if (!any) continue;
      std::string ns, loop, vec, copy;
      for (size_t k = 0; k < sizes.size(); ++k) {
        const Summary& t = sum[sizes[k]];
        ns += " " + Ns(single[k]) + " |";
        loop += (k ? " · " : " ") + Ratio(single[k], t.loop);
        vec += (k ? " · " : " ") + Ratio(single[k], t.vector);
        copy += (k ? " · " : " ") + Ratio(single[k], t.copy);
      }
      const Summary& big = sum[largest];
      std::fprintf(out, "| %s |%s%s |%s | %s |", c.name.c_str(), ns.c_str(), loop.c_str(),
                   vec.c_str(), big.vector ? big.vector->contender->name.c_str() : "-");
      if (s.dispatch) {
        // The dispatch time is set against the best single-threaded competitor, so this ratio
        // includes what the extra threads gain.
        const Measured* d = Find(g, largest, c, true);
        std::fprintf(out, " %s | %s |", Ns(d).c_str(), Ratio(d, big.peer).c_str());
      }
      std::fprintf(out, "%s |\n", big.copy ? copy.c_str() : " -");
    }
  }
}

// Used only in the wording of the tables; the flag itself stays in argv and Google Benchmark does
// the repeating.
int& Repetitions() {
  static int r = 1;
  return r;
}

// Keeps the usual console output and also stores each time in the registry, from which Finalize
// builds the comparison once all benchmarks have run.
class Reporter : public benchmark::ConsoleReporter {
 public:
  // Colour codes are used only on a terminal, so redirected output stays plain text.
  Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      // Individual repetitions are accepted, and of the aggregates only the minimum. A standard
      // deviation, for instance, is reported in the same fields and would pass for an extremely
      // fast run.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "min") continue;
      auto it = Registry().find(r.run_name.function_name);
      if (it == Registry().end()) continue;
      Measured& m = it->second;
      // Dispatch runs use wall-clock time, because by default the CPU time covers the calling
      // thread and would miss work done on others. Single-threaded runs use CPU time, which leaves
      // out periods when the process was not scheduled.
      const double seconds = m.dispatch ? r.real_accumulated_time : r.cpu_accumulated_time;
      // Accumulated seconds become nanoseconds per element: 0.5 s over 1000 iterations of 1000000
      // elements is 0.0005 s a call, hence 0.5 ns.
      const double ns = seconds / static_cast<double>(r.iterations) * 1e9 / static_cast<double>(m.n);
      if (m.ns < 0 || ns < m.ns) m.ns = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const Settings& s = Set();
    std::printf("\nProcessor: %s (%s)\n%s\n", ProcessorModel().c_str(), VectorFeatures().c_str(),
                ThreadsLine().c_str());
    std::printf("ns per element (the least of %d run(s)), and time relative to the scalar loop,\n"
                "to the fastest vector contender and to memcpy (below 1: faster than it)\n",
                Repetitions());
    for (const Group& g : Groups()) {
      for (int64_t n : s.sizes) {
        const Summary t = SummaryOf(g, n);
        if (t.rows.empty()) continue;
        std::printf("\n%s %s, %lld elements\n", g.function.c_str(), g.type.c_str(),
                    static_cast<long long>(n));
        std::printf("  %-36s %9s %9s %9s %9s\n", "routine", "ns/elem", "/loop", "/vector",
                    "/memcpy");
        // The loops fix the row order: exports, scalar loops, vector routines, then copies, with
        // single-threaded rows before dispatch rows inside each kind.
        for (Kind kind : {Kind::Export, Kind::Libm, Kind::Vector, Kind::Copy}) {
          for (bool dispatch : {false, true}) {
            for (const Measured* m : t.rows) {
              if (m->contender->kind != kind || m->dispatch != dispatch) continue;
              std::printf("  %-36s %9s %9s %9s %9s\n", RowName(*m).c_str(), Ns(m).c_str(),
                          Ratio(m, t.loop).c_str(), Ratio(m, t.vector).c_str(),
                          Ratio(m, t.copy).c_str());
            }
          }
        }
      }
    }
    std::fflush(stdout);
    if (!s.markdown.empty()) {
      // A dash sends the Markdown to standard output, which must then not be closed below.
      std::FILE* out = s.markdown == "-" ? stdout : std::fopen(s.markdown.c_str(), "w");
      if (!out) {
        std::fprintf(stderr, "--markdown: cannot write %s\n", s.markdown.c_str());
        return;
      }
      if (out == stdout) std::printf("\n");
      WriteMarkdown(out, Repetitions());
      if (out != stdout) {
        std::fclose(out);
        std::printf("\nMarkdown summary written to %s\n", s.markdown.c_str());
      }
    }
  }
};

// One call of every export of the groups with the thread count of the
// timed runs that split (unbound): an export computes its parallel
// threshold at its first call, for the thread count then set, and the
// first call of the process reads the topology through the calling
// thread's affinity mask.
void FirstCalls() {
  const Settings& s = Set();
  qmtcoreSetNumThreads(s.dispatch ? s.dispatchThreads : s.singleThreads);
  // Room for 16 elements of the widest type, a complex double of two parts, so 32 doubles. All 16
  // are filled although the calls process 8.
  alignas(64) double a[32], b[32], d1[32], d2[32];
  for (const Group& g : Groups()) {
    const size_t parts = g.elementSize / (g.type[0] == '3' ? 4 : 8);
    for (int k = 0; k < 16; ++k) {
      for (size_t p = 0; p < parts; ++p) {
        const size_t at = k * parts + p;
        if (g.type[0] == '3') {
          reinterpret_cast<float*>(a)[at] = 0.5f;
          reinterpret_cast<float*>(b)[at] = 0.5f;
        } else {
          a[at] = 0.5;
          b[at] = 0.5;
        }
      }
    }
    for (const Group::Contender& c : g.contenders)
      if (c.kind == Kind::Export) c.routine(a, b, d1, d2, 8);
  }
}

// Removes argv[i] (and the next count - 1 arguments).
void Drop(int& argc, char** argv, int i, int count) {
  // The bound lets the copy include argv[argc], so the list stays null-terminated. With argc 4, i
  // 1 and count 2, argv[3] moves to 1, the null moves to 2, and argc becomes 2.
  for (int k = i; k + count <= argc; ++k) argv[k] = argv[k + count];
  argc -= count;
}
// Accepts only the form flag=value: --pin=3 yields "3", whereas --pinned=3 fails because no equals
// sign follows the flag's length. The value may be empty, so callers check it.
bool Value(const char* arg, const char* flag, std::string* value) {
  const size_t len = std::strlen(flag);
  if (std::strncmp(arg, flag, len) != 0 || arg[len] != '=') return false;
  *value = arg + len + 1;
  return true;
}

}  // namespace

Group::Group(std::string f, std::string t, std::vector<std::pair<double, double>> r)
    : function(std::move(f)), type(std::move(t)), ranges(std::move(r)) {
  // A type name longer than three characters means complex. The first character gives the
  // component width, so 32f takes 4 bytes and 64f 8, doubled for complex; the flag must therefore
  // be set before the size.
  complex = type.size() > 3;
  elementSize = (type[0] == '3' ? 4 : 8) * (complex ? 2 : 1);
}

// Adds every library export whose function and type names both equal the group's. The destination
// count taken here decides whether BuffersOf allocates a second output array.
Group& Group::Exports() {
  for (const ExportInfo& e : qmtvm::Exports()) {
    if (function != e.function || type != e.typeName) continue;
    sources = e.sources();
    destinations = e.destinations();
    // The stored routine keeps this pointer for all later calls, so the export table has to
    // outlive the benchmarks.
    const ExportInfo* info = &e;
    Add(e.name, Kind::Export, [info](const void* a, const void* b, void* d1, void* d2, int32_t n) {
      qmtvm::Call(*info, a, b, d1, d2, b, n);
    });
  }
  return *this;
}

// An unavailable contender is left out entirely, so a routine needing instructions this processor
// lacks is never called. Adding may move the existing contenders, which is why it must not happen
// once Main has taken their addresses.
Group& Group::Add(const std::string& name, Kind kind, Routine routine, bool available) {
  if (available) contenders.push_back({name, kind, std::move(routine)});
  return *this;
}

// Each range describes one source array: the first feeds the first operand, a second one the
// other, and with a single range the routine receives null there.
Group& AddGroup(const std::string& function, const std::string& type,
                std::vector<std::pair<double, double>> ranges) {
  Groups().emplace_back(function, type, std::move(ranges));
  return Groups().back();
}

// These setters give a program's own defaults and must be called before Main, where command-line
// options override them.
void SetSizes(std::vector<int64_t> sizes) { Set().sizes = std::move(sizes); }
void SetDispatch(bool on) { Set().dispatch = on; }
void SetMinTime(double seconds) { Set().minTime = seconds; }

bool RequiresAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

int Main(int argc, char** argv) {
  Settings& s = Set();
  // The thread count and affinity mask are read before anything changes them; --pin is checked
  // against this mask and dispatch runs return to it.
  s.dispatchThreads = qmtcoreGetNumThreads();
  sched_getaffinity(0, sizeof s.startMask, &s.startMask);
  bool userMinTime = false;
  // No increment here: Drop moves the next argument into position i, and only arguments left for
  // Google Benchmark advance the index.
  for (int i = 1; i < argc;) {
    std::string v;
    // The count is a separate argument, so a trailing --threads without one is not consumed and
    // stays in argv.
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      s.singleThreads = std::max(1, std::atoi(argv[i + 1]));
      Drop(argc, argv, i, 2);
    } else if (Value(argv[i], "--exports", &v)) {
      try {
        s.exports = std::make_unique<std::regex>(v);
      } catch (const std::regex_error&) {
        std::fprintf(stderr, "--exports: not a regular expression: %s\n", v.c_str());
        return 2;
      }
      s.exportsPattern = v;
      Drop(argc, argv, i, 1);
    } else if (Value(argv[i], "--sizes", &v)) {
      s.sizes.clear();
      for (char* p = v.data(); *p;) {
        char* end = nullptr;
        const double n = std::strtod(p, &end);
        // The negated comparison also rejects NaN. For 1000,1e5 the first number ends at the comma
        // and the scan resumes after it, the second ends at the terminator and stops the loop; 1.5
        // fails the whole-number test.
        if (end == p || !(n >= 1 && n <= 2147483647.0) || n != std::floor(n) ||
            (*end != ',' && *end != '\0')) {
          std::fprintf(stderr, "--sizes: expected element counts like 1000,1e5,1e7: %s\n",
                       v.c_str());
          return 2;
        }
        s.sizes.push_back(static_cast<int64_t>(n));
        p = *end ? end + 1 : end;
      }
      if (s.sizes.empty()) {
        std::fprintf(stderr, "--sizes: no element count given\n");
        return 2;
      }
      Drop(argc, argv, i, 1);
    } else if (Value(argv[i], "--pin", &v)) {
      s.pin = std::atoi(v.c_str());
      // The range is tested first, so CPU_ISSET only sees an index inside the mask.
      if (s.pin < 0 || s.pin >= CPU_SETSIZE || !CPU_ISSET(s.pin, &s.startMask)) {
        std::fprintf(stderr, "--pin: processor %s is not one this process may run on\n",
                     v.c_str());
        return 2;
      }
      Drop(argc, argv, i, 1);
    } else if (Value(argv[i], "--dispatch-threads", &v)) {
      s.dispatchThreads = std::max(1, std::atoi(v.c_str()));
      Drop(argc, argv, i, 1);
    } else if (Value(argv[i], "--markdown", &v)) {
      s.markdown = v;
      Drop(argc, argv, i, 1);
    } else if (std::strcmp(argv[i], "--dispatch") == 0) {
      s.dispatch = true;
      Drop(argc, argv, i, 1);
    } else if (std::strcmp(argv[i], "--no-dispatch") == 0) {
      s.dispatch = false;
      Drop(argc, argv, i, 1);
    } else {
      // These two flags are only noted and remain in argv, so Google Benchmark still acts on them.
      // A minimum time given by the user takes precedence over the program's.
      if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) userMinTime = true;
      if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0)
        Repetitions() = std::max(1, std::atoi(argv[i] + 24));
      ++i;
    }
  }
  // Only the exports the pattern finds, and only groups that keep one.
  if (s.exports) {
    // Has to precede registration, because erasing shifts the remaining contenders and would
    // change what their addresses refer to. The pattern may match anywhere in a name, and it never
    // removes competitors from a group that keeps an export.
    for (Group& g : Groups()) {
      bool kept = false;
      auto& c = g.contenders;
      c.erase(std::remove_if(c.begin(), c.end(),
                             [&](const Group::Contender& x) {
                               return x.kind == Kind::Export &&
                                      !std::regex_search(x.name, *s.exports);
                             }),
              c.end());
      for (const Group::Contender& x : c) kept = kept || x.kind == Kind::Export;
      if (!kept) c.clear();
    }
  }
  std::printf("Processor: %s (%s)\n%s\n", ProcessorModel().c_str(), VectorFeatures().c_str(),
              ThreadsLine().c_str());
  if (s.dispatch && s.dispatchThreads == 1)
    std::printf("The process may run on one processor only, so the dispatch runs use one thread:"
                " bind the single-threaded runs with --pin rather than taskset.\n");
  std::fflush(stdout);
  // Runs after the filter, so only selected exports are called, and before any benchmark has bound
  // the thread to one processor.
  FirstCalls();
  // The nesting keeps all contenders of one group and size together, so BuffersOf builds their
  // data once. Single-threaded runs come before the dispatch runs, which keeps binding changes
  // few.
  for (const Group& g : Groups())
    for (int64_t n : s.sizes)
      for (bool dispatch : {false, true})
        for (const Group::Contender& c : g.contenders) {
          if (dispatch && (!s.dispatch || c.kind != Kind::Export)) continue;
          // Gives names such as Exp_32f/1000/glibc expf, with /dispatch appended for threaded
          // runs. The name must identify the run, since the Reporter finds the entry by it; a
          // repeated size leads to the same entry.
          const std::string name = g.function + "_" + g.type + "/" + std::to_string(n) + "/" +
                                   c.name + (dispatch ? "/dispatch" : "");
          Registry()[name] = {&g, n, &c, dispatch};
          benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
              name.c_str(),
              [&g, n, &c, dispatch](benchmark::State& st) { Time(st, g, n, c, dispatch); });
          // Adds the aggregate that ReportRuns accepts; the two names must stay equal.
          b->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
          });
          // Makes wall-clock time govern the iteration count too, in line with the time ReportRuns
          // reads for these runs.
          if (dispatch) b->UseRealTime();
          if (s.minTime > 0 && !userMinTime) b->MinTime(s.minTime);
        }
  // Comes after the harness's own options were removed; whatever Google Benchmark does not
  // recognise either ends the program with status 1 before anything is timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qmtvm::bench
