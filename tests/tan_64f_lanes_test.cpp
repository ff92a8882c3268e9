// The double Tan kernel with its AVX2 lanes against its x87 steps alone (the
// lanes forced off): the same bits, statuses, reports and exception flags of
// both units. The table holds the arguments the lanes must leave to the x87
// steps (found by search with the x87 steps re-evaluated in long double: P,
// Q or their quotient next to a double rounding midpoint, x 2/pi next to a
// half-integer, r near 0 at the poles and zeros) with the results the x87
// steps give, ordinary arguments the lanes take (some close to the margin),
// and the range edges (tiny, hand-over, special).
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
#include "real/trig/sin_cos_64f_lanes.h"
#include "real/trig/tan_64f_lanes.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

const char* const kExports[2] = {"qmtsTan_64f_A50", "qmtsTan_64f_A53"};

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

enum Lanes { kTaken, kLeft };

struct Row {
  uint64_t x, want;
  const char* what;
  Lanes lanes;  // whether the lanes decide the element (on their processors)
};

const Row kRows[] = {
    {0xC0FA0B4ECD183CECull, 0xBFF930CD726BF18Dull, "ordinary", kTaken},  // -0x1.a0b4ecd183cecp+16
    {0xC009C584D3B11709ull, 0xBFB47C56AB75A096ull, "ordinary", kTaken},  // -0x1.9c584d3b11709p+1
    {0x3EF5BE7122D2D93Eull, 0x3EF5BE7122E03C11ull, "Q near a midpoint", kLeft},  // 0x1.5be7122d2d93ep-16
    {0xC0F46CF1D6DA99F7ull, 0x3FE7C69EA57B7D21ull, "P within 2^-9 U of a midpoint", kLeft},  // -0x1.46cf1d6da99f7p+16
    {0xC0FAE50A3F48BF4Full, 0xBFEAA125C3C6A38Bull, "P near a midpoint", kLeft},  // -0x1.ae50a3f48bf4fp+16
    {0x3EABC424641FEF21ull, 0x3EABC424641FF618ull, "ordinary", kTaken},  // 0x1.bc424641fef21p-21
    {0x3EB6296AB9B80BB7ull, 0x3EB6296AB9B819E3ull, "quotient 2^-7.5 U from a midpoint", kTaken},  // 0x1.6296ab9b80bb7p-20
    {0xC099ED9349B37000ull, 0xBFE7798E905BC69Eull, "ordinary", kTaken},  // -0x1.9ed9349b37p+10
    {0x3F7F0EAE7A0B2733ull, 0x3F7F0ED57BD25C96ull, "P near a midpoint", kLeft},  // 0x1.f0eae7a0b2733p-8
    {0xC005E92829071BAAull, 0x3FDB4426102A3D21ull, "P near a midpoint", kLeft},  // -0x1.5e92829071baap+1
    {0x40FAD868757D6DE0ull, 0xBFD7C84066FF3148ull, "P near a midpoint", kLeft},  // 0x1.ad868757d6dep+16
    {0xC00659F000F1D130ull, 0x3FD7318C389AA90Dull, "ordinary, left by its margin", kLeft},  // -0x1.659f000f1d13p+1
    {0x3FB24A80F74CBA80ull, 0x3FB2527CF7734615ull, "P near a midpoint", kLeft},  // 0x1.24a80f74cba8p-4
    {0x3D6FB5D0B60FBB9Cull, 0x3D6FB5D0B60FBB9Cull, "ordinary", kTaken},  // 0x1.fb5d0b60fbb9cp-41
    {0x40F2FD4AF3FE5D08ull, 0x40011EA55B65D9D5ull, "P within 2^-9 U of a midpoint", kLeft},  // 0x1.2fd4af3fe5d08p+16
    {0x40F02E05B8786E30ull, 0x3FDFBFD3AF131625ull, "quotient 2^-7.5 U from a midpoint", kTaken},  // 0x1.02e05b8786e3p+16
    {0xC0F238DF1380A725ull, 0x3F9063596D7065E9ull, "P near a midpoint", kLeft},  // -0x1.238df1380a725p+16
    {0xC0BE626FE0900720ull, 0x3FC2DF782233C5AEull, "Q near a midpoint", kLeft},  // -0x1.e626fe090072p+12
    {0xC003012649816DA0ull, 0x3FEEC8AF2FF2D984ull, "P within 2^-9 U of a midpoint", kLeft},  // -0x1.3012649816dap+1
    {0xBFB731FB4FCC3829ull, 0xBFB74248D87EF1A3ull, "Q near a midpoint", kLeft},  // -0x1.731fb4fcc3829p-4
    {0x3F6F6D5CBCDA94BCull, 0x3F6F6D66D781D4D5ull, "Q near a midpoint", kLeft},  // 0x1.f6d5cbcda94bcp-9
    {0x3FF4BF02EBD093B8ull, 0x400C71E939926BDEull, "Q near a midpoint", kLeft},  // 0x1.4bf02ebd093b8p+0
    {0xC0F63918C795BA07ull, 0xBFFB752351B35D89ull, "quotient 2^-7.5 U from a midpoint", kTaken},  // -0x1.63918c795ba07p+16
    {0xBEC32D81F924CB62ull, 0xBEC32D81F924F01Eull, "quotient near a midpoint", kLeft},  // -0x1.32d81f924cb62p-19
    {0xC0EB9CDE9BC7F9C2ull, 0x3FF25169CFC8EF76ull, "quotient near a midpoint", kLeft},  // -0x1.b9cde9bc7f9c2p+15
    {0xC0FCB4F75A5A253Cull, 0x3FB20576C3059544ull, "quotient near a midpoint", kLeft},  // -0x1.cb4f75a5a253cp+16
    {0x40F7CA4DF4566290ull, 0xBFFBD06B0B35C288ull, "quotient near a midpoint", kLeft},  // 0x1.7ca4df456629p+16
    {0x40D6BC6BC1731EA8ull, 0xBFE8CEF18B2BE3B2ull, "quotient near a midpoint", kLeft},  // 0x1.6bc6bc1731ea8p+14
    {0xC0F6C1AE9AAB0C09ull, 0x3FC234381C9669DEull, "quotient near a midpoint", kLeft},  // -0x1.6c1ae9aab0c09p+16
    {0x40DAF190ABBF8160ull, 0x3FF045672E0340BAull, "quotient near a midpoint", kLeft},  // 0x1.af190abbf816p+14
    {0x3F052A4CF2EB66F8ull, 0x3F052A4CF31CC8C0ull, "quotient near a midpoint", kLeft},  // 0x1.52a4cf2eb66f8p-15
    {0x4002D97C7F3321D3ull, 0xBFEFFFFFFFFFFFF9ull, "N boundary", kLeft},  // 0x1.2d97c7f3321d3p+1
    {0x4002D97C7F3321D2ull, 0xBFF0000000000001ull, "N boundary", kLeft},  // 0x1.2d97c7f3321d2p+1
    {0xBFE921FB54442D17ull, 0xBFEFFFFFFFFFFFFDull, "N boundary", kLeft},  // -0x1.921fb54442d17p-1
    {0xBFE921FB54442D18ull, 0xBFF0000000000000ull, "N boundary", kLeft},  // -0x1.921fb54442d18p-1
    {0x4015FDBBE9BBA776ull, 0xBFEFFFFFFFFFFFF2ull, "N boundary", kLeft},  // 0x1.5fdbbe9bba776p+2
    {0x4015FDBBE9BBA775ull, 0xBFF0000000000002ull, "N boundary", kLeft},  // 0x1.5fdbbe9bba775p+2
    {0x40278FDB9EFFEA47ull, 0xBFEFFFFFFFFFFFF8ull, "N boundary", kLeft},  // 0x1.78fdb9effea47p+3
    {0x40278FDB9EFFEA46ull, 0xBFF000000000000Cull, "N boundary", kLeft},  // 0x1.78fdb9effea46p+3
    {0xC036C6CBC45DC8DDull, 0xBFEFFFFFFFFFFFBFull, "N boundary", kLeft},  // -0x1.6c6cbc45dc8ddp+4
    {0xC036C6CBC45DC8DEull, 0xBFF0000000000000ull, "N boundary", kLeft},  // -0x1.6c6cbc45dc8dep+4
    {0x4048BD7366F31C65ull, 0xBFEFFFFFFFFFFF73ull, "N boundary", kLeft},  // 0x1.8bd7366f31c65p+5
    {0x4048BD7366F31C64ull, 0xBFEFFFFFFFFFFFF2ull, "N boundary", kLeft},  // 0x1.8bd7366f31c64p+5
    {0x3FF921FB54442D18ull, 0x434D02967C31CDB5ull, "pole or zero", kLeft},  // 0x1.921fb54442d18p+0
    {0x3FF921FB54442D17ull, 0x4329153D9443ED0Bull, "pole or zero", kLeft},  // 0x1.921fb54442d17p+0
    {0xBFF921FB54442D18ull, 0xC34D02967C31CDB5ull, "pole or zero", kLeft},  // -0x1.921fb54442d18p+0
    {0xBFF921FB54442D17ull, 0xC329153D9443ED0Bull, "pole or zero", kLeft},  // -0x1.921fb54442d17p+0
    {0x400921FB54442D18ull, 0xBCA1A62633145C07ull, "pole or zero", kLeft},  // 0x1.921fb54442d18p+1
    {0x400921FB54442D17ull, 0xBCC469898CC51702ull, "pole or zero", kLeft},  // 0x1.921fb54442d17p+1
    {0x401F6A7A2955385Eull, 0x432735453027D7C3ull, "pole or zero", kLeft},  // 0x1.f6a7a2955385ep+2
    {0x401F6A7A2955385Dull, 0x4307CC080F895857ull, "pole or zero", kLeft},  // 0x1.f6a7a2955385dp+2
    {0xC02C463ABECCB2BBull, 0xC319C96951F36184ull, "pole or zero", kLeft},  // -0x1.c463abeccb2bbp+3
    {0xC02C463ABECCB2BAull, 0xC2F86C4E333B3C9Full, "pole or zero", kLeft},  // -0x1.c463abeccb2bap+3
    {0x40DEAE5FD44A8A1Dull, 0xC278B548960AD020ull, "pole or zero", kLeft},  // 0x1.eae5fd44a8a1dp+14
    {0x40DEAE5FD44A8A1Cull, 0x4253172FBED896F9ull, "pole or zero", kLeft},  // 0x1.eae5fd44a8a1cp+14
    {0x40FF10280A1E635Cull, 0xBD924042A691E1DEull, "pole or zero", kLeft},  // 0x1.f10280a1e635cp+16
    {0x40FF10280A1E635Bull, 0xBDB49010A9A47877ull, "pole or zero", kLeft},  // 0x1.f10280a1e635bp+16
    {0x3370000000000000ull, 0x3370000000000000ull, "tiny", kTaken},  // 0x1p-200
    {0x3360000000000000ull, 0x3360000000000000ull, "tiny", kLeft},  // 0x1p-201
    {0xB9B8000000000000ull, 0xB9B8000000000000ull, "tiny", kTaken},  // -0x1.8p-100
    {0x3E10000000000000ull, 0x3E10000000000000ull, "tiny", kTaken},  // 0x1p-30
    {0x01A56E1FC2F8F359ull, 0x01A56E1FC2F8F359ull, "tiny", kLeft},  // 0x1.56e1fc2f8f359p-997
    {0x0000000000000001ull, 0x0000000000000001ull, "tiny", kLeft},  // 0x0.0000000000001p-1022
    {0x0000000000000000ull, 0x0000000000000000ull, "tiny", kLeft},  // 0x0p+0
    {0x8000000000000000ull, 0x8000000000000000ull, "tiny", kLeft},  // -0x0p+0
    {0x40FF400000000000ull, 0xBFFBF67C51E2982Dull, "edge", kLeft},  // 0x1.f4p+16
    {0x40FF3FFFFFFFFFFFull, 0xBFFBF67C51E6A619ull, "edge", kTaken},  // 0x1.f3fffffffffffp+16
    {0xC0FF3FFFFFFFFFFFull, 0x3FFBF67C51E6A619ull, "edge", kTaken},  // -0x1.f3fffffffffffp+16
    {0x7FF0000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // inf
    {0xFFF0000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // -inf
    {0x7FF8000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // nan
    {0x3FF0000000000000ull, 0x3FF8EB245CBEE3A6ull, "edge", kTaken},  // 0x1p+0
    {0x3FE921FB54442D18ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1.921fb54442d18p-1
};

using qmtvm::lanes::Call;
using qmtvm::lanes::ExpectSameOutcome;
using qmtvm::lanes::Outcome;
using qmtvm::lanes::Report;

Outcome RunCalls(const qmtvm::ExportInfo& e, bool x87, const std::vector<double>& x,
                 const std::vector<Call>& calls, bool mxcsrInexactBefore = false) {
  return qmtvm::lanes::RunCalls(qmt::sin_cos64_lanes::ForceX87ForTesting, e, x87, x, calls, mxcsrInexactBefore);
}

// Ordinary arguments the lanes take, around the table's element.
std::vector<double> Ordinary(size_t n) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = 0.37 * static_cast<double>(i + 1) - 2.5;
  return x;
}

// Each row in every lane position of two blocks of four, at call offsets 0
// and 1 (a copy of it in another lane of the second block), and alone in a
// call of four copies; its result there is the x87 steps' and the whole
// call's outcome is theirs.
TEST(Tan64fLanes, RowsInEveryLaneGiveTheX87StepsOutcome) {
  for (const Row& r : kRows)
    for (const char* name : kExports) {
      const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
      ASSERT_NE(e, nullptr) << name;
      for (int32_t at = 0; at < 2; ++at)
        for (int32_t lane = 0; lane < 8; ++lane) {
          std::vector<double> x = Ordinary(20);
          x[at + lane] = D(r.x);
          x[at + 4 + ((lane + 1) & 3)] = D(r.x);
          const std::vector<Call> calls = {{at, 17}};
          const Outcome want = RunCalls(*e, true, x, calls);
          const Outcome got = RunCalls(*e, false, x, calls);
          std::ostringstream what;
          what << name << " " << r.what << " x " << std::hex << r.x << " lane " << lane << " at " << at;
          ExpectSameOutcome(want, got, what.str());
        }
      const std::vector<double> x(4, D(r.x));
      const Outcome got = RunCalls(*e, false, x, {{0, 4}});
      ExpectSameOutcome(RunCalls(*e, true, x, {{0, 4}}), got, std::string(name) + " " + r.what);
      EXPECT_EQ(got.y[0], r.want) << name << " " << r.what << std::hex << " x " << r.x;
    }
}

// The lanes leave to the x87 steps every row they must leave (and take the
// ordinary ones, so that the comparisons above do test them).
TEST(Tan64fLanes, LanesLeaveTheRowsTheyCannotDecide) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA here";
  for (const Row& r : kRows) {
    const double x[4] = {D(r.x), D(r.x), D(r.x), D(r.x)};
    double y[4] = {0, 0, 0, 0};
    const uint64_t left = qmt::tan64_lanes::TanChunk(x, y, 4);
    EXPECT_EQ(left, r.lanes == kLeft ? 1u : 0u) << r.what << std::hex << " x " << r.x;
    if (left == 0) {
      for (double v : y) EXPECT_EQ(Bits(v), r.want) << r.what << std::hex << " x " << r.x;
    } else {
      for (double v : y) EXPECT_EQ(Bits(v), 0u) << "stored a block it left: " << std::hex << r.x;
    }
  }
}

// Ordinary arguments mixed with the table's and every kind of special one,
// at random places, in calls of every length from 1 to 17 at several
// offsets and in long calls over several chunks of the lanes.
TEST(Tan64fLanes, MixedCallsGiveTheX87StepsOutcome) {
  std::mt19937_64 rng(64);
  std::uniform_real_distribution<double> ordinary(-1e5, 1e5), small(-1.0, 1.0);
  std::vector<double> x(3000);
  for (double& v : x) {
    const uint64_t pick = rng() % 64;
    if (pick == 0)
      v = D(kRows[rng() % (sizeof(kRows) / sizeof(kRows[0]))].x);
    else if (pick < 8)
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
    ExpectSameOutcome(RunCalls(*e, true, x, calls), RunCalls(*e, false, x, calls), name);
    // MXCSR's inexact flag raised before each call stays raised, and only it.
    ExpectSameOutcome(RunCalls(*e, true, x, calls, true), RunCalls(*e, false, x, calls, true),
                      std::string(name) + " MXCSR inexact before");
  }
}

// Blocks handed over (their entry point runs after the x87 unit is
// reinitialised, which clears the flags raised before it; A50 loads its
// control word again after it) before, between and after blocks the lanes
// store, and in the last len mod 4 elements: the x87 steps' flags, statuses
// and results.
TEST(Tan64fLanes, HandOverBlocksAroundTheLanesGiveTheX87StepsFlags) {
  const double kInf = D(0x7FF0000000000000ull), kNaN = D(0x7FF8000000000000ull);
  const double kBig = 1e6, kOne = 0.75;
  const std::vector<std::vector<double>> cases = {
      {kOne, kOne, kOne, kOne, kInf, kInf, kInf, kInf},
      {kOne, kOne, kOne, kOne, kNaN, kNaN, kNaN, kNaN},
      {kOne, kOne, kOne, kOne, kBig, kOne, kOne, kOne},
      {kInf, kOne, kOne, kOne, kOne, kOne, kOne, kOne},
      {kOne, kOne, kOne, kOne, kNaN, kOne, kOne, kOne, kOne, kOne, kOne, kOne},
      {kOne, kOne, kOne, kOne, kOne, kInf},
      {kOne, kOne, kOne, kOne, kOne, kNaN, kNaN},
      {kOne, kOne, kOne, kOne, kInf, kInf, kInf, kInf, kOne},
      {kOne, kOne, kOne, kOne, kNaN, kNaN, kNaN, kNaN, kNaN},
  };
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (size_t c = 0; c < cases.size(); ++c) {
      const std::vector<Call> calls = {{0, static_cast<int32_t>(cases[c].size())}};
      for (bool before : {false, true})
        ExpectSameOutcome(RunCalls(*e, true, cases[c], calls, before),
                          RunCalls(*e, false, cases[c], calls, before),
                          std::string(name) + " case " + std::to_string(c));
    }
    // A long call: hand-over blocks inside chunks of the lanes.
    std::vector<double> x = Ordinary(700);
    for (size_t i = 5; i < x.size(); i += 131) x[i] = (i & 1) ? kInf : kBig;
    x[696] = kNaN;
    const std::vector<Call> calls = {{0, 700}, {0, 697}, {3, 694}};
    ExpectSameOutcome(RunCalls(*e, true, x, calls), RunCalls(*e, false, x, calls),
                      std::string(name) + " long call");
  }
}

// A call of ordinary elements leaves the x87 steps' flags: the precision
// flag in the x87 status word, MXCSR's flags as before the call.
// Eight elements, all of them the lanes' where the processor has them.
TEST(Tan64fLanes, OrdinaryCallsLeaveTheX87StepsFlags) {
  const std::vector<double> x = Ordinary(8);
  std::vector<double> y(x.size());
  if (HasLanes()) {
    ASSERT_EQ(qmt::tan64_lanes::TanChunk(x.data(), y.data(), 8), 0u);
  }
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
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
}

// A caller whose MXCSR rounds otherwise, flushes, treats subnormal operands
// as zero or unmasks an exception gets the x87 steps: the same results, no
// trap, and its MXCSR back as it was.
TEST(Tan64fLanes, CallersSseStateKeepsTheX87Steps) {
  const std::vector<double> x = Ordinary(40);
  const qmtvm::ExportInfo* e = qmtvm::FindExport(kExports[1]);
  ASSERT_NE(e, nullptr);
  std::vector<double> want(x.size()), got(x.size());
  qmt::sin_cos64_lanes::ForceX87ForTesting(true);
  qmtvm::Call(*e, x.data(), nullptr, want.data(), nullptr, nullptr, 40);
  qmt::sin_cos64_lanes::ForceX87ForTesting(false);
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
// the source itself (a zero's result is the zero read before the block's
// stores): the x87 steps' results in their order of reads and writes.
TEST(Tan64fLanes, OverlappingArraysGiveTheX87StepsResults) {
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr);
    for (int32_t shift : {-3, -1, 0, 1, 2, 5}) {
      std::vector<uint64_t> results[2];
      for (int form = 0; form < 2; ++form) {
        std::vector<double> buf = Ordinary(300);
        for (size_t i = 0; i < buf.size(); i += 7) buf[i] = D(kRows[i % (sizeof(kRows) / sizeof(kRows[0]))].x);
        if (form == 0) qmt::sin_cos64_lanes::ForceX87ForTesting(true);
        qmtvm::Call(*e, buf.data() + 10, nullptr, buf.data() + 10 + shift, nullptr, nullptr, 250);
        qmt::sin_cos64_lanes::ForceX87ForTesting(false);
        for (double v : buf) results[form].push_back(Bits(v));
      }
      qmtvm::fingerprint::ClearFlags();
      EXPECT_TRUE(results[0] == results[1]) << name << " destination at source + " << shift;
    }
  }
}

}  // namespace
