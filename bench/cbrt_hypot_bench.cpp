// Cbrt, InvCbrt and Hypot: every export beside glibc's cbrt, 1/cbrt and
// hypot in a loop and SLEEF's u10 AVX2 cbrt (1/cbrt as its reciprocal) and
// u05 AVX2 hypot, at 1000 and 1000000 elements. Inputs of both signs over
// [-1e6, 1e6], so that no element takes a special path.
//   taskset -c 2 build/bench/cbrt_hypot_bench --benchmark_repetitions=5
#include <cmath>

#include "harness.h"

#ifdef QMTVM_HAVE_SLEEF
// sleef.h declares its AVX2 entry points only when the whole file is built
// for AVX2 (as here with -march=native on an AVX2 machine); otherwise this
// file declares the ones it uses itself (signatures as in sleef.h) and calls
// them from functions with the avx2 target after a CPU check.
#include <immintrin.h>
#include <sleef.h>
#ifndef __AVX2__
extern "C" {
__m256d Sleef_cbrtd4_u10avx2(__m256d);
__m256 Sleef_cbrtf8_u10avx2(__m256);
__m256d Sleef_hypotd4_u05avx2(__m256d, __m256d);
__m256 Sleef_hypotf8_u05avx2(__m256, __m256);
}
#endif

namespace {
__attribute__((target("avx2"))) void SleefCbrtf8(const void* a, const void*, void* d, void*,
                                                 int32_t n) {
  const float* x = static_cast<const float*>(a);
  float* y = static_cast<float*>(d);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_cbrtf8_u10avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_cbrtf_u10(x[i]);
}
__attribute__((target("avx2"))) void SleefCbrtd4(const void* a, const void*, void* d, void*,
                                                 int32_t n) {
  const double* x = static_cast<const double*>(a);
  double* y = static_cast<double*>(d);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_cbrtd4_u10avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_cbrt_u10(x[i]);
}
__attribute__((target("avx2"))) void SleefInvCbrtf8(const void* a, const void*, void* d, void*,
                                                    int32_t n) {
  const float* x = static_cast<const float*>(a);
  float* y = static_cast<float*>(d);
  const __m256 one = _mm256_set1_ps(1.0f);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(y + i, _mm256_div_ps(one, Sleef_cbrtf8_u10avx2(_mm256_loadu_ps(x + i))));
  for (; i < n; ++i) y[i] = 1.0f / Sleef_cbrtf_u10(x[i]);
}
__attribute__((target("avx2"))) void SleefInvCbrtd4(const void* a, const void*, void* d, void*,
                                                    int32_t n) {
  const double* x = static_cast<const double*>(a);
  double* y = static_cast<double*>(d);
  const __m256d one = _mm256_set1_pd(1.0);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(y + i, _mm256_div_pd(one, Sleef_cbrtd4_u10avx2(_mm256_loadu_pd(x + i))));
  for (; i < n; ++i) y[i] = 1.0 / Sleef_cbrt_u10(x[i]);
}
__attribute__((target("avx2"))) void SleefHypotf8(const void* a, const void* b, void* d, void*,
                                                  int32_t n) {
  const float* x = static_cast<const float*>(a);
  const float* z = static_cast<const float*>(b);
  float* y = static_cast<float*>(d);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(y + i, Sleef_hypotf8_u05avx2(_mm256_loadu_ps(x + i), _mm256_loadu_ps(z + i)));
  for (; i < n; ++i) y[i] = Sleef_hypotf_u05(x[i], z[i]);
}
__attribute__((target("avx2"))) void SleefHypotd4(const void* a, const void* b, void* d, void*,
                                                  int32_t n) {
  const double* x = static_cast<const double*>(a);
  const double* z = static_cast<const double*>(b);
  double* y = static_cast<double*>(d);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(y + i, Sleef_hypotd4_u05avx2(_mm256_loadu_pd(x + i), _mm256_loadu_pd(z + i)));
  for (; i < n; ++i) y[i] = Sleef_hypot_u05(x[i], z[i]);
}
}  // namespace
#endif

namespace {
float InvCbrtf(float x) { return 1.0f / cbrtf(x); }
double InvCbrt(double x) { return 1.0 / cbrt(x); }
}  // namespace

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  const std::pair<double, double> range{-1e6, 1e6};
  Group& cf = AddGroup("Cbrt", "32f", {range});
  cf.Exports().Add("glibc cbrtf", Kind::Libm, Loop1_1<float, cbrtf>);
  Group& cd = AddGroup("Cbrt", "64f", {range});
  cd.Exports().Add("glibc cbrt", Kind::Libm, Loop1_1<double, cbrt>);
  Group& icf = AddGroup("InvCbrt", "32f", {range});
  icf.Exports().Add("glibc 1/cbrtf", Kind::Libm, Loop1_1<float, InvCbrtf>);
  Group& icd = AddGroup("InvCbrt", "64f", {range});
  icd.Exports().Add("glibc 1/cbrt", Kind::Libm, Loop1_1<double, InvCbrt>);
  Group& hf = AddGroup("Hypot", "32f", {range, range});
  hf.Exports().Add("glibc hypotf", Kind::Libm, Loop2_1<float, hypotf>);
  Group& hd = AddGroup("Hypot", "64f", {range, range});
  hd.Exports().Add("glibc hypot", Kind::Libm, Loop2_1<double, hypot>);
#ifdef QMTVM_HAVE_SLEEF
  cf.Add("SLEEF cbrtf8_u10avx2", Kind::Vector, SleefCbrtf8, RequiresAvx2());
  cd.Add("SLEEF cbrtd4_u10avx2", Kind::Vector, SleefCbrtd4, RequiresAvx2());
  icf.Add("SLEEF 1/cbrtf8_u10avx2", Kind::Vector, SleefInvCbrtf8, RequiresAvx2());
  icd.Add("SLEEF 1/cbrtd4_u10avx2", Kind::Vector, SleefInvCbrtd4, RequiresAvx2());
  hf.Add("SLEEF hypotf8_u05avx2", Kind::Vector, SleefHypotf8, RequiresAvx2());
  hd.Add("SLEEF hypotd4_u05avx2", Kind::Vector, SleefHypotd4, RequiresAvx2());
#endif
  return Main(argc, argv);
}
