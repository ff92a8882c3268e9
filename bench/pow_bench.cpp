// Pow and Powx: every export beside glibc's pow and powf in a loop, glibc's
// libmvec AVX2 routines (where glibc has libmvec: not on i386) and SLEEF's
// u10 AVX2 routines, at 1000, 100000 and 10^7 elements: bases uniform in
// [0.5, 8], exponents uniform in [-10, 10] (Powx: the first of them).
#include <immintrin.h>

#include <cmath>

#include "harness.h"
#include "vector_loops.h"

#ifdef QMTVM_HAVE_LIBMVEC
// libmvec's AVX2 entry points (vector function ABI names).
extern "C" __m256 _ZGVdN8vv_powf(__m256, __m256);
extern "C" __m256d _ZGVdN4vv_pow(__m256d, __m256d);
namespace {
QMT_BENCH_AVX2_F2_1(MvecPowF8, _ZGVdN8vv_powf, powf)
QMT_BENCH_AVX2_D2_1(MvecPowD4, _ZGVdN4vv_pow, pow)
QMT_BENCH_AVX2_F2_1_1(MvecPowxF8, _ZGVdN8vv_powf, powf)
QMT_BENCH_AVX2_D2_1_1(MvecPowxD4, _ZGVdN4vv_pow, pow)
}  // namespace
#endif

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

namespace {
QMT_BENCH_AVX2_F2_1(SleefPowF8, Sleef_powf8_u10avx2, Sleef_powf_u10)
QMT_BENCH_AVX2_D2_1(SleefPowD4, Sleef_powd4_u10avx2, Sleef_pow_u10)
QMT_BENCH_AVX2_F2_1_1(SleefPowxF8, Sleef_powf8_u10avx2, Sleef_powf_u10)
QMT_BENCH_AVX2_D2_1_1(SleefPowxD4, Sleef_powd4_u10avx2, Sleef_pow_u10)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  SetSizes({1000, 100000, 10000000});
  const std::vector<std::pair<double, double>> ranges = {{0.5, 8}, {-10, 10}};
  Group& pf = AddGroup("Pow", "32f", ranges);
  pf.Exports().Add("glibc powf", Kind::Libm, Loop2_1<float, powf>);
  Group& pd = AddGroup("Pow", "64f", ranges);
  pd.Exports().Add("glibc pow", Kind::Libm, Loop2_1<double, pow>);
  Group& xf = AddGroup("Powx", "32f", ranges);
  xf.Exports().Add("glibc powf", Kind::Libm, Loop2_1_1<float, powf>);
  Group& xd = AddGroup("Powx", "64f", ranges);
  xd.Exports().Add("glibc pow", Kind::Libm, Loop2_1_1<double, pow>);
  [[maybe_unused]] const bool avx2 = RequiresAvx2();
#ifdef QMTVM_HAVE_LIBMVEC
  pf.Add("libmvec powf AVX2", Kind::Vector, MvecPowF8, avx2);
  pd.Add("libmvec pow AVX2", Kind::Vector, MvecPowD4, avx2);
  xf.Add("libmvec powf AVX2", Kind::Vector, MvecPowxF8, avx2);
  xd.Add("libmvec pow AVX2", Kind::Vector, MvecPowxD4, avx2);
#endif
#ifdef QMTVM_HAVE_SLEEF
  pf.Add("SLEEF powf8_u10avx2", Kind::Vector, SleefPowF8, avx2);
  pd.Add("SLEEF powd4_u10avx2", Kind::Vector, SleefPowD4, avx2);
  xf.Add("SLEEF powf8_u10avx2", Kind::Vector, SleefPowxF8, avx2);
  xd.Add("SLEEF powd4_u10avx2", Kind::Vector, SleefPowxD4, avx2);
#endif
  return Main(argc, argv);
}
