// Complex Exp, Ln, Log10, Sqrt, Pow, Powx: every export beside glibc's
// cexp, clog, clog10, csqrt, cpow (and their float forms) in a loop, at 1000
// and 1000000 elements. SLEEF has no complex functions. Inputs: both parts
// uniform over [-87, 87] (float) and [-700, 700] (double) for Exp, over
// [-100, 100] for the others, so that no element is a special value; Pow
// and Powx: bases and exponents with both parts in [-4, 4] (Powx: the first
// exponent for the whole call).
//   taskset -c 2 build/bench/complex_bench --benchmark_repetitions=5
#include <cstdint>
#include <utility>
#include <vector>

#include "harness.h"

// glibc's C99 complex functions, declared with GCC's complex types (the C++
// <complex.h> maps to <complex> and hides them).
extern "C" {
__complex__ double cexp(__complex__ double);
__complex__ float cexpf(__complex__ float);
__complex__ double clog(__complex__ double);
__complex__ float clogf(__complex__ float);
__complex__ double clog10(__complex__ double);
__complex__ float clog10f(__complex__ float);
__complex__ double csqrt(__complex__ double);
__complex__ float csqrtf(__complex__ float);
__complex__ double cpow(__complex__ double, __complex__ double);
__complex__ float cpowf(__complex__ float, __complex__ float);
}

namespace {

// An element-wise loop over a C99 complex function; the arrays hold (re, im)
// pairs, the layout of the complex types.
template <class C, C (*F)(C)>
void ComplexLoop(const void* a, const void*, void* d, void*, int32_t n) {
  const C* x = static_cast<const C*>(a);
  C* y = static_cast<C*>(d);
  for (int32_t i = 0; i < n; ++i) y[i] = F(x[i]);
}

template <class C, C (*F)(C, C)>
void ComplexLoop2(const void* a, const void* b, void* d, void*, int32_t n) {
  const C* x = static_cast<const C*>(a);
  const C* w = static_cast<const C*>(b);
  C* y = static_cast<C*>(d);
  for (int32_t i = 0; i < n; ++i) y[i] = F(x[i], w[i]);
}
// The exponent of the whole call in b[0].
template <class C, C (*F)(C, C)>
void ComplexLoopX(const void* a, const void* b, void* d, void*, int32_t n) {
  const C* x = static_cast<const C*>(a);
  const C w = *static_cast<const C*>(b);
  C* y = static_cast<C*>(d);
  for (int32_t i = 0; i < n; ++i) y[i] = F(x[i], w);
}

using CD = __complex__ double;
using CF = __complex__ float;

}  // namespace

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  AddGroup("Exp", "32fc", {{-87, 87}}).Exports().Add("glibc cexpf", Kind::Libm, ComplexLoop<CF, cexpf>);
  AddGroup("Exp", "64fc", {{-700, 700}}).Exports().Add("glibc cexp", Kind::Libm, ComplexLoop<CD, cexp>);
  AddGroup("Ln", "32fc", {{-100, 100}}).Exports().Add("glibc clogf", Kind::Libm, ComplexLoop<CF, clogf>);
  AddGroup("Ln", "64fc", {{-100, 100}}).Exports().Add("glibc clog", Kind::Libm, ComplexLoop<CD, clog>);
  AddGroup("Log10", "32fc", {{-100, 100}}).Exports().Add("glibc clog10f", Kind::Libm, ComplexLoop<CF, clog10f>);
  AddGroup("Log10", "64fc", {{-100, 100}}).Exports().Add("glibc clog10", Kind::Libm, ComplexLoop<CD, clog10>);
  AddGroup("Sqrt", "32fc", {{-100, 100}}).Exports().Add("glibc csqrtf", Kind::Libm, ComplexLoop<CF, csqrtf>);
  AddGroup("Sqrt", "64fc", {{-100, 100}}).Exports().Add("glibc csqrt", Kind::Libm, ComplexLoop<CD, csqrt>);
  const std::vector<std::pair<double, double>> pow = {{-4, 4}, {-4, 4}};
  AddGroup("Pow", "32fc", pow).Exports().Add("glibc cpowf", Kind::Libm, ComplexLoop2<CF, cpowf>);
  AddGroup("Pow", "64fc", pow).Exports().Add("glibc cpow", Kind::Libm, ComplexLoop2<CD, cpow>);
  AddGroup("Powx", "32fc", pow).Exports().Add("glibc cpowf", Kind::Libm, ComplexLoopX<CF, cpowf>);
  AddGroup("Powx", "64fc", pow).Exports().Add("glibc cpow", Kind::Libm, ComplexLoopX<CD, cpow>);
  return Main(argc, argv);
}
