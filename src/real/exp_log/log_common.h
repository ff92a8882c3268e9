// Pieces shared by the Ln and Log10 kernels.
#pragma once
#include <cstdint>

namespace qmt::log_common {

// y * log2(x) by the x87 logarithm instruction. Its result keeps a 64-bit
// significand whatever the precision control says. x = +-0 gives -inf (and
// the divide-by-zero flag), x < 0 the default NaN (and the invalid flag), a
// NaN x its quiet form; subnormal x is exact in the extended format, so its
// logarithm is as accurate as any other.
inline long double Fyl2x(long double x, long double y) {
  long double r;
  asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}

}  // namespace qmt::log_common
