// SLEEF loops for the Ln and Log10 benchmark (u10, AVX2); this file alone is
// built for AVX2, and the benchmark calls it only where the processor has it.
#include <immintrin.h>
#include <sleef.h>

#include <cstdint>

namespace lnbench {

void SleefLogD(const double* x, double* y, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_logd4_u10avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_log_u10(x[i]);
}
void SleefLog10D(const double* x, double* y, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_log10d4_u10avx2(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_log10_u10(x[i]);
}
void SleefLogF(const float* x, float* y, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_logf8_u10avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_logf_u10(x[i]);
}
void SleefLog10F(const float* x, float* y, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, Sleef_log10f8_u10avx2(_mm256_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = Sleef_log10f_u10(x[i]);
}

}  // namespace lnbench
