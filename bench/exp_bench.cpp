// Exp: every Exp export beside glibc's exp/expf in a loop, glibc's libmvec
// AVX2 routines and SLEEF's u10 AVX2 vector routines (SLEEF has no u35
// exp), at 1000, 100000 and 10^7 elements. Inputs are uniform over the
// ordinary range of each type ([-87, 87] for float, [-700, 700] for
// double), so no element takes a special path.
//   taskset -c 2 build/bench/exp_bench --benchmark_repetitions=5
#include <cmath>

#include <immintrin.h>

#include "harness.h"
#include "vector_loops.h"

#ifdef QMTVM_HAVE_LIBMVEC
// glibc's libmvec, AVX2 forms (libmvec.so).
extern "C" __m256 _ZGVdN8v_expf(__m256);
extern "C" __m256d _ZGVdN4v_exp(__m256d);
namespace {
QMT_BENCH_AVX2_F1_1(MvecExpF8, _ZGVdN8v_expf, expf)
QMT_BENCH_AVX2_D1_1(MvecExpD4, _ZGVdN4v_exp, exp)
}  // namespace
#endif

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

namespace {
QMT_BENCH_AVX2_F1_1(SleefExpF8, Sleef_expf8_u10avx2, Sleef_expf_u10)
QMT_BENCH_AVX2_D1_1(SleefExpD4, Sleef_expd4_u10avx2, Sleef_exp_u10)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  SetSizes({1000, 100000, 10000000});
  Group& f = AddGroup("Exp", "32f", {{-87, 87}});
  f.Exports().Add("glibc expf", Kind::Libm, Loop1_1<float, expf>);
  Group& d = AddGroup("Exp", "64f", {{-700, 700}});
  d.Exports().Add("glibc exp", Kind::Libm, Loop1_1<double, exp>);
#ifdef QMTVM_HAVE_LIBMVEC
  f.Add("libmvec expf (AVX2)", Kind::Vector, MvecExpF8, RequiresAvx2());
  d.Add("libmvec exp (AVX2)", Kind::Vector, MvecExpD4, RequiresAvx2());
#endif
#ifdef QMTVM_HAVE_SLEEF
  f.Add("SLEEF expf8_u10avx2", Kind::Vector, SleefExpF8, RequiresAvx2());
  d.Add("SLEEF expd4_u10avx2", Kind::Vector, SleefExpD4, RequiresAvx2());
#endif
  return Main(argc, argv);
}
