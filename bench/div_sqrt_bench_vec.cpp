// The same plain loops as div_sqrt_bench.cpp, built with -O3 -march=native
// -fno-math-errno so that GCC vectorises all four (sqrt included): the
// strongest compiler-generated baseline.
#include <cmath>
#include <cstdint>

namespace divsqrtbench {

void VecInvF(const float* a, const float*, float* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = 1.0f / a[i];
}
void VecInvD(const double* a, const double*, double* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = 1.0 / a[i];
}
void VecDivF(const float* a, const float* b, float* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = a[i] / b[i];
}
void VecDivD(const double* a, const double* b, double* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = a[i] / b[i];
}
void VecSqrtF(const float* a, const float*, float* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = std::sqrt(a[i]);
}
void VecSqrtD(const double* a, const double*, double* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = std::sqrt(a[i]);
}
void VecInvSqrtF(const float* a, const float*, float* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = 1.0f / std::sqrt(a[i]);
}
void VecInvSqrtD(const double* a, const double*, double* y, int64_t n) {
  for (int64_t i = 0; i < n; ++i) y[i] = 1.0 / std::sqrt(a[i]);
}

}  // namespace divsqrtbench
