// Ln and Log10: every export beside glibc's log, logf, log10 and log10f in
// a loop, glibc's libmvec AVX2 routines, SLEEF's u10 AVX2 routines and its
// u35 logf, at 1000, 100000 and 10^7 positive inputs spread evenly over
// the binades of [2^-60, 2^60].
#include <cmath>

#include <immintrin.h>

#include "harness.h"
#include "vector_loops.h"

#ifdef QMTVM_HAVE_LIBMVEC
// glibc's libmvec, AVX2 forms (libmvec.so).
extern "C" __m256 _ZGVdN8v_logf(__m256);
extern "C" __m256 _ZGVdN8v_log10f(__m256);
// In these vector ABI names d stands for AVX2, N for unmasked, the digit for the lanes and v for
// one vector argument. The declared types must agree with them: eight floats fill a __m256, four
// doubles a __m256d.
extern "C" __m256d _ZGVdN4v_log(__m256d);
extern "C" __m256d _ZGVdN4v_log10(__m256d);
namespace {
QMT_BENCH_AVX2_F1_1(MvecLogF8, _ZGVdN8v_logf, logf)
QMT_BENCH_AVX2_F1_1(MvecLog10F8, _ZGVdN8v_log10f, log10f)
QMT_BENCH_AVX2_D1_1(MvecLogD4, _ZGVdN4v_log, log)
QMT_BENCH_AVX2_D1_1(MvecLog10D4, _ZGVdN4v_log10, log10)
}  // namespace
#endif

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

namespace {
QMT_BENCH_AVX2_F1_1(SleefLogF8, Sleef_logf8_u10avx2, Sleef_logf_u10)
QMT_BENCH_AVX2_F1_1(SleefLogF8u35, Sleef_logf8_u35avx2, Sleef_logf_u35)
QMT_BENCH_AVX2_D1_1(SleefLogD4, Sleef_logd4_u10avx2, Sleef_log_u10)
QMT_BENCH_AVX2_F1_1(SleefLog10F8, Sleef_log10f8_u10avx2, Sleef_log10f_u10)
QMT_BENCH_AVX2_D1_1(SleefLog10D4, Sleef_log10d4_u10avx2, Sleef_log10_u10)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  // Applies to every group, so it comes before Main runs them. One array of 10^7 doubles takes 80
  // MB, one of 1000 takes 8 KB.
  SetSizes({1000, 100000, 10000000});
  // Both ends must be positive for LogUniform. Uniform over the values instead, about half of the
  // inputs would fall in the top binade, [2^59, 2^60].
  const std::pair<double, double> range = {0x1p-60, 0x1p60};
  // LogUniform returns the group itself, so the reference still names the one Main runs;
  // contenders added to a copy would be lost.
  Group& lnf = AddGroup("Ln", "32f", {range}).LogUniform();
  lnf.Exports().Add("glibc logf", Kind::Libm, Loop1_1<float, logf>);
  Group& lnd = AddGroup("Ln", "64f", {range}).LogUniform();
  lnd.Exports().Add("glibc log", Kind::Libm, Loop1_1<double, log>);
  Group& lgf = AddGroup("Log10", "32f", {range}).LogUniform();
  lgf.Exports().Add("glibc log10f", Kind::Libm, Loop1_1<float, log10f>);
  Group& lgd = AddGroup("Log10", "64f", {range}).LogUniform();
  lgd.Exports().Add("glibc log10", Kind::Libm, Loop1_1<double, log10>);
  // Unused when neither libmvec nor SLEEF is built in.
  [[maybe_unused]] const bool avx2 = RequiresAvx2();
#ifdef QMTVM_HAVE_LIBMVEC
  lnf.Add("libmvec logf (AVX2)", Kind::Vector, MvecLogF8, avx2);
  lnd.Add("libmvec log (AVX2)", Kind::Vector, MvecLogD4, avx2);
  lgf.Add("libmvec log10f (AVX2)", Kind::Vector, MvecLog10F8, avx2);
  lgd.Add("libmvec log10 (AVX2)", Kind::Vector, MvecLog10D4, avx2);
#endif
#ifdef QMTVM_HAVE_SLEEF
  lnf.Add("SLEEF logf8_u10avx2", Kind::Vector, SleefLogF8, avx2);
  // u35 allows 3.5 ulp of error against 1.0 for u10, so the two SLEEF rows differ in accuracy as
  // well as speed.
  lnf.Add("SLEEF logf8_u35avx2", Kind::Vector, SleefLogF8u35, avx2);
  lnd.Add("SLEEF logd4_u10avx2", Kind::Vector, SleefLogD4, avx2);
  lgf.Add("SLEEF log10f8_u10avx2", Kind::Vector, SleefLog10F8, avx2);
  lgd.Add("SLEEF log10d4_u10avx2", Kind::Vector, SleefLog10D4, avx2);
#endif
  return Main(argc, argv);
}
