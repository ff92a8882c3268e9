// Exp: every Exp export beside glibc's exp/expf in a loop and SLEEF's u10
// AVX2 vector routines, at 1000 and 1000000 elements. Inputs are uniform
// over the ordinary range of each type ([-87, 87] for float, [-700, 700]
// for double), so no element takes a special path.
//   taskset -c 2 build/bench/exp_bench --benchmark_repetitions=5
#include <cmath>

#include "harness.h"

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

namespace {
__attribute__((target("avx2"))) void SleefExpf8(const void* a, const void*, void* d, void*,
                                                int32_t n) {
  const float* x = static_cast<const float*>(a);
  float* y = static_cast<float*>(d);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_expf8_u10avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_expf_u10(x[i]);
}
__attribute__((target("avx2"))) void SleefExpd4(const void* a, const void*, void* d, void*,
                                                int32_t n) {
  const double* x = static_cast<const double*>(a);
  double* y = static_cast<double*>(d);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_expd4_u10avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_exp_u10(x[i]);
}
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  Group& f = AddGroup("Exp", "32f", {{-87, 87}});
  f.Exports().Add("glibc expf", Kind::Libm, Loop1_1<float, expf>);
  Group& d = AddGroup("Exp", "64f", {{-700, 700}});
  d.Exports().Add("glibc exp", Kind::Libm, Loop1_1<double, exp>);
#ifdef QMTVM_HAVE_SLEEF
  f.Add("SLEEF expf8_u10avx2", Kind::Vector, SleefExpf8, RequiresAvx2());
  d.Add("SLEEF expd4_u10avx2", Kind::Vector, SleefExpd4, RequiresAvx2());
#endif
  return Main(argc, argv);
}
