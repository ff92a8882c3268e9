/*
 * Resets the x87 unit; the scope's destructor reloads the saved control word only after reinit().
 */
#include "frame/x87.h"

#include "frame/fpenv.h"

namespace qmt::x87 {

void Reinit() { asm volatile("fninit" : : : "memory"); }

ReinitScope::ReinitScope() : saved_(ReadX87ControlWord()) {}
ReinitScope::~ReinitScope() {
  if (reinitialised_) WriteX87ControlWord(saved_);
}

}  // namespace qmt::x87
