// glibc's rounding functions as the compiler inlines them: this file is built
// with -O2 -march=native and the builtins, so that ceil, floor, trunc, rint
// and nearbyint become one rounding instruction per element (roundss,
// roundsd) where the processor has them. Modf stays a call.
#include <cmath>
#include <cstring>

#include "rounding_bench_loops.h"

namespace qmtvm::bench::inlined {

#define QMT_INLINED_LOOP(name, T, f)                                 \
  void name(const void* a, const void*, void* d, void*, int32_t n) { \
    const T* x = static_cast<const T*>(a);                           \
    T* y = static_cast<T*>(d);                                       \
    for (int32_t i = 0; i < n; ++i) y[i] = f(x[i]);                  \
  }
QMT_INLINED_LOOP(Ceilf, float, std::ceil)
QMT_INLINED_LOOP(Ceil, double, std::ceil)
QMT_INLINED_LOOP(Floorf, float, std::floor)
QMT_INLINED_LOOP(Floor, double, std::floor)
QMT_INLINED_LOOP(Roundf, float, std::round)
QMT_INLINED_LOOP(Round, double, std::round)
QMT_INLINED_LOOP(Truncf, float, std::trunc)
QMT_INLINED_LOOP(Trunc, double, std::trunc)
QMT_INLINED_LOOP(Rintf, float, std::rint)
QMT_INLINED_LOOP(Rint, double, std::rint)
QMT_INLINED_LOOP(NearbyIntf, float, std::nearbyint)
QMT_INLINED_LOOP(NearbyInt, double, std::nearbyint)
#undef QMT_INLINED_LOOP

void Modff(const void* a, const void*, void* whole, void* frac, int32_t n) {
  const float* x = static_cast<const float*>(a);
  float* w = static_cast<float*>(whole);
  float* f = static_cast<float*>(frac);
  for (int32_t i = 0; i < n; ++i) f[i] = std::modf(x[i], &w[i]);
}
void Modf(const void* a, const void*, void* whole, void* frac, int32_t n) {
  const double* x = static_cast<const double*>(a);
  double* w = static_cast<double*>(whole);
  double* f = static_cast<double*>(frac);
  for (int32_t i = 0; i < n; ++i) f[i] = std::modf(x[i], &w[i]);
}

// The bytes a call reads and writes, copied: the floor under any kernel at
// sizes beyond the caches.
void Memcpy32(const void* a, const void*, void* d, void* d2, int32_t n) {
  std::memcpy(d, a, sizeof(float) * n);
  if (d2) std::memcpy(d2, a, sizeof(float) * n);
}
void Memcpy64(const void* a, const void*, void* d, void* d2, int32_t n) {
  std::memcpy(d, a, sizeof(double) * n);
  if (d2) std::memcpy(d2, a, sizeof(double) * n);
}

}  // namespace qmtvm::bench::inlined
