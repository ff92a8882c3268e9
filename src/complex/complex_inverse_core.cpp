// The core of the complex arc sine and arc cosine family (see
// complex_inverse_core.h).
#include "complex/complex_inverse_core.h"

#include "complex/ext_inverse.h"

namespace qmt::cx::inverse {

namespace {
constexpr ext kAcross = 1.5L;
}  // namespace

Angles Core(double pd, ext q, ext bcross, bool cosine, bool inclusive) {
  const ext p = pd;
  const ext q2 = q * q;
  const ext r = SqrtExtended(q2 + (p + 1) * (p + 1));
  const ext s = SqrtExtended(q2 + (p - 1) * (p - 1));
  const ext a = (r + s) * 0.5L;
  Angles out;
  const ext limit = bcross * a;
  if (inclusive ? p <= limit : p < limit) {
    out.theta = cosine ? AcosExtended(p / a) : AsinExtended(p / a);
  } else {
    const ext apx = a + p;
    ext d;
    // a - p is half of (r - (p + 1)) + (s - (p - 1)); a difference that would cancel becomes q2
    // over the matching sum. At p = 1, q = 0 the sum s + (p - 1) is 0, so p = 1 must take the
    // second form.
    if (p > 1)
      d = q * SqrtExtended(0.5L * (apx / (r + p + 1) + apx / (s + (p - 1))));
    else
      d = SqrtExtended(0.5L * apx * (q2 / (r + p + 1) + (s - (p - 1))));
    out.theta = cosine ? Atan2Extended(d, p) : Atan2Extended(p, d);
  }
  if (a > kAcross) {
    out.v = LogExtended(a + SqrtExtended(a * a - 1));
  } else {
    // Here p = 1 belongs to the first form: with q = 0 the other divides 0 by s + (1 - p) = 0.
    const ext am1 = p >= 1 ? 0.5L * (q2 / (p + 1 + r) + ((p - 1) + s))
                           : 0.5L * (q2 / (p + 1 + r) + q2 / (s + (1 - p)));
    // Uses a * a - 1 = am1 * (a + 1), which keeps the digits of a small am1.
    out.v = Log1pExtended(am1 + SqrtExtended(am1 * (a + 1)));
  }
  return out;
}

}  // namespace qmt::cx::inverse
