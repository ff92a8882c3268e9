// The float Exp, Ln and Log10 kernels in their three forms (x87 steps
// throughout; ordinary blocks on SSE2 or AVX2 packed doubles): the same
// bits, statuses, reports and exception flags, the inputs whose products
// by the unit's 64-bit constants a double product would round otherwise,
// and the callers whose SSE state keeps the kernels on the x87 form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "frame/fpenv.h"
#include "real/exp_log/exp_log_32f_isa.h"
#include "registry.h"

namespace {

using qmt::exp_log32::Form;
using qmtvm::test::ReportCapture;

const char* const kExports[] = {"qmtsExp_32f_A11", "qmtsExp_32f_A21", "qmtsExp_32f_A24",
                                "qmtsLn_32f_A11",  "qmtsLn_32f_A21",  "qmtsLn_32f_A24",
                                "qmtsLog10_32f_A11", "qmtsLog10_32f_A21", "qmtsLog10_32f_A24"};

float F(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The forms this processor can run (AVX2 only where it has it).
std::vector<Form> PackedForms() {
  std::vector<Form> forms = {Form::Sse2};
  if (__builtin_cpu_supports("avx2")) forms.push_back(Form::Avx2);
  return forms;
}

const char* FormName(Form f) {
  return f == Form::X87 ? "x87" : f == Form::Sse2 ? "SSE2" : "AVX2";
}

// Forces a form for the scope's lifetime.
struct ForcedForm {
  explicit ForcedForm(Form f) { qmt::exp_log32::ForceFormForTesting(f); }
  ~ForcedForm() { qmt::exp_log32::UnforceFormForTesting(); }
};

struct Report {
  int32_t code, index;
  bool operator==(const Report& o) const { return code == o.code && index == o.index; }
};

// Everything a sequence of calls leaves: results, and per call its status,
// its exception flags (x87 status word and MXCSR) and its reports.
struct Outcome {
  std::vector<uint32_t> y;
  std::vector<int32_t> statuses;
  std::vector<uint64_t> flags;
  std::vector<Report> reports;
};

struct Call {
  int32_t at, len;
};

Outcome RunCalls(const qmtvm::ExportInfo& e, Form form, const std::vector<float>& x,
            const std::vector<Call>& calls) {
  ForcedForm forced(form);
  Outcome o;
  std::vector<float> y(x.size(), 0.0f);
  ReportCapture capture;
  for (const Call& c : calls) {
    qmtvm::fingerprint::ClearFlags();
    o.statuses.push_back(
        qmtvm::Call(e, x.data() + c.at, nullptr, y.data() + c.at, nullptr, nullptr, c.len));
    o.flags.push_back(qmtvm::fingerprint::Flags());
  }
  qmtvm::fingerprint::ClearFlags();
  for (const qmt::ErrorRecord& r : capture.records()) o.reports.push_back({r.code, r.index});
  for (float v : y) o.y.push_back(Bits(v));
  return o;
}

void ExpectSameOutcome(const Outcome& want, const Outcome& got, const std::string& what) {
  ASSERT_EQ(want.y.size(), got.y.size());
  int shown = 0;
  for (size_t i = 0; i < want.y.size() && shown < 5; ++i)
    if (want.y[i] != got.y[i]) {
      ADD_FAILURE() << what << " element " << i << ": x87 form " << std::hex << want.y[i]
                    << ", packed form " << got.y[i];
      ++shown;
    }
  EXPECT_EQ(want.statuses, got.statuses) << what;
  EXPECT_EQ(want.flags, got.flags) << what;
  EXPECT_TRUE(want.reports == got.reports) << what << ": " << want.reports.size() << " reports vs "
                                           << got.reports.size();
}

// Ordinary arguments of all three functions mixed with every kind of
// special one, at random places: blocks mix both, whole packed blocks and
// whole x87 blocks occur, and special elements fall on every lane.
std::vector<float> MixedInputs(size_t n, uint32_t seed) {
  const uint32_t specials[] = {
      0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x3F800000,
      0x42ADFFFF,  // below 87: packed
      0x42AE0000,  // 87: the x87 form's block
      0x42B17217, 0x42B17218, 0xC2B17218, 0xC2CFF1B4, 0xC2CFF1B5, 0x7F7FFFFF,
      0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC12345, 0x7F800001,
      0xBF800000, 0xC2AE0000, 0xC2ADFFFF};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ordinary(-86.0f, 86.0f), positive(1e-30f, 1e30f);
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t pick = rng() % 16;
    if (pick == 0)
      x[i] = F(specials[rng() % (sizeof(specials) / sizeof(specials[0]))]);
    else if (pick < 9)
      x[i] = ordinary(rng);
    else
      x[i] = positive(rng);
  }
  // Runs of ordinary elements long enough for whole packed blocks.
  for (size_t i = 0; i + 24 < n; i += 97)
    for (size_t k = 0; k < 24; ++k) x[i + k] = 0.5f + static_cast<float>(k);
  return x;
}

// Every length from 1 to 17 at several offsets (blocks at every alignment,
// every tail), and long calls.
std::vector<Call> Calls(int32_t n) {
  std::vector<Call> calls;
  for (int32_t len = 1; len <= 17; ++len)
    for (int32_t at = 0; at + len <= n; at += 61 + len) calls.push_back({at, len});
  for (int32_t len : {100, 1031, n}) calls.push_back({0, len});
  return calls;
}

TEST(ExpLog32Forms, PackedFormsGiveTheX87FormsBitsStatusesReportsAndFlags) {
  const std::vector<float> x = MixedInputs(2000, 18);
  const std::vector<Call> calls = Calls(static_cast<int32_t>(x.size()));
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    const Outcome want = RunCalls(*e, Form::X87, x, calls);
    EXPECT_FALSE(want.reports.empty()) << name << ": the inputs meet no reported case";
    for (Form f : PackedForms())
      ExpectSameOutcome(want, RunCalls(*e, f, x, calls), std::string(name) + " " + FormName(f));
  }
}

// Arguments whose product by the unit's 64-bit constant, rounded to 53
// bits, differs from the product by the constant rounded to double in a
// way that shows in the result: Exp's x log2 e + S32 lies next to the edge
// of its rounding interval, Ln's e ln 2 (here e = -34) rounds differently.
// Each sits in every lane of a block of ordinary elements.
TEST(ExpLog32Forms, ProductsByTheUnitsConstantsKeepTheirRounding) {
  struct Case {
    const char* name;
    uint32_t x, want;
  };
  const Case cases[] = {
      {"qmtsExp_32f_A24", 0xBFC2AA9F, 0x3E5FC654},  // -1.52083194
      {"qmtsLn_32f_A24", 0x2E492984, 0xC1BE76EE},   // 4.57361e-11
  };
  for (const Case& c : cases) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    for (Form f : {Form::X87, Form::Sse2, Form::Avx2}) {
      if (f == Form::Avx2 && !__builtin_cpu_supports("avx2")) continue;
      ForcedForm forced(f);
      for (int lane = 0; lane < 16; ++lane) {
        std::vector<float> x(16, 1.25f), y(16);
        x[lane] = F(c.x);
        EXPECT_EQ(qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, 16), 0);
        EXPECT_EQ(Bits(y[lane]), c.want)
            << c.name << " " << FormName(f) << " lane " << lane << std::hex << " x " << c.x;
      }
    }
  }
}

// A call of ordinary elements leaves the flags of the x87 steps: the
// precision flag in the x87 status word, MXCSR's flags as they were
// (raised or not) before the call.
TEST(ExpLog32Forms, PackedStepsLeaveTheX87StepsFlags) {
  const std::vector<float> x = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f};
  std::vector<float> y(x.size());
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (Form f : PackedForms()) {
      ForcedForm forced(f);
      for (bool mxcsrInexactBefore : {false, true}) {
        qmtvm::fingerprint::ClearFlags();
        if (mxcsrInexactBefore) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
        qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, 8);
        const uint64_t flags = qmtvm::fingerprint::Flags();
        qmtvm::fingerprint::ClearFlags();
        EXPECT_EQ(flags, (uint64_t{0x20} << 8) | (mxcsrInexactBefore ? 0x20u : 0u))
            << name << " " << FormName(f) << " flags " << std::hex << flags;
      }
    }
  }
}

// A caller whose MXCSR rounds otherwise, flushes, or unmasks the
// precision exception gets the x87 form: the same results, no trap, and
// its MXCSR back as it was, flags included.
TEST(ExpLog32Forms, CallersSseStateKeepsTheX87Form) {
  std::vector<float> x(40);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.37f * static_cast<float>(i + 1);
  const uint32_t saved = qmt::ReadMxcsr();
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    std::vector<float> want(x.size()), got(x.size());
    qmtvm::Call(*e, x.data(), nullptr, want.data(), nullptr, nullptr, 40);
    for (uint32_t state : {0x6000u, 0x2000u, 0x8000u, 0x0000u}) {
      // 0x6000 toward zero, 0x2000 downward, 0x8000 flush-to-zero, and the
      // precision exception unmasked.
      const uint32_t caller = state == 0 ? (saved & ~0xF03Fu) : (saved & ~0xE03Fu) | state;
      qmt::WriteMxcsr(caller);
      qmtvm::Call(*e, x.data(), nullptr, got.data(), nullptr, nullptr, 40);
      const uint32_t after = qmt::ReadMxcsr();
      qmt::WriteMxcsr(saved);
      EXPECT_EQ(after, caller) << name << std::hex << " MXCSR " << caller;
      for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(Bits(got[i]), Bits(want[i])) << name << std::hex << " MXCSR " << caller << " element " << i;
    }
  }
}

}  // namespace
