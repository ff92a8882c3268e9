// Erf, Erfc, ErfInv: every export beside glibc's erf, erff, erfc, erfcf in
// a loop, SLEEF's erf u10 and erfc u15 AVX2 forms, and, for ErfInv (which
// glibc lacks), a loop of Giles' single-precision approximation (M. Giles,
// "Approximating the erfinv function", GPU Computing Gems, 2011), written
// here, in float and in double: about 4e-7 relative, so a yardstick of
// speed, not of accuracy. Inputs: Erf on [-6, 6], Erfc on [-6, 27]
// (double) or [-4, 10] (float), ErfInv on (-1, 1); 1000 and 1000000
// elements.
#include <cmath>

#include "harness.h"

namespace {

// Giles' approximation of erfinv (about 4e-7 relative in float arithmetic).
template <class T>
T GilesErfInv(T x) {
  T w = -std::log((T(1) - x) * (T(1) + x)), p;
  if (w < T(5)) {
    w = w - T(2.5);
    p = T(2.81022636e-08);
    p = T(3.43273939e-07) + p * w;
    p = T(-3.5233877e-06) + p * w;
    p = T(-4.39150654e-06) + p * w;
    p = T(0.00021858087) + p * w;
    p = T(-0.00125372503) + p * w;
    p = T(-0.00417768164) + p * w;
    p = T(0.246640727) + p * w;
    p = T(1.50140941) + p * w;
  } else {
    w = std::sqrt(w) - T(3);
    p = T(-0.000200214257);
    p = T(0.000100950558) + p * w;
    p = T(0.00134934322) + p * w;
    p = T(-0.00367342844) + p * w;
    p = T(0.00573950773) + p * w;
    p = T(-0.0076224613) + p * w;
    p = T(0.00943887047) + p * w;
    p = T(1.00167406) + p * w;
    p = T(2.83297682) + p * w;
  }
  return p * x;
}
float GilesErfInvF(float x) { return GilesErfInv<float>(x); }
double GilesErfInvD(double x) { return GilesErfInv<double>(x); }

}  // namespace

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>

#include "vector_loops.h"
namespace {
QMT_BENCH_AVX2_D1_1(SleefErfD4, Sleef_erfd4_u10avx2, Sleef_erf_u10)
QMT_BENCH_AVX2_F1_1(SleefErfF8, Sleef_erff8_u10avx2, Sleef_erff_u10)
QMT_BENCH_AVX2_D1_1(SleefErfcD4, Sleef_erfcd4_u15avx2, Sleef_erfc_u15)
QMT_BENCH_AVX2_F1_1(SleefErfcF8, Sleef_erfcf8_u15avx2, Sleef_erfcf_u15)
}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  Group& ef = AddGroup("Erf", "32f", {{-6, 6}});
  ef.Exports().Add("glibc erff", Kind::Libm, Loop1_1<float, erff>);
  Group& ed = AddGroup("Erf", "64f", {{-6, 6}});
  ed.Exports().Add("glibc erf", Kind::Libm, Loop1_1<double, erf>);
  Group& cf = AddGroup("Erfc", "32f", {{-4, 10}});
  cf.Exports().Add("glibc erfcf", Kind::Libm, Loop1_1<float, erfcf>);
  Group& cd = AddGroup("Erfc", "64f", {{-6, 27}});
  cd.Exports().Add("glibc erfc", Kind::Libm, Loop1_1<double, erfc>);
  AddGroup("ErfInv", "32f", {{-0.999999, 0.999999}})
      .Exports()
      .Add("Giles erfinv (float)", Kind::Libm, Loop1_1<float, GilesErfInvF>);
  AddGroup("ErfInv", "64f", {{-0.999999, 0.999999}})
      .Exports()
      .Add("Giles erfinv (double)", Kind::Libm, Loop1_1<double, GilesErfInvD>);
#ifdef QMTVM_HAVE_SLEEF
  const bool avx2 = RequiresAvx2();
  ef.Add("SLEEF erff8_u10avx2", Kind::Vector, SleefErfF8, avx2);
  ed.Add("SLEEF erfd4_u10avx2", Kind::Vector, SleefErfD4, avx2);
  cf.Add("SLEEF erfcf8_u15avx2", Kind::Vector, SleefErfcF8, avx2);
  cd.Add("SLEEF erfcd4_u15avx2", Kind::Vector, SleefErfcD4, avx2);
#endif
  return Main(argc, argv);
}
