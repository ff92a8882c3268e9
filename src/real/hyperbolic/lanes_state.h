// The caller's state under which the double hyperbolic kernels may run
// their AVX2 lanes in place of the x87 steps (see sinh_cosh_64f_lanes.h and
// inv_hyperbolic_64f_lanes.h): both units mask every exception (the lanes
// raise flags of their own, which are discarded, and the x87 steps would
// trap where a caller unmasked one), MXCSR rounds to nearest without
// flushing or reading denormals as zero, and the destination is the source
// or lies apart from it (the lanes read a group before they write it; the
// x87 steps' one-by-one order shows only where the arrays partly overlap).
// Call it under the kernel's guard.
#pragma once
#include <cstdint>

#include "frame/fpenv.h"

namespace qmt::hyperbolic_lanes {

inline bool StateApplies(const double* src, const double* dst, int32_t len) {
  constexpr uint32_t kMxcsrDaz = 0x0040;
  if (len < 4) return false;
  if (ReadMxcsr() & (fpenv::kMxcsrRoundingFlushMask | kMxcsrDaz)) return false;
  if (!AllExceptionsMasked()) return false;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return s == d || d + bytes <= s || s + bytes <= d;
}

}  // namespace qmt::hyperbolic_lanes
