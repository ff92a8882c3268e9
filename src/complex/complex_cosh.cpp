// ComplexCosh: cosh z = cosh x cos y + i sinh x sin y, and the Cosh kernels.
//
// For finite nonzero parts below |x| < 2048 both products are formed in
// extended precision and rounded once. Beyond, cosh x and sinh x exceed
// even the extended range and the parts are +-inf (overflow) by the signs
// of cos y and x sin y (x y for a subnormal y, whose sine would round to
// y). Special values follow C99 Annex G (G.6.2.4); where it leaves the sign
// of a zero open: cosh(x +- i0) has an imaginary zero that is negative when
// exactly one of x and y is (for a NaN x it keeps the sign of y), and
// cosh(+-0 + i inf or NaN) has an imaginary zero that is negative only for
// y = +-inf of the sign opposite to that of x. The real part of a finite
// result is at least |cos y|, never subnormal, so only the imaginary part
// is tested for the underflow signal.
#include "complex/complex_hyperbolic_common.h"
#include "complex/complex_kernel.h"
#include "complex/complex_trig_routines.h"
#include "complex/ext_hyperbolic.h"
#include "frame/kernels.h"

namespace qmt::cx {

qmt64fc ComplexCosh(qmt64fc z) {
  const double x = z.re, y = z.im;
  const ext ex = x, ey = y;
  ext re, im;
  const bool xFinite = !IsInfinite(x) && !IsNaN(x);
  const bool yFinite = !IsInfinite(y) && !IsNaN(y);
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    if ((HighWord(x) & 0x7FF00000u) < 0x40A00000u) {  // |x| < 2048
      ext sh, ch, sn, cs;
      SinhCoshExtended(ex, &sh, &ch);
      SinCosExtended(ey, &sn, &cs);
      re = ch * cs;
      im = sh * sn;
    } else {
      const ext v = hyp::OverflowedDouble();
      re = v * CosExtended(ey);
      im = IsSubnormal(y) ? (v * ex) * ey : (v * ex) * SinExtended(ey);
    }
  } else if (IsZero(y)) {
    re = CoshExtended(ex);
    im = hyp::SignedZero(IsNaN(x) ? SignBit(y) : SignBit(x) != SignBit(y));
  } else if (xFinite && !yFinite) {
    re = CosExtended(ey);  // NaN; invalid for an infinite y
    im = IsZero(x) ? hyp::SignedZero(IsInfinite(y) && SignBit(y) != SignBit(x)) : SinExtended(ey);
  } else if (!xFinite && !yFinite) {
    re = CoshExtended(ex);
    im = SinExtended(ey);
  } else if (IsZero(x)) {  // y finite nonzero
    re = CosExtended(ey);
    im = IsSubnormal(y) ? ex * ey : ex * SinExtended(ey);
  } else if (IsInfinite(x)) {  // y finite nonzero
    if (hyp::BelowOne(y)) {
      re = ex * ex;
      im = ey * ex;
    } else {
      ext sn, cs;
      SinCosExtended(ey, &sn, &cs);
      re = cs * ex * ex;
      im = sn * ex;
    }
  } else {  // x NaN, y finite nonzero
    re = im = ex * ex;
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(0.0, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Cosh_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexCosh>(src, dst, len);
}
Status Cosh_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexCosh>(src, dst, len);
}

}  // namespace qmt::kernels
