// Asin, Acos, Atan and Atan2: every export beside glibc's asin, acos, atan,
// atan2 (and the float forms) in a loop and SLEEF's AVX2 forms (u10: 1.0
// ulp, u35: 3.5 ulp), at 1000 and 1000000 elements: Asin and Acos uniform
// in [-1, 1], Atan in [-10, 10], Atan2 both sources in [-10, 10]. glibc and
// the double kernels branch on the argument; at 1000 elements the branch
// predictor learns the repeated array, so those rows are optimistic for the
// branching code. --threads N runs the exports with N threads.
#include <cmath>

#include "harness.h"

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

#include "vector_loops.h"
namespace {
QMT_BENCH_AVX2_D1_1(SleefAsinD4u10, Sleef_asind4_u10avx2, Sleef_asin_u10)
QMT_BENCH_AVX2_D1_1(SleefAsinD4u35, Sleef_asind4_u35avx2, Sleef_asin_u35)
QMT_BENCH_AVX2_D1_1(SleefAcosD4u10, Sleef_acosd4_u10avx2, Sleef_acos_u10)
QMT_BENCH_AVX2_D1_1(SleefAcosD4u35, Sleef_acosd4_u35avx2, Sleef_acos_u35)
QMT_BENCH_AVX2_D1_1(SleefAtanD4u10, Sleef_atand4_u10avx2, Sleef_atan_u10)
QMT_BENCH_AVX2_D1_1(SleefAtanD4u35, Sleef_atand4_u35avx2, Sleef_atan_u35)
QMT_BENCH_AVX2_D2_1(SleefAtan2D4u10, Sleef_atan2d4_u10avx2, Sleef_atan2_u10)
QMT_BENCH_AVX2_D2_1(SleefAtan2D4u35, Sleef_atan2d4_u35avx2, Sleef_atan2_u35)
QMT_BENCH_AVX2_F1_1(SleefAsinF8u10, Sleef_asinf8_u10avx2, Sleef_asinf_u10)
QMT_BENCH_AVX2_F1_1(SleefAsinF8u35, Sleef_asinf8_u35avx2, Sleef_asinf_u35)
QMT_BENCH_AVX2_F1_1(SleefAcosF8u10, Sleef_acosf8_u10avx2, Sleef_acosf_u10)
QMT_BENCH_AVX2_F1_1(SleefAcosF8u35, Sleef_acosf8_u35avx2, Sleef_acosf_u35)
QMT_BENCH_AVX2_F1_1(SleefAtanF8u10, Sleef_atanf8_u10avx2, Sleef_atanf_u10)
QMT_BENCH_AVX2_F1_1(SleefAtanF8u35, Sleef_atanf8_u35avx2, Sleef_atanf_u35)
QMT_BENCH_AVX2_F2_1(SleefAtan2F8u10, Sleef_atan2f8_u10avx2, Sleef_atan2f_u10)
QMT_BENCH_AVX2_F2_1(SleefAtan2F8u35, Sleef_atan2f8_u35avx2, Sleef_atan2f_u35)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  const std::pair<double, double> unit = {-1, 1}, ten = {-10, 10};
  Group& asf = AddGroup("Asin", "32f", {unit});
  asf.Exports().Add("glibc asinf", Kind::Libm, Loop1_1<float, asinf>);
  Group& asd = AddGroup("Asin", "64f", {unit});
  asd.Exports().Add("glibc asin", Kind::Libm, Loop1_1<double, asin>);
  Group& acf = AddGroup("Acos", "32f", {unit});
  acf.Exports().Add("glibc acosf", Kind::Libm, Loop1_1<float, acosf>);
  Group& acd = AddGroup("Acos", "64f", {unit});
  acd.Exports().Add("glibc acos", Kind::Libm, Loop1_1<double, acos>);
  Group& atf = AddGroup("Atan", "32f", {ten});
  atf.Exports().Add("glibc atanf", Kind::Libm, Loop1_1<float, atanf>);
  Group& atd = AddGroup("Atan", "64f", {ten});
  atd.Exports().Add("glibc atan", Kind::Libm, Loop1_1<double, atan>);
  Group& a2f = AddGroup("Atan2", "32f", {ten, ten});
  a2f.Exports().Add("glibc atan2f", Kind::Libm, Loop2_1<float, atan2f>);
  Group& a2d = AddGroup("Atan2", "64f", {ten, ten});
  a2d.Exports().Add("glibc atan2", Kind::Libm, Loop2_1<double, atan2>);
#ifdef QMTVM_HAVE_SLEEF
  const bool avx2 = RequiresAvx2();
  asf.Add("SLEEF asinf8_u10", Kind::Vector, SleefAsinF8u10, avx2)
      .Add("SLEEF asinf8_u35", Kind::Vector, SleefAsinF8u35, avx2);
  asd.Add("SLEEF asind4_u10", Kind::Vector, SleefAsinD4u10, avx2)
      .Add("SLEEF asind4_u35", Kind::Vector, SleefAsinD4u35, avx2);
  acf.Add("SLEEF acosf8_u10", Kind::Vector, SleefAcosF8u10, avx2)
      .Add("SLEEF acosf8_u35", Kind::Vector, SleefAcosF8u35, avx2);
  acd.Add("SLEEF acosd4_u10", Kind::Vector, SleefAcosD4u10, avx2)
      .Add("SLEEF acosd4_u35", Kind::Vector, SleefAcosD4u35, avx2);
  atf.Add("SLEEF atanf8_u10", Kind::Vector, SleefAtanF8u10, avx2)
      .Add("SLEEF atanf8_u35", Kind::Vector, SleefAtanF8u35, avx2);
  atd.Add("SLEEF atand4_u10", Kind::Vector, SleefAtanD4u10, avx2)
      .Add("SLEEF atand4_u35", Kind::Vector, SleefAtanD4u35, avx2);
  a2f.Add("SLEEF atan2f8_u10", Kind::Vector, SleefAtan2F8u10, avx2)
      .Add("SLEEF atan2f8_u35", Kind::Vector, SleefAtan2F8u35, avx2);
  a2d.Add("SLEEF atan2d4_u10", Kind::Vector, SleefAtan2D4u10, avx2)
      .Add("SLEEF atan2d4_u35", Kind::Vector, SleefAtan2D4u35, avx2);
#endif
  return Main(argc, argv);
}
