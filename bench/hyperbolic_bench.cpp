// Sinh, Cosh, Tanh: every export beside glibc's sinh, cosh, tanh (and the
// float forms) in a loop and SLEEF's u10 AVX2 routines, at 1000 and 1000000
// elements uniform over the ordinary range of each function and type
// (Sinh, Cosh: [-88, 88] float, [-700, 700] double; Tanh: [-9, 9] float,
// [-19, 19] double), so no element takes a special path.
#include <cmath>

#include "harness.h"

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

#include "vector_loops.h"
namespace {
QMT_BENCH_AVX2_F1_1(SleefSinhF8, Sleef_sinhf8_u10avx2, Sleef_sinhf_u10)
QMT_BENCH_AVX2_D1_1(SleefSinhD4, Sleef_sinhd4_u10avx2, Sleef_sinh_u10)
QMT_BENCH_AVX2_F1_1(SleefCoshF8, Sleef_coshf8_u10avx2, Sleef_coshf_u10)
QMT_BENCH_AVX2_D1_1(SleefCoshD4, Sleef_coshd4_u10avx2, Sleef_cosh_u10)
QMT_BENCH_AVX2_F1_1(SleefTanhF8, Sleef_tanhf8_u10avx2, Sleef_tanhf_u10)
QMT_BENCH_AVX2_D1_1(SleefTanhD4, Sleef_tanhd4_u10avx2, Sleef_tanh_u10)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  Group& shf = AddGroup("Sinh", "32f", {{-88, 88}});
  shf.Exports().Add("glibc sinhf", Kind::Libm, Loop1_1<float, sinhf>);
  Group& shd = AddGroup("Sinh", "64f", {{-700, 700}});
  shd.Exports().Add("glibc sinh", Kind::Libm, Loop1_1<double, sinh>);
  Group& chf = AddGroup("Cosh", "32f", {{-88, 88}});
  chf.Exports().Add("glibc coshf", Kind::Libm, Loop1_1<float, coshf>);
  Group& chd = AddGroup("Cosh", "64f", {{-700, 700}});
  chd.Exports().Add("glibc cosh", Kind::Libm, Loop1_1<double, cosh>);
  Group& thf = AddGroup("Tanh", "32f", {{-9, 9}});
  thf.Exports().Add("glibc tanhf", Kind::Libm, Loop1_1<float, tanhf>);
  Group& thd = AddGroup("Tanh", "64f", {{-19, 19}});
  thd.Exports().Add("glibc tanh", Kind::Libm, Loop1_1<double, tanh>);
#ifdef QMTVM_HAVE_SLEEF
  const bool avx2 = RequiresAvx2();
  shf.Add("SLEEF sinhf8_u10avx2", Kind::Vector, SleefSinhF8, avx2);
  shd.Add("SLEEF sinhd4_u10avx2", Kind::Vector, SleefSinhD4, avx2);
  chf.Add("SLEEF coshf8_u10avx2", Kind::Vector, SleefCoshF8, avx2);
  chd.Add("SLEEF coshd4_u10avx2", Kind::Vector, SleefCoshD4, avx2);
  thf.Add("SLEEF tanhf8_u10avx2", Kind::Vector, SleefTanhF8, avx2);
  thd.Add("SLEEF tanhd4_u10avx2", Kind::Vector, SleefTanhD4, avx2);
#endif
  return Main(argc, argv);
}
