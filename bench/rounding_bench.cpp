// The rounding family beside glibc's functions called in a loop (built with
// -fno-builtin, so that each element is one call of glibc's routine rather
// than the compiler's own instruction sequence), at 1000 and 1000000
// elements uniform in [-1000, 1000]: nearly every element has a fraction to
// remove, the costliest class.
#include <cmath>

#include "harness.h"

namespace {

template <class T, T (*F)(T, T*)>
void ModfLoop(const void* a, const void*, void* whole, void* frac, int32_t n) {
  const T* x = static_cast<const T*>(a);
  T* w = static_cast<T*>(whole);
  T* f = static_cast<T*>(frac);
  for (int32_t i = 0; i < n; ++i) f[i] = F(x[i], &w[i]);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qmtvm::bench;
  const std::pair<double, double> range = {-1000, 1000};
  AddGroup("Ceil", "32f", {range}).Exports().Add("glibc ceilf", Kind::Libm, Loop1_1<float, ceilf>);
  AddGroup("Ceil", "64f", {range}).Exports().Add("glibc ceil", Kind::Libm, Loop1_1<double, ceil>);
  AddGroup("Floor", "32f", {range})
      .Exports()
      .Add("glibc floorf", Kind::Libm, Loop1_1<float, floorf>);
  AddGroup("Floor", "64f", {range}).Exports().Add("glibc floor", Kind::Libm, Loop1_1<double, floor>);
  AddGroup("Round", "32f", {range})
      .Exports()
      .Add("glibc roundf", Kind::Libm, Loop1_1<float, roundf>);
  AddGroup("Round", "64f", {range}).Exports().Add("glibc round", Kind::Libm, Loop1_1<double, round>);
  AddGroup("Trunc", "32f", {range})
      .Exports()
      .Add("glibc truncf", Kind::Libm, Loop1_1<float, truncf>);
  AddGroup("Trunc", "64f", {range}).Exports().Add("glibc trunc", Kind::Libm, Loop1_1<double, trunc>);
  AddGroup("Rint", "32f", {range}).Exports().Add("glibc rintf", Kind::Libm, Loop1_1<float, rintf>);
  AddGroup("Rint", "64f", {range}).Exports().Add("glibc rint", Kind::Libm, Loop1_1<double, rint>);
  AddGroup("NearbyInt", "32f", {range})
      .Exports()
      .Add("glibc nearbyintf", Kind::Libm, Loop1_1<float, nearbyintf>);
  AddGroup("NearbyInt", "64f", {range})
      .Exports()
      .Add("glibc nearbyint", Kind::Libm, Loop1_1<double, nearbyint>);
  AddGroup("Modf", "32f", {range}).Exports().Add("glibc modff", Kind::Libm, ModfLoop<float, modff>);
  AddGroup("Modf", "64f", {range}).Exports().Add("glibc modf", Kind::Libm, ModfLoop<double, modf>);
  return Main(argc, argv);
}
