// Reports of the SSE-only float kernels that keep the x87 state around the
// hook (see inv_trig_common.h).
#include "inv_trig_common.h"

namespace qmt::inv_trig {

void ReportDomainKeepingX87(Reporter<float>& rep, int32_t index) {
  struct alignas(16) X87State {
    unsigned char bytes[108];
  } state;
  asm volatile("fnsave %0" : "=m"(state) : : "memory");
  rep.report(StatusDomain, index);
  asm volatile("frstor %0" : : "m"(state) : "memory");
  // Loading a signalling NaN raises the invalid-operation flag (and signals
  // it if the caller unmasked it); the loaded value is dropped.
  static const uint32_t kSignallingNaN = 0x7FBFFFFF;
  asm volatile("flds %0\n\tfstp %%st(0)" : : "m"(kSignallingNaN) : "memory");
}

}  // namespace qmt::inv_trig
