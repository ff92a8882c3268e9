// What the complex inverse routines share: the constants of their special
// results and a signed zero.
#pragma once
#include "complex/ext.h"

namespace qmt::cx::inverse {

constexpr double kPiOver2 = 1.5707963267948966;
constexpr double kPiOver4 = 0.7853981633974483;
constexpr double k3PiOver4 = 2.356194490192345;
constexpr double kPi = 3.141592653589793;
constexpr ext kPiExtended = 3.14159265358979323851L;

inline ext Signed(ext v, bool negative) { return negative ? -v : v; }
inline ext SignedZero(bool negative) { return negative ? -0.0L : 0.0L; }
// |v| for a double: the sign bit cleared.
inline double AbsOf(double v) { return DoubleOf(BitsOf(v) & 0x7FFFFFFFFFFFFFFFull); }
inline bool IsFinite(double v) { return !IsInfinite(v) && !IsNaN(v); }

}  // namespace qmt::cx::inverse
