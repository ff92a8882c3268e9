// Constants of the double-precision Tan kernel, kept
// in memory as doubles and reached through Launder (trig_common.h): the x87
// code then reads each one as a double memory operand of its multiplication
// or addition (exactly widened) where it is used, instead of holding them in
// x87 registers across the block and spilling them as 80-bit words.
#pragma once

namespace qmt::trig {

// Tan: N = rint(x 2/pi), pi/2 in four parts.
struct HalfPi64Constants {
  double twoOverPi;   // 2/pi
  double halfPi[4];   // pi/2 = P1 + P2 + P3 + P4
};

// Tan: P = r + r w (u1 + w (u2 + w u3)), Q = 1 + w (d1 + w (d2 + w d3)).
struct Tan64Coefficients {
  double u1, u2, u3;
  double d1, d2, d3;
};

extern const HalfPi64Constants kHalfPi64Constants;
extern const Tan64Coefficients kTan64Coefficients;

}  // namespace qmt::trig
