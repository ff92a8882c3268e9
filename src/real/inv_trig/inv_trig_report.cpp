// Reports of the SSE-only float kernels that keep the x87 state around the
// hook (see inv_trig_common.h).
#include "frame/x87.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::inv_trig {

void ReportDomainKeepingX87(Reporter<float>& rep, int32_t index) {
  static const uint32_t kSignallingNaN = 0x7FBFFFFF;
  x87::State state;
  x87::SaveState(&state);
  rep.report(StatusDomain, index);
  x87::RestoreState(state);
  x87::LoadAndDrop32(kSignallingNaN);
}

}  // namespace qmt::inv_trig
