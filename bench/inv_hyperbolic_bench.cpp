// Acosh, Asinh and Atanh: every export beside glibc's acosh, asinh, atanh
// (and the float forms) in a loop and SLEEF's u10 AVX2 routines, at 1000
// and 1000000 elements. The inputs of each function are uniform over one
// interval that reaches both ways of the float kernels and every path of
// the double ones: Acosh [1, 10] (the series near one, the logarithm; for
// float, a block of four above 4 takes the four-lane path), Asinh
// [-10, 10], Atanh [-0.9999, 0.9999].
#include <cmath>

#include "harness.h"

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

#include "vector_loops.h"
namespace {
QMT_BENCH_AVX2_F1_1(SleefAcoshF8, Sleef_acoshf8_u10avx2, Sleef_acoshf_u10)
QMT_BENCH_AVX2_D1_1(SleefAcoshD4, Sleef_acoshd4_u10avx2, Sleef_acosh_u10)
QMT_BENCH_AVX2_F1_1(SleefAsinhF8, Sleef_asinhf8_u10avx2, Sleef_asinhf_u10)
QMT_BENCH_AVX2_D1_1(SleefAsinhD4, Sleef_asinhd4_u10avx2, Sleef_asinh_u10)
QMT_BENCH_AVX2_F1_1(SleefAtanhF8, Sleef_atanhf8_u10avx2, Sleef_atanhf_u10)
QMT_BENCH_AVX2_D1_1(SleefAtanhD4, Sleef_atanhd4_u10avx2, Sleef_atanh_u10)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  const std::pair<double, double> acosh = {1, 10}, asinh = {-10, 10}, atanh = {-0.9999, 0.9999};
  Group& acf = AddGroup("Acosh", "32f", {acosh});
  acf.Exports().Add("glibc acoshf", Kind::Libm, Loop1_1<float, acoshf>);
  Group& acd = AddGroup("Acosh", "64f", {acosh});
  acd.Exports().Add("glibc acosh", Kind::Libm, Loop1_1<double, ::acosh>);
  Group& asf = AddGroup("Asinh", "32f", {asinh});
  asf.Exports().Add("glibc asinhf", Kind::Libm, Loop1_1<float, asinhf>);
  Group& asd = AddGroup("Asinh", "64f", {asinh});
  asd.Exports().Add("glibc asinh", Kind::Libm, Loop1_1<double, ::asinh>);
  Group& atf = AddGroup("Atanh", "32f", {atanh});
  atf.Exports().Add("glibc atanhf", Kind::Libm, Loop1_1<float, atanhf>);
  Group& atd = AddGroup("Atanh", "64f", {atanh});
  atd.Exports().Add("glibc atanh", Kind::Libm, Loop1_1<double, ::atanh>);
#ifdef QMTVM_HAVE_SLEEF
  const bool avx2 = RequiresAvx2();
  acf.Add("SLEEF acoshf8_u10avx2", Kind::Vector, SleefAcoshF8, avx2);
  acd.Add("SLEEF acoshd4_u10avx2", Kind::Vector, SleefAcoshD4, avx2);
  asf.Add("SLEEF asinhf8_u10avx2", Kind::Vector, SleefAsinhF8, avx2);
  asd.Add("SLEEF asinhd4_u10avx2", Kind::Vector, SleefAsinhD4, avx2);
  atf.Add("SLEEF atanhf8_u10avx2", Kind::Vector, SleefAtanhF8, avx2);
  atd.Add("SLEEF atanhd4_u10avx2", Kind::Vector, SleefAtanhD4, avx2);
#endif
  return Main(argc, argv);
}
