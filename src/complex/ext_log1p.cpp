// Log1pExtended: ln(1 + x) in the extended format.
//
//   |x| >= 2^-4: 1 + x as an exact pair (hi, lo), then the table method;
//     x <= -0.5 gives 1 + x exactly in one value, x >= 2^74 makes 1 + x
//     round to x;
//   2^-14 <= |x| < 2^-4: the split series of logparts::Log1pNearZero;
//   2^-25 <= |x| < 2^-14: x + x^2 (-1/2 + x/3 - x^2/4 + x^3/5);
//   2^-38 <= |x| < 2^-25: x + (-1/2 + x/3) x^2;
//   2^-75 <= |x| < 2^-38: x - x^2/2;
//   below: x moved toward -inf by 2^-75 of itself (ln(1 + x) < x), which
//     rounds back to x and raises inexact.
// Each truncated series leaves out less than 2^-70 of the result.
#include "complex/ext.h"
#include "complex/ext_log_common.h"

namespace qmt::cx {
namespace {

constexpr ext kHead48 = 422212465065984.0L;  // 1.5 2^48: a head of 15 bits
constexpr ext kHead24 = 25165824.0L;         // 1.5 2^24: a head of 39 bits

}  // namespace

ext Log1pExtended(ext x) {
  const ext ax = x87::Fabs(x);
  if (!__builtin_isless(ax, kInfinity)) {
    if (IsNaNExtended(x)) return Quiet(x);
    return x < 0 ? InvalidNaN() : x;
  }
  if (ax >= 0x1p-4L) {
    if (x == -1) return MinusPole();
    if (x < -1) return InvalidNaN();
    if (x <= -0.5L) return logparts::LogOfPositive(1 + x);  // exact by Sterbenz
    if (x >= 0x1p74L) return logparts::LogOfPositive(x);
    ext hi, lo;
    if (ax < 0x1p32L) {  // 1 + head is exact
      const ext head = RelativeHead(x, kHead48);
      hi = 1 + head;
      lo = x - head;
    } else {             // the tail plus 1 is exact
      const ext head = RelativeHead(x, kHead24);
      hi = head;
      lo = (x - head) + 1;
    }
    ext m, e;
    x87::Fxtract(hi + lo, &m, &e);
    return logparts::LogTable(e, x87::Fscale(hi, -e), x87::Fscale(lo, -e), logparts::RowOf(m));
  }
  if (ax >= 0x1p-14L) return logparts::Log1pNearZero(x);
  if (ax >= 0x1p-25L) return x + x * x * (-0.5L + x * (1.0L / 3 + x * (-0.25L + x * 0.2L)));
  if (ax >= 0x1p-38L) return x + (-0.5L + (1.0L / 3) * x) * x * x;
  if (ax >= 0x1p-75L) return x + -0.5L * x * x;
  if (x == 0) return x;  // +-0
  const ext s = x < 0 ? -1.0L : 1.0L;
  return (0x1p75L * x - s * x) * 0x1p-75L;
}

}  // namespace qmt::cx
