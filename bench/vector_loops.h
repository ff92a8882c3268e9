// Contenders made of a vector routine: whole vectors through it, the rest
// of the array through its scalar form (F: eight floats, D: four doubles).
// Each macro defines one contender function with the harness's arguments.
// (Macros rather than templates: the vector libraries declare their
// routines with attributes that keep them from being template arguments.)
// A benchmark that includes this header is built for AVX2 as a whole
// (-mavx2 -mfma in bench/CMakeLists.txt) and runs on such processors only.
#pragma once
#include <immintrin.h>

#include <cstdint>

// One source, one float result. vec must map a __m256 to a __m256, and scalar a float to a float.
// The vector loop runs while eight whole elements remain: for n = 20 it handles 0 to 7 and 8 to
// 15, and the scalar loop takes 16 to 19. With n below 8 only the scalar loop runs, and with n = 0
// nothing is read or written. Loads and stores are the unaligned kind, so the arrays need no
// 32-byte alignment.
#define QMT_BENCH_AVX2_F1_1(name, vec, scalar)                                      \
  void name(const void* a, const void*, void* d, void*, int32_t n) {                \
    const float* x = static_cast<const float*>(a);                                  \
    float* y = static_cast<float*>(d);                                              \
    int32_t i = 0;                                                                  \
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, vec(_mm256_loadu_ps(x + i))); \
    for (; i < n; ++i) y[i] = scalar(x[i]);                                         \
  }

// The double form, four lanes per step: for n = 10 the vector loop covers 0 to 7 and the scalar
// loop 8 and 9. The expansion is a complete function definition, so a use needs no semicolon, and
// the function gets its linkage from the place of use; the users in bench expand it inside an
// unnamed namespace.
#define QMT_BENCH_AVX2_D1_1(name, vec, scalar)                                      \
  void name(const void* a, const void*, void* d, void*, int32_t n) {                \
    const double* x = static_cast<const double*>(a);                                \
    double* y = static_cast<double*>(d);                                            \
    int32_t i = 0;                                                                  \
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, vec(_mm256_loadu_pd(x + i))); \
    for (; i < n; ++i) y[i] = scalar(x[i]);                                         \
  }

// Two sources read in step, so b must hold n elements just as a does. The element of a is the
// first argument and that of b the second, in both loops; the order matters for functions such as
// pow and atan2, and a swap in one loop would make the leftover elements differ from the rest.
#define QMT_BENCH_AVX2_F2_1(name, vec, scalar)                                             \
  void name(const void* a, const void* b, void* d, void*, int32_t n) {                     \
    const float* x = static_cast<const float*>(a);                                         \
    const float* z = static_cast<const float*>(b);                                         \
    float* y = static_cast<float*>(d);                                                     \
    int32_t i = 0;                                                                         \
    for (; i + 8 <= n; i += 8)                                                             \
      _mm256_storeu_ps(y + i, vec(_mm256_loadu_ps(x + i), _mm256_loadu_ps(z + i)));        \
    for (; i < n; ++i) y[i] = scalar(x[i], z[i]);                                          \
  }

// The double form of the two-source loop: both sources advance four elements per step, and the
// scalar loop picks up at the index where the vector loop stopped, so no element is skipped or
// computed twice.
#define QMT_BENCH_AVX2_D2_1(name, vec, scalar)                                             \
  void name(const void* a, const void* b, void* d, void*, int32_t n) {                     \
    const double* x = static_cast<const double*>(a);                                       \
    const double* z = static_cast<const double*>(b);                                       \
    double* y = static_cast<double*>(d);                                                   \
    int32_t i = 0;                                                                         \
    for (; i + 4 <= n; i += 4)                                                             \
      _mm256_storeu_pd(y + i, vec(_mm256_loadu_pd(x + i), _mm256_loadu_pd(z + i)));        \
    for (; i < n; ++i) y[i] = scalar(x[i], z[i]);                                          \
  }

// Shape 2_1_1: the exponent is the first element of the second source.
#define QMT_BENCH_AVX2_F2_1_1(name, vec, scalar)                                        \
  void name(const void* a, const void* b, void* d, void*, int32_t n) {                  \
    const float* x = static_cast<const float*>(a);                                      \
    const float e = *static_cast<const float*>(b);                                      \
    float* y = static_cast<float*>(d);                                                  \
    const __m256 ev = _mm256_set1_ps(e);                                                \
    int32_t i = 0;                                                                      \
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, vec(_mm256_loadu_ps(x + i), ev)); \
    for (; i < n; ++i) y[i] = scalar(x[i], e);                                          \
  }

// The double form with one exponent for the whole array. It is read before either loop, so b must
// point to at least one double even when n is 0, and later elements of b are not touched. The
// vector loop uses a copy in all four lanes, for example 2.5 as {2.5, 2.5, 2.5, 2.5}, made once
// outside the loop, while the scalar loop uses the plain value.
#define QMT_BENCH_AVX2_D2_1_1(name, vec, scalar)                                        \
  void name(const void* a, const void* b, void* d, void*, int32_t n) {                  \
    const double* x = static_cast<const double*>(a);                                    \
    const double e = *static_cast<const double*>(b);                                    \
    double* y = static_cast<double*>(d);                                                \
    const __m256d ev = _mm256_set1_pd(e);                                               \
    int32_t i = 0;                                                                      \
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, vec(_mm256_loadu_pd(x + i), ev)); \
    for (; i < n; ++i) y[i] = scalar(x[i], e);                                          \
  }
