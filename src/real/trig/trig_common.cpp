#include "trig_common.h"

namespace qmt::trig {

const double kRintShifter = 0x1.8p63;  // 13835058055282163712 0x43E8000000000000

void ReinitX87() { asm volatile("fninit" : : : "memory"); }

}  // namespace qmt::trig
