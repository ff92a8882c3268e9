// FpEnvGuard: the per-call save, set and restore of the floating-point
// control state.
//
// x87 form: the target is rounding to nearest with a 53-bit (precision
// control 2) or 64-bit (precision control 3) significand. Only bits 8..11 of
// the control word (precision and rounding control) are compared; when they
// differ, the saved word with those bits replaced is loaded, and the saved
// word is loaded again on exit. The exception masks are the caller's, and
// the status word (the exception flags) is never saved or restored.
//
// SSE form: rounding to nearest and no flush-to-zero. When any of MXCSR bits
// 13..15 is set, the saved value with those bits cleared is loaded and
// restored on exit, which also restores the flags as they were on entry.
// Otherwise the register is left alone and flags raised in the call stay.
//
// A kernel that uses both units declares the x87 guard first, so the SSE
// state is restored first and the x87 state last.
#pragma once
#include <cstdint>

namespace qmt {

inline uint16_t ReadX87ControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw) : : "memory");
  return cw;
}
inline void WriteX87ControlWord(uint16_t cw) {
  asm volatile("fldcw %0" : : "m"(cw) : "memory");
}
inline uint16_t ReadX87StatusWord() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw) : : "memory");
  return sw;
}
inline uint32_t ReadMxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
inline void WriteMxcsr(uint32_t v) {
  asm volatile("ldmxcsr %0" : : "m"(v) : "memory");
}

namespace fpenv {
constexpr uint16_t kX87PrecisionRoundingMask = 0x0F00;
constexpr uint16_t kX87Target53 = 0x0200;  // PC = 2 (53 bits), RC = nearest
constexpr uint16_t kX87Target64 = 0x0300;  // PC = 3 (64 bits), RC = nearest
constexpr uint16_t kX87RoundTowardZero = 0x0C00;
constexpr uint32_t kMxcsrRoundingFlushMask = 0xE000;  // RC (13, 14), FZ (15)
constexpr uint32_t kMxcsrFlags = 0x3F;                // IE DE ZE OE UE PE
constexpr uint32_t kMxcsrExceptionMasks = 0x1F80;     // IM DM ZM OM UM PM
constexpr uint16_t kX87ExceptionMasks = 0x3F;         // IM DM ZM OM UM PM

// Counts the control-word and MXCSR loads made on entry by this thread's
// guards, so that a caller can see whether a guard changed anything.
struct LoadCounters {
  uint32_t x87 = 0;
  uint32_t sse = 0;
};
LoadCounters& ThreadLoadCounters();
}  // namespace fpenv

enum class X87Precision : uint16_t {
  P53 = fpenv::kX87Target53,
  P64 = fpenv::kX87Target64,
};

template <X87Precision P>
class X87Guard {
 public:
  X87Guard() : saved_(ReadX87ControlWord()) {
    constexpr uint16_t target = static_cast<uint16_t>(P);
    if ((saved_ & fpenv::kX87PrecisionRoundingMask) != target) {
      changed_ = true;
      WriteX87ControlWord(static_cast<uint16_t>(
          (saved_ & ~fpenv::kX87PrecisionRoundingMask) | target));
      ++fpenv::ThreadLoadCounters().x87;
    }
  }
  ~X87Guard() {
    if (changed_) WriteX87ControlWord(saved_);
  }
  X87Guard(const X87Guard&) = delete;
  X87Guard& operator=(const X87Guard&) = delete;

 private:
  uint16_t saved_;
  bool changed_ = false;
};

class SseGuard {
 public:
  SseGuard() : saved_(ReadMxcsr()) {
    if (saved_ & fpenv::kMxcsrRoundingFlushMask) {
      changed_ = true;
      WriteMxcsr(saved_ & ~fpenv::kMxcsrRoundingFlushMask);
      ++fpenv::ThreadLoadCounters().sse;
    }
  }
  ~SseGuard() {
    if (changed_) WriteMxcsr(saved_);
  }
  SseGuard(const SseGuard&) = delete;
  SseGuard& operator=(const SseGuard&) = delete;

 private:
  uint32_t saved_;
  bool changed_ = false;
};

using X87Guard53 = X87Guard<X87Precision::P53>;
using X87Guard64 = X87Guard<X87Precision::P64>;

// Both forms, x87 first (so undone last).
template <X87Precision P>
struct SseX87Guard {
  X87Guard<P> x87;
  SseGuard sse;
};

// Raises the given exception flags (bits 0..5: invalid, denormal, zero
// divide, overflow, underflow, precision) in the x87 status word, as an
// x87 operation that meets them with the exceptions masked would.
inline void RaiseX87Flags(uint16_t flags) {
  struct {
    uint16_t control, reserved0, status, reserved1;
    uint32_t rest[5];
  } env;
  asm volatile("fnstenv %0" : "=m"(env) : : "memory");
  env.status = static_cast<uint16_t>(env.status | (flags & 0x3F));
  asm volatile("fldenv %0" : : "m"(env) : "memory");
}

// Work of the library's own that is no part of any element's result (the
// first call's threshold and topology probe): the exception flags of both
// units leave the scope as they entered it, so that the caller never sees a
// flag that no element raised.
class ExceptionFlagsKept {
 public:
  ExceptionFlagsKept() : x87_(ReadX87StatusWord() & 0x3F), mxcsr_(ReadMxcsr() & fpenv::kMxcsrFlags) {}
  ~ExceptionFlagsKept() {
    struct {
      uint16_t control, reserved0, status, reserved1;
      uint32_t rest[5];
    } env;
    asm volatile("fnstenv %0" : "=m"(env) : : "memory");
    env.status = static_cast<uint16_t>((env.status & ~0x3F) | x87_);
    asm volatile("fldenv %0" : : "m"(env) : "memory");
    WriteMxcsr((ReadMxcsr() & ~fpenv::kMxcsrFlags) | mxcsr_);
  }
  ExceptionFlagsKept(const ExceptionFlagsKept&) = delete;
  ExceptionFlagsKept& operator=(const ExceptionFlagsKept&) = delete;

 private:
  uint16_t x87_;
  uint32_t mxcsr_;
};

// For a kernel that computes on the SSE unit what its x87 form computes
// (the same operations, the same bits): the exception flags raised on the
// SSE unit inside the scope are moved to the x87 status word on exit, where
// the x87 form raises them, and MXCSR's flags are left as on entry. Only
// for a caller state where every exception of both units is masked (see
// AllExceptionsMasked): then no flag of either unit traps.
class SseFlagsToX87 {
 public:
  SseFlagsToX87() : saved_(ReadMxcsr()) { WriteMxcsr(saved_ & ~fpenv::kMxcsrFlags); }
  ~SseFlagsToX87() {
    const uint32_t raised = ReadMxcsr() & fpenv::kMxcsrFlags;
    WriteMxcsr(saved_);
    if (raised != 0) RaiseX87Flags(static_cast<uint16_t>(raised));
  }
  SseFlagsToX87(const SseFlagsToX87&) = delete;
  SseFlagsToX87& operator=(const SseFlagsToX87&) = delete;

 private:
  uint32_t saved_;
};

inline bool AllExceptionsMasked() {
  return (ReadX87ControlWord() & fpenv::kX87ExceptionMasks) == fpenv::kX87ExceptionMasks &&
         (ReadMxcsr() & fpenv::kMxcsrExceptionMasks) == fpenv::kMxcsrExceptionMasks;
}

// Runs f with the x87 rounding control set to truncation, for the one
// conversion that must truncate, and restores the control word at once.
template <class F>
inline auto WithX87Truncation(F f) {
  const uint16_t saved = ReadX87ControlWord();
  WriteX87ControlWord(static_cast<uint16_t>(saved | fpenv::kX87RoundTowardZero));
  auto r = f();
  WriteX87ControlWord(saved);
  return r;
}

}  // namespace qmt
