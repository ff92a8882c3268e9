// RaiseUnderflowIfSubnormal: the underflow signal of a result whose part
// came out subnormal (the rounding to the result format may have been
// exact, and then raised nothing by itself).
#include "complex/ext.h"

namespace qmt::cx {

void RaiseUnderflowIfSubnormal(double re, double im) {
  if (!IsSubnormal(re) && !IsSubnormal(im)) return;
  const double smallest = 0x1p-1022;  // 0x0010000000000000
  double discarded;
  asm volatile("fldl %1\n\tfmul %%st(0), %%st\n\tfstpl %0" : "=m"(discarded) : "m"(smallest));
}

void RaiseUnderflowIfSubnormal(float re, float im) {
  if (!IsSubnormal(re) && !IsSubnormal(im)) return;
  const float smallest = 0x1p-126f;  // 0x00800000
  float discarded;
  asm volatile("flds %1\n\tfmul %%st(0), %%st\n\tfstps %0" : "=m"(discarded) : "m"(smallest));
}

}  // namespace qmt::cx
