// ComplexPow: z^w = e^(w ln z) for a complex base z = a + ib and exponent
// w = u + iv, and the Pow and Powx kernels.
//
// The argument of z is carried in degrees (Atan2DegreesExtended) and its
// multiples by u go through the degree blocks, so that the rotations by
// multiples of 90 degrees of negative and imaginary bases by integer and
// half-integer exponents are exact: (-8)^2 = 64 + 0i, (-1)^0.5 = 0 + 1i,
// i^2 = -1 + 0i. By the kind of operands:
//   all four parts finite and nonzero: the general formula,
//     |z|^u e^(-v arg z) (cos + i sin)(u arg z + v ln|z|),
//     with E1 = e^(u ln|z|), E2 = e^(v arg z) and the rotation as the
//     product of the degree rotation by u arg z and the radian one by
//     v ln|z|;
//   a real base and a real exponent: the real power, and for a negative
//     base the rotation by u times +-180 degrees;
//   w = 0: 1 +- 0i;
//   a real base and v != 0: |a|^u rotated by v ln a (a > 0), the general
//     formula with ln|z|^2 = 2 ln(-a) (a < 0), z itself (a = 0 or NaN);
//   a real exponent: |z|^u by the real power of |z|^2, rotated by u arg z.
// Special values follow from these steps and the blocks (C99 gives none
// for the complex power). The parts are rounded to double once, without
// the underflow signal of the other routines.
#include "complex/complex_kernel.h"
#include "complex/complex_routines.h"
#include "complex/ext.h"
#include "complex/ext_pow.h"
#include "frame/kernels.h"

namespace qmt::cx {
namespace {

constexpr ext kRadiansPerDegree = 0.0174532925199432957691L;  // pi/180

// The general formula with L = ln|z|^2 and the argument theta in degrees.
inline void General(ext L, ext theta, ext u, ext v, ext* re, ext* im) {
  const ext t1 = 0.5L * u * L, t2 = kRadiansPerDegree * theta * v;
  const ext e1 = ExpExtended(t1);
  const ext e2 = ExpExtended(t2);
  ext b, a;
  SinCosDegreesExtended(theta * u, &b, &a);
  ext q, p;
  SinCosExtended(0.5L * v * L, &q, &p);
  ext m = e1 / e2;
  // Where either exponential left the normal extended range, their
  // quotient is lost (inf/inf, 0/0) or cut to the subnormal grid although
  // z^w may be an ordinary number, e.g. (22026.47i)^(1900 + 12100i) =
  // -1.56e-5 - 1.31e-3i from e^19000/e^19007: the modulus then comes from
  // the exponential of the difference.
  if (!(e1 >= 0x1p-16382L && e1 < kInfinity && e2 >= 0x1p-16382L && e2 < kInfinity)) m = ExpExtended(t1 - t2);
  *re = m * (a * p - b * q);
  *im = m * (p * b + a * q);
}

}  // namespace

qmt64fc ComplexPow(qmt64fc z, qmt64fc w) {
  const double a = z.re, b = z.im, u = w.re, v = w.im;
  ext re, im;
  if (IsFiniteNonzero(a) && IsFiniteNonzero(b) && IsFiniteNonzero(u) && IsFiniteNonzero(v)) {
    const ext aa = a, bb = b;
    General(LogExtended(aa * aa + bb * bb), Atan2DegreesExtended(b, a), u, v, &re, &im);
  } else if (IsZero(b) && IsZero(v)) {
    if (!(a < 0)) {  // a >= 0, -0 and NaN included
      re = PowRealExtended(a, u);
      im = b;
    } else {
      const ext theta = Atan2DegreesExtended(b, a);  // +-180
      const ext r = PowRealExtended(-static_cast<ext>(a), u);
      ext s, c;
      SinCosDegreesExtended(theta * u, &s, &c);
      re = r * c;
      im = r * s;
    }
  } else if (IsZero(u) && IsZero(v)) {
    const ext aa = a, bb = b;
    const ext s = SinExtended(LogExtended(aa * aa + bb * bb) + Atan2Extended(b, a));
    re = 1.0L;
    im = SignBit(s) ? -0.0L : 0.0L;
  } else if (IsZero(b)) {
    if (a > 0) {
      const ext r = PowRealExtended(a, u);
      const ext l = LogExtended(a);
      ext s, c;
      SinCosExtended(v * l, &s, &c);
      re = r * c;
      im = r * s;
    } else if (a < 0) {
      // ln|z|^2 = 2 ln(-a).
      const ext l = LogExtended(-static_cast<ext>(a));
      General(2 * l, Atan2DegreesExtended(b, a), u, v, &re, &im);
    } else {  // +-0 or NaN: the base itself
      re = a;
      im = b;
    }
  } else if (IsZero(v)) {
    const ext aa = a, bb = b;
    const ext r = PowRealExtended(aa * aa + bb * bb, 0.5L * u);
    const ext theta = Atan2DegreesExtended(b, a);
    ext s, c;
    SinCosDegreesExtended(theta * u, &s, &c);
    re = r * c;
    im = r * s;
  } else {
    const ext aa = a, bb = b;
    General(LogExtended(aa * aa + bb * bb), Atan2DegreesExtended(b, a), u, v, &re, &im);
  }
  return {RoundToDouble(re), RoundToDouble(im)};
}

}  // namespace qmt::cx

namespace qmt::kernels {

Status Pow_32fc(const qmt32fc* a, const qmt32fc* b, qmt32fc* dst, int32_t len) {
  return cx::Kernel2_1<cx::ComplexPow>(a, b, dst, len);
}
Status Pow_64fc(const qmt64fc* a, const qmt64fc* b, qmt64fc* dst, int32_t len) {
  return cx::Kernel2_1<cx::ComplexPow>(a, b, dst, len);
}
Status Powx_32fc(const qmt32fc* src, qmt32fc exponent, qmt32fc* dst, int32_t len) {
  return cx::Kernel2_1_1<cx::ComplexPow>(src, exponent, dst, len);
}
Status Powx_64fc(const qmt64fc* src, qmt64fc exponent, qmt64fc* dst, int32_t len) {
  return cx::Kernel2_1_1<cx::ComplexPow>(src, exponent, dst, len);
}

}  // namespace qmt::kernels
