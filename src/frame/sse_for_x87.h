// Double-precision SSE arithmetic in place of x87 steps, with the x87
// unit's flags.
//
// Under a 53-bit precision control and rounding to nearest, an x87 add,
// subtract, multiply, divide or square root of double operands and the
// same SSE2 double operation give the same bits, as long as no operand or
// result leaves the normal double range (the x87 exponent range is wider,
// so there the two differ). A kernel under the 53-bit x87 guard may run
// such steps on packed doubles; this scope keeps the floating-point state
// that the caller sees as the x87 steps would have left it:
//
//  - usable() is false unless MXCSR rounds to nearest without flushing and
//    masks the precision exception, and the x87 control word masks it
//    too: otherwise the SSE steps would round, flush or trap differently
//    (the kernel then runs its x87 steps throughout);
//  - the precision flag that the SSE steps raise in MXCSR is moved to the
//    x87 status word on exit (where the x87 steps would have raised it)
//    and MXCSR's precision flag is given back its value on entry.
//
// The steps must be chosen so that they raise no other flag (normal
// operands and results only), and the x87 code that runs in the same call
// must not raise the MXCSR precision flag itself.
#pragma once
#include <cstdint>

#include "frame/fpenv.h"
#include "frame/x87.h"

namespace qmt {

class SseForX87Scope {
 public:
  static constexpr uint32_t kPrecisionFlag = 0x0020;   // MXCSR PE
  static constexpr uint32_t kPrecisionMask = 0x1000;   // MXCSR PM
  static constexpr uint32_t kRoundFlushMask = 0xE000;  // MXCSR RC, FZ
  static constexpr uint16_t kX87PrecisionMask = 0x0020;  // control word PM

  SseForX87Scope() : entry_(ReadMxcsr()) {
    usable_ = (entry_ & (kRoundFlushMask | kPrecisionMask)) == kPrecisionMask &&
              (ReadX87ControlWord() & kX87PrecisionMask) != 0;
    if (usable_ && (entry_ & kPrecisionFlag)) WriteMxcsr(entry_ & ~kPrecisionFlag);
  }
  ~SseForX87Scope() {
    if (!usable_) return;
    const uint32_t now = ReadMxcsr();
    if (now & kPrecisionFlag) x87::RaiseInexact();
    if ((now ^ entry_) & kPrecisionFlag)
      WriteMxcsr((now & ~kPrecisionFlag) | (entry_ & kPrecisionFlag));
  }
  bool usable() const { return usable_; }

  SseForX87Scope(const SseForX87Scope&) = delete;
  SseForX87Scope& operator=(const SseForX87Scope&) = delete;

 private:
  uint32_t entry_;
  bool usable_ = false;
};

// For lanes that decide x87 results rather than repeat them: they compute
// each element more precisely than the x87 steps and store it only where
// their value proves the double that the steps store (an inexact one),
// leaving the other elements to the x87 steps. The SSE precision flag that
// the lanes raise then says nothing about the x87 steps, so:
//  - usable() is false unless MXCSR rounds to nearest without flushing or
//    treating subnormal operands as zero, and every exception of both units
//    is masked (an unmasked one would trap at another moment or not at
//    all): otherwise the kernel runs its x87 steps throughout;
//  - MXCSR's precision flag is given back its value on entry on exit;
//  - the x87 precision flag is raised on exit iff markStored() was called
//    (the x87 steps would have raised it for every stored element).
// The lanes must raise no SSE flag but precision, and the x87 steps that
// run in the scope must not touch MXCSR.
class DecidedLanesScope {
 public:
  static constexpr uint32_t kPrecisionFlag = 0x0020;      // MXCSR PE
  static constexpr uint32_t kRoundFlushDazMask = 0xE040;  // MXCSR RC, FZ, DAZ

  DecidedLanesScope() : entry_(ReadMxcsr()) {
    usable_ = (entry_ & kRoundFlushDazMask) == 0 && AllExceptionsMasked();
  }
  ~DecidedLanesScope() {
    if (!usable_) return;
    const uint32_t now = ReadMxcsr();
    if ((now ^ entry_) & kPrecisionFlag)
      WriteMxcsr((now & ~kPrecisionFlag) | (entry_ & kPrecisionFlag));
    if (stored_) x87::RaiseInexact();
  }
  bool usable() const { return usable_; }
  void markStored() { stored_ = true; }

  DecidedLanesScope(const DecidedLanesScope&) = delete;
  DecidedLanesScope& operator=(const DecidedLanesScope&) = delete;

 private:
  uint32_t entry_;
  bool usable_ = false;
  bool stored_ = false;
};

}  // namespace qmt
