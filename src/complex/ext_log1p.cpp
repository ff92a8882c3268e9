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
constexpr ext kShifter32 = 6442450944.0L;   // 1.5 2^32

// The table method on w itself (w normal, positive).
ext LogTableOf(ext w) {
  const uint64_t sig = Significand(w);
  const ext m = FromFields(0x3FFF, sig);
  const ext mHi = ShiftRound(m, kShifter32);
  return logparts::LogTable(static_cast<int32_t>(ExponentField(w)) - 0x3FFF, mHi, m - mHi,
                            static_cast<uint32_t>(sig >> 55) & 0xFF);
}

}  // namespace

ext Log1pExtended(ext x) {
  const uint32_t field = ExponentField(x);
  if (IsNaNExtended(x)) return Quiet(x);
  if (field == 0x7FFF) return SignBit(x) ? InvalidNaN() : x;
  if (field >= 0x3FFB) {  // |x| >= 2^-4
    if (x == -1) return MinusPole();
    if (x < -1) return InvalidNaN();
    if (x <= -0.5L) return LogTableOf(1 + x);    // exact by Sterbenz
    if (field >= 0x4049) return LogTableOf(x);   // x >= 2^74
    ext hi, lo;
    if (field < 0x401F) {  // |x| < 2^32: 1 + head is exact
      const ext head = RelativeHead(x, kHead48);
      hi = 1 + head;
      lo = x - head;
    } else {               // the tail plus 1 is exact
      const ext head = RelativeHead(x, kHead24);
      hi = head;
      lo = (x - head) + 1;
    }
    const ext s = hi + lo;
    const int32_t e = static_cast<int32_t>(ExponentField(s)) - 0x3FFF;
    const ext scale = Pow2(-e);
    return logparts::LogTable(e, hi * scale, lo * scale,
                              static_cast<uint32_t>(Significand(s) >> 55) & 0xFF);
  }
  if (field >= 0x3FF1) return logparts::Log1pNearZero(x);  // 2^-14 <= |x|
  if (field >= 0x3FE6)                                      // 2^-25 <= |x|
    return x + x * x * (-0.5L + x * (1.0L / 3 + x * (-0.25L + x * 0.2L)));
  if (field >= 0x3FD9) return x + (-0.5L + (1.0L / 3) * x) * x * x;  // 2^-38 <= |x|
  if (field >= 0x3FB4) return x + -0.5L * x * x;                    // 2^-75 <= |x|
  if (Significand(x) == 0) return x;                                // +-0
  const ext s = SignBit(x) ? -1.0L : 1.0L;
  return (Pow2(75) * x - s * x) * Pow2(-75);
}

}  // namespace qmt::cx
