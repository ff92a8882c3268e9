// Complex Cos, Sin, Tan, Cosh, Sinh, Tanh: every export beside glibc's
// ccos, csin, ctan, ccosh, csinh, ctanh (and their float forms) in a loop,
// at 1000 and 1000000 elements. SLEEF has no complex functions. Inputs: both
// parts uniform over [-20, 20] (results inside the range and not saturated).
//   taskset -c 2 build/bench/complex_trig_bench --benchmark_repetitions=5
#include <cstdint>

#include "harness.h"

// glibc's C99 complex functions, declared with GCC's complex types (the C++
// <complex.h> maps to <complex> and hides them).
extern "C" {
__complex__ double ccos(__complex__ double);
__complex__ float ccosf(__complex__ float);
__complex__ double csin(__complex__ double);
__complex__ float csinf(__complex__ float);
__complex__ double ctan(__complex__ double);
__complex__ float ctanf(__complex__ float);
__complex__ double ccosh(__complex__ double);
__complex__ float ccoshf(__complex__ float);
__complex__ double csinh(__complex__ double);
__complex__ float csinhf(__complex__ float);
__complex__ double ctanh(__complex__ double);
__complex__ float ctanhf(__complex__ float);
}

using CD = __complex__ double;
using CF = __complex__ float;

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  AddGroup("Cos", "32fc", {{-20, 20}}).Exports().Add("glibc ccosf", Kind::Libm, Loop1_1<CF, ccosf>);
  AddGroup("Cos", "64fc", {{-20, 20}}).Exports().Add("glibc ccos", Kind::Libm, Loop1_1<CD, ccos>);
  AddGroup("Sin", "32fc", {{-20, 20}}).Exports().Add("glibc csinf", Kind::Libm, Loop1_1<CF, csinf>);
  AddGroup("Sin", "64fc", {{-20, 20}}).Exports().Add("glibc csin", Kind::Libm, Loop1_1<CD, csin>);
  AddGroup("Tan", "32fc", {{-20, 20}}).Exports().Add("glibc ctanf", Kind::Libm, Loop1_1<CF, ctanf>);
  AddGroup("Tan", "64fc", {{-20, 20}}).Exports().Add("glibc ctan", Kind::Libm, Loop1_1<CD, ctan>);
  AddGroup("Cosh", "32fc", {{-20, 20}}).Exports().Add("glibc ccoshf", Kind::Libm, Loop1_1<CF, ccoshf>);
  AddGroup("Cosh", "64fc", {{-20, 20}}).Exports().Add("glibc ccosh", Kind::Libm, Loop1_1<CD, ccosh>);
  AddGroup("Sinh", "32fc", {{-20, 20}}).Exports().Add("glibc csinhf", Kind::Libm, Loop1_1<CF, csinhf>);
  AddGroup("Sinh", "64fc", {{-20, 20}}).Exports().Add("glibc csinh", Kind::Libm, Loop1_1<CD, csinh>);
  AddGroup("Tanh", "32fc", {{-20, 20}}).Exports().Add("glibc ctanhf", Kind::Libm, Loop1_1<CF, ctanhf>);
  AddGroup("Tanh", "64fc", {{-20, 20}}).Exports().Add("glibc ctanh", Kind::Libm, Loop1_1<CD, ctanh>);
  return Main(argc, argv);
}
