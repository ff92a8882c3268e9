// The rounding family beside glibc's functions in two loops, SLEEF's AVX2
// rounding functions and memcpy of the same bytes, at 1000, 100000 and
// 10^7 elements uniform in [-1000, 1000]: nearly every element has a
// fraction to remove, the costliest class.
//
// "glibc f (-O2 -march=native)" is the loop as the compiler inlines it
// (rounding_bench_inline.cpp: one rounding instruction per element where it
// can) and is the libm column's reference; "glibc f call" is built with
// -fno-builtin, each element one call of glibc's routine. The memcpy row
// copies the source into each destination: the cost of the memory traffic
// alone, which the exports approach at 10^7 elements.
//   taskset -c 2 build/bench/rounding_bench --benchmark_repetitions=5
#include <cmath>

#include "harness.h"
#include "rounding_bench_loops.h"

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

#include "vector_loops.h"

namespace {
QMT_BENCH_AVX2_F1_1(SleefCeilf8, Sleef_ceilf8_avx2, Sleef_ceilf)
QMT_BENCH_AVX2_D1_1(SleefCeild4, Sleef_ceild4_avx2, Sleef_ceil)
QMT_BENCH_AVX2_F1_1(SleefFloorf8, Sleef_floorf8_avx2, Sleef_floorf)
QMT_BENCH_AVX2_D1_1(SleefFloord4, Sleef_floord4_avx2, Sleef_floor)
QMT_BENCH_AVX2_F1_1(SleefRoundf8, Sleef_roundf8_avx2, Sleef_roundf)
QMT_BENCH_AVX2_D1_1(SleefRoundd4, Sleef_roundd4_avx2, Sleef_round)
QMT_BENCH_AVX2_F1_1(SleefTruncf8, Sleef_truncf8_avx2, Sleef_truncf)
QMT_BENCH_AVX2_D1_1(SleefTruncd4, Sleef_truncd4_avx2, Sleef_trunc)
QMT_BENCH_AVX2_F1_1(SleefRintf8, Sleef_rintf8_avx2, Sleef_rintf)
QMT_BENCH_AVX2_D1_1(SleefRintd4, Sleef_rintd4_avx2, Sleef_rint)

// SLEEF's modf returns the fraction in x and the integer part in y.
void SleefModff8(const void* a, const void*, void* whole, void* frac, int32_t n) {
  const float* x = static_cast<const float*>(a);
  float* w = static_cast<float*>(whole);
  float* f = static_cast<float*>(frac);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const Sleef___m256_2 r = Sleef_modff8_avx2(_mm256_loadu_ps(x + i));
    _mm256_storeu_ps(f + i, r.x);
    _mm256_storeu_ps(w + i, r.y);
  }
  for (; i < n; ++i) {
    const Sleef_float2 r = Sleef_modff(x[i]);
    f[i] = r.x;
    w[i] = r.y;
  }
}
void SleefModfd4(const void* a, const void*, void* whole, void* frac, int32_t n) {
  const double* x = static_cast<const double*>(a);
  double* w = static_cast<double*>(whole);
  double* f = static_cast<double*>(frac);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const Sleef___m256d_2 r = Sleef_modfd4_avx2(_mm256_loadu_pd(x + i));
    _mm256_storeu_pd(f + i, r.x);
    _mm256_storeu_pd(w + i, r.y);
  }
  for (; i < n; ++i) {
    const Sleef_double2 r = Sleef_modf(x[i]);
    f[i] = r.x;
    w[i] = r.y;
  }
}
}  // namespace
#endif

namespace {

template <class T, T (*F)(T, T*)>
void ModfLoop(const void* a, const void*, void* whole, void* frac, int32_t n) {
  const T* x = static_cast<const T*>(a);
  T* w = static_cast<T*>(whole);
  T* f = static_cast<T*>(frac);
  for (int32_t i = 0; i < n; ++i) f[i] = F(x[i], &w[i]);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  namespace in = qmtvm::bench::inlined;
  SetSizes({1000, 100000, 10000000});
  const std::pair<double, double> range = {-1000, 1000};
  struct Row {
    const char* function;
    const char* type;
    const char* libmName;
    Routine inlined, called, sleef;
  };
#ifdef QMTVM_HAVE_SLEEF
#define QMT_SLEEF(f) Routine(f)
#else
#define QMT_SLEEF(f) Routine()
#endif
  const Row rows[] = {
      {"Ceil", "32f", "ceilf", in::Ceilf, Loop1_1<float, ceilf>, QMT_SLEEF(SleefCeilf8)},
      {"Ceil", "64f", "ceil", in::Ceil, Loop1_1<double, ceil>, QMT_SLEEF(SleefCeild4)},
      {"Floor", "32f", "floorf", in::Floorf, Loop1_1<float, floorf>, QMT_SLEEF(SleefFloorf8)},
      {"Floor", "64f", "floor", in::Floor, Loop1_1<double, floor>, QMT_SLEEF(SleefFloord4)},
      {"Round", "32f", "roundf", in::Roundf, Loop1_1<float, roundf>, QMT_SLEEF(SleefRoundf8)},
      {"Round", "64f", "round", in::Round, Loop1_1<double, round>, QMT_SLEEF(SleefRoundd4)},
      {"Trunc", "32f", "truncf", in::Truncf, Loop1_1<float, truncf>, QMT_SLEEF(SleefTruncf8)},
      {"Trunc", "64f", "trunc", in::Trunc, Loop1_1<double, trunc>, QMT_SLEEF(SleefTruncd4)},
      {"Rint", "32f", "rintf", in::Rintf, Loop1_1<float, rintf>, QMT_SLEEF(SleefRintf8)},
      {"Rint", "64f", "rint", in::Rint, Loop1_1<double, rint>, QMT_SLEEF(SleefRintd4)},
      // SLEEF has no nearbyint; its rint is the same function in the
      // default environment.
      {"NearbyInt", "32f", "nearbyintf", in::NearbyIntf, Loop1_1<float, nearbyintf>, QMT_SLEEF(SleefRintf8)},
      {"NearbyInt", "64f", "nearbyint", in::NearbyInt, Loop1_1<double, nearbyint>, QMT_SLEEF(SleefRintd4)},
      {"Modf", "32f", "modff", in::Modff, ModfLoop<float, modff>, QMT_SLEEF(SleefModff8)},
      {"Modf", "64f", "modf", in::Modf, ModfLoop<double, modf>, QMT_SLEEF(SleefModfd4)},
  };
#undef QMT_SLEEF
  for (const Row& r : rows) {
    const std::string libm = std::string("glibc ") + r.libmName;
    const bool single = r.type[0] == '3';
    Group& g = AddGroup(r.function, r.type, {range}).Exports();
    g.Add(libm + " (-O2 -march=native)", Kind::Libm, r.inlined);
    g.Add(libm + " call", Kind::Libm, r.called);
    g.Add("memcpy of the same bytes", Kind::Copy, single ? in::Memcpy32 : in::Memcpy64);
    if (r.sleef) {
      const std::string sleef = std::string("SLEEF ") + r.libmName + (single ? "8" : "4") + "_avx2" +
                                (std::string(r.function) == "NearbyInt" ? " (rint)" : "");
      g.Add(sleef, Kind::Vector, r.sleef, RequiresAvx2());
    }
  }
  return Main(argc, argv);
}
