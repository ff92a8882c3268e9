// SqrtExtended: sqrt(x) in the extended format.
//
// x = 2^e m, m in [1, 2); with q = e mod 2 and m' = m 2^q in [1, 4),
// sqrt(x) = 2^((e - q)/2) sqrt(m'). From a table value y0 ~ 1/sqrt(m')
// (11 bits, 513 entries on a grid of 1/256 in m):
//   eps = m' y0^2 - 1          (|eps| < 2^-8; formed almost exactly, below)
//   sqrt(m') = m' y0 (1 + eps)^(-1/2) = m' y0 + m' y0 eps P(eps),
// P(eps) = ((1 + eps)^(-1/2) - 1)/eps to degree 6 (Taylor; the first
// dropped term, 0.196 eps^7, is below 2^-57 relative to the correction and
// below 2^-65 of the result). m' = m'_hi + m'_lo by Veltkamp's 2^22 + 1:
// m'_hi (42 bits) times y0^2 (22 bits) and m'_hi y0 (53 bits) are exact,
// and m'_hi y0^2 - 1 is exact by Sterbenz, so eps and m' y0 each round once.
#include "complex/ext.h"
#include "complex/ext_tables.h"

namespace qmt::cx {
namespace {

constexpr ext kSplitter22 = 4194305.0L;  // 2^22 + 1

// Taylor coefficients of ((1 + eps)^(-1/2) - 1)/eps (all exact binary).
constexpr ext kP0 = -0.5L, kP1 = 0.375L, kP2 = -0.3125L, kP3 = 0.2734375L,
              kP4 = -0.24609375L, kP5 = 0.2255859375L, kP6 = -0.20947265625L;

// +-0, negative, infinite and NaN arguments.
[[gnu::noinline]] ext SqrtSpecial(ext x) {
  if (ExponentField(x) == 0x7FFF) return x + Infinity();  // +inf stays, -inf invalid, NaN quiet
  if (Significand(x) == 0) return x;                      // +-0
  return InvalidNaN();                                    // negative
}

}  // namespace

ext SqrtExtended(ext x) {
  if (!__builtin_isgreater(x, 0.0L) || x == kInfinity) return SqrtSpecial(x);
  // x = 2^e m. fxtract gives a subnormal x's true exponent and normalised
  // significand: what scaling by 2^200 first would give.
  ext m, ef;
  x87::Fxtract(x, &m, &ef);
  const int32_t e = x87::Fistp(ef);
  const int32_t q = e & 1;
  const ext mq = q ? m * 2 : m;
  const exact::Pair ms = VeltkampSplit(mq, kSplitter22);
  // The integer nearest to 256 (m - 1), as m + (2^55 + 1) rounds it.
  const int32_t k = 256 * q + x87::Fistp(m * 256) - 256;
  const ext y0 = tables::kSqrtY0[k];
  const ext y02 = y0 * y0;
  const ext eps = y02 * ms.lo + (ms.hi * y02 - 1);
  const ext p = kP0 + eps * (kP1 + eps * (kP2 + eps * (kP3 + eps * (kP4 + eps * (kP5 + eps * kP6)))));
  const ext root = ms.hi * y0 + (ms.lo * y0 + y0 * p * eps * mq);
  return x87::Fscale(root, static_cast<ext>((e - q) / 2));
}

}  // namespace qmt::cx
