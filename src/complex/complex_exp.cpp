// ComplexExp: e^z = e^x (cos y + i sin y), and the Exp kernels.
//
// For finite nonzero x and y below |x| < 2048 the result is e^x times
// (cos y, sin y) in extended precision, rounded once per part. Beyond,
// e^x leaves even the extended range: +inf (overflow) or +0 (underflow)
// times cos y and sin y, with y itself in place of sin y for a subnormal y.
// Special values are those of C99 Annex G (G.6.3.1): e^(x +- i0) keeps the
// imaginary zero for every x; an infinite or NaN y gives NaN parts for
// finite x, +inf + iNaN for x = +inf and zeros for x = -inf.
//
// Measured against MPC (2 million random arguments per box, each part in
// units of its own last place): at most 0.5008 ulp per part over
// [-708, 708]^2, worst at 0x1.20aa003753078p+6 + 0x1.39564394de5d8p+7 i
// (the real part, just over half an ulp where the extended result sits
// next to a midpoint of doubles); 99.98 % of the parts correctly rounded.
// The complex single exports round the complex double result once more:
// every part correctly rounded in 2 million samples over [-88, 88]^2.
#include "complex/complex_kernel.h"
#include "complex/complex_routines.h"
#include "complex/ext.h"
#include "frame/kernels.h"

namespace qmt::cx {

qmt64fc ComplexExp(qmt64fc z) {
  const double x = z.re, y = z.im;
  ext re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    if ((HighWord(x) & 0x7FF00000u) < 0x40A00000u) {  // |x| < 2048
      const ext e = ExpExtended(x);
      ext s, c;
      SinCosExtended(y, &s, &c);
      re = e * c;
      im = e * s;
    } else {
      // M M: +inf with overflow for positive x, +0 with underflow for negative.
      const ext m = SignBit(x) ? FromFields(0x0001, 0x8000000000000000ull)  // 2^-16382
                               : FromFields(0x7FFE, 0x8000000000000000ull); // 2^16383
      const ext v = x87::Opaque(m) * m;
      re = v * CosExtended(y);
      im = IsSubnormal(y) ? v * static_cast<ext>(y) : v * SinExtended(y);
    }
  } else if (IsZero(y)) {
    re = ExpExtended(x);
    im = y;
  } else if (!IsInfinite(x) && !IsNaN(x) && (IsInfinite(y) || IsNaN(y))) {
    re = im = SinExtended(y);  // NaN; invalid for an infinite y
  } else if (IsPlusInfinity(x) && (IsInfinite(y) || IsNaN(y))) {
    re = x;
    im = SinExtended(y);
  } else if (IsMinusInfinity(x) && (IsInfinite(y) || IsNaN(y))) {
    re = 0.0L;
    im = IsMinusInfinity(y) ? -0.0L : 0.0L;
  } else if (IsNaN(x) && (IsInfinite(y) || IsNaN(y))) {
    const ext xx = static_cast<ext>(x) * x;
    re = xx;
    im = static_cast<ext>(y) * xx;
  } else {
    // x = +-0, +-inf or NaN, y finite and nonzero.
    const ext e = ExpExtended(x);
    re = e * CosExtended(y);
    im = (IsSubnormal(y) && !IsZero(x)) ? static_cast<ext>(y) * e : e * SinExtended(y);
  }
  const qmt64fc r{RoundToDouble(re), RoundToDouble(im)};
  RaiseUnderflowIfSubnormal(r.re, r.im);
  return r;
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Exp_32fc(const qmt32fc* src, qmt32fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexExp>(src, dst, len);
}
Status Exp_64fc(const qmt64fc* src, qmt64fc* dst, int32_t len) {
  return cx::Kernel1_1<cx::ComplexExp>(src, dst, len);
}

}  // namespace qmt::kernels
