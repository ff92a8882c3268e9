// Inv, Div, Sqrt and InvSqrt: every export beside the plain loop over 1/x,
// a/b, sqrt(x) or 1/sqrt(x) built with -O2 -march=native (the "libm" column:
// GCC keeps these loops scalar at -O2, and std::sqrt its errno path), the
// same loop vectorised by GCC (div_sqrt_bench_vec.cpp, -O3 -fno-math-errno),
// SLEEF's u05 AVX2 square roots, and memcpy of the source's bytes, the limit
// of any element-wise routine (the vector contenders). Inputs are positive
// and ordinary, log-spread over [2^-60, 2^60] for the quotients' operands
// and the roots alike, so no element takes a special path.
//   taskset -c 2 build/bench/div_sqrt_bench --benchmark_repetitions=5
//   build/bench/div_sqrt_bench --threads 8      (long calls split)
#include <cmath>
#include <cstring>

#include "harness.h"

namespace divsqrtbench {
void VecInvF(const float* a, const float* b, float* y, int64_t n);
void VecInvD(const double* a, const double* b, double* y, int64_t n);
void VecDivF(const float* a, const float* b, float* y, int64_t n);
void VecDivD(const double* a, const double* b, double* y, int64_t n);
void VecSqrtF(const float* a, const float* b, float* y, int64_t n);
void VecSqrtD(const double* a, const double* b, double* y, int64_t n);
void VecInvSqrtF(const float* a, const float* b, float* y, int64_t n);
void VecInvSqrtD(const double* a, const double* b, double* y, int64_t n);
}  // namespace divsqrtbench

#ifdef QMTVM_HAVE_SLEEF
#include <immintrin.h>
#include <sleef.h>
#ifndef __AVX2__
// sleef.h declares its AVX2 entry points only when the file is built for
// AVX2 (-march=native on a processor without it): declared here then, with
// the signatures of sleef.h, and called only after the CPU check.
extern "C" {
__m256d Sleef_sqrtd4_u05avx2(__m256d);
__m256 Sleef_sqrtf8_u05avx2(__m256);
}
#endif
#endif

namespace {

using qmtvm::bench::Routine;

template <class T> T Inv(T x) { return T(1) / x; }
template <class T> T Div(T a, T b) { return a / b; }
template <class T> T Sqrt(T x) { return std::sqrt(x); }
template <class T> T InvSqrt(T x) { return T(1) / std::sqrt(x); }

// A routine of the vectorised library.
template <class T, void (*F)(const T*, const T*, T*, int64_t)>
void Vec(const void* a, const void* b, void* d, void*, int32_t n) {
  F(static_cast<const T*>(a), static_cast<const T*>(b), static_cast<T*>(d), n);
}

template <class T>
void Memcpy(const void* a, const void*, void* d, void*, int32_t n) {
  std::memcpy(d, a, static_cast<size_t>(n) * sizeof(T));
}

#ifdef QMTVM_HAVE_SLEEF
__attribute__((target("avx2"))) void SleefSqrtf8(const void* a, const void*, void* d, void*,
                                                 int32_t n) {
  const float* x = static_cast<const float*>(a);
  float* y = static_cast<float*>(d);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_sqrtf8_u05avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_sqrtf_u05(x[i]);
}
__attribute__((target("avx2"))) void SleefSqrtd4(const void* a, const void*, void* d, void*,
                                                 int32_t n) {
  const double* x = static_cast<const double*>(a);
  double* y = static_cast<double*>(d);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_sqrtd4_u05avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_sqrt_u05(x[i]);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  const std::pair<double, double> range{0x1p-60, 0x1p60};
  struct Row {
    const char* function;
    const char* type;
    const char* loop;
    Routine libm, vec;
    const char* vecName;
  };
  const Row rows[] = {
      {"Inv", "32f", "loop 1/x (-O2)", Loop1_1<float, Inv<float>>,
       Vec<float, divsqrtbench::VecInvF>, "GCC -O3 1/x"},
      {"Inv", "64f", "loop 1/x (-O2)", Loop1_1<double, Inv<double>>,
       Vec<double, divsqrtbench::VecInvD>, "GCC -O3 1/x"},
      {"Div", "32f", "loop a/b (-O2)", Loop2_1<float, Div<float>>,
       Vec<float, divsqrtbench::VecDivF>, "GCC -O3 a/b"},
      {"Div", "64f", "loop a/b (-O2)", Loop2_1<double, Div<double>>,
       Vec<double, divsqrtbench::VecDivD>, "GCC -O3 a/b"},
      {"Sqrt", "32f", "glibc sqrtf loop (-O2)", Loop1_1<float, Sqrt<float>>,
       Vec<float, divsqrtbench::VecSqrtF>, "GCC -O3 sqrtf"},
      {"Sqrt", "64f", "glibc sqrt loop (-O2)", Loop1_1<double, Sqrt<double>>,
       Vec<double, divsqrtbench::VecSqrtD>, "GCC -O3 sqrt"},
      {"InvSqrt", "32f", "loop 1/sqrtf (-O2)", Loop1_1<float, InvSqrt<float>>,
       Vec<float, divsqrtbench::VecInvSqrtF>, "GCC -O3 1/sqrtf"},
      {"InvSqrt", "64f", "loop 1/sqrt (-O2)", Loop1_1<double, InvSqrt<double>>,
       Vec<double, divsqrtbench::VecInvSqrtD>, "GCC -O3 1/sqrt"},
  };
  for (const Row& r : rows) {
    const bool two = std::strcmp(r.function, "Div") == 0;
    const bool single = std::strcmp(r.type, "32f") == 0;
    Group& g = AddGroup(r.function, r.type, two ? std::vector{range, range} : std::vector{range});
    g.Exports().Add(r.loop, Kind::Libm, r.libm).Add(r.vecName, Kind::Vector, r.vec);
    g.Add("memcpy", Kind::Vector, single ? Routine(Memcpy<float>) : Routine(Memcpy<double>));
#ifdef QMTVM_HAVE_SLEEF
    if (std::strcmp(r.function, "Sqrt") == 0) {
      if (single)
        g.Add("SLEEF sqrtf8_u05avx2", Kind::Vector, SleefSqrtf8, RequiresAvx2());
      else
        g.Add("SLEEF sqrtd4_u05avx2", Kind::Vector, SleefSqrtd4, RequiresAvx2());
    }
#endif
  }
  return Main(argc, argv);
}
