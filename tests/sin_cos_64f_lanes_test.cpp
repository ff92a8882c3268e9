// The double Sin and Cos kernels with their AVX2 lanes against their x87
// steps alone (the lanes forced off): the same bits, statuses, reports and
// exception flags of both units. The table holds the arguments the lanes
// must leave to the x87 steps (found by search with the x87 steps
// re-evaluated in long double: x87 values next to a rounding midpoint, |r|
// 127/pi next to a half-integer, x/pi or (x + pi/2)/pi next to a
// half-integer, r near 0) with the results the x87 steps give, ordinary
// arguments the lanes take, and the range edges (tiny, hand-over, special).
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
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

// The values index the rows of kExports, so the order here and the order of that table must stay
// in step: kExports[kCos] has to be the row of cosine names.
enum Fn { kSin, kCos };
// The first index is a Fn, the second picks one of the two exports of that function. The outcome
// tests run both columns, while the flag, MXCSR and overlap tests take only column 1.
const char* const kExports[2][2] = {{"qmtsSin_64f_A50", "qmtsSin_64f_A53"},
                                    {"qmtsCos_64f_A50", "qmtsCos_64f_A53"}};

// Builds an argument from its exact bit pattern, so that a table row such as the NaN
// 0x7FF0000000000001 or -0 is spelled without going through decimal conversion. The memcpy is the
// defined way to reinterpret the bytes; a pointer cast would break the aliasing rules.
double D(uint64_t b) {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}
// The inverse of D. Results are compared as integers because == on doubles would accept -0 for +0
// and would call two identical NaN results different.
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// Whether the lanes run here (x86-64 processors with AVX2 and FMA).
bool HasLanes() {
#if defined(__x86_64__)
  // Both features are needed, not AVX2 alone. The tests that call the chunk functions directly ask
  // this first; the outcome tests do not, since they go through the exports and can compare the
  // two runs on any processor.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  // On other targets the tests of the lanes' decisions are skipped, and the flag tests leave out
  // their direct chunk call but still check the export.
  return false;
#endif
}

// The decision is made for a block of four, not for one element: a single element the lanes cannot
// decide leaves its whole block to the x87 steps. The table tests therefore fill a block with four
// copies of a row, so that the block's fate is that row's.
enum Lanes { kTaken, kLeft };

// One argument of one function with the result expected from both of its exports.
struct Row {
  Fn fn;
  // Both are bit patterns of doubles, to be turned into values with D. The expected result is the
  // same whether the lanes or the x87 steps produce it.
  uint64_t x, want;
  // Used only in failure messages; no test chooses its behaviour by this text.
  const char* what;
  Lanes lanes;  // whether the lanes decide the element (on their processors)
};

// The edge rows come in neighbouring pairs that pin the limits of what the lanes take.
// 0x40FF400000000000 is 128000 and is left, while the double just below it, 0x40FF3FFFFFFFFFFF, is
// taken. For the sine 2^-200 is taken and its predecessor is left; the cosine leaves both, and
// 2^-40 as well. Infinities and NaNs of either kind give 0xFFF8000000000000. Moving a limit in the
// lanes means changing the last column here.
const Row kRows[] = {
    {kSin, 0x407ECAB1C6B72DFAull, 0x3FE10AE22A589B7Full, "ordinary", kTaken},  // 0x1.ecab1c6b72dfap+8
    {kSin, 0xC0CDAAB856523802ull, 0xBFC46FB994830C0Eull, "ordinary", kTaken},  // -0x1.daab856523802p+13
    {kSin, 0x3FE2DA9FFB854260ull, 0x3FE1C82D9354489Dull, "ordinary", kTaken},  // 0x1.2da9ffb85426p-1
    {kSin, 0xBF98D4D6BB1072C6ull, 0xBF98D4373EEB05D5ull, "ordinary", kTaken},  // -0x1.8d4d6bb1072c6p-6
    {kSin, 0x3FED7461165F7350ull, 0x3FE977D5464BD7C8ull, "near a midpoint", kLeft},  // 0x1.d7461165f735p-1
    {kSin, 0x3F7CBECD4FD9D29Cull, 0x3F7CBEBDD92EAE9Full, "within 2^-8 U of a midpoint", kLeft},  // 0x1.cbecd4fd9d29cp-8
    {kSin, 0x40ADAB79D9EBE4DEull, 0x3FDBB1F9EF864127ull, "within 2^-8 U of a midpoint", kLeft},  // 0x1.dab79d9ebe4dep+11
    {kSin, 0x3F5C313F039C7600ull, 0x3F5C313E1A32F6DCull, "near a midpoint", kLeft},  // 0x1.c313f039c76p-10
    {kSin, 0xC0946921EEAE1B54ull, 0x3FE293E26926886Eull, "near a midpoint", kLeft},  // -0x1.46921eeae1b54p+10
    {kSin, 0xC0EA5AB3ABD50572ull, 0xBFEBCDDF22354252ull, "near a midpoint", kLeft},  // -0x1.a5ab3abd50572p+15
    {kSin, 0xC0E92AF09CF494F8ull, 0xBFE1D7F7E72C8272ull, "near a midpoint", kLeft},  // -0x1.92af09cf494f8p+15
    {kSin, 0xC0C63DC5521851B4ull, 0xBFE561FBE15ABDB8ull, "near a midpoint", kLeft},  // -0x1.63dc5521851b4p+13
    {kSin, 0xBFB1690EA2F1F6F0ull, 0xBFB1659F4381A04Cull, "near a midpoint", kLeft},  // -0x1.1690ea2f1f6fp-4
    {kSin, 0xC035F6D98FF54D98ull, 0xBF9B888D9A92F910ull, "near a midpoint", kLeft},  // -0x1.5f6d98ff54d98p+4
    {kSin, 0x4022DFD1A85A819Dull, 0xBF89547A4A2075C0ull, "k boundary", kLeft},  // 0x1.2dfd1a85a819dp+3
    {kSin, 0x4022EC7BFAA94133ull, 0xBFA2FE5DC7D9C8EEull, "k boundary", kLeft},  // 0x1.2ec7bfaa94133p+3
    {kSin, 0x402468719FE3B4BEull, 0xBFE67CAF6E97EA9Eull, "k boundary", kLeft},  // 0x1.468719fe3b4bep+3
    {kSin, 0x4025FDBBE9BBA775ull, 0xBFF0000000000000ull, "k boundary", kLeft},  // 0x1.5fdbbe9bba775p+3
    {kSin, 0x4012D97C7F3321D2ull, 0xBFF0000000000000ull, "N boundary", kLeft},  // 0x1.2d97c7f3321d2p+2
    {kSin, 0x40A88E53AFB51C8Full, 0x3FF0000000000000ull, "N boundary", kLeft},  // 0x1.88e53afb51c8fp+11
    {kSin, 0xC0EEADC908669084ull, 0x3FF0000000000000ull, "N boundary", kLeft},  // -0x1.eadc908669084p+15
    {kSin, 0x4035FDBBE9BBA775ull, 0x3CCEE2C2D963A10Cull, "r near 0", kLeft},  // 0x1.5fdbbe9bba775p+4
    {kSin, 0xC0916D0FC2ED4544ull, 0xBD353CB37C6A9DCFull, "r near 0", kLeft},  // -0x1.16d0fc2ed4544p+10
    {kSin, 0x3370000000000000ull, 0x3370000000000000ull, "edge", kTaken},  // 0x1p-200
    {kSin, 0x336FFFFFFFFFFFFFull, 0x336FFFFFFFFFFFFFull, "edge", kLeft},  // 0x1.fffffffffffffp-201
    {kSin, 0x3F40000000000000ull, 0x3F3FFFFFEAAAAAAFull, "edge", kTaken},  // 0x1p-11
    {kSin, 0x3F3FFFFFFFFFFFFFull, 0x3F3FFFFFEAAAAAAEull, "edge", kTaken},  // 0x1.fffffffffffffp-12
    {kSin, 0x3D70000000000000ull, 0x3D70000000000000ull, "edge", kTaken},  // 0x1p-40
    {kSin, 0x3EE4F8B588E368F1ull, 0x3EE4F8B588E1E8A2ull, "edge", kTaken},  // 0x1.4f8b588e368f1p-17
    {kSin, 0x0000000000000000ull, 0x0000000000000000ull, "edge", kLeft},  // 0x0p+0
    {kSin, 0x8000000000000000ull, 0x8000000000000000ull, "edge", kLeft},  // -0x0p+0
    {kSin, 0x0000000000000001ull, 0x0000000000000001ull, "edge", kLeft},  // 0x0.0000000000001p-1022
    {kSin, 0x8010000000000000ull, 0x8010000000000000ull, "edge", kLeft},  // -0x1p-1022
    {kSin, 0x40FF3FFFFFFFFFFFull, 0xBFEBC65206989520ull, "edge", kTaken},  // 0x1.f3fffffffffffp+16
    {kSin, 0xC0FF3FFFFFFFFFFFull, 0x3FEBC65206989520ull, "edge", kTaken},  // -0x1.f3fffffffffffp+16
    {kSin, 0x40FF400000000000ull, 0xBFEBC652069796D9ull, "edge", kLeft},  // 0x1.f4p+16
    {kSin, 0xC0FF400000000000ull, 0x3FEBC652069796D9ull, "edge", kLeft},  // -0x1.f4p+16
    {kSin, 0x412E848000000000ull, 0xBFD6664B2568D867ull, "edge", kLeft},  // 0x1.e848p+19
    {kSin, 0x7FF0000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // inf
    {kSin, 0xFFF0000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // -inf
    {kSin, 0x7FF8000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // nan
    {kSin, 0x7FF0000000000001ull, 0xFFF8000000000000ull, "edge", kLeft},  // nan
    {kSin, 0x3FF921FB54442D18ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1.921fb54442d18p+0
    {kSin, 0xBFF921FB54442D18ull, 0xBFF0000000000000ull, "edge", kLeft},  // -0x1.921fb54442d18p+0
    {kSin, 0x400921FB54442D18ull, 0x3CA1A62633145C07ull, "edge", kLeft},  // 0x1.921fb54442d18p+1
    {kSin, 0x3FF0000000000000ull, 0x3FEAED548F090CEEull, "edge", kTaken},  // 0x1p+0
    {kSin, 0xC000000000000000ull, 0xBFED18F6EAD1B446ull, "edge", kTaken},  // -0x1p+1
    {kCos, 0xC05694CC7E09B2B8ull, 0xBFE6B8DA59764E6Cull, "ordinary", kTaken},  // -0x1.694cc7e09b2b8p+6
    {kCos, 0xC00ED5837D8DF9C8ull, 0xBFE836437C3BD947ull, "ordinary", kTaken},  // -0x1.ed5837d8df9c8p+1
    {kCos, 0x405AED94A612C060ull, 0x3FE3F0BF74F7AAFDull, "ordinary", kTaken},  // 0x1.aed94a612c06p+6
    {kCos, 0xBFB85CC8BB1CD5A0ull, 0x3FEFDAEEB5F7E629ull, "ordinary", kTaken},  // -0x1.85cc8bb1cd5ap-4
    {kCos, 0x40003D399A796776ull, 0xBFDC5C693101EFDEull, "within 2^-8 U of a midpoint", kLeft},  // 0x1.03d399a796776p+1
    {kCos, 0x4058BDAB4D810C46ull, 0x3F6BF3436A23242Bull, "within 2^-8 U of a midpoint", kLeft},  // 0x1.8bdab4d810c46p+6
    {kCos, 0xBFB8E5BE1CBE75B2ull, 0x3FEFD949B37FF0F6ull, "near a midpoint", kLeft},  // -0x1.8e5be1cbe75b2p-4
    {kCos, 0x4076D2F52D473766ull, 0x3FE7313C9E895FC6ull, "near a midpoint", kLeft},  // 0x1.6d2f52d473766p+8
    {kCos, 0x406E4970B2F74134ull, 0xBFED91717E34F88Eull, "near a midpoint", kLeft},  // 0x1.e4970b2f74134p+7
    {kCos, 0x40529B35F11F2264ull, 0x3FE2024253ABD85Cull, "near a midpoint", kLeft},  // 0x1.29b35f11f2264p+6
    {kCos, 0xBF73271EA6698204ull, 0x3FEFFFE912BA4BFAull, "near a midpoint", kLeft},  // -0x1.3271ea6698204p-8
    {kCos, 0x404C5E18B1D26D62ull, 0x3FEF7200FAB708B0ull, "near a midpoint", kLeft},  // 0x1.c5e18b1d26d62p+5
    {kCos, 0xC086FA678C1A5096ull, 0x3FEF8CD4DC10D758ull, "near a midpoint", kLeft},  // -0x1.6fa678c1a5096p+9
    {kCos, 0xBFEE15D7AEB9DA98ull, 0x3FE2DE7170DC37B8ull, "near a midpoint", kLeft},  // -0x1.e15d7aeb9da98p-1
    {kCos, 0x401F77247BA3F7F4ull, 0xBF89547A4A2075E3ull, "k boundary", kLeft},  // 0x1.f77247ba3f7f4p+2
    {kCos, 0x401F90792041771Full, 0xBFA2FE5DC7D9C877ull, "k boundary", kLeft},  // 0x1.f90792041771fp+2
    {kCos, 0x40214432355B2F1Bull, 0xBFE67CAF6E97EA9Eull, "k boundary", kLeft},  // 0x1.14432355b2f1bp+3
    {kCos, 0x4022D97C7F3321D2ull, 0xBFF0000000000000ull, "k boundary", kLeft},  // 0x1.2d97c7f3321d2p+3
    {kCos, 0x400921FB54442D18ull, 0xBFF0000000000000ull, "N boundary", kLeft},  // 0x1.921fb54442d18p+1
    {kCos, 0x40A88B2F704A940Aull, 0x3FF0000000000000ull, "N boundary", kLeft},  // 0x1.88b2f704a940ap+11
    {kCos, 0xC0EEADFB4C5D390Cull, 0x3FF0000000000000ull, "N boundary", kLeft},  // -0x1.eadfb4c5d390cp+15
    {kCos, 0x40378FDB9EFFEA47ull, 0x3CCEE8786039D373ull, "r near 0", kLeft},  // 0x1.78fdb9effea47p+4
    {kCos, 0xC09166C744183439ull, 0x3D0DC24F96EEC5BEull, "r near 0", kLeft},  // -0x1.166c744183439p+10
    {kCos, 0x3370000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1p-200
    {kCos, 0x336FFFFFFFFFFFFFull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1.fffffffffffffp-201
    {kCos, 0x3F40000000000000ull, 0x3FEFFFFFC0000015ull, "edge", kTaken},  // 0x1p-11
    {kCos, 0x3F3FFFFFFFFFFFFFull, 0x3FEFFFFFC0000015ull, "edge", kTaken},  // 0x1.fffffffffffffp-12
    {kCos, 0x3D70000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1p-40
    {kCos, 0x3EE4F8B588E368F1ull, 0x3FEFFFFFFFF920C8ull, "edge", kTaken},  // 0x1.4f8b588e368f1p-17
    {kCos, 0x0000000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x0p+0
    {kCos, 0x8000000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // -0x0p+0
    {kCos, 0x0000000000000001ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x0.0000000000001p-1022
    {kCos, 0x8010000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // -0x1p-1022
    {kCos, 0x40FF3FFFFFFFFFFFull, 0x3FDFC8E1817D4C72ull, "edge", kTaken},  // 0x1.f3fffffffffffp+16
    {kCos, 0xC0FF3FFFFFFFFFFFull, 0x3FDFC8E1817D4C72ull, "edge", kTaken},  // -0x1.f3fffffffffffp+16
    {kCos, 0x40FF400000000000ull, 0x3FDFC8E18180C53Cull, "edge", kLeft},  // 0x1.f4p+16
    {kCos, 0xC0FF400000000000ull, 0x3FDFC8E18180C53Cull, "edge", kLeft},  // -0x1.f4p+16
    {kCos, 0x412E848000000000ull, 0x3FEDF9DF9906D32Cull, "edge", kLeft},  // 0x1.e848p+19
    {kCos, 0x7FF0000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // inf
    {kCos, 0xFFF0000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // -inf
    {kCos, 0x7FF8000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // nan
    {kCos, 0x7FF0000000000001ull, 0xFFF8000000000000ull, "edge", kLeft},  // nan
    {kCos, 0x3FF921FB54442D18ull, 0x3C91A62633145C07ull, "edge", kLeft},  // 0x1.921fb54442d18p+0
    {kCos, 0xBFF921FB54442D18ull, 0x3C91A62633145C07ull, "edge", kLeft},  // -0x1.921fb54442d18p+0
    {kCos, 0x400921FB54442D18ull, 0xBFF0000000000000ull, "edge", kLeft},  // 0x1.921fb54442d18p+1
    {kCos, 0x3FF0000000000000ull, 0x3FE14A280FB5068Cull, "edge", kTaken},  // 0x1p+0
    {kCos, 0xC000000000000000ull, 0xBFDAA22657537205ull, "edge", kTaken},  // -0x1p+1
};

using qmtvm::lanes::Call;
using qmtvm::lanes::ExpectSameOutcome;
using qmtvm::lanes::Outcome;
using qmtvm::lanes::Report;

// Binds the shared runner to this kernel's own switch, so the tests below need to say only which
// form they want: x87 true turns the lanes off, false lets them run where the processor has them.
// Each Call is an offset into x and a length, so offset plus length must not exceed x.size().
Outcome RunCalls(const qmtvm::ExportInfo& e, bool x87, const std::vector<double>& x,
                 const std::vector<Call>& calls, bool mxcsrInexactBefore = false) {
  return qmtvm::lanes::RunCalls(qmt::sin_cos64_lanes::ForceX87ForTesting, e, x87, x, calls, mxcsrInexactBefore);
}

// Ordinary arguments the lanes take, around the table's element.
std::vector<double> Ordinary(size_t n) {
  // Gives -2.13, -1.76, -1.39 and so on in steps of 0.37. None of them is 0, and even 1000
  // elements end at 367.5, far below the 128000 where the lanes stop. The values differ from each
  // other, so a result stored in the wrong lane shows up as a mismatch.
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = 0.37 * static_cast<double>(i + 1) - 2.5;
  return x;
}

// Calls the lanes directly, past the export and its fallback, so it may run only where HasLanes is
// true. The returned word tells which blocks were left: 0 when all were stored, and 1 for a single
// block of four that was left. Left blocks get no results from this call.
uint64_t Chunk(Fn fn, const double* x, double* y, int32_t n) {
  return fn == kCos ? qmt::sin_cos64_lanes::CosChunk(x, y, n)
                    : qmt::sin_cos64_lanes::SinChunk(x, y, n);
}

// Each row in every lane position of two blocks of four, at call offsets 0
// and 1, and alone in a call of four copies; its result is the x87 steps'
// and the whole call's outcome is theirs.
TEST(SinCos64fLanes, RowsInEveryLaneGiveTheX87StepsOutcome) {
  // Each row runs against the exports of its own function only, since r.want is meaningless for
  // the other one.
  for (const Row& r : kRows)
    for (const char* name : kExports[r.fn]) {
      const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
      // An ASSERT ends the test here, before the pointer is dereferenced below; an EXPECT would go
      // on and crash.
      ASSERT_NE(e, nullptr) << name;
      // Moving the call's start by one element moves its address by 8 bytes, so the same row meets
      // loads of both alignments to 16 bytes.
      for (int32_t at = 0; at < 2; ++at)
        for (int32_t lane = 0; lane < 8; ++lane) {
          // Fresh ordinary neighbours for each position, so exactly one element of the call is the
          // row under test. Twenty elements cover the furthest call, which ends at index 1 + 17 =
          // 18.
          std::vector<double> x = Ordinary(20);
          // The index is into the whole array, so at + lane is element number lane of the call.
          // Lanes 0 to 3 fall in the first block and 4 to 7 in the second: at 1 and lane 5 the row
          // is x[6], the second element of the second block.
          x[at + lane] = D(r.x);
          // Seventeen elements are four blocks of four and one left over, so the call also goes
          // through the handling of a short tail after the block that holds the row.
          const std::vector<Call> calls = {{at, 17}};
          const Outcome want = RunCalls(*e, true, x, calls);
          const Outcome got = RunCalls(*e, false, x, calls);
          std::ostringstream what;
          what << name << " " << r.what << " x " << std::hex << r.x << " lane " << lane << " at " << at;
          ExpectSameOutcome(want, got, what.str());
          // Comparing the two runs alone would pass if both were wrong in the same way; the
          // table's value pins the result itself.
          EXPECT_EQ(got.y[at + lane], r.want) << what.str();
        }
      // With four copies nothing else in the call can decide whether the block is left, and there
      // is no tail.
      const std::vector<double> x(4, D(r.x));
      const Outcome got = RunCalls(*e, false, x, {{0, 4}});
      ExpectSameOutcome(RunCalls(*e, true, x, {{0, 4}}), got, std::string(name) + " " + r.what);
      EXPECT_EQ(got.y[0], r.want) << name << " " << r.what << std::hex << " x " << r.x;
    }
}

// The lanes leave to the x87 steps every row they must leave (and take the
// ordinary ones, so that the comparisons above do test them).
TEST(SinCos64fLanes, LanesLeaveTheRowsTheyCannotDecide) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA here";
  for (const Row& r : kRows) {
    // Four equal elements make one block whose decision depends on this row alone.
    const double x[4] = {D(r.x), D(r.x), D(r.x), D(r.x)};
    // The zeros are a marker. A block that is left must not be written, so they have to survive
    // the call.
    double y[4] = {0, 0, 0, 0};
    const uint64_t left = Chunk(r.fn, x, y, 4);
    // Bit 0 stands for the only block of this call. A row marked kTaken that comes back as 1 fails
    // as well, because the comparisons with the x87 steps would then pass without having tested
    // the lanes.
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
TEST(SinCos64fLanes, MixedCallsGiveTheX87StepsOutcome) {
  // A fixed seed makes the run repeatable, so an element number in a failure message can be found
  // again with the same standard library. The engine's sequence is set by the C++ standard, but
  // how the distributions turn it into doubles is not.
  std::mt19937_64 rng(64);
  // Both ranges lie well inside the 128000 limit, so arguments beyond it come in only through the
  // table rows.
  std::uniform_real_distribution<double> ordinary(-1e4, 1e4), small(-1.0, 1.0);
  std::vector<double> x(3000);
  for (double& v : x) {
    // One value in 64 is a table row, 7 in 64 lie in (-1, 1), and the other 56 are spread over
    // ±10000. Of 3000 elements about 47 are table rows, which leaves many blocks to the lanes
    // while still scattering left ones among them.
    const uint64_t pick = rng() % 64;
    if (pick == 0)
      v = D(kRows[rng() % (sizeof(kRows) / sizeof(kRows[0]))].x);
    else if (pick < 8)
      v = small(rng);
    else
      v = ordinary(rng);
  }
  std::vector<Call> calls;
  // The step between calls depends on the length, so the calls start at different remainders of 4.
  // Length 4 steps by 65 and starts at 0, 65, 130, 195, which are remainders 0, 1, 2, 3. The bound
  // at + len <= 1000 keeps these calls in the first third of x.
  for (int32_t len = 1; len <= 17; ++len)
    for (int32_t at = 0; at + len <= 1000; at += 61 + len) calls.push_back({at, len});
  // 128 is 32 whole blocks, 131 adds a tail of three, 1031 is 257 blocks and three, and 3000 is
  // the whole array with no tail.
  for (int32_t len : {128, 131, 1031, 3000}) calls.push_back({0, len});
  // The long call again from an odd element: 749 blocks and a tail of three, ending exactly at the
  // end of x.
  calls.push_back({1, 2999});
  // The inner row has to be taken by reference. By value the array of two names would decay to a
  // pointer, which the inner loop cannot iterate.
  for (const auto& names : kExports)
    for (const char* name : names) {
      const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
      ASSERT_NE(e, nullptr) << name;
      // This reference has no flag raised beforehand. The second comparison needs its own x87 run,
      // because the raised flag is part of the outcome.
      const Outcome want = RunCalls(*e, true, x, calls);
      ExpectSameOutcome(want, RunCalls(*e, false, x, calls), name);
      // MXCSR's inexact flag raised before each call stays raised, and only it.
      ExpectSameOutcome(RunCalls(*e, true, x, calls, true), RunCalls(*e, false, x, calls, true),
                        std::string(name) + " MXCSR inexact before");
    }
}

// Blocks handed over (their entry point runs after the x87 unit is
// reinitialised, which clears the flags raised before it) before, between
// and after blocks the lanes store, and in the last len mod 4 elements: the
// x87 steps' flags, statuses and results.
TEST(SinCos64fLanes, HandOverBlocksAroundTheLanesGiveTheX87StepsFlags) {
  // Neither is decided by the lanes, as the table's edge rows show. They are built from bits so
  // that the NaN is the quiet one with an empty payload.
  const double kInf = D(0x7FF0000000000000ull), kNaN = D(0x7FF8000000000000ull);
  // kBig is finite but lies beyond 128000, so it is handed over without being an invalid operand
  // like infinity. kOne is 0.75, not 1; it stands for an ordinary argument.
  const double kBig = 1e6, kOne = 0.75;
  // Lengths of 8 and 12 are whole blocks, while 6, 7 and 9 leave one, two or three elements for
  // the tail. In the sixth case, for example, the first four elements form a block and the
  // infinity is the last of the two elements after it. The index in this list is the case number
  // in the failure message, so the order matters only for reading those.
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
  for (const auto& names : kExports)
    for (const char* name : names) {
      const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
      ASSERT_NE(e, nullptr) << name;
      for (size_t c = 0; c < cases.size(); ++c) {
        // One call spans the whole case, so the flags of its blocks accumulate into a single value
        // to compare.
        const std::vector<Call> calls = {{0, static_cast<int32_t>(cases[c].size())}};
        // Both starting states are needed: with the flag raised first the comparison shows that a
        // hand-over does not lose what the caller had, and without it that the lanes do not leave
        // it raised.
        for (bool before : {false, true})
          ExpectSameOutcome(RunCalls(*e, true, cases[c], calls, before),
                            RunCalls(*e, false, cases[c], calls, before),
                            std::string(name) + " case " + std::to_string(c));
      }
      // A long call: hand-over blocks inside chunks of the lanes.
      std::vector<double> x = Ordinary(700);
      // The positions are 5, 136, 267, 398, 529 and 660. The step is odd, so the parity alternates
      // and the values go infinity, 1e6, infinity, 1e6 and so on.
      for (size_t i = 5; i < x.size(); i += 131) x[i] = (i & 1) ? kInf : kBig;
      // Element 696 is placed for the three calls below: it opens the last whole block of the call
      // of 700, is the only tail element of the call of 697 (174 blocks and one), and is the last
      // element of the call of 694 that starts at 3 (173 blocks and two).
      x[696] = kNaN;
      const std::vector<Call> calls = {{0, 700}, {0, 697}, {3, 694}};
      ExpectSameOutcome(RunCalls(*e, true, x, calls), RunCalls(*e, false, x, calls),
                        std::string(name) + " long call");
    }
}

// A call of ordinary elements leaves the x87 steps' flags: the precision
// flag in the x87 status word, MXCSR's flags as before the call.
// Eight elements, all of them the lanes' where the processor has them.
TEST(SinCos64fLanes, OrdinaryCallsLeaveTheX87StepsFlags) {
  // Two whole blocks and no tail, from -2.13 to 0.46. No leftover element then brings in the x87
  // steps and raises the flag on the lanes' behalf.
  const std::vector<double> x = Ordinary(8);
  std::vector<double> y(x.size());
  for (Fn fn : {kSin, kCos}) {
    if (HasLanes()) {
      // Checks the premise of the test: if one of these blocks were left, the flag below could
      // come from the x87 steps and would say nothing about the lanes. It is an ASSERT because the
      // rest would then be pointless.
      ASSERT_EQ(Chunk(fn, x.data(), y.data(), 8), 0u);
    }
    const qmtvm::ExportInfo* e = qmtvm::FindExport(kExports[fn][1]);
    ASSERT_NE(e, nullptr);
    for (bool mxcsrInexactBefore : {false, true}) {
      // Exception flags are sticky, so anything raised earlier in the process would otherwise be
      // counted as this call's.
      qmtvm::fingerprint::ClearFlags();
      // 0x20 is the precision (inexact) flag of MXCSR. It has to be raised after ClearFlags, which
      // would wipe it.
      if (mxcsrInexactBefore) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
      qmtvm::Call(*e, x.data(), nullptr, y.data(), nullptr, nullptr, 8);
      // Taken right after the call and kept in a variable, before the checks and their message
      // formatting can run floating-point code of their own.
      const uint64_t flags = qmtvm::fingerprint::Flags();
      // Keeps the flag raised here from reaching the next round or the next test.
      qmtvm::fingerprint::ClearFlags();
      // The x87 status flags sit in bits 8 and up of the value and MXCSR's in the low byte. The
      // expected value is 0x2000 when the caller had no flag raised and 0x2020 when it had. A
      // lane's inexact SSE operation that leaked its flag would turn the first into 0x2020.
      EXPECT_EQ(flags, (uint64_t{0x20} << 8) | (mxcsrInexactBefore ? 0x20u : 0u)) << std::hex << flags;
    }
  }
}

// A caller whose MXCSR rounds otherwise, flushes, treats subnormal operands
// as zero or unmasks an exception gets the x87 steps: the same results, no
// trap, and its MXCSR back as it was.
TEST(SinCos64fLanes, CallersSseStateKeepsTheX87Steps) {
  const std::vector<double> x = Ordinary(40);
  for (Fn fn : {kSin, kCos}) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(kExports[fn][1]);
    ASSERT_NE(e, nullptr);
    std::vector<double> want(x.size()), got(x.size());
    // The reference comes from the x87 steps under the normal MXCSR. The switch is turned off
    // again before the loop, so that the choice of the x87 steps there is the kernel's own, made
    // from the caller's MXCSR.
    qmt::sin_cos64_lanes::ForceX87ForTesting(true);
    qmtvm::Call(*e, x.data(), nullptr, want.data(), nullptr, nullptr, 40);
    qmt::sin_cos64_lanes::ForceX87ForTesting(false);
    // Each value below changes one setting of this saved register and also clears the six
    // exception flags (0x3F). From the usual 0x1F80, rounding toward zero gives 0x7F80 and
    // unmasking precision gives 0x0F80. With the flags cleared at the start, the exact comparison
    // of the register afterwards also shows that the call left none raised.
    const uint32_t saved = qmt::ReadMxcsr();
    // Toward zero, downward, flush-to-zero, denormals-are-zero, the precision
    // and the underflow exceptions unmasked.
    for (uint32_t caller : {(saved & ~0x603Fu) | 0x6000u, (saved & ~0x603Fu) | 0x2000u,
                            (saved & ~0x803Fu) | 0x8000u, (saved & ~0x007Fu) | 0x0040u,
                            saved & ~0x103Fu, saved & ~0x083Fu}) {
      qmt::WriteMxcsr(caller);
      qmtvm::Call(*e, x.data(), nullptr, got.data(), nullptr, nullptr, 40);
      // Read before the restore below, since that overwrites what the call left behind.
      const uint32_t after = qmt::ReadMxcsr();
      // Restored before any check runs. With the precision exception unmasked, the first inexact
      // SSE operation in the test's own code would trap, and the other settings would change its
      // arithmetic.
      qmt::WriteMxcsr(saved);
      EXPECT_EQ(after, caller) << std::hex << " MXCSR " << caller;
      for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(Bits(got[i]), Bits(want[i])) << std::hex << " MXCSR " << caller << " element " << i;
    }
  }
}

// A destination that partly overlaps the source, before or after it, and
// the source itself: the x87 steps' results in their order of reads and
// writes.
TEST(SinCos64fLanes, OverlappingArraysGiveTheX87StepsResults) {
  for (Fn fn : {kSin, kCos}) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(kExports[fn][1]);
    ASSERT_NE(e, nullptr);
    // The destination starts this many elements after the source. At 1 an element-by-element loop
    // writes result 0 over source element 1 before reading it, while a load of four would still
    // see the old value. At 5 the overlap first reaches beyond one block, and at 0 the call works
    // in place.
    for (int32_t shift : {-3, -1, 0, 1, 2, 5}) {
      // Entry 0 is the run with the lanes off, entry 1 the run with them allowed.
      std::vector<uint64_t> results[2];
      for (int form = 0; form < 2; ++form) {
        // Filled anew for each form, because an overlapping call destroys part of its own input;
        // the second run must start from the same data as the first.
        std::vector<double> buf = Ordinary(300);
        // A table argument in every seventh place moves through the lane positions, as 7 and 4
        // share no factor, so left and taken blocks alternate irregularly. Only the argument is
        // used, so sine and cosine rows serve both functions. The remainder keeps the index inside
        // the table.
        for (size_t i = 0; i < buf.size(); i += 7) buf[i] = D(kRows[i % (sizeof(kRows) / sizeof(kRows[0]))].x);
        if (form == 0) qmt::sin_cos64_lanes::ForceX87ForTesting(true);
        // The source is elements 10 to 259. The destination starts at 7 at the lowest and ends at
        // 264 at the highest, so there is untouched room on both sides within the 300.
        qmtvm::Call(*e, buf.data() + 10, nullptr, buf.data() + 10 + shift, nullptr, nullptr, 250);
        // Turned off in both rounds, so the second one runs with the lanes allowed and no later
        // test inherits the forced state.
        qmt::sin_cos64_lanes::ForceX87ForTesting(false);
        // The whole buffer is kept, not just the destination, so a write before or after it also
        // makes the two forms differ.
        for (double v : buf) results[form].push_back(Bits(v));
      }
      qmtvm::fingerprint::ClearFlags();
      EXPECT_TRUE(results[0] == results[1]) << kExports[fn][1] << " destination at source + " << shift;
    }
  }
}

// ---- SinCos: both results of each element ----------------------------------

const char* const kPairExports[] = {"qmtsSinCos_64f_A50", "qmtsSinCos_64f_A53"};

// Holds both results of one argument. The lanes decide an element only when they can decide both,
// so a row whose sine alone is near a midpoint is marked kLeft although its cosine may be easy.
struct PairRow {
  uint64_t x, sin, cos;
  const char* what;
  Lanes lanes;
};

// The decisions are not simply those of the single functions. The cosine alone leaves 2^-40 and
// 2^-200, but here both are taken with a cosine of exactly 1. At pi/4 (0x3FE921FB54442D18) the two
// results differ only in the last bit, ...BCC against ...BCD, so swapped outputs would still be
// noticed.
const PairRow kPairRows[] = {
    {0x40EF32FFAD599252ull, 0x3FE850A0C66C335Bull, 0xBFE4CDAE239506BCull, "within 2^-8 U of a midpoint", kLeft},  // 0x1.f32ffad599252p+15
    {0xBFC3F8CB187A5E6Cull, 0xBFC3E412B65EEA06ull, 0x3FEF9C7BC3BA3BD3ull, "ordinary", kTaken},  // -0x1.3f8cb187a5e6cp-3
    {0xC006635D04250EACull, 0xBFD5875456B0E1FFull, 0xBFEE229BA311172Cull, "ordinary", kTaken},  // -0x1.6635d04250eacp+1
    {0xC0233F94BAF6B1A2ull, 0x3FC95AD7E716AF1Full, 0xBFEF5DACAFE43F4Cull, "ordinary", kTaken},  // -0x1.33f94baf6b1a2p+3
    {0xC05E97FC06441950ull, 0xBFC2CB1C4384F304ull, 0xBFEFA738914CE4D5ull, "ordinary", kTaken},  // -0x1.e97fc0644195p+6
    {0xC0815D8508AA1D9Aull, 0xBFD7425B58139E8Cull, 0xBFEDCFDBEB76BE8Eull, "within 2^-8 U of a midpoint", kLeft},  // -0x1.15d8508aa1d9ap+9
    {0xC0680E41AB40E860ull, 0x3FE7241D28EE3293ull, 0xBFE61A11850C753Cull, "sine near a midpoint", kLeft},  // -0x1.80e41ab40e86p+7
    {0x40A4FCA2BF3FEE5Cull, 0xBFD036F6B4488AB3ull, 0xBFEEF4B9291583A4ull, "cosine near a midpoint", kLeft},  // 0x1.4fca2bf3fee5cp+11
    {0x40CF0788D40700D2ull, 0xBFA1E0482DE45354ull, 0xBFEFFB0163E5A034ull, "sine near a midpoint", kLeft},  // 0x1.f0788d40700d2p+13
    {0xC08B4B0EF078A63Bull, 0xBF940127E72D9734ull, 0x3FEFFE6FC7FBCE74ull, "sine near a midpoint", kLeft},  // -0x1.b4b0ef078a63bp+9
    {0x3FC11D69420FAE70ull, 0x3FC1105E0E715F45ull, 0x3FEFB6E112F067E4ull, "cosine near a midpoint", kLeft},  // 0x1.11d69420fae7p-3
    {0xBFE89F71D932BA90ull, 0xBFE64395692C6B7Cull, 0x3FE6FC2EDD88196Eull, "cosine near a midpoint", kLeft},  // -0x1.89f71d932ba9p-1
    {0x3F4B295BE107C1C0ull, 0x3F4B295BACD8CB0Cull, 0x3FEFFFFF478FFCB0ull, "cosine near a midpoint", kLeft},  // 0x1.b295be107c1cp-11
    {0x406531961811AA28ull, 0xBFB8A5EE04CCAD09ull, 0x3FEFD9F0DB274B7Cull, "cosine near a midpoint", kLeft},  // 0x1.531961811aa28p+7
    {0xC00148B814592FBEull, 0xBFEA9862001B38F6ull, 0xBFE1CBBE04272B34ull, "sine near a midpoint", kLeft},  // -0x1.148b814592fbep+1
    {0x409539D8CEFA2C5Cull, 0x3FEEC782179A39B5ull, 0x3FD1820F4D6E41D8ull, "sine near a midpoint", kLeft},  // 0x1.539d8cefa2c5cp+10
    {0x4012DC47623C7EBBull, 0xBFEFFFF833A91781ull, 0x3F6657167A558196ull, "k boundary", kLeft},  // 0x1.2dc47623c7ebbp+2
    {0x4012E1DD284F388Cull, 0xBFEFFFB9D108A17Cull, 0x3F80C145F857E6D2ull, "k boundary", kLeft},  // 0x1.2e1dd284f388cp+2
    {0x401468D1516E07BBull, 0xBFED98F134757AF6ull, 0x3FD854952FB0502Eull, "k boundary", kLeft},  // 0x1.468d1516e07bbp+2
    {0x4015FAF106B24A8Dull, 0xBFE6B064E4593B5Cull, 0x3FE690CCE16523ABull, "k boundary", kLeft},  // 0x1.5faf106b24a8dp+2
    {0x4002D97C7F3321D2ull, 0x3FE6A09E667F3BCDull, 0xBFE6A09E667F3BCCull, "N boundary", kLeft},  // 0x1.2d97c7f3321d2p+1
    {0x4098949C2E8A2D9Bull, 0x3FE6A09E667F39A2ull, 0xBFE6A09E667F3DF7ull, "N boundary", kLeft},  // 0x1.8949c2e8a2d9bp+10
    {0xC0EEAE146E588D50ull, 0xBFE6A09E667F03BFull, 0x3FE6A09E667F73DAull, "N boundary", kLeft},  // -0x1.eae146e588d5p+15
    {0x4022D97C7F3321D2ull, 0x3CBA79394C9E8A0Aull, 0xBFF0000000000000ull, "r near 0", kLeft},  // 0x1.2d97c7f3321d2p+3
    {0xC091735841C25650ull, 0x3FF0000000000000ull, 0x3D393EE2FA089D1Aull, "r near 0", kLeft},  // -0x1.1735841c2565p+10
    {0x3370000000000000ull, 0x3370000000000000ull, 0x3FF0000000000000ull, "edge", kTaken},  // 0x1p-200
    {0x336FFFFFFFFFFFFFull, 0x336FFFFFFFFFFFFFull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x1.fffffffffffffp-201
    {0x3D70000000000000ull, 0x3D70000000000000ull, 0x3FF0000000000000ull, "edge", kTaken},  // 0x1p-40
    {0x3EE4F8B588E368F1ull, 0x3EE4F8B588E1E8A2ull, 0x3FEFFFFFFFF920C8ull, "edge", kTaken},  // 0x1.4f8b588e368f1p-17
    {0x0000000000000000ull, 0x0000000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x0p+0
    {0x8000000000000000ull, 0x8000000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // -0x0p+0
    {0x0000000000000001ull, 0x0000000000000001ull, 0x3FF0000000000000ull, "edge", kLeft},  // 0x0.0000000000001p-1022
    {0x8010000000000000ull, 0x8010000000000000ull, 0x3FF0000000000000ull, "edge", kLeft},  // -0x1p-1022
    {0x40FF3FFFFFFFFFFFull, 0xBFEBC65206989520ull, 0x3FDFC8E1817D4C72ull, "edge", kTaken},  // 0x1.f3fffffffffffp+16
    {0xC0FF3FFFFFFFFFFFull, 0x3FEBC65206989520ull, 0x3FDFC8E1817D4C72ull, "edge", kTaken},  // -0x1.f3fffffffffffp+16
    {0x40FF400000000000ull, 0xBFEBC652069796D9ull, 0x3FDFC8E18180C53Cull, "edge", kLeft},  // 0x1.f4p+16
    {0xC0FF400000000000ull, 0x3FEBC652069796D9ull, 0x3FDFC8E18180C53Cull, "edge", kLeft},  // -0x1.f4p+16
    {0x412E848000000000ull, 0xBFD6664B2568D867ull, 0x3FEDF9DF9906D32Cull, "edge", kLeft},  // 0x1.e848p+19
    {0x7FF0000000000000ull, 0xFFF8000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // inf
    {0xFFF0000000000000ull, 0xFFF8000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // -inf
    {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // nan
    {0x7FF0000000000001ull, 0xFFF8000000000000ull, 0xFFF8000000000000ull, "edge", kLeft},  // nan
    {0x3FE921FB54442D18ull, 0x3FE6A09E667F3BCCull, 0x3FE6A09E667F3BCDull, "edge", kLeft},  // 0x1.921fb54442d18p-1
    {0x3FF921FB54442D18ull, 0x3FF0000000000000ull, 0x3C91A62633145C07ull, "edge", kLeft},  // 0x1.921fb54442d18p+0
    {0xBFF921FB54442D18ull, 0xBFF0000000000000ull, 0x3C91A62633145C07ull, "edge", kLeft},  // -0x1.921fb54442d18p+0
    {0x400921FB54442D18ull, 0x3CA1A62633145C07ull, 0xBFF0000000000000ull, "edge", kLeft},  // 0x1.921fb54442d18p+1
    {0x3FF0000000000000ull, 0x3FEAED548F090CEEull, 0x3FE14A280FB5068Cull, "edge", kTaken},  // 0x1p+0
    {0xC000000000000000ull, 0xBFED18F6EAD1B446ull, 0xBFDAA22657537205ull, "edge", kTaken},  // -0x1p+1
    {0x4010000000000000ull, 0xBFE837B9DDDC1EAEull, 0xBFE4EAA606DB24C1ull, "edge", kTaken},  // 0x1p+2
    {0xC016000000000000ull, 0x3FE693C94E0AB057ull, 0x3FE6AD6C3C07D448ull, "edge", kTaken},  // -0x1.6p+2
};

// What a run of several calls left behind. The sines and cosines are the final contents of the
// whole arrays as bits, so where calls overlap they hold the last one's results. Statuses and
// flags have one entry for each call in order, and the reports of all calls form one list.
struct PairOutcome {
  std::vector<uint64_t> s, c;
  std::vector<int32_t> statuses;
  std::vector<uint64_t> flags;
  std::vector<Report> reports;
};

// Makes one run of all the calls in one form. The caller gets its outcome by running it twice,
// with x87 true and then false, and passing both to ExpectSamePairOutcome. The switch and the
// flags are put back at the end, so the order of runs does not matter.
PairOutcome RunPairCalls(const qmtvm::ExportInfo& e, bool x87, const std::vector<double>& x,
                         const std::vector<Call>& calls, bool mxcsrInexactBefore = false) {
  qmt::sin_cos64_lanes::ForceX87ForTesting(x87);
  PairOutcome o;
  // Both forms start from the same zeros, so elements outside the calls compare equal and a stray
  // write stands out.
  std::vector<double> s(x.size(), 0.0), c(x.size(), 0.0);
  // Alive for all the calls, so it gathers the reports of the whole run; it is read only after the
  // last one.
  ReportCapture capture;
  for (const Call& k : calls) {
    // Cleared before each call, so each entry in flags belongs to one call and is not the sum of
    // those before it.
    qmtvm::fingerprint::ClearFlags();
    if (mxcsrInexactBefore) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
    // The source and both destinations are shifted by the same offset, so result i always belongs
    // to argument i of the full array.
    o.statuses.push_back(qmtvm::Call(e, x.data() + k.at, nullptr, s.data() + k.at, c.data() + k.at,
                                     nullptr, k.len));
    o.flags.push_back(qmtvm::fingerprint::Flags());
  }
  qmtvm::fingerprint::ClearFlags();
  qmt::sin_cos64_lanes::ForceX87ForTesting(false);
  // Only the code and the index of a record are compared between the forms.
  for (const qmt::ErrorRecord& r : capture.records()) o.reports.push_back({r.code, r.index});
  for (double v : s) o.s.push_back(Bits(v));
  for (double v : c) o.c.push_back(Bits(v));
  return o;
}

// The reference comes first and the lanes' run second; the message relies on this order to label
// the two.
void ExpectSamePairOutcome(const PairOutcome& want, const PairOutcome& got, const std::string& what) {
  // Guards the indexing below. Inside a helper an ASSERT returns from the helper only, so the
  // calling test goes on.
  ASSERT_EQ(want.s.size(), got.s.size());
  int shown = 0;
  // Stops after five differing elements, so that a broken kernel does not print thousands of
  // lines. The statuses, flags and reports are still compared after that.
  for (size_t i = 0; i < want.s.size() && shown < 5; ++i)
    if (want.s[i] != got.s[i] || want.c[i] != got.c[i]) {
      ADD_FAILURE() << what << " element " << i << std::hex << ": x87 steps " << want.s[i] << " "
                    << want.c[i] << ", with the lanes " << got.s[i] << " " << got.c[i];
      ++shown;
    }
  EXPECT_EQ(want.statuses, got.statuses) << what;
  EXPECT_EQ(want.flags, got.flags) << what;
  EXPECT_TRUE(want.reports == got.reports) << what << ": " << want.reports.size() << " reports vs "
                                           << got.reports.size();
}

// The same placement as in the test of the single functions: lanes 0 to 7 of a 17-element call at
// offsets 0 and 1, then four copies alone. Each row runs through both exports, since every one of
// them returns both results.
TEST(SinCos64fLanes, PairRowsInEveryLaneGiveTheX87StepsOutcome) {
  for (const char* name : kPairExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (const PairRow& r : kPairRows) {
      for (int32_t at = 0; at < 2; ++at)
        for (int32_t lane = 0; lane < 8; ++lane) {
          std::vector<double> x = Ordinary(20);
          x[at + lane] = D(r.x);
          const std::vector<Call> calls = {{at, 17}};
          const PairOutcome want = RunPairCalls(*e, true, x, calls);
          const PairOutcome got = RunPairCalls(*e, false, x, calls);
          std::ostringstream what;
          what << name << " " << r.what << " x " << std::hex << r.x << " lane " << lane << " at " << at;
          ExpectSamePairOutcome(want, got, what.str());
          // The sine and the cosine are checked apart, so a failure tells which of the two outputs
          // is wrong.
          EXPECT_EQ(got.s[at + lane], r.sin) << what.str();
          EXPECT_EQ(got.c[at + lane], r.cos) << what.str();
        }
      const std::vector<double> x(4, D(r.x));
      const PairOutcome got = RunPairCalls(*e, false, x, {{0, 4}});
      ExpectSamePairOutcome(RunPairCalls(*e, true, x, {{0, 4}}), got, std::string(name) + " " + r.what);
      EXPECT_EQ(got.s[0], r.sin) << name << " " << r.what << std::hex << " x " << r.x;
      EXPECT_EQ(got.c[0], r.cos) << name << " " << r.what << std::hex << " x " << r.x;
    }
  }
}

// Checks the lanes' decisions for both results at once, as the single-function test does for one.
TEST(SinCos64fLanes, PairLanesLeaveTheRowsTheyCannotDecide) {
  if (!HasLanes()) GTEST_SKIP() << "no AVX2 and FMA here";
  for (const PairRow& r : kPairRows) {
    const double x[4] = {D(r.x), D(r.x), D(r.x), D(r.x)};
    double s[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0};
    // One word answers for both outputs: there is no way to store the sines of a block and leave
    // its cosines. Both arrays must therefore hold results or both still hold their zeros.
    const uint64_t left = qmt::sin_cos64_lanes::SinCosChunk(x, s, c, 4);
    EXPECT_EQ(left, r.lanes == kLeft ? 1u : 0u) << r.what << std::hex << " x " << r.x;
    for (int l = 0; l < 4; ++l) {
      // The expected value follows what the lanes reported, not the table, so a wrong decision
      // fails once above and does not cause further failures here.
      EXPECT_EQ(Bits(s[l]), left == 0 ? r.sin : 0u) << r.what << std::hex << " x " << r.x;
      EXPECT_EQ(Bits(c[l]), left == 0 ? r.cos : 0u) << r.what << std::hex << " x " << r.x;
    }
  }
}

TEST(SinCos64fLanes, PairMixedCallsGiveTheX87StepsOutcome) {
  // A different seed from the single-function test, so the pair kernel meets another mix of
  // arguments.
  std::mt19937_64 rng(65);
  std::uniform_real_distribution<double> ordinary(-1e4, 1e4), small(-1.0, 1.0);
  std::vector<double> x(3000);
  for (double& v : x) {
    // The same shares as before: 1 in 64 from the table, here the pair table, 7 in 64 small and
    // the rest ordinary.
    const uint64_t pick = rng() % 64;
    if (pick == 0)
      v = D(kPairRows[rng() % (sizeof(kPairRows) / sizeof(kPairRows[0]))].x);
    else if (pick < 8)
      v = small(rng);
    else
      v = ordinary(rng);
  }
  std::vector<Call> calls;
  // Short calls of 1 to 17 elements cover everything from a tail with no block to four blocks and
  // a tail of one.
  for (int32_t len = 1; len <= 17; ++len)
    for (int32_t at = 0; at + len <= 1000; at += 61 + len) calls.push_back({at, len});
  for (int32_t len : {128, 131, 1031, 3000}) calls.push_back({0, len});
  calls.push_back({1, 2999});
  for (const char* name : kPairExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    // Here the lanes and the reference run side by side for each starting state of the flag, as
    // the flag is part of what is compared.
    ExpectSamePairOutcome(RunPairCalls(*e, true, x, calls), RunPairCalls(*e, false, x, calls), name);
    ExpectSamePairOutcome(RunPairCalls(*e, true, x, calls, true), RunPairCalls(*e, false, x, calls, true),
                          std::string(name) + " MXCSR inexact before");
  }
}

TEST(SinCos64fLanes, PairHandOverBlocksAroundTheLanesGiveTheX87StepsFlags) {
  // The same special values as in the single-function test: infinity and NaN are invalid or
  // unordered operands, while 1e6 below is merely too large for the lanes.
  const double kInf = D(0x7FF0000000000000ull), kNaN = D(0x7FF8000000000000ull);
  const double kBig = 1e6, kOne = 0.75;
  // Left blocks after and before a block of ordinary arguments, a lone left element within a
  // block, and tails of one and two elements that follow the lanes' blocks.
  const std::vector<std::vector<double>> cases = {
      {kOne, kOne, kOne, kOne, kInf, kInf, kInf, kInf},
      {kOne, kOne, kOne, kOne, kNaN, kNaN, kNaN, kNaN},
      {kOne, kOne, kOne, kOne, kBig, kOne, kOne, kOne},
      {kInf, kOne, kOne, kOne, kOne, kOne, kOne, kOne},
      {kOne, kOne, kOne, kOne, kOne, kInf},
      {kOne, kOne, kOne, kOne, kInf, kInf, kInf, kInf, kOne},
      {kOne, kOne, kOne, kOne, kNaN, kNaN, kNaN, kNaN, kNaN},
  };
  for (const char* name : kPairExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (size_t c = 0; c < cases.size(); ++c) {
      const std::vector<Call> calls = {{0, static_cast<int32_t>(cases[c].size())}};
      for (bool before : {false, true})
        ExpectSamePairOutcome(RunPairCalls(*e, true, cases[c], calls, before),
                              RunPairCalls(*e, false, cases[c], calls, before),
                              std::string(name) + " case " + std::to_string(c));
    }
  }
}

// In place (either destination the source), one destination for both
// results, and destinations that partly overlap the source or each other:
// the x87 steps' results in their order of reads and writes.
TEST(SinCos64fLanes, PairOverlappingArraysGiveTheX87StepsResults) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsSinCos_64f_A53");
  ASSERT_NE(e, nullptr);
  // Offsets in elements from the start of the shared buffer, not from the source.
  struct Layout {
    int32_t sinAt, cosAt;
  };
  // The source at 300, each destination at the given offset in one buffer.
  for (const Layout& l : {Layout{300, 0}, Layout{0, 300}, Layout{0, 0}, Layout{0, 1}, Layout{1, 0},
                          Layout{297, 0}, Layout{303, 0}, Layout{0, 299}, Layout{0, 302}, Layout{0, 700}}) {
    std::vector<uint64_t> results[2];
    // Round 0 runs with the lanes off and round 1 with them allowed, each on a freshly filled
    // buffer.
    for (int form = 0; form < 2; ++form) {
      // The source takes 300 to 549 and the furthest destination 700 to 949, so each layout fits
      // in 1000. Destinations at 0 and 1 end by 250 and stay clear of the source, so those layouts
      // test only the overlap of the two outputs.
      std::vector<double> buf = Ordinary(1000);
      for (size_t i = 0; i < buf.size(); i += 7) buf[i] = D(kPairRows[i % (sizeof(kPairRows) / sizeof(kPairRows[0]))].x);
      if (form == 0) qmt::sin_cos64_lanes::ForceX87ForTesting(true);
      // With the sines at 303, an element-by-element loop puts result 0 over source element 3
      // before that is read. With both destinations at 0 each place is written twice, and what
      // remains depends on which result is stored last; at 0 and 1 the sine of element 1 and the
      // cosine of element 0 compete for one place.
      qmtvm::Call(*e, buf.data() + 300, nullptr, buf.data() + l.sinAt, buf.data() + l.cosAt, nullptr, 250);
      qmt::sin_cos64_lanes::ForceX87ForTesting(false);
      for (double v : buf) results[form].push_back(Bits(v));
    }
    qmtvm::fingerprint::ClearFlags();
    EXPECT_TRUE(results[0] == results[1]) << "sin at " << l.sinAt << ", cos at " << l.cosAt;
  }
}

// An all-lanes call leaves the x87 steps' flags; callers whose MXCSR differs
// get the x87 steps, no trap, and their MXCSR back.
TEST(SinCos64fLanes, PairFlagsAndCallersSseState) {
  // The rows the lanes take, then ordinary arguments.
  std::vector<double> x;
  // Going by the table's own marks keeps this list right when rows are added or change sides.
  for (const PairRow& r : kPairRows)
    if (r.lanes == kTaken) x.push_back(D(r.x));
  // The next checks need the first eight elements to be taken rows and nothing else. It also
  // ensures that the 32 ordinary values bring the total to at least 40.
  ASSERT_GE(x.size(), 8u);
  for (double v : Ordinary(32)) x.push_back(v);
  // Only ever cuts: the table now gives 13 taken rows, so 45 elements become 40. Growing would
  // have padded with zeros, which the lanes leave.
  x.resize(40);
  std::vector<double> s(x.size()), c(x.size()), ws(x.size()), wc(x.size());
  if (HasLanes()) {
    // Confirms that both blocks are stored by the lanes, so the flags checked below are theirs and
    // not those of a hand-over.
    ASSERT_EQ(qmt::sin_cos64_lanes::SinCosChunk(x.data(), s.data(), c.data(), 8), 0u);
  }
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsSinCos_64f_A53");
  ASSERT_NE(e, nullptr);
  for (bool mxcsrInexactBefore : {false, true}) {
    qmtvm::fingerprint::ClearFlags();
    if (mxcsrInexactBefore) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
    // Only the first eight elements, the ones just shown to be the lanes'.
    qmtvm::Call(*e, x.data(), nullptr, s.data(), c.data(), nullptr, 8);
    const uint64_t flags = qmtvm::fingerprint::Flags();
    qmtvm::fingerprint::ClearFlags();
    // As for the single functions, 0x2000 is the x87 precision flag alone and 0x2020 adds the
    // MXCSR flag the caller had raised.
    EXPECT_EQ(flags, (uint64_t{0x20} << 8) | (mxcsrInexactBefore ? 0x20u : 0u)) << std::hex << flags;
  }
  // The reference for all the MXCSR settings below is computed once, while the register is still
  // the normal one.
  qmt::sin_cos64_lanes::ForceX87ForTesting(true);
  qmtvm::Call(*e, x.data(), nullptr, ws.data(), wc.data(), nullptr, 40);
  qmt::sin_cos64_lanes::ForceX87ForTesting(false);
  // Needed both to derive the six settings and to get back to a state in which the test's own code
  // can run.
  const uint32_t saved = qmt::ReadMxcsr();
  for (uint32_t caller : {(saved & ~0x603Fu) | 0x6000u, (saved & ~0x603Fu) | 0x2000u,
                          (saved & ~0x803Fu) | 0x8000u, (saved & ~0x007Fu) | 0x0040u,
                          saved & ~0x103Fu, saved & ~0x083Fu}) {
    qmt::WriteMxcsr(caller);
    qmtvm::Call(*e, x.data(), nullptr, s.data(), c.data(), nullptr, 40);
    const uint32_t after = qmt::ReadMxcsr();
    // Has to come before the checks for the same reason as in the single-function test: with an
    // exception unmasked, ordinary SSE arithmetic outside the kernel could trap.
    qmt::WriteMxcsr(saved);
    EXPECT_EQ(after, caller) << std::hex << " MXCSR " << caller;
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(Bits(s[i]), Bits(ws[i])) << std::hex << " MXCSR " << caller << " element " << i;
      EXPECT_EQ(Bits(c[i]), Bits(wc[i])) << std::hex << " MXCSR " << caller << " element " << i;
    }
  }
}

}  // namespace
