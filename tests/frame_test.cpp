// The kernel frame: argument checks, the floating-point guard, the reports
// and the status rule, observed through the Exp kernels and directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "directed.h"
#include "frame/fpenv.h"
#include "frame/report.h"
#include "frame/status.h"
#include "frame/types.h"
#include "qmtvm.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

constexpr uint16_t kX87Invalid = 0x01, kX87ZeroDivide = 0x04, kX87Overflow = 0x08,
                   kX87Underflow = 0x10, kX87Inexact = 0x20, kX87Flags = 0x3F;

void ClearX87Flags() { asm volatile("fnclex" ::: "memory"); }

// Restores the caller's x87 control word and MXCSR after a test changes them.
struct FpStateRestorer {
  uint16_t cw = qmt::ReadX87ControlWord();
  uint32_t mxcsr = qmt::ReadMxcsr();
  ~FpStateRestorer() {
    qmt::WriteX87ControlWord(cw);
    qmt::WriteMxcsr(mxcsr);
  }
};

TEST(ArgumentChecks, LengthFirstThenPointersInOrder) {
  const float a = 0;
  float b = 0;
  EXPECT_EQ(qmt::CheckArgs(0, &a, &b), qmt::StatusSizeError);
  EXPECT_EQ(qmt::CheckArgs(-1, static_cast<const float*>(nullptr), static_cast<float*>(nullptr)),
            qmt::StatusSizeError);
  EXPECT_EQ(qmt::CheckArgs(1, static_cast<const float*>(nullptr), &b), qmt::StatusNullPointerError);
  EXPECT_EQ(qmt::CheckArgs(1, &a, static_cast<float*>(nullptr)), qmt::StatusNullPointerError);
  EXPECT_EQ(qmt::CheckArgs(1, &a, &b), qmt::StatusOk);
}

TEST(AccuracyIndex, ClassesMapToCostSlots) {
  using qmt::AccuracyClass;
  EXPECT_EQ(qmt::accuracyIndex(AccuracyClass::A24), 0);
  EXPECT_EQ(qmt::accuracyIndex(AccuracyClass::A53), 0);
  EXPECT_EQ(qmt::accuracyIndex(AccuracyClass::A21), 1);
  EXPECT_EQ(qmt::accuracyIndex(AccuracyClass::A50), 1);
  EXPECT_EQ(qmt::accuracyIndex(AccuracyClass::A11), 2);
}

TEST(LibraryVersion, StaticRecord) {
  const QmtLibraryVersion* v = qmtvmGetLibVersion();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, qmtvmGetLibVersion());
  EXPECT_EQ(v->major, 5);
  EXPECT_EQ(v->minor, 2);
  EXPECT_EQ(v->buildMajor, 108);
  EXPECT_EQ(v->buildMinor, 346);
  EXPECT_EQ(std::memcmp(v->cpuVariant, "a6\0\0", 4), 0);
  EXPECT_STREQ(v->libraryName, "qmtvma6-5.2.dll");
  EXPECT_STREQ(v->versionText, "5.2");
  EXPECT_STREQ(v->buildDate, "Apr  4 2007");
}

// A caller in round-toward-zero (any precision) gets the round-to-nearest
// results of the kernel, and its own control word back.
TEST(X87Guard, CallerRoundingIsReplacedAndRestored) {
  FpStateRestorer restore;
  const std::vector<double> x = {0.1, 1.0, -3.75, 700.0, -720.0, 1e-300, 88.0, 123.456};
  const std::vector<float> xf = {0.1f, 1.0f, -3.75f, 70.0f, -90.0f, 1e-30f, 88.0f, -103.5f};
  std::vector<double> want(x.size()), got(x.size());
  std::vector<float> wantf(x.size()), gotf(x.size());
  ASSERT_EQ(qmtsExp_64f_A53(x.data(), want.data(), static_cast<int32_t>(x.size())), 0);
  ASSERT_EQ(qmtsExp_32f_A24(xf.data(), wantf.data(), static_cast<int32_t>(x.size())), 0);
  for (uint16_t pc : {0x0000, 0x0200, 0x0300}) {
    const uint16_t cw = static_cast<uint16_t>((restore.cw & ~0x0F00) | pc | 0x0C00);
    qmt::WriteX87ControlWord(cw);
    EXPECT_EQ(qmtsExp_64f_A53(x.data(), got.data(), static_cast<int32_t>(x.size())), 0);
    EXPECT_EQ(qmt::ReadX87ControlWord(), cw);
    EXPECT_EQ(qmtsExp_32f_A24(xf.data(), gotf.data(), static_cast<int32_t>(x.size())), 0);
    EXPECT_EQ(qmt::ReadX87ControlWord(), cw);
    qmt::WriteX87ControlWord(restore.cw);
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(qmtvm::test::Bits64(got[i]), qmtvm::test::Bits64(want[i])) << x[i] << " pc " << pc;
      EXPECT_EQ(qmtvm::test::Bits32(gotf[i]), qmtvm::test::Bits32(wantf[i])) << x[i] << " pc " << pc;
    }
  }
}

// With the target precision and rounding already set, the guard loads
// nothing; otherwise it loads exactly once on entry.
TEST(X87Guard, LoadsOnlyWhenTheTargetDiffers) {
  FpStateRestorer restore;
  const double x[2] = {1.0, 2.0};
  double y[2];
  struct Case { uint16_t bits8to11; uint32_t loads64; uint32_t loads53; };
  const Case cases[] = {
      {0x0300, 0, 1},  // 64 bits, nearest: the double kernel's target
      {0x0200, 1, 0},  // 53 bits, nearest: the single kernel's target
      {0x0B00, 1, 1},  // 64 bits, toward +inf
      {0x0000, 1, 1},  // 24 bits, nearest
  };
  const float xf[2] = {1.0f, 2.0f};
  float yf[2];
  for (const Case& c : cases) {
    qmt::WriteX87ControlWord(static_cast<uint16_t>((restore.cw & ~0x0F00) | c.bits8to11));
    auto& counters = qmt::fpenv::ThreadLoadCounters();
    uint32_t before = counters.x87;
    qmtsExp_64f_A53(x, y, 2);
    EXPECT_EQ(counters.x87 - before, c.loads64) << std::hex << c.bits8to11;
    before = counters.x87;
    qmtsExp_32f_A24(xf, yf, 2);
    EXPECT_EQ(counters.x87 - before, c.loads53) << std::hex << c.bits8to11;
  }
}

// The guard column of the export table is the guard each kernel applies.
// A guard loads the control word (x87) or MXCSR (SSE) only when the
// caller's state differs from its target, and counts the loads: a caller
// at 53 bits makes only a 64-bit guard load, a caller at 64 bits only a
// 53-bit one, and a caller rounding upward in MXCSR only an SSE guard.
TEST(Guards, EveryExportAppliesTheGuardOfItsRow) {
  FpStateRestorer restore;
  auto& counters = qmt::fpenv::ThreadLoadCounters();
  const uint16_t cwBase = static_cast<uint16_t>(restore.cw & ~0x0F00);
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    if (e.cls[0] == 0) continue;  // the rounding family has no guard
    const std::string guard = e.guard;
    const bool x87_53 = guard.find("X87_53") != std::string::npos;
    const bool x87_64 = guard.find("X87_64") != std::string::npos;
    const bool sse = guard.rfind("SSE", 0) == 0;
    // Half of every element is 0.25 and the rest 0.5: ordinary for every
    // function (an argument outside a domain would still pass the guard).
    const double values[8] = {0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5};
    alignas(16) unsigned char src[64], src2[64], d1[64], d2[64];
    for (size_t k = 0; k < 8; ++k) {
      const float f = static_cast<float>(values[k]);
      if (e.single()) {
        std::memcpy(src + 4 * k, &f, 4);
        std::memcpy(src2 + 4 * k, &f, 4);
      } else {
        std::memcpy(src + 8 * k, &values[k], 8);
        std::memcpy(src2 + 8 * k, &values[k], 8);
      }
    }
    const int32_t len = e.complex() ? 2 : 4;
    struct State { uint16_t pc; uint32_t mxcsrRound; uint32_t x87Loads, sseLoads; };
    const State states[] = {
        {0x0200, 0, x87_64 ? 1u : 0u, 0},
        {0x0300, 0, x87_53 ? 1u : 0u, 0},
        {0x0200, 0x4000, x87_64 ? 1u : 0u, sse ? 1u : 0u},
    };
    // The first call computes the export's threshold, under a guard of its own.
    qmtvm::Call(e, src, src2, d1, d2, src2, len);
    for (const State& st : states) {
      qmt::WriteX87ControlWord(static_cast<uint16_t>(cwBase | st.pc));
      qmt::WriteMxcsr((restore.mxcsr & ~0xE000u) | st.mxcsrRound);
      const uint32_t x87Before = counters.x87, sseBefore = counters.sse;
      qmtvm::Call(e, src, src2, d1, d2, src2, len);
      const uint32_t x87Loads = counters.x87 - x87Before, sseLoads = counters.sse - sseBefore;
      qmt::WriteMxcsr(restore.mxcsr);
      EXPECT_EQ(x87Loads, st.x87Loads) << e.name << " (" << e.guard << ") caller pc "
                                       << std::hex << st.pc;
      EXPECT_EQ(sseLoads, st.sseLoads) << e.name << " (" << e.guard << ") caller MXCSR round "
                                       << std::hex << st.mxcsrRound;
    }
  }
}

// Only bits 8..11 are replaced: the exception masks and the other bits (here
// the infinity-control bit 12) stay the caller's while the kernel runs.
TEST(X87Guard, KeepsTheCallersExceptionMasks) {
  FpStateRestorer restore;
  uint16_t seen = 0;
  struct Probe {
    static void Observe(const qmt::ErrorRecord&, void* out) {
      *static_cast<uint16_t*>(out) = qmt::ReadX87ControlWord();
    }
  };
  const uint16_t caller = static_cast<uint16_t>((restore.cw & ~0x0F00) | 0x0C00 | 0x1000);
  qmt::WriteX87ControlWord(caller);
  qmt::SetReportObserver(&Probe::Observe, &seen);
  const double x[1] = {1000.0};
  double y[1];
  EXPECT_EQ(qmtsExp_64f_A53(x, y, 1), qmt::StatusOverflow);
  qmt::SetReportObserver(nullptr, nullptr);
  EXPECT_EQ(seen, static_cast<uint16_t>((caller & ~0x0F00) | 0x0300));
  EXPECT_EQ(qmt::ReadX87ControlWord(), caller);
}

// A caller with flush-to-zero (and rounding toward zero) gets subnormal
// results from SSE arithmetic inside the guard and its MXCSR back, flags
// included; without a change the flags raised inside stay raised.
TEST(SseGuard, FlushToZeroIsLiftedAndRestoredWithFlags) {
  FpStateRestorer restore;
  const uint32_t callers[] = {0x1F80 | 0x8000 | 0x6000 | 0x0001, 0x1F80 | 0x8000, 0x1F80 | 0x2000};
  for (uint32_t caller : callers) {
    qmt::WriteMxcsr(caller);
    volatile float tiny = 0x1p-126f, half = 0.5f;
    volatile float r;
    uint32_t inside;
    {
      qmt::SseGuard guard;
      inside = qmt::ReadMxcsr();
      r = tiny * half;
    }
    const uint32_t after = qmt::ReadMxcsr();
    EXPECT_EQ(inside & 0xE000, 0u) << std::hex << caller;
    EXPECT_EQ(after, caller) << std::hex << caller;
    EXPECT_EQ(qmtvm::test::Bits32(r), 0x00400000u) << std::hex << caller;  // 2^-127
  }
  qmt::WriteMxcsr(0x1F80);
  volatile float tiny = 0x1p-126f, third = 1.0f / 3.0f;
  volatile float r;
  {
    qmt::SseGuard guard;
    r = tiny * third;
  }
  EXPECT_NE(r, 0.0f);
  EXPECT_EQ(qmt::ReadMxcsr() & 0x30, 0x30u) << "underflow and inexact stay raised";
}

// The hook raises, under the caller's masks, exactly the flags of its code.
TEST(ErrorHook, RaisesTheMatchingFlags) {
  struct Case { int32_t code; uint16_t flags; };
  const Case cases[] = {
      {qmt::StatusOverflow, kX87Overflow | kX87Inexact},
      {qmt::StatusUnderflow, kX87Underflow | kX87Inexact},
      {qmt::StatusSingularity, kX87ZeroDivide},
      {qmt::StatusDomain, kX87Invalid},
      {0, 0},
      {-6, 0},
      {7, 0},
  };
  for (const Case& c : cases) {
    qmt::ErrorRecord rec{};
    rec.code = c.code;
    ClearX87Flags();
    EXPECT_EQ(qmt::ErrorHook(&rec), c.code);
    EXPECT_EQ(qmt::ReadX87StatusWord() & kX87Flags, c.flags) << c.code;
  }
  ClearX87Flags();
}

// A report carries the code, the element's index, the first elements of the
// arrays as the kernel received them and the zero tag; the overflow flag
// stays raised after the call.
TEST(Reports, RecordFieldsAndFlags) {
  const double x[3] = {1.5, 800.0, -2.0};
  double y[3];
  ReportCapture capture;
  ClearX87Flags();
  EXPECT_EQ(qmtsExp_64f_A50(x, y, 3), qmt::StatusOverflow);
  EXPECT_TRUE(qmt::ReadX87StatusWord() & kX87Overflow);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  const qmt::ErrorRecord& r = records[0];
  EXPECT_EQ(r.code, qmt::StatusOverflow);
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(r.firstArg, 1.5);
  EXPECT_EQ(r.secondArg, 1.5);
  EXPECT_EQ(r.firstResult, y[0]);
  EXPECT_EQ(r.secondResult, y[0]);
  EXPECT_EQ(r.kernelTag, 0);
  EXPECT_EQ(r.terminator, 0);

  // The single form widens the float values exactly.
  const float xf[5] = {0.1f, 2.0f, 3.0f, -4.0f, -200.0f};
  float yf[5];
  capture.clear();
  EXPECT_EQ(qmtsExp_32f_A11(xf, yf, 5), qmt::StatusUnderflow);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].index, 4);
  EXPECT_EQ(capture.records()[0].firstArg, static_cast<double>(0.1f));
  EXPECT_EQ(capture.records()[0].firstResult, static_cast<double>(yf[0]));
  ClearX87Flags();
}

// Status rule: the element reported last decides, in both orders and
// whatever block or tail the elements fall in.
TEST(StatusRule, LastReportedElementWins) {
  struct Case { std::vector<double> x; int32_t status; std::vector<int32_t> codes; };
  const Case cases[] = {
      {{800, -800}, qmt::StatusUnderflow, {12, 17}},
      {{-800, 800}, qmt::StatusOverflow, {17, 12}},
      {{1, 2, 800, 3, 4, 5, -800}, qmt::StatusUnderflow, {12, 17}},
      {{-800, 1, 2, 3, 4, 5, 6, 7, 800}, qmt::StatusOverflow, {17, 12}},
      {{1, 2, 3, 4, 5}, qmt::StatusOk, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> y(c.x.size());
    std::vector<float> xf(c.x.begin(), c.x.end()), yf(c.x.size());
    const int32_t n = static_cast<int32_t>(c.x.size());
    for (bool single : {false, true}) {
      ReportCapture capture;
      const int32_t status = single ? qmtsExp_32f_A21(xf.data(), yf.data(), n)
                                    : qmtsExp_64f_A53(c.x.data(), y.data(), n);
      EXPECT_EQ(status, c.status) << (single ? "32f" : "64f") << " n=" << n;
      std::vector<int32_t> codes;
      for (const auto& r : capture.records()) codes.push_back(r.code);
      EXPECT_EQ(codes, c.codes) << (single ? "32f" : "64f") << " n=" << n;
    }
  }
  ClearX87Flags();
}

}  // namespace
