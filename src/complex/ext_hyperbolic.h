// Extended-precision hyperbolic and tangent blocks of the complex
// trigonometric and hyperbolic functions (conventions as in ext.h: extended
// arguments and results, precision control at 64 bits, exceptions raised
// by operations only).
#pragma once
#include "complex/ext.h"

namespace qmt::cx {

// sinh x and cosh x; +-inf with overflow beyond 11357.2165534747038942.
void SinhCoshExtended(ext x, ext* sinh, ext* cosh);
ext SinhExtended(ext x);
ext CoshExtended(ext x);

// tan x; +-inf gives the NaN of an invalid operation.
ext TanExtended(ext x);

}  // namespace qmt::cx
