// ComplexAsinh: the principal area hyperbolic sine, imaginary part in
// [-pi/2, pi/2]; and the Asinh kernels. Finite nonzero parts go through the
// arc sine core on (|y|, |x|) (crossover 0.9, inclusive): asinh z = +-v +-
// i theta by the signs of x and y. Special values follow C99 Annex G
// (G.6.2.2): asinh(x +- i0) = asinh x +- i0; on the imaginary axis
// +-0 + i asin y inside (-1, 1) and +-acosh|y| +- i pi/2 outside.
#include "complex/complex_inverse_common.h"
#include "complex/complex_inverse_core.h"
#include "complex/complex_inverse_routines.h"
#include "complex/complex_kernel.h"
#include "complex/ext_inverse.h"
#include "frame/kernels.h"

namespace qmt::cx {

using namespace inverse;

qmt64fc ComplexAsinh(qmt64fc z) {
  const double x = z.re, y = z.im;
  const ext ex = x, ey = y;
  ext re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    const Angles g = Core(AbsOf(y), AbsDouble(x), 0.9L, false, true);
    re = Signed(g.v, SignBit(x));
    im = Signed(g.theta, SignBit(y));
  } else if (IsZero(y)) {
    re = AsinhExtended(ex);
    im = ey;
  } else if (IsZero(x) && !IsNaN(y)) {
    if (AbsDouble(y) < 1) {
      re = ex;
      im = AsinExtended(ey);
    } else {
      re = Signed(AcoshExtended(AbsDouble(y)), SignBit(x));
      im = Signed(kPiOver2, SignBit(y));
    }
  } else if (IsNaN(x)) {
    if (IsNaN(y)) {
      re = ex * ex;
      im = ey * ey;
    } else if (IsInfinite(y)) {
      re = ey;
      im = ex * ex;
    } else {
      re = im = ex * ex;
    }
  } else if (IsNaN(y)) {
    if (IsInfinite(x)) {
      re = ex;
      im = ey * ey;
    } else {
      re = im = ey * ey;
    }
  } else if (IsInfinite(x)) {
    re = ex;
    im = IsInfinite(y) ? Signed(kPiOver4, SignBit(y)) : SignedZero(SignBit(y));
  } else {  // x finite nonzero, y infinite
    re = Signed(Infinity(), SignBit(x));
    im = Signed(kPiOver2, SignBit(y));
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(r.re, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Asinh_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAsinh>(src, dst, len);
}
Status Asinh_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAsinh>(src, dst, len);
}

}  // namespace qmt::kernels
