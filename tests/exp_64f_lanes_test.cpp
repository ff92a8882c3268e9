// The double Exp kernel with its AVX2 lanes against its x87 steps alone
// (the lanes forced off): the same bits, statuses, reports and exception
// flags of both units. The table holds the arguments the lanes must leave
// to the x87 steps (found by search: x87 values on and next to a rounding
// midpoint, products x log2 e next to a tie of their 64-bit rounding,
// indexes k where the two roundings of 16384 u differ from one, r = 0,
// x log2 e rounded to a power of two) with the results the x87 steps give,
// ordinary arguments the lanes take, and the range edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "lanes_outcome.h"
#include "frame/fpenv.h"
#include "real/exp_log/exp_64f_lanes.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

const char* const kExports[] = {"qmtsExp_64f_A50", "qmtsExp_64f_A53"};

double D(uint64_t b) {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// Whether the lanes run here (x86-64 processors with AVX2 and FMA).
bool HasLanes() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

struct ForcedX87 {
  ForcedX87() { qmt::exp64::ForceX87ForTesting(true); }
  ~ForcedX87() { qmt::exp64::ForceX87ForTesting(false); }
};

enum Lanes { kTaken, kLeft };

struct Row {
  uint64_t x, want;
  const char* what;
  Lanes lanes;  // whether the lanes decide the element (on their processors)
};

const Row kRows[] = {
    {0x3D6364FFB3A580F7ull, 0x3FF00000000009B2ull, "near a midpoint", kLeft},  // 0x1.364ffb3a580f7p-41
    {0x3EDE210D87AE01CCull, 0x3FF00007884527CDull, "near a midpoint", kLeft},  // 0x1.e210d87ae01ccp-18
    {0x3FCBD72D262236E0ull, 0x3FF3E335245D7D1Eull, "near a midpoint", kLeft},  // 0x1.bd72d262236ep-3
    {0x3FFFF24296315F5Eull, 0x401D750E04489F0Cull, "near a midpoint", kLeft},  // 0x1.ff24296315f5ep+0
    {0x40353D78649A4E83ull, 0x41D8FC4318A1071Aull, "near a midpoint", kLeft},  // 0x1.53d78649a4e83p+4
    {0x406A7FC5BFBE2020ull, 0x530CA99660D55F38ull, "near a midpoint", kLeft},  // 0x1.a7fc5bfbe202p+7
    {0xC06B16DC646E7E68ull, 0x2C645A7EF71BC9E7ull, "near a midpoint", kLeft},  // -0x1.b16dc646e7e68p+7
    {0xC08402091E86AEF5ull, 0x0633CF1362CFBCC3ull, "near a midpoint", kLeft},  // -0x1.402091e86aef5p+9
    {0x4084B986C0116778ull, 0x7BBB837AC2F67154ull, "ordinary", kTaken},  // 0x1.4b986c0116778p+9
    {0x406FB89EBF07CCC4ull, 0x56D14A1C0E503C44ull, "ordinary", kTaken},  // 0x1.fb89ebf07ccc4p+7
    {0xC0840E1428D5E582ull, 0x061195B4E50345C6ull, "ordinary", kTaken},  // -0x1.40e1428d5e582p+9
    {0x40846F08AFEB9D16ull, 0x7AE45E984D400969ull, "ordinary", kTaken},  // 0x1.46f08afeb9d16p+9
    {0xC081EC1A6D384026ull, 0x0C382E3BB2A31BACull, "x87 value on a midpoint", kLeft},  // -0x1.1ec1a6d384026p+9
    {0xC061DEF0A8871710ull, 0x330AC468480A0D98ull, "x87 value on a midpoint", kLeft},  // -0x1.1def0a887171p+7
    {0xC081EADA411D0709ull, 0x0C3C45B983FD59C0ull, "x87 value on a midpoint", kLeft},  // -0x1.1eada411d0709p+9
    {0x40818ECCEECF25E1ull, 0x7297E3B39DF21E88ull, "x87 value on a midpoint", kLeft},  // 0x1.18ecceecf25e1p+9
    {0x405A4A2C38419F93ull, 0x496A36EAB765519Aull, "x log2 e next to a 64-bit tie", kLeft},  // 0x1.a4a2c38419f93p+6
    {0x407047C50A532B3Cull, 0x576BE1EFBDC02977ull, "x log2 e next to a 64-bit tie", kLeft},  // 0x1.047c50a532b3cp+8
    {0x407D23E28529959Eull, 0x69F90A507FF7B97Eull, "x log2 e next to a 64-bit tie", kLeft},  // 0x1.d23e28529959ep+8
    {0x407E47C50A532B3Cull, 0x6B9F3B8B4E1CFB93ull, "x log2 e next to a 64-bit tie", kLeft},  // 0x1.e47c50a532b3cp+8
    {0x408047C50A532B3Cull, 0x6EE84B7FCA94C30Bull, "x log2 e next to a 64-bit tie", kLeft},  // 0x1.047c50a532b3cp+9
    {0x40804A2C38419F93ull, 0x6EF067521B98D758ull, "x log2 e next to a 64-bit tie", kLeft},  // 0x1.04a2c38419f93p+9
    {0xC0716E0EBD6B3531ull, 0x26C95684E4AE24CDull, "x log2 e next to a 64-bit tie", kLeft},  // -0x1.16e0ebd6b3531p+8
    {0xC07E47C50A532B3Cull, 0x144064A435BD6349ull, "x log2 e next to a 64-bit tie", kLeft},  // -0x1.e47c50a532b3cp+8
    {0xC0804A2C38419F93ull, 0x10EF367159752AB1ull, "x log2 e next to a 64-bit tie", kLeft},  // -0x1.04a2c38419f93p+9
    {0xC0861DA041A32B52ull, 0x002000162FB54556ull, "k of the two roundings", kLeft},  // -0x1.61da041a32b52p+9
    {0xC0861DA041A3DB61ull, 0x002000162E55256Eull, "k of the two roundings", kLeft},  // -0x1.61da041a3db61p+9
    {0xC084CB2C99529F93ull, 0x03F065A9282722D9ull, "k of the two roundings", kLeft},  // -0x1.4cb2c99529f93p+9
    {0xC084CB2C9951EF84ull, 0x03F065A9298FFE21ull, "k of the two roundings", kLeft},  // -0x1.4cb2c9951ef84p+9
    {0x3FFCE03DCBFD35C8ull, 0x4018504FF234C798ull, "r = 0", kLeft},  // 0x1.ce03dcbfd35c8p+0
    {0xBFFCE03DCBFD35C8ull, 0x3FC50EDDA26F764Bull, "r = 0", kLeft},  // -0x1.ce03dcbfd35c8p+0
    {0x40034F17AC6D1E4Dull, 0x402659420EFED8E4ull, "r = 0", kLeft},  // 0x1.34f17ac6d1e4dp+1
    {0x3D662E42FEFA39EFull, 0x3FF0000000000B17ull, "x L0 a power of two", kLeft},  // 0x1.62e42fefa39efp-41
    {0x3FE62E42FEFA39EFull, 0x4000000000000000ull, "x L0 a power of two", kLeft},  // 0x1.62e42fefa39efp-1
    {0x40762E42FEFA39EFull, 0x5FEFFFFFFFFFFF95ull, "x L0 a power of two", kLeft},  // 0x1.62e42fefa39efp+8
    {0x4086232AFFFFFFFFull, 0x7FCFFC8A44F2423Bull, "edge", kTaken},  // 0x1.6232affffffffp+9
    {0x4086232B00000000ull, 0x7FCFFC8A44F2463Aull, "edge", kLeft},  // 0x1.6232bp+9
    {0xC086232AFFFFFFFFull, 0x001001BB0D6E2826ull, "edge", kTaken},  // -0x1.6232affffffffp+9
    {0xC086232B00000000ull, 0x001001BB0D6E2626ull, "edge", kLeft},  // -0x1.6232bp+9
    {0x07B0000000000000ull, 0x3FF0000000000000ull, "edge", kTaken},  // 0x1p-900
    {0x07AFFFFFFFFFFFFFull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1.fffffffffffffp-901
    {0x87B0000000000000ull, 0x3FF0000000000000ull, "edge", kTaken},  // -0x1p-900
    {0x3C30000000000000ull, 0x3FF0000000000000ull, "edge", kTaken},  // 0x1p-60
    {0xBC30000000000000ull, 0x3FF0000000000000ull, "edge", kTaken},  // -0x1p-60
    {0x0000000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x0p+0
    {0x8000000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // -0x0p+0
    {0x0000000000000001ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x0.0000000000001p-1022
    {0x800FFFFFFFFFFFFFull, 0x3FF0000000000000ull, "edge", kLeft},  // -0x0.fffffffffffffp-1022
    {0x0010000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1p-1022
    {0x7FF0000000000000ull, 0x7FF0000000000000ull, "edge", kLeft},  // inf
    {0xFFF0000000000000ull, 0x0000000000000000ull, "edge", kLeft},  // -inf
    {0x7FF8000000000000ull, 0x7FF8000000000000ull, "edge", kLeft},  // nan
    {0x7FF0000000000001ull, 0x7FF8000000000001ull, "edge", kLeft},  // nan
    {0xFFF4000000000000ull, 0xFFFC000000000000ull, "edge", kLeft},  // -nan
    {0x40862E42FEFA39F0ull, 0x7FF0000000000000ull, "edge", kLeft},  // 0x1.62e42fefa39fp+9
    {0x40862E42FEFA39EFull, 0x7FEFFFFFFFFFFF2Aull, "edge", kLeft},  // 0x1.62e42fefa39efp+9
    {0xC0874910D52D3052ull, 0x0000000000000000ull, "edge", kLeft},  // -0x1.74910d52d3052p+9
    {0xC0874910D52D3051ull, 0x0000000000000001ull, "edge", kLeft},  // -0x1.74910d52d3051p+9
    {0x4086232BDD7ABCD3ull, 0x7FD0000000000184ull, "edge", kLeft},  // 0x1.6232bdd7abcd3p+9
    {0x3FF0000000000000ull, 0x4005BF0A8B145769ull, "edge", kTaken},  // 0x1p+0
    {0xBFF0000000000000ull, 0x3FD78B56362CEF38ull, "edge", kTaken},  // -0x1p+0
    {0x4000000000000000ull, 0x401D8E64B8D4DDAEull, "edge", kTaken},  // 0x1p+1
    {0xC086232AFFFFFFF0ull, 0x001001BB0D6E4629ull, "edge", kTaken},  // -0x1.6232afffffffp+9
};

using qmtvm::lanes::Call;
using qmtvm::lanes::ExpectSameOutcome;
using qmtvm::lanes::Outcome;
using qmtvm::lanes::Report;

Outcome RunCalls(const qmtvm::ExportInfo& e, bool x87, const std::vector<double>& x,
                 const std::vector<Call>& calls, bool mxcsrInexactBefore = false) {
  return qmtvm::lanes::RunCalls(qmt::exp64::ForceX87ForTesting, e, x87, x, calls, mxcsrInexactBefore);
}

// Ordinary arguments the lanes take, around the table's element.
std::vector<double> Ordinary(size_t n) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = 0.37 * static_cast<double>(i + 1) - 2.5;
  return x;
}

// Each row in every lane position of two groups of four, at call offsets 0
// and 1 (so that the element falls in either element of an x87 pair), and
// alone in a call of four copies; its result is the x87 steps' and the
// whole call's outcome is theirs.
TEST(Exp64fLanes, RowsInEveryLaneGiveTheX87StepsOutcome) {
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (const Row& r : kRows) {
      for (int32_t at = 0; at < 2; ++at)
        for (int32_t lane = 0; lane < 8; ++lane) {
          std::vector<double> x = Ordinary(20);
          x[at + lane] = D(r.x);
          const std::vector<Call> calls = {{at, 17}};
          const Outcome want = RunCalls(*e, true, x, calls);
          const Outcome got = RunCalls(*e, false, x, calls);
          std::ostringstream what;
          what << name << " " << r.what << " x " << std::hex << r.x << " lane " << lane << " at " << at;
          ExpectSameOutcome(want, got, what.str());
          EXPECT_EQ(got.y[at + lane], r.want) << what.str();
        }
      const std::vector<double> x(4, D(r.x));
      const Outcome got = RunCalls(*e, false, x, {{0, 4}});
      ExpectSameOutcome(RunCalls(*e, true, x, {{0, 4}}), got, std::string(name) + " " + r.what);
      EXPECT_EQ(got.y[0], r.want) << name << " " << r.what << std::hex << " x " << r.x;
    }
  }
}

// The lanes leave to the x87 steps every row they must leave (and take the
// ordinary ones, so that the comparisons above do test them).
TEST(Exp64fLanes, LanesLeaveTheRowsTheyCannotDecide) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA here";
  for (const Row& r : kRows) {
    const double x[4] = {D(r.x), D(r.x), D(r.x), D(r.x)};
    double y[4] = {0, 0, 0, 0};
    const uint64_t left = qmt::exp64::ExpChunk(x, y, 4);
    EXPECT_EQ(left, r.lanes == kLeft ? 3u : 0u) << r.what << std::hex << " x " << r.x;
    if (left == 0) {
      for (double v : y) EXPECT_EQ(Bits(v), r.want) << r.what << std::hex << " x " << r.x;
    } else {
      for (double v : y) EXPECT_EQ(Bits(v), 0u) << "stored a pair it left: " << std::hex << r.x;
    }
  }
}

// Ordinary arguments mixed with the table's and every kind of special one,
// at random places, in calls of every length from 1 to 17 at several
// offsets and in long calls over several chunks of the lanes.
TEST(Exp64fLanes, MixedCallsGiveTheX87StepsOutcome) {
  std::mt19937_64 rng(64);
  std::uniform_real_distribution<double> ordinary(-708.0, 708.0), small(-1.0, 1.0);
  std::vector<double> x(3000);
  for (double& v : x) {
    const uint64_t pick = rng() % 32;
    if (pick == 0)
      v = D(kRows[rng() % (sizeof(kRows) / sizeof(kRows[0]))].x);
    else if (pick < 4)
      v = small(rng);
    else
      v = ordinary(rng);
  }
  std::vector<Call> calls;
  for (int32_t len = 1; len <= 17; ++len)
    for (int32_t at = 0; at + len <= 1000; at += 61 + len) calls.push_back({at, len});
  for (int32_t len : {128, 131, 1031, 3000}) calls.push_back({0, len});
  calls.push_back({1, 2999});
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    const Outcome want = RunCalls(*e, true, x, calls);
    EXPECT_FALSE(want.reports.empty()) << name << ": the inputs meet no reported case";
    ExpectSameOutcome(want, RunCalls(*e, false, x, calls), name);
    // MXCSR's inexact flag raised before each call stays raised, and only it.
    ExpectSameOutcome(RunCalls(*e, true, x, calls, true), RunCalls(*e, false, x, calls, true),
                      std::string(name) + " MXCSR inexact before");
  }
}

// A call of ordinary elements leaves the x87 steps' flags: the precision
// flag in the x87 status word, MXCSR's flags as before the call.
// Eight elements, all of them the lanes' where the processor has them.
TEST(Exp64fLanes, OrdinaryCallsLeaveTheX87StepsFlags) {
  const std::vector<double> x = Ordinary(8);
  std::vector<double> y(x.size());
  if (HasLanes()) {
    ASSERT_EQ(qmt::exp64::ExpChunk(x.data(), y.data(), 8), 0u);
  }
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsExp_64f_A53");
  ASSERT_NE(e, nullptr);
  for (bool mxcsrInexactBefore : {false, true}) {
    qmtvm::fingerprint::ClearFlags();
    if (mxcsrInexactBefore) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
    qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, 8);
    const uint64_t flags = qmtvm::fingerprint::Flags();
    qmtvm::fingerprint::ClearFlags();
    EXPECT_EQ(flags, (uint64_t{0x20} << 8) | (mxcsrInexactBefore ? 0x20u : 0u)) << std::hex << flags;
  }
}

// A caller whose MXCSR rounds otherwise, flushes, treats subnormal operands
// as zero or unmasks an exception gets the x87 steps: the same results, no
// trap, and its MXCSR back as it was.
TEST(Exp64fLanes, CallersSseStateKeepsTheX87Steps) {
  const std::vector<double> x = Ordinary(40);
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsExp_64f_A53");
  ASSERT_NE(e, nullptr);
  std::vector<double> want(x.size()), got(x.size());
  qmtvm::Call(*e, x.data(), nullptr, want.data(), nullptr, nullptr, 40);
  const uint32_t saved = qmt::ReadMxcsr();
  // Toward zero, downward, flush-to-zero, denormals-are-zero, the precision
  // and the underflow exceptions unmasked.
  for (uint32_t caller : {(saved & ~0x603Fu) | 0x6000u, (saved & ~0x603Fu) | 0x2000u,
                          (saved & ~0x803Fu) | 0x8000u, (saved & ~0x007Fu) | 0x0040u,
                          saved & ~0x103Fu, saved & ~0x083Fu}) {
    qmt::WriteMxcsr(caller);
    qmtvm::Call(*e, x.data(), nullptr, got.data(), nullptr, nullptr, 40);
    const uint32_t after = qmt::ReadMxcsr();
    qmt::WriteMxcsr(saved);
    EXPECT_EQ(after, caller) << std::hex << " MXCSR " << caller;
    for (size_t i = 0; i < x.size(); ++i)
      EXPECT_EQ(Bits(got[i]), Bits(want[i])) << std::hex << " MXCSR " << caller << " element " << i;
  }
}

// A destination that partly overlaps the source, before or after it, and
// the source itself: the x87 steps' results in their order of reads and
// writes.
TEST(Exp64fLanes, OverlappingArraysGiveTheX87StepsResults) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsExp_64f_A53");
  ASSERT_NE(e, nullptr);
  for (int32_t shift : {-3, -1, 0, 1, 2, 5}) {
    std::vector<uint64_t> results[2];
    for (int form = 0; form < 2; ++form) {
      std::vector<double> buf = Ordinary(300);
      for (size_t i = 0; i < buf.size(); i += 7) buf[i] = D(kRows[i % (sizeof(kRows) / sizeof(kRows[0]))].x);
      if (form == 0) qmt::exp64::ForceX87ForTesting(true);
      qmtvm::Call(*e, buf.data() + 10, nullptr, buf.data() + 10 + shift, nullptr, nullptr, 250);
      qmt::exp64::ForceX87ForTesting(false);
      for (double v : buf) results[form].push_back(Bits(v));
    }
    qmtvm::fingerprint::ClearFlags();
    EXPECT_TRUE(results[0] == results[1]) << "destination at source + " << shift;
  }
}

}  // namespace
