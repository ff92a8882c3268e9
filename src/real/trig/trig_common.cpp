#include "trig_common.h"

namespace qmt::trig {

void ReinitX87() { asm volatile("fninit" : : : "memory"); }

}  // namespace qmt::trig
