// ComplexAtanh: the principal area hyperbolic tangent, imaginary part in
// [-pi/2, pi/2]; and the Atanh kernels.
//   Im = atan2(2y, 1 - x^2 - y^2)/2, or near the unit circle (where the
//        denominator cancels) (atan2(y, 1 + x) - atan2(-y, 1 - x))/2;
//   Re = ln(P/M)/4 with P = |1 + z|^2, M = |1 - z|^2, or where P and M are
//        close (the quotient near 1) atanh(2x/(x^2 + y^2 + 1))/2.
// Special values follow C99 Annex G (G.6.2.3): atanh(+-1 + i0) = +-inf +
// i0 with divide-by-zero, atanh(+-0 + iy) = +-0 + i atan y for every y,
// +-0 +- i pi/2 for infinite parts.
#include "complex/complex_inverse_common.h"
#include "complex/complex_inverse_routines.h"
#include "complex/complex_kernel.h"
#include "complex/ext_inverse.h"
#include "frame/kernels.h"

namespace qmt::cx {

using namespace inverse;

namespace {

constexpr ext kNearCircle = 0.03L;

// Re atanh(x + iy) for finite x, y (x nonzero).
ext RealPart(ext x, ext y) {
  const ext y2 = y * y;
  const ext p = (1 + x) * (1 + x) + y2;
  const ext m = (x - 1) * (x - 1) + y2;
  if (x87::Fabs(p - m) <= kNearCircle * m) return 0.5L * AtanhExtended(2 * x / (x * x + y2 + 1));
  return 0.25L * LogExtended(p / m);
}

}  // namespace

qmt64fc ComplexAtanh(qmt64fc z) {
  const double x = z.re, y = z.im;
  const ext ex = x, ey = y;
  ext re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    const ext q = (1 - ex * ex) - ey * ey;
    if (x87::Fabs(q) >= kNearCircle)
      im = 0.5L * Atan2Extended(2 * ey, q);
    else
      im = 0.5L * (Atan2Extended(ey, 1 + ex) - Atan2Extended(-ey, 1 - ex));
    re = RealPart(ex, ey);
  } else if (IsZero(x)) {
    re = ex;
    im = AtanExtended(ey);
  } else if (IsFinite(x) && IsZero(y)) {
    if (AbsDouble(x) <= 1) {
      re = AtanhExtended(ex);
      im = ey;
    } else {
      re = RealPart(ex, 0.0L);
      im = Signed(kPiOver2, SignBit(y));
    }
  } else if (IsInfinite(x) && IsFinite(y)) {
    re = SignedZero(SignBit(x));
    im = Signed(kPiOver2, SignBit(y));
  } else if (IsInfinite(y) && !IsNaN(x)) {
    re = SignedZero(SignBit(x));
    im = AtanExtended(ey);
  } else if (IsNaN(y) && IsInfinite(x)) {
    re = SignedZero(SignBit(x));
    im = AtanExtended(ey);
  } else if (IsNaN(y) && !IsNaN(x)) {  // x finite nonzero
    re = im = ey * ey;
  } else {  // x NaN
    const ext xx = ex * ex;
    if (IsFinite(y)) {
      re = im = xx * xx;
    } else if (IsInfinite(y)) {
      re = 0.0L;
      im = Signed(kPiOver2, SignBit(y));
    } else {
      re = xx * xx;
      im = ey * ey;
    }
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(r.re, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Atanh_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAtanh>(src, dst, len);
}
Status Atanh_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexAtanh>(src, dst, len);
}

}  // namespace qmt::kernels
