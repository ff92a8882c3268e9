// ComplexSinh: sinh z = sinh x cos y + i cosh x sin y, and the Sinh kernels.
//
// For finite nonzero parts below |x| < 2048 both products are formed in
// extended precision and rounded once; beyond, +-inf (overflow) by the
// signs of x cos y and sin y (y itself for a subnormal y). Special values
// follow C99 Annex G (G.6.2.5): sinh(x +- i0) keeps y; for an infinite or
// NaN y the real part is sinh x when x is +-0, +-inf or NaN (so the signs
// of +-0 + iNaN and +-inf + iNaN stay) and a NaN for other finite x.
#include "complex/complex_hyperbolic_common.h"
#include "complex/complex_kernel.h"
#include "complex/complex_trig_routines.h"
#include "complex/ext_hyperbolic.h"
#include "frame/kernels.h"

namespace qmt::cx {

qmt64fc ComplexSinh(qmt64fc z) {
  const double x = z.re, y = z.im;
  const ext ex = x, ey = y;
  ext re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    if ((HighWord(x) & 0x7FF00000u) < 0x40A00000u) {  // |x| < 2048
      ext sh, ch, sn, cs;
      SinhCoshExtended(ex, &sh, &ch);
      SinCosExtended(ey, &sn, &cs);
      re = sh * cs;
      im = ch * sn;
    } else {
      const ext v = hyp::OverflowedDouble();
      re = v * CosExtended(ey) * ex;
      im = IsSubnormal(y) ? v * ey : v * SinExtended(ey);
    }
  } else if (IsZero(y)) {
    re = SinhExtended(ex);
    im = ey;
  } else if (IsInfinite(y) || IsNaN(y)) {
    im = SinExtended(ey);  // NaN; invalid for an infinite y
    re = (IsZero(x) || IsInfinite(x) || IsNaN(x)) ? SinhExtended(ex) : ex * im;
  } else if (IsZero(x)) {  // y finite nonzero
    re = ex * CosExtended(ey);
    im = IsSubnormal(y) ? ey : SinExtended(ey);
  } else if (IsInfinite(x)) {  // y finite nonzero
    if (hyp::BelowOne(y)) {
      re = ex;
      im = ey * (ex * ex);
    } else {
      ext sn, cs;
      SinCosExtended(ey, &sn, &cs);
      re = cs * ex;
      im = sn * ex * ex;
    }
  } else {  // x NaN, y finite nonzero
    re = im = ex * ex;
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(r.re, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Sinh_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexSinh>(src, dst, len);
}
Status Sinh_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexSinh>(src, dst, len);
}

}  // namespace qmt::kernels
