// ComplexAcosh: the principal area hyperbolic cosine, real part >= 0,
// imaginary part in [-pi, pi] with the sign of y; and the Acosh kernels.
// Finite nonzero parts: the magnitude and angle of the arc cosine core,
// acosh z = v + i theta (theta from pi - theta for x < 0). Special values
// follow C99 Annex G (G.6.2.1): acosh(+-0 +- i0) = +0 +- i pi/2, on the real
// axis acosh|x| + i0 or i pi outside (-1, 1) and +0 + i acos x inside.
#include "complex/complex_inverse_common.h"
#include "complex/complex_inverse_core.h"
#include "complex/complex_inverse_routines.h"
#include "complex/complex_kernel.h"
#include "complex/ext_inverse.h"
#include "frame/kernels.h"

namespace qmt::cx {

using namespace inverse;

qmt64fc ComplexAcosh(qmt64fc z) {
  const double x = z.re, y = z.im;
  const ext ex = x, ey = y;
  ext re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    const Angles g = Core(AbsOf(x), AbsDouble(y), 0.6417L, true, false);
    re = g.v;
    im = Signed(SignBit(x) ? kPiExtended - g.theta : g.theta, SignBit(y));
  } else if (IsZero(y) && !IsNaN(x)) {
    if (AbsDouble(x) < 1) {
      re = 0.0L;
      im = Signed(AcosExtended(ex), SignBit(y));
    } else {
      re = AcoshExtended(AbsDouble(x));
      im = Signed(SignBit(x) ? kPi : 0.0, SignBit(y));
    }
  } else if (IsZero(x) && !IsNaN(y)) {  // y finite nonzero or infinite
    re = AsinhExtended(AbsDouble(y));
    im = Atan2Extended(ey, ex);
  } else if (IsNaN(x) || IsNaN(y)) {
    if (IsNaN(x) && IsNaN(y)) {
      re = ex * ex;
      im = ey * ey;
    } else if (IsNaN(x)) {
      if (IsInfinite(y)) {
        re = ey * ey;
        im = ex + 0;
      } else {
        re = im = ex * ex;
      }
    } else if (IsInfinite(x)) {
      re = ex * ex;
      im = ey * ey;
    } else {
      re = im = ey * ey;
    }
  } else if (IsInfinite(x)) {
    re = ex * ex;
    if (IsInfinite(y))
      im = Signed(SignBit(x) ? k3PiOver4 : kPiOver4, SignBit(y));
    else
      im = Signed(SignBit(x) ? kPi : 0.0, SignBit(y));
  } else {  // x finite, y infinite
    re = ey * ey;
    im = Signed(kPiOver2, SignBit(y));
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(r.re, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Acosh_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAcosh>(src, dst, len);
}
Status Acosh_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAcosh>(src, dst, len);
}

}  // namespace qmt::kernels
