// Ln and Log10: every export beside glibc's log, logf, log10 and log10f in
// a loop and SLEEF's u10 AVX2 routines, at 1000 and 1000000 positive
// inputs spread evenly over the binades of [2^-60, 2^60].
#include <cmath>

#include "harness.h"

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

#include "vector_loops.h"
namespace {
QMT_BENCH_AVX2_F1_1(SleefLogF8, Sleef_logf8_u10avx2, Sleef_logf_u10)
QMT_BENCH_AVX2_D1_1(SleefLogD4, Sleef_logd4_u10avx2, Sleef_log_u10)
QMT_BENCH_AVX2_F1_1(SleefLog10F8, Sleef_log10f8_u10avx2, Sleef_log10f_u10)
QMT_BENCH_AVX2_D1_1(SleefLog10D4, Sleef_log10d4_u10avx2, Sleef_log10_u10)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  const std::pair<double, double> range = {0x1p-60, 0x1p60};
  Group& lnf = AddGroup("Ln", "32f", {range}).LogUniform();
  lnf.Exports().Add("glibc logf", Kind::Libm, Loop1_1<float, logf>);
  Group& lnd = AddGroup("Ln", "64f", {range}).LogUniform();
  lnd.Exports().Add("glibc log", Kind::Libm, Loop1_1<double, log>);
  Group& lgf = AddGroup("Log10", "32f", {range}).LogUniform();
  lgf.Exports().Add("glibc log10f", Kind::Libm, Loop1_1<float, log10f>);
  Group& lgd = AddGroup("Log10", "64f", {range}).LogUniform();
  lgd.Exports().Add("glibc log10", Kind::Libm, Loop1_1<double, log10>);
#ifdef QMTVM_HAVE_SLEEF
  const bool avx2 = RequiresAvx2();
  lnf.Add("SLEEF logf8_u10avx2", Kind::Vector, SleefLogF8, avx2);
  lnd.Add("SLEEF logd4_u10avx2", Kind::Vector, SleefLogD4, avx2);
  lgf.Add("SLEEF log10f8_u10avx2", Kind::Vector, SleefLog10F8, avx2);
  lgd.Add("SLEEF log10d4_u10avx2", Kind::Vector, SleefLog10D4, avx2);
#endif
  return Main(argc, argv);
}
