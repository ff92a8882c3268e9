// Pieces of the complex tests: the x87 exception flags a block leaves, bit
// comparisons of double, float and extended results (NaNs compared as
// NaNs), and the row of a table of block cases.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "complex/ext.h"
#include "frame/bits.h"
#include "frame/fpenv.h"

namespace qmtvm::complex_checks {

using qmt::cx::ext;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// x87 exception flags: invalid, divide by zero, overflow, underflow and
// inexact; the first four are checked exactly, inexact where a case lists it.
constexpr uint16_t kIE = 0x01, kZE = 0x04, kOE = 0x08, kUE = 0x10, kPE = 0x20;
constexpr uint16_t kChecked = kIE | kZE | kOE | kUE;

inline void ClearFlags() { asm volatile("fnclex" ::: "memory"); }
inline uint16_t Flags() { return qmt::ReadX87StatusWord() & 0x3F; }

inline std::string FlagNames(uint16_t f) {
  std::string s;
  if (f & kIE) s += "invalid ";
  if (f & kZE) s += "divide-by-zero ";
  if (f & kOE) s += "overflow ";
  if (f & kUE) s += "underflow ";
  if (f & kPE) s += "inexact ";
  return s.empty() ? "none" : s;
}

inline bool SameDouble(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  return qmt::BitsOf(got) == qmt::BitsOf(want);
}
inline bool SameFloat(float got, float want) {
  if (std::isnan(want)) return std::isnan(got);
  return qmt::BitsOf(got) == qmt::BitsOf(want);
}
// The extended value's bits.
inline bool SameExt(ext got, ext want) {
  if (std::isnan(want)) return std::isnan(got);
  const qmt::Ext80 a = qmt::Ext80Of(got), b = qmt::Ext80Of(want);
  return a.significand == b.significand && a.signExponent == b.signExponent;
}

// A block at an edge: its value and the flags it must leave.
struct BlockCase {
  const char* what;
  std::function<ext()> f;
  ext want;
  uint16_t flags;  // invalid, divide-by-zero, overflow, underflow exactly; inexact when listed
};

// Each case under the 64-bit x87 guard: the value's bits and the flags.
inline void RunBlockCases(const std::vector<BlockCase>& cases) {
  qmt::X87Guard64 guard;
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFlags();
    const ext got = c.f();
    const uint16_t flags = Flags();
    EXPECT_TRUE(SameExt(got, c.want)) << "got " << std::hexfloat << got << " want " << c.want;
    EXPECT_EQ(flags & kChecked, c.flags & kChecked) << "raised " << FlagNames(flags);
    if (c.flags & kPE) {
      EXPECT_TRUE(flags & kPE) << "inexact not raised";
    }
  }
}

}  // namespace qmtvm::complex_checks
