// Sin, Cos, SinCos and Tan: every export beside glibc's sin, cos, sincos,
// tan (and the float forms) in a loop and SLEEF's AVX2 forms (u10: 1.0 ulp,
// u35: 3.5 ulp), at 1000 and 1000000 elements uniform in [-1e4, 1e4].
// glibc branches on the argument; at 1000 elements the branch predictor
// learns the repeated array, so those rows are optimistic for glibc (the
// exports and SLEEF do not branch per element). --threads N runs the
// exports with N threads.
#include <cmath>

#include "harness.h"

namespace {

// Fits a scalar function that returns nothing and writes two results through pointers to the
// contender signature. F is a template argument, so each instantiation is a separate function with
// the plain pointer type that Add takes. F's first pointer gets the array s and its second the
// array c, which for sincos means sine, then cosine. The second source has no name because a
// one-argument function does not read it.
template <class T, void (*F)(T, T*, T*)>
void SinCosLoop(const void* a, const void*, void* s, void* c, int32_t n) {
  // The arrays come untyped, so T must match the element type of the group the row is added to:
  // float for "32f", double for "64f".
  const T* x = static_cast<const T*>(a);
  T* sv = static_cast<T*>(s);
  T* cv = static_cast<T*>(c);
  // One call per element. A count of zero leaves both destinations untouched.
  for (int32_t i = 0; i < n; ++i) F(x[i], &sv[i], &cv[i]);
}

}  // namespace

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

#include "vector_loops.h"
namespace {
// Each line defines one contender: a vector routine and the scalar form with the same error bound,
// so the elements left over keep that bound. At 1000 elements the D4 loops make 250 vector calls
// and the F8 loops 125, and at 1000000 the division is exact too, so the scalar loop has nothing
// to do at either size. vector_peers.cpp makes functions of the same names; the unnamed namespaces
// keep the two sets apart at link time.
QMT_BENCH_AVX2_D1_1(SleefSinD4u10, Sleef_sind4_u10avx2, Sleef_sin_u10)
QMT_BENCH_AVX2_D1_1(SleefSinD4u35, Sleef_sind4_u35avx2, Sleef_sin_u35)
QMT_BENCH_AVX2_D1_1(SleefCosD4u10, Sleef_cosd4_u10avx2, Sleef_cos_u10)
QMT_BENCH_AVX2_D1_1(SleefCosD4u35, Sleef_cosd4_u35avx2, Sleef_cos_u35)
QMT_BENCH_AVX2_D1_1(SleefTanD4u10, Sleef_tand4_u10avx2, Sleef_tan_u10)
QMT_BENCH_AVX2_D1_1(SleefTanD4u35, Sleef_tand4_u35avx2, Sleef_tan_u35)
QMT_BENCH_AVX2_F1_1(SleefSinF8u10, Sleef_sinf8_u10avx2, Sleef_sinf_u10)
QMT_BENCH_AVX2_F1_1(SleefSinF8u35, Sleef_sinf8_u35avx2, Sleef_sinf_u35)
QMT_BENCH_AVX2_F1_1(SleefCosF8u10, Sleef_cosf8_u10avx2, Sleef_cosf_u10)
QMT_BENCH_AVX2_F1_1(SleefCosF8u35, Sleef_cosf8_u35avx2, Sleef_cosf_u35)
QMT_BENCH_AVX2_F1_1(SleefTanF8u10, Sleef_tanf8_u10avx2, Sleef_tanf_u10)
QMT_BENCH_AVX2_F1_1(SleefTanF8u35, Sleef_tanf8_u35avx2, Sleef_tanf_u35)

// SinCos: the vector form returns both results in one pair.
#define QMT_BENCH_SLEEF_SINCOS(name, T, N, VT, VPair, SPair, load, store, vec, scalar) \
  void name(const void* a, const void*, void* s, void* c, int32_t n) {                 \
    const T* x = static_cast<const T*>(a);                                              \
    T* sv = static_cast<T*>(s);                                                         \
    T* cv = static_cast<T*>(c);                                                         \
    int32_t i = 0;                                                                      \
    for (; i + N <= n; i += N) {                                                        \
      const VPair r = vec(load(x + i));                                                 \
      store(sv + i, r.x);                                                               \
      store(cv + i, r.y);                                                               \
    }                                                                                   \
    for (; i < n; ++i) {                                                                \
      const SPair r = scalar(x[i]);                                                     \
      sv[i] = r.x;                                                                      \
      cv[i] = r.y;                                                                      \
    }                                                                                   \
  }
QMT_BENCH_SLEEF_SINCOS(SleefSinCosD4u10, double, 4, __m256d, Sleef___m256d_2, Sleef_double2,
                       _mm256_loadu_pd, _mm256_storeu_pd, Sleef_sincosd4_u10avx2, Sleef_sincos_u10)
QMT_BENCH_SLEEF_SINCOS(SleefSinCosD4u35, double, 4, __m256d, Sleef___m256d_2, Sleef_double2,
                       _mm256_loadu_pd, _mm256_storeu_pd, Sleef_sincosd4_u35avx2, Sleef_sincos_u35)
QMT_BENCH_SLEEF_SINCOS(SleefSinCosF8u10, float, 8, __m256, Sleef___m256_2, Sleef_float2,
                       _mm256_loadu_ps, _mm256_storeu_ps, Sleef_sincosf8_u10avx2, Sleef_sincosf_u10)
QMT_BENCH_SLEEF_SINCOS(SleefSinCosF8u35, float, 8, __m256, Sleef___m256_2, Sleef_float2,
                       _mm256_loadu_ps, _mm256_storeu_ps, Sleef_sincosf8_u35avx2, Sleef_sincosf_u35)
}  // namespace
#endif

// Builds one group per function and element type, adds its rows, then hands over to Main. Each
// group gets the exports first, then glibc's scalar loop, then the SLEEF rows when the build has
// that library.
int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  // Shared by all eight groups, so the float and double rows of a function draw from the same
  // interval.
  const std::pair<double, double> range = {-1e4, 1e4};
  // The reference is used again in the SLEEF section, after seven more AddGroup calls, so it must
  // stay valid while groups are being added.
  Group& sf = AddGroup("Sin", "32f", {range});
  sf.Exports().Add("glibc sinf", Kind::Libm, Loop1_1<float, sinf>);
  Group& sd = AddGroup("Sin", "64f", {range});
  sd.Exports().Add("glibc sin", Kind::Libm, Loop1_1<double, sin>);
  Group& cf = AddGroup("Cos", "32f", {range});
  cf.Exports().Add("glibc cosf", Kind::Libm, Loop1_1<float, cosf>);
  Group& cd = AddGroup("Cos", "64f", {range});
  cd.Exports().Add("glibc cos", Kind::Libm, Loop1_1<double, cos>);
  Group& scf = AddGroup("SinCos", "32f", {range});
  // sincosf and sincos are GNU extensions with two outputs and no return value, so these two
  // groups need SinCosLoop where the others use Loop1_1.
  scf.Exports().Add("glibc sincosf", Kind::Libm, SinCosLoop<float, sincosf>);
  Group& scd = AddGroup("SinCos", "64f", {range});
  scd.Exports().Add("glibc sincos", Kind::Libm, SinCosLoop<double, sincos>);
  Group& tf = AddGroup("Tan", "32f", {range});
  tf.Exports().Add("glibc tanf", Kind::Libm, Loop1_1<float, tanf>);
  Group& td = AddGroup("Tan", "64f", {range});
  td.Exports().Add("glibc tan", Kind::Libm, Loop1_1<double, tan>);
#ifdef QMTVM_HAVE_SLEEF
  // Asked once and passed with each SLEEF row; the glibc rows carry no such condition.
  const bool avx2 = RequiresAvx2();
  // Contenders take void pointers, so the compiler cannot tell an F8 function from a D4 one. An F8
  // function added to a 64f group would still compile and would read doubles as floats.
  sf.Add("SLEEF sinf8_u10", Kind::Vector, SleefSinF8u10, avx2)
      .Add("SLEEF sinf8_u35", Kind::Vector, SleefSinF8u35, avx2);
  sd.Add("SLEEF sind4_u10", Kind::Vector, SleefSinD4u10, avx2)
      .Add("SLEEF sind4_u35", Kind::Vector, SleefSinD4u35, avx2);
  cf.Add("SLEEF cosf8_u10", Kind::Vector, SleefCosF8u10, avx2)
      .Add("SLEEF cosf8_u35", Kind::Vector, SleefCosF8u35, avx2);
  cd.Add("SLEEF cosd4_u10", Kind::Vector, SleefCosD4u10, avx2)
      .Add("SLEEF cosd4_u35", Kind::Vector, SleefCosD4u35, avx2);
  // These write two destinations: the pair's x, the sine, goes to the first and its y, the cosine,
  // to the second, in the same order as SinCosLoop.
  scf.Add("SLEEF sincosf8_u10", Kind::Vector, SleefSinCosF8u10, avx2)
      .Add("SLEEF sincosf8_u35", Kind::Vector, SleefSinCosF8u35, avx2);
  scd.Add("SLEEF sincosd4_u10", Kind::Vector, SleefSinCosD4u10, avx2)
      .Add("SLEEF sincosd4_u35", Kind::Vector, SleefSinCosD4u35, avx2);
  tf.Add("SLEEF tanf8_u10", Kind::Vector, SleefTanF8u10, avx2)
      .Add("SLEEF tanf8_u35", Kind::Vector, SleefTanF8u35, avx2);
  td.Add("SLEEF tand4_u10", Kind::Vector, SleefTanD4u10, avx2)
      .Add("SLEEF tand4_u35", Kind::Vector, SleefTanD4u35, avx2);
#endif
  // Called last, when all groups and rows are in place; its result becomes the exit status of the
  // process.
  return Main(argc, argv);
}
