// The benchmark harness shared by every benchmark program: inputs, timed
// runs, the processor line and the ratio report.
//
// A benchmark program is its table of contenders:
//
//   int main(int argc, char** argv) {
//     using namespace qmtvm::bench;
//     Group& g = AddGroup("Exp", "32f", {{-87, 87}});   // inputs of each source
//     g.Exports();                                      // every qmtsExp_32f_* of the registry
//     g.Add("glibc expf", Kind::Libm, Loop1_1<float, expf>);
//     g.Add("SLEEF expf8_u10avx2", Kind::Vector, SleefExpf8, RequiresAvx2());
//     return Main(argc, argv);
//   }
//
// Every contender of a group runs on the same inputs at every size
// (default 1000 and 1000000 elements, SetSizes or --sizes to change),
// single-threaded (the core module's thread count set to 1 unless
// --threads N is given). With SetDispatch(true) or --dispatch each export
// also runs with the library's default thread count (the count of the
// processors the process may run on), as a caller that never sets it:
// those runs are timed by the wall clock, the others by processor time.
// The program prints the processor model and its vector features first;
// after Google Benchmark's table, per group and size, the ns per element of
// each contender and its time relative to the scalar loop, to the fastest
// vector contender and to memcpy of the same bytes (below 1: faster than
// it). With --benchmark_repetitions=N each figure is the minimum of the N
// runs (the least disturbed on a shared machine).
//
// Options of the harness (Google Benchmark's own apply as well):
//   --exports=REGEX   only the exports whose name REGEX finds (ECMAScript
//                     syntax, e.g. 'Exp_32f' or '^qmts(Sin|Cos)_64f'), with
//                     the other contenders of their groups
//   --sizes=LIST      element counts, e.g. 1000,1e5,1e7
//   --pin=CPU         single-threaded runs bound to processor CPU (as
//                     taskset -c CPU would), the dispatch runs to every
//                     processor the process started with
//   --dispatch, --no-dispatch   add or leave out the default-thread runs
//   --dispatch-threads=N        their thread count instead of the default
//   --threads N       the thread count of the single-threaded runs
//   --markdown=FILE   the summary as a Markdown table (FILE - : stdout)
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qmtvm.h"

namespace qmtvm::bench {

// Export: the library's; Libm: an element-wise scalar loop (glibc's
// function, or the plain expression where glibc has none); Vector: a
// vector library or a vectorised loop; Copy: memcpy of the source's bytes,
// the limit of any element-wise routine.
enum class Kind { Export, Libm, Vector, Copy };

// One call over n elements: sources a (and b), destinations d1 (and d2),
// for shape 2_1_1 the scalar exponent in b[0]. Unused pointers are null.
using Routine = std::function<void(const void* a, const void* b, void* d1, void* d2, int32_t n)>;

class Group {
 public:
  // Every export of the registry of this group's function and type.
  Group& Exports();
  // A contender that runs over whole arrays (a vector library's loop, or
  // any routine with the export's arguments). available false: skipped (for
  // example an AVX2 routine on a processor without AVX2).
  Group& Add(const std::string& name, Kind kind, Routine routine, bool available = true);

  // Inputs uniform over the binades of each (positive) interval instead of
  // over its values.
  Group& LogUniform() {
    logUniform = true;
    return *this;
  }

  const std::string function, type;  // "Exp", "32f"
  bool logUniform = false;
  const std::vector<std::pair<double, double>> ranges;  // inputs of each source
  int sources = 1, destinations = 1;
  size_t elementSize = 4;
  bool complex = false;
  struct Contender {
    std::string name;
    Kind kind;
    Routine routine;
  };
  std::vector<Contender> contenders;

  Group(std::string f, std::string t, std::vector<std::pair<double, double>> r);
};

// A group of contenders over the same inputs. type is 32f, 64f, 32fc or
// 64fc; ranges holds the interval of each source (a complex element takes
// both parts from it). The shape is that of the function's exports.
Group& AddGroup(const std::string& function, const std::string& type,
                std::vector<std::pair<double, double>> ranges);

// Element counts of every run (default {1000, 1000000}).
void SetSizes(std::vector<int64_t> sizes);
// Whether every export also runs with the library's default thread count
// (default false; --dispatch and --no-dispatch override).
void SetDispatch(bool on);
// Google Benchmark's minimum time of each run in seconds, unless
// --benchmark_min_time is given (default: Google Benchmark's).
void SetMinTime(double seconds);

bool RequiresAvx2();

// An element-wise loop over a scalar function, as a contender.
template <class T, T (*F)(T)>
void Loop1_1(const void* a, const void*, void* d, void*, int32_t n) {
  const T* x = static_cast<const T*>(a);
  T* y = static_cast<T*>(d);
  for (int32_t i = 0; i < n; ++i) y[i] = F(x[i]);
}
template <class T, T (*F)(T, T)>
void Loop2_1(const void* a, const void* b, void* d, void*, int32_t n) {
  const T* x = static_cast<const T*>(a);
  const T* z = static_cast<const T*>(b);
  T* y = static_cast<T*>(d);
  for (int32_t i = 0; i < n; ++i) y[i] = F(x[i], z[i]);
}
template <class T, T (*F)(T, T)>
void Loop2_1_1(const void* a, const void* b, void* d, void*, int32_t n) {
  const T* x = static_cast<const T*>(a);
  const T e = *static_cast<const T*>(b);
  T* y = static_cast<T*>(d);
  for (int32_t i = 0; i < n; ++i) y[i] = F(x[i], e);
}

// Runs every group (Google Benchmark's flags apply) and prints the report.
int Main(int argc, char** argv);

}  // namespace qmtvm::bench
