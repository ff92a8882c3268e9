// Complex Cos, Sin, Tan, Cosh, Sinh, Tanh and their inverses: every export
// beside glibc's ccos ... catanh (and their float forms) in a loop, at 1000
// and 1000000 elements. SLEEF has no complex functions. Inputs: both parts
// uniform over [-20, 20] (results inside the range and not saturated), for
// the inverses over [-4, 4] (both sides of every branch point).
//   taskset -c 2 build/bench/complex_trig_bench --benchmark_repetitions=5
#include <cstdint>

#include "harness.h"

// glibc's C99 complex functions, declared with GCC's complex types (the C++
// <complex.h> maps to <complex> and hides them).
extern "C" {
// The C linkage makes each declaration name glibc's own symbol. The signatures matter as well:
// each function is passed below as a template argument of Loop1_1 with CF or CD as the element
// type, so its parameter and result must both be that one type.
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
// The inverses return finite complex values where the real functions have no result, such as
// acos(2), so their inputs need not stay within [-1, 1].
__complex__ double cacos(__complex__ double);
__complex__ float cacosf(__complex__ float);
__complex__ double casin(__complex__ double);
__complex__ float casinf(__complex__ float);
__complex__ double catan(__complex__ double);
__complex__ float catanf(__complex__ float);
__complex__ double cacosh(__complex__ double);
__complex__ float cacoshf(__complex__ float);
__complex__ double casinh(__complex__ double);
__complex__ float casinhf(__complex__ float);
__complex__ double catanh(__complex__ double);
__complex__ float catanhf(__complex__ float);
}

using CD = __complex__ double;
using CF = __complex__ float;

// Registers one group per function and element type, then hands the command line to Main. The
// braces around each interval make a list with one entry, because all of these functions take one
// source.
int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  // The type string and the template argument must change together: "32fc" goes with CF (8 bytes
  // an element) and "64fc" with CD (16 bytes), and the compiler can't check the string against the
  // type. The size of a cosine grows as e^|y|/2 with the imaginary part y, so at 20 it is about
  // 2.4e8, far below the float limit of about 3.4e38.
  AddGroup("Cos", "32fc", {{-20, 20}}).Exports().Add("glibc ccosf", Kind::Libm, Loop1_1<CF, ccosf>);
  AddGroup("Cos", "64fc", {{-20, 20}}).Exports().Add("glibc ccos", Kind::Libm, Loop1_1<CD, ccos>);
  AddGroup("Sin", "32fc", {{-20, 20}}).Exports().Add("glibc csinf", Kind::Libm, Loop1_1<CF, csinf>);
  AddGroup("Sin", "64fc", {{-20, 20}}).Exports().Add("glibc csin", Kind::Libm, Loop1_1<CD, csin>);
  AddGroup("Tan", "32fc", {{-20, 20}}).Exports().Add("glibc ctanf", Kind::Libm, Loop1_1<CF, ctanf>);
  AddGroup("Tan", "64fc", {{-20, 20}}).Exports().Add("glibc ctan", Kind::Libm, Loop1_1<CD, ctan>);
  // Here the real part drives the growth instead: cosh(20) is also about 2.4e8.
  AddGroup("Cosh", "32fc", {{-20, 20}}).Exports().Add("glibc ccoshf", Kind::Libm, Loop1_1<CF, ccoshf>);
  AddGroup("Cosh", "64fc", {{-20, 20}}).Exports().Add("glibc ccosh", Kind::Libm, Loop1_1<CD, ccosh>);
  AddGroup("Sinh", "32fc", {{-20, 20}}).Exports().Add("glibc csinhf", Kind::Libm, Loop1_1<CF, csinhf>);
  AddGroup("Sinh", "64fc", {{-20, 20}}).Exports().Add("glibc csinh", Kind::Libm, Loop1_1<CD, csinh>);
  AddGroup("Tanh", "32fc", {{-20, 20}}).Exports().Add("glibc ctanhf", Kind::Libm, Loop1_1<CF, ctanhf>);
  AddGroup("Tanh", "64fc", {{-20, 20}}).Exports().Add("glibc ctanh", Kind::Libm, Loop1_1<CD, ctanh>);
  // The branch points are at 1 and -1 for Acos, Asin, Acosh and Atanh, and at i and -i for Atan
  // and Asinh; the square from -4 to 4 in both parts surrounds them all.
  AddGroup("Acos", "32fc", {{-4, 4}}).Exports().Add("glibc cacosf", Kind::Libm, Loop1_1<CF, cacosf>);
  AddGroup("Acos", "64fc", {{-4, 4}}).Exports().Add("glibc cacos", Kind::Libm, Loop1_1<CD, cacos>);
  AddGroup("Asin", "32fc", {{-4, 4}}).Exports().Add("glibc casinf", Kind::Libm, Loop1_1<CF, casinf>);
  AddGroup("Asin", "64fc", {{-4, 4}}).Exports().Add("glibc casin", Kind::Libm, Loop1_1<CD, casin>);
  AddGroup("Atan", "32fc", {{-4, 4}}).Exports().Add("glibc catanf", Kind::Libm, Loop1_1<CF, catanf>);
  AddGroup("Atan", "64fc", {{-4, 4}}).Exports().Add("glibc catan", Kind::Libm, Loop1_1<CD, catan>);
  AddGroup("Acosh", "32fc", {{-4, 4}}).Exports().Add("glibc cacoshf", Kind::Libm, Loop1_1<CF, cacoshf>);
  AddGroup("Acosh", "64fc", {{-4, 4}}).Exports().Add("glibc cacosh", Kind::Libm, Loop1_1<CD, cacosh>);
  AddGroup("Asinh", "32fc", {{-4, 4}}).Exports().Add("glibc casinhf", Kind::Libm, Loop1_1<CF, casinhf>);
  AddGroup("Asinh", "64fc", {{-4, 4}}).Exports().Add("glibc casinh", Kind::Libm, Loop1_1<CD, casinh>);
  AddGroup("Atanh", "32fc", {{-4, 4}}).Exports().Add("glibc catanhf", Kind::Libm, Loop1_1<CF, catanhf>);
  AddGroup("Atanh", "64fc", {{-4, 4}}).Exports().Add("glibc catanh", Kind::Libm, Loop1_1<CD, catanh>);
  // New groups belong above this line, as nothing after the return runs.
  return Main(argc, argv);
}
