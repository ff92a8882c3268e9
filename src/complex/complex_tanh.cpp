// ComplexTanh: tanh z = (sinh x cosh x + i sin y cos y)/(cos^2 y + sinh^2 x)
// (the denominator a sum of squares: no cancellation), and the Tanh kernels.
//
// From |x| >= 512 on, tanh x rounds to +-1 and the imaginary part,
// 2 sin 2y e^(-2|x|) at most, to a zero: +-1 (inexact) and a zero with the
// sign of sin 2y (of y for a subnormal or zero y). Special values follow
// C99 Annex G (G.6.2.6) in its 1999 text: tanh(x + i inf) is NaN + iNaN for
// every finite x, zero included; tanh(+-inf + iy) = +-1 + i0 with the sign
// of sin 2y for |y| >= 1, of y for smaller, subnormal, zero or infinite y,
// and +0 for a NaN y.
#include "complex/complex_hyperbolic_common.h"
#include "complex/complex_kernel.h"
#include "complex/complex_trig_routines.h"
#include "complex/ext_hyperbolic.h"
#include "frame/kernels.h"

namespace qmt::cx {
namespace {

// The sign of sin y cos y.
bool SinTwoYNegative(ext y) {
  ext sn, cs;
  SinCosExtended(y, &sn, &cs);
  return SignBit(sn * cs);
}

}  // namespace

qmt64fc ComplexTanh(qmt64fc z) {
  const double x = z.re, y = z.im;
  const ext ex = x, ey = y;
  ext re, im;
  const bool yFinite = !IsInfinite(y) && !IsNaN(y);
  if (IsFiniteNonzero(x) && yFinite) {
    if ((HighWord(x) & 0x7FF00000u) < 0x40800000u) {  // |x| < 512
      ext sh, ch, sn, cs;
      SinhCoshExtended(ex, &sh, &ch);
      SinCosExtended(ey, &sn, &cs);
      const ext d = cs * cs + sh * sh;
      re = sh * ch / d;
      im = sn * cs / d;
    } else {
      const ext one = x87::Opaque(1.0L) - 0x1p-1022L;  // 1, inexact
      re = SignBit(x) ? -one : one;
      const bool normal = !IsZero(y) && !IsSubnormal(y);
      im = hyp::SignedZero(normal ? SinTwoYNegative(ey) : SignBit(y));
    }
  } else if (IsZero(x) && yFinite) {
    re = ex;
    im = IsZero(y) ? ey : TanExtended(ey);
  } else if (!IsInfinite(x) && !IsNaN(x)) {  // y infinite or NaN
    re = im = IsInfinite(y) ? TanExtended(ey) : ey * ey;
  } else if (IsInfinite(x)) {
    re = SignBit(x) ? -1.0L : 1.0L;
    if (IsNaN(y))
      im = 0.0L;
    else if (IsZero(y) || IsSubnormal(y) || IsInfinite(y) || hyp::BelowOne(y))
      im = hyp::SignedZero(SignBit(y));
    else
      im = hyp::SignedZero(SinTwoYNegative(ey));
  } else {  // x NaN
    re = ex * ex;
    im = IsZero(y) ? ey : (IsNaN(y) ? ey * ey : ex * ex);
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(r.re, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Tanh_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexTanh>(src, dst, len);
}
Status Tanh_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexTanh>(src, dst, len);
}

}  // namespace qmt::kernels
