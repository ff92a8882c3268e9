// Every export of the table beside its peers, at 1000, 100000 and 10^7
// elements, single-threaded and with the library's default thread count
// (the dispatch of a caller that never sets it):
//   - the scalar loop: glibc's function called once per element (this file
//     is built with -O2 -march=native -fno-builtin, so that each element is
//     one call of glibc's routine, not the compiler's inline sequence), or
//     the plain expression where glibc has no such function (1/x, a/b,
//     1/sqrt(x), 1/cbrt(x), Giles' erfinv);
//   - the vector peers: glibc's libmvec AVX2 entry points and SLEEF's AVX2
//     routines (u10 and u35, or their only bound) where they have the
//     function (vector_peers.cpp, behind the CPU check), and for Inv, Div,
//     Sqrt and InvSqrt the same plain loop vectorised by GCC;
//   - memcpy of the same bytes for Inv, Div, Sqrt, InvSqrt and the rounding
//     family, the limit of any element-wise routine.
// Groups come from the export registry: an export without a row below is
// timed too, on inputs in [0.5, 2], against no peer. Each row's inputs are
// uniform over (or, "log", spread evenly over the binades of) an interval
// where no element takes a special path.
//
//   build/bench/all_bench --pin=3 --benchmark_repetitions=3 --markdown=speed.md
//   build/bench/all_bench --exports='Exp_32f' --sizes=1e5 --no-dispatch
//
// glibc branches on the argument in several functions; at 1000 elements
// the branch predictor learns the repeated array, so those rows flatter
// glibc.
#include <math.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "registry.h"
#include "vector_peers.h"

// glibc's C99 complex functions, declared with GCC's complex types (the C++
// <complex.h> maps to <complex> and hides them).
using CD = __complex__ double;
using CF = __complex__ float;
extern "C" {
#define QMT_DECLARE_COMPLEX(fn) CD c##fn(CD); CF c##fn##f(CF);
QMT_DECLARE_COMPLEX(exp) QMT_DECLARE_COMPLEX(log) QMT_DECLARE_COMPLEX(log10)
QMT_DECLARE_COMPLEX(sqrt) QMT_DECLARE_COMPLEX(cos) QMT_DECLARE_COMPLEX(sin)
QMT_DECLARE_COMPLEX(tan) QMT_DECLARE_COMPLEX(cosh) QMT_DECLARE_COMPLEX(sinh)
QMT_DECLARE_COMPLEX(tanh) QMT_DECLARE_COMPLEX(acos) QMT_DECLARE_COMPLEX(asin)
QMT_DECLARE_COMPLEX(atan) QMT_DECLARE_COMPLEX(acosh) QMT_DECLARE_COMPLEX(asinh)
QMT_DECLARE_COMPLEX(atanh)
#undef QMT_DECLARE_COMPLEX
CD cpow(CD, CD);
CF cpowf(CF, CF);
}

namespace divsqrtbench {
void VecInvF(const float* a, const float* b, float* y, int64_t n);
void VecInvD(const double* a, const double* b, double* y, int64_t n);
void VecDivF(const float* a, const float* b, float* y, int64_t n);
void VecDivD(const double* a, const double* b, double* y, int64_t n);
void VecSqrtF(const float* a, const float* b, float* y, int64_t n);
void VecSqrtD(const double* a, const double* b, double* y, int64_t n);
void VecInvSqrtF(const float* a, const float* b, float* y, int64_t n);
void VecInvSqrtD(const double* a, const double* b, double* y, int64_t n);
}  // namespace divsqrtbench

namespace {

using qmtvm::bench::Routine;

float InvF(float x) { return 1.0f / x; }
double InvD(double x) { return 1.0 / x; }
float DivF(float a, float b) { return a / b; }
double DivD(double a, double b) { return a / b; }
float InvSqrtF(float x) { return 1.0f / sqrtf(x); }
double InvSqrtD(double x) { return 1.0 / sqrt(x); }
float InvCbrtF(float x) { return 1.0f / cbrtf(x); }
double InvCbrtD(double x) { return 1.0 / cbrt(x); }

// Giles' approximation of erfinv (M. Giles, "Approximating the erfinv
// function", GPU Computing Gems, 2011; about 4e-7 relative in float): a
// yardstick of speed where glibc has no erfinv, not of accuracy.
template <class T>
T GilesErfInv(T x) {
  T w = -log((T(1) - x) * (T(1) + x)), p;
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
    w = sqrt(w) - T(3);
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

template <class T, void (*F)(T, T*, T*)>
void SinCosLoop(const void* a, const void*, void* s, void* c, int32_t n) {
  const T* x = static_cast<const T*>(a);
  T* sv = static_cast<T*>(s);
  T* cv = static_cast<T*>(c);
  for (int32_t i = 0; i < n; ++i) F(x[i], &sv[i], &cv[i]);
}
// The export's first destination is the whole part, the second the fraction.
template <class T, T (*F)(T, T*)>
void ModfLoop(const void* a, const void*, void* whole, void* frac, int32_t n) {
  const T* x = static_cast<const T*>(a);
  T* w = static_cast<T*>(whole);
  T* f = static_cast<T*>(frac);
  for (int32_t i = 0; i < n; ++i) f[i] = F(x[i], &w[i]);
}
template <class T, void (*F)(const T*, const T*, T*, int64_t)>
void Vectorised(const void* a, const void* b, void* d, void*, int32_t n) {
  F(static_cast<const T*>(a), static_cast<const T*>(b), static_cast<T*>(d), n);
}
template <class T>
void Memcpy(const void* a, const void*, void* d, void*, int32_t n) {
  std::memcpy(d, a, static_cast<size_t>(n) * sizeof(T));
}

using Range = std::pair<double, double>;
struct Row {
  const char* function;
  const char* type;
  std::vector<Range> ranges;  // one per source; Powx: the exponent is the second's first
  bool logUniform;
  const char* loopName;
  Routine loop;
  const char* vectorisedName = nullptr;  // the loop vectorised by GCC (-O3)
  Routine vectorised = nullptr;
  bool copy = false;
};

using qmtvm::bench::Loop1_1;
using qmtvm::bench::Loop2_1;
using qmtvm::bench::Loop2_1_1;
constexpr bool kLog = true, kLinear = false;
const Range kExp32{-87, 87}, kExp64{-700, 700}, kPositive{0x1p-60, 0x1p60}, kTrig{-1e4, 1e4},
    kUnit{-1, 1}, kTen{-10, 10}, kRounding{-1000, 1000}, kRoots{-1e6, 1e6};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Exp, Ln, Log10, Pow, Powx
      {"Exp", "32f", {kExp32}, kLinear, "glibc expf", Loop1_1<float, expf>},
      {"Exp", "64f", {kExp64}, kLinear, "glibc exp", Loop1_1<double, exp>},
      {"Ln", "32f", {kPositive}, kLog, "glibc logf", Loop1_1<float, logf>},
      {"Ln", "64f", {kPositive}, kLog, "glibc log", Loop1_1<double, log>},
      {"Log10", "32f", {kPositive}, kLog, "glibc log10f", Loop1_1<float, log10f>},
      {"Log10", "64f", {kPositive}, kLog, "glibc log10", Loop1_1<double, log10>},
      {"Pow", "32f", {{0.5, 8}, kTen}, kLinear, "glibc powf", Loop2_1<float, powf>},
      {"Pow", "64f", {{0.5, 8}, kTen}, kLinear, "glibc pow", Loop2_1<double, pow>},
      {"Powx", "32f", {{0.5, 8}, kTen}, kLinear, "glibc powf", Loop2_1_1<float, powf>},
      {"Powx", "64f", {{0.5, 8}, kTen}, kLinear, "glibc pow", Loop2_1_1<double, pow>},
      // Sin, Cos, SinCos, Tan
      {"Sin", "32f", {kTrig}, kLinear, "glibc sinf", Loop1_1<float, sinf>},
      {"Sin", "64f", {kTrig}, kLinear, "glibc sin", Loop1_1<double, sin>},
      {"Cos", "32f", {kTrig}, kLinear, "glibc cosf", Loop1_1<float, cosf>},
      {"Cos", "64f", {kTrig}, kLinear, "glibc cos", Loop1_1<double, cos>},
      {"SinCos", "32f", {kTrig}, kLinear, "glibc sincosf", SinCosLoop<float, sincosf>},
      {"SinCos", "64f", {kTrig}, kLinear, "glibc sincos", SinCosLoop<double, sincos>},
      {"Tan", "32f", {kTrig}, kLinear, "glibc tanf", Loop1_1<float, tanf>},
      {"Tan", "64f", {kTrig}, kLinear, "glibc tan", Loop1_1<double, tan>},
      // Rounding: nearly every element has a fraction to remove
      {"Ceil", "32f", {kRounding}, kLinear, "glibc ceilf", Loop1_1<float, ceilf>, {}, {}, true},
      {"Ceil", "64f", {kRounding}, kLinear, "glibc ceil", Loop1_1<double, ceil>, {}, {}, true},
      {"Floor", "32f", {kRounding}, kLinear, "glibc floorf", Loop1_1<float, floorf>, {}, {}, true},
      {"Floor", "64f", {kRounding}, kLinear, "glibc floor", Loop1_1<double, floor>, {}, {}, true},
      {"Round", "32f", {kRounding}, kLinear, "glibc roundf", Loop1_1<float, roundf>, {}, {}, true},
      {"Round", "64f", {kRounding}, kLinear, "glibc round", Loop1_1<double, round>, {}, {}, true},
      {"Trunc", "32f", {kRounding}, kLinear, "glibc truncf", Loop1_1<float, truncf>, {}, {}, true},
      {"Trunc", "64f", {kRounding}, kLinear, "glibc trunc", Loop1_1<double, trunc>, {}, {}, true},
      {"Rint", "32f", {kRounding}, kLinear, "glibc rintf", Loop1_1<float, rintf>, {}, {}, true},
      {"Rint", "64f", {kRounding}, kLinear, "glibc rint", Loop1_1<double, rint>, {}, {}, true},
      {"NearbyInt", "32f", {kRounding}, kLinear, "glibc nearbyintf", Loop1_1<float, nearbyintf>,
       {}, {}, true},
      {"NearbyInt", "64f", {kRounding}, kLinear, "glibc nearbyint", Loop1_1<double, nearbyint>,
       {}, {}, true},
      {"Modf", "32f", {kRounding}, kLinear, "glibc modff", ModfLoop<float, modff>, {}, {}, true},
      {"Modf", "64f", {kRounding}, kLinear, "glibc modf", ModfLoop<double, modf>, {}, {}, true},
      // Inv, Div, Sqrt, InvSqrt
      {"Inv", "32f", {kPositive}, kLog, "loop 1/x", Loop1_1<float, InvF>, "GCC -O3 loop 1/x",
       Vectorised<float, divsqrtbench::VecInvF>, true},
      {"Inv", "64f", {kPositive}, kLog, "loop 1/x", Loop1_1<double, InvD>, "GCC -O3 loop 1/x",
       Vectorised<double, divsqrtbench::VecInvD>, true},
      {"Div", "32f", {kPositive, kPositive}, kLog, "loop a/b", Loop2_1<float, DivF>,
       "GCC -O3 loop a/b", Vectorised<float, divsqrtbench::VecDivF>, true},
      {"Div", "64f", {kPositive, kPositive}, kLog, "loop a/b", Loop2_1<double, DivD>,
       "GCC -O3 loop a/b", Vectorised<double, divsqrtbench::VecDivD>, true},
      {"Sqrt", "32f", {kPositive}, kLog, "glibc sqrtf", Loop1_1<float, sqrtf>,
       "GCC -O3 loop sqrtf", Vectorised<float, divsqrtbench::VecSqrtF>, true},
      {"Sqrt", "64f", {kPositive}, kLog, "glibc sqrt", Loop1_1<double, sqrt>,
       "GCC -O3 loop sqrt", Vectorised<double, divsqrtbench::VecSqrtD>, true},
      {"InvSqrt", "32f", {kPositive}, kLog, "loop 1/sqrtf", Loop1_1<float, InvSqrtF>,
       "GCC -O3 loop 1/sqrtf", Vectorised<float, divsqrtbench::VecInvSqrtF>, true},
      {"InvSqrt", "64f", {kPositive}, kLog, "loop 1/sqrt", Loop1_1<double, InvSqrtD>,
       "GCC -O3 loop 1/sqrt", Vectorised<double, divsqrtbench::VecInvSqrtD>, true},
      // Cbrt, InvCbrt, Hypot
      {"Cbrt", "32f", {kRoots}, kLinear, "glibc cbrtf", Loop1_1<float, cbrtf>},
      {"Cbrt", "64f", {kRoots}, kLinear, "glibc cbrt", Loop1_1<double, cbrt>},
      {"InvCbrt", "32f", {kRoots}, kLinear, "loop 1/cbrtf", Loop1_1<float, InvCbrtF>},
      {"InvCbrt", "64f", {kRoots}, kLinear, "loop 1/cbrt", Loop1_1<double, InvCbrtD>},
      {"Hypot", "32f", {kRoots, kRoots}, kLinear, "glibc hypotf", Loop2_1<float, hypotf>},
      {"Hypot", "64f", {kRoots, kRoots}, kLinear, "glibc hypot", Loop2_1<double, hypot>},
      // Asin, Acos, Atan, Atan2
      {"Asin", "32f", {kUnit}, kLinear, "glibc asinf", Loop1_1<float, asinf>},
      {"Asin", "64f", {kUnit}, kLinear, "glibc asin", Loop1_1<double, asin>},
      {"Acos", "32f", {kUnit}, kLinear, "glibc acosf", Loop1_1<float, acosf>},
      {"Acos", "64f", {kUnit}, kLinear, "glibc acos", Loop1_1<double, acos>},
      {"Atan", "32f", {kTen}, kLinear, "glibc atanf", Loop1_1<float, atanf>},
      {"Atan", "64f", {kTen}, kLinear, "glibc atan", Loop1_1<double, atan>},
      {"Atan2", "32f", {kTen, kTen}, kLinear, "glibc atan2f", Loop2_1<float, atan2f>},
      {"Atan2", "64f", {kTen, kTen}, kLinear, "glibc atan2", Loop2_1<double, atan2>},
      // Sinh, Cosh, Tanh: the ordinary range of each type
      {"Sinh", "32f", {{-88, 88}}, kLinear, "glibc sinhf", Loop1_1<float, sinhf>},
      {"Sinh", "64f", {{-700, 700}}, kLinear, "glibc sinh", Loop1_1<double, sinh>},
      {"Cosh", "32f", {{-88, 88}}, kLinear, "glibc coshf", Loop1_1<float, coshf>},
      {"Cosh", "64f", {{-700, 700}}, kLinear, "glibc cosh", Loop1_1<double, cosh>},
      {"Tanh", "32f", {{-9, 9}}, kLinear, "glibc tanhf", Loop1_1<float, tanhf>},
      {"Tanh", "64f", {{-19, 19}}, kLinear, "glibc tanh", Loop1_1<double, tanh>},
      // Acosh, Asinh, Atanh: every path of the kernels
      {"Acosh", "32f", {{1, 10}}, kLinear, "glibc acoshf", Loop1_1<float, acoshf>},
      {"Acosh", "64f", {{1, 10}}, kLinear, "glibc acosh", Loop1_1<double, acosh>},
      {"Asinh", "32f", {kTen}, kLinear, "glibc asinhf", Loop1_1<float, asinhf>},
      {"Asinh", "64f", {kTen}, kLinear, "glibc asinh", Loop1_1<double, asinh>},
      {"Atanh", "32f", {{-0.9999, 0.9999}}, kLinear, "glibc atanhf", Loop1_1<float, atanhf>},
      {"Atanh", "64f", {{-0.9999, 0.9999}}, kLinear, "glibc atanh", Loop1_1<double, atanh>},
      // Erf, Erfc, ErfInv
      {"Erf", "32f", {{-6, 6}}, kLinear, "glibc erff", Loop1_1<float, erff>},
      {"Erf", "64f", {{-6, 6}}, kLinear, "glibc erf", Loop1_1<double, erf>},
      {"Erfc", "32f", {{-4, 10}}, kLinear, "glibc erfcf", Loop1_1<float, erfcf>},
      {"Erfc", "64f", {{-6, 27}}, kLinear, "glibc erfc", Loop1_1<double, erfc>},
      {"ErfInv", "32f", {{-0.999999, 0.999999}}, kLinear, "loop Giles erfinv",
       Loop1_1<float, GilesErfInvF>},
      {"ErfInv", "64f", {{-0.999999, 0.999999}}, kLinear, "loop Giles erfinv",
       Loop1_1<double, GilesErfInvD>},
      // Complex (both parts from the interval): results inside the range
      {"Exp", "32fc", {kExp32}, kLinear, "glibc cexpf", Loop1_1<CF, cexpf>},
      {"Exp", "64fc", {kExp64}, kLinear, "glibc cexp", Loop1_1<CD, cexp>},
      {"Ln", "32fc", {{-100, 100}}, kLinear, "glibc clogf", Loop1_1<CF, clogf>},
      {"Ln", "64fc", {{-100, 100}}, kLinear, "glibc clog", Loop1_1<CD, clog>},
      {"Log10", "32fc", {{-100, 100}}, kLinear, "glibc clog10f", Loop1_1<CF, clog10f>},
      {"Log10", "64fc", {{-100, 100}}, kLinear, "glibc clog10", Loop1_1<CD, clog10>},
      {"Sqrt", "32fc", {{-100, 100}}, kLinear, "glibc csqrtf", Loop1_1<CF, csqrtf>},
      {"Sqrt", "64fc", {{-100, 100}}, kLinear, "glibc csqrt", Loop1_1<CD, csqrt>},
      {"Pow", "32fc", {{-4, 4}, {-4, 4}}, kLinear, "glibc cpowf", Loop2_1<CF, cpowf>},
      {"Pow", "64fc", {{-4, 4}, {-4, 4}}, kLinear, "glibc cpow", Loop2_1<CD, cpow>},
      {"Powx", "32fc", {{-4, 4}, {-4, 4}}, kLinear, "glibc cpowf", Loop2_1_1<CF, cpowf>},
      {"Powx", "64fc", {{-4, 4}, {-4, 4}}, kLinear, "glibc cpow", Loop2_1_1<CD, cpow>},
      {"Cos", "32fc", {{-20, 20}}, kLinear, "glibc ccosf", Loop1_1<CF, ccosf>},
      {"Cos", "64fc", {{-20, 20}}, kLinear, "glibc ccos", Loop1_1<CD, ccos>},
      {"Sin", "32fc", {{-20, 20}}, kLinear, "glibc csinf", Loop1_1<CF, csinf>},
      {"Sin", "64fc", {{-20, 20}}, kLinear, "glibc csin", Loop1_1<CD, csin>},
      {"Tan", "32fc", {{-20, 20}}, kLinear, "glibc ctanf", Loop1_1<CF, ctanf>},
      {"Tan", "64fc", {{-20, 20}}, kLinear, "glibc ctan", Loop1_1<CD, ctan>},
      {"Cosh", "32fc", {{-20, 20}}, kLinear, "glibc ccoshf", Loop1_1<CF, ccoshf>},
      {"Cosh", "64fc", {{-20, 20}}, kLinear, "glibc ccosh", Loop1_1<CD, ccosh>},
      {"Sinh", "32fc", {{-20, 20}}, kLinear, "glibc csinhf", Loop1_1<CF, csinhf>},
      {"Sinh", "64fc", {{-20, 20}}, kLinear, "glibc csinh", Loop1_1<CD, csinh>},
      {"Tanh", "32fc", {{-20, 20}}, kLinear, "glibc ctanhf", Loop1_1<CF, ctanhf>},
      {"Tanh", "64fc", {{-20, 20}}, kLinear, "glibc ctanh", Loop1_1<CD, ctanh>},
      // the inverses: both sides of every branch point
      {"Acos", "32fc", {{-4, 4}}, kLinear, "glibc cacosf", Loop1_1<CF, cacosf>},
      {"Acos", "64fc", {{-4, 4}}, kLinear, "glibc cacos", Loop1_1<CD, cacos>},
      {"Asin", "32fc", {{-4, 4}}, kLinear, "glibc casinf", Loop1_1<CF, casinf>},
      {"Asin", "64fc", {{-4, 4}}, kLinear, "glibc casin", Loop1_1<CD, casin>},
      {"Atan", "32fc", {{-4, 4}}, kLinear, "glibc catanf", Loop1_1<CF, catanf>},
      {"Atan", "64fc", {{-4, 4}}, kLinear, "glibc catan", Loop1_1<CD, catan>},
      {"Acosh", "32fc", {{-4, 4}}, kLinear, "glibc cacoshf", Loop1_1<CF, cacoshf>},
      {"Acosh", "64fc", {{-4, 4}}, kLinear, "glibc cacosh", Loop1_1<CD, cacosh>},
      {"Asinh", "32fc", {{-4, 4}}, kLinear, "glibc casinhf", Loop1_1<CF, casinhf>},
      {"Asinh", "64fc", {{-4, 4}}, kLinear, "glibc casinh", Loop1_1<CD, casinh>},
      {"Atanh", "32fc", {{-4, 4}}, kLinear, "glibc catanhf", Loop1_1<CF, catanhf>},
      {"Atanh", "64fc", {{-4, 4}}, kLinear, "glibc catanh", Loop1_1<CD, catanh>},
  };
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  SetSizes({1000, 100000, 10000000});
  SetDispatch(true);
  SetMinTime(0.05);
  size_t peerCount = 0;
  const VectorPeer* peers = VectorPeers(&peerCount);
  const bool avx2 = RequiresAvx2();
  // One group per function and type, in the table's order.
  std::set<std::pair<std::string, std::string>> seen;
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    if (!seen.insert({e.function, e.typeName}).second) continue;
    const Row* row = nullptr;
    for (const Row& r : Rows())
      if (e.function == std::string(r.function) && e.typeName == std::string(r.type)) row = &r;
    if (!row) {
      std::vector<Range> inputs(e.shape == qmtvm::Shape::S1_1 || e.shape == qmtvm::Shape::S1_2 ||
                                        e.shape == qmtvm::Shape::Split
                                    ? 1
                                    : 2,
                                Range{0.5, 2});
      AddGroup(e.function, e.typeName, inputs).Exports();
      continue;
    }
    Group& g = AddGroup(e.function, e.typeName, row->ranges);
    if (row->logUniform) g.LogUniform();
    g.Exports().Add(row->loopName, Kind::Libm, row->loop);
    if (row->vectorised) g.Add(row->vectorisedName, Kind::Vector, row->vectorised);
    for (size_t k = 0; k < peerCount; ++k)
      if (e.function == std::string(peers[k].function) && e.typeName == std::string(peers[k].type))
        g.Add(peers[k].name, Kind::Vector, peers[k].routine, avx2);
    if (row->copy)
      g.Add("memcpy", Kind::Copy, g.elementSize == 4 ? Routine(Memcpy<float>) : Routine(Memcpy<double>));
  }
  return Main(argc, argv);
}
