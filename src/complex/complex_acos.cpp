// ComplexAcos: the principal arc cosine, real part in [0, pi], the
// imaginary part of the sign opposite to y; and the Acos kernels.
// Finite nonzero parts go through the first-quadrant core (crossover 0.6417
// for the arc cosine of p/A), then pi - theta for x < 0. Special values
// follow C99 Annex G (G.6.1.1): acos(+-0 + iy) = pi/2 - i asinh y for every
// y; on the real axis acos x -+ i0 inside [-1, 1] and +0 or pi -+ i acosh|x|
// outside.
#include "complex/complex_inverse_common.h"
#include "complex/complex_inverse_core.h"
#include "complex/complex_inverse_routines.h"
#include "complex/complex_kernel.h"
#include "complex/ext_inverse.h"
#include "frame/kernels.h"

namespace qmt::cx {

using namespace inverse;

qmt64fc ComplexAcos(qmt64fc z) {
  const double x = z.re, y = z.im;
  const ext ex = x, ey = y;
  ext re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    const Angles g = Core(AbsOf(x), AbsDouble(y), 0.6417L, true, false);
    re = SignBit(x) ? kPiExtended - g.theta : g.theta;
    im = Signed(g.v, !SignBit(y));
  } else if (IsZero(x)) {
    re = kPiOver2;
    im = -AsinhExtended(ey);
  } else if (IsNaN(x) || IsNaN(y)) {
    if (IsNaN(x) && IsNaN(y)) {
      re = ex * ex;
      im = ey * ey;
    } else if (IsNaN(y)) {
      if (IsInfinite(x)) {
        re = ey * ey;
        im = ex * ex;
      } else {
        re = im = ey * ey;
      }
    } else if (IsInfinite(y)) {  // x NaN
      re = ex + 0;
      im = -ey;
    } else {
      re = im = ex * ex;
    }
  } else if (IsZero(y)) {
    if (AbsDouble(x) < 1) {
      re = AcosExtended(ex);
      im = SignedZero(!SignBit(y));
    } else {
      re = SignBit(x) ? kPi : 0.0;
      im = Signed(AcoshExtended(AbsDouble(x)), !SignBit(y));
    }
  } else if (IsInfinite(x)) {
    im = Signed(ex * ex, !SignBit(y));
    if (IsInfinite(y))
      re = SignBit(x) ? k3PiOver4 : kPiOver4;
    else
      re = SignBit(x) ? kPi : 0.0;
  } else {  // x finite, y infinite
    re = kPiOver2;
    im = -ey;
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(r.re, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Acos_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAcos>(src, dst, len);
}
Status Acos_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAcos>(src, dst, len);
}

}  // namespace qmt::kernels
