// Cbrt, InvCbrt and Hypot: special and boundary inputs as bit patterns,
// the scaled paths, the block paths against the one-element paths, the
// packed SSE2 lanes against the x87 path, the classes' identity and the
// rows that define the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/fpenv.h"
#include "real/roots/cbrt_tables.h"
#include "real/roots/hypot_common.h"
#include "real/roots/hypot_tables.h"
#include "registry.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::Bits32;
using qmtvm::test::Bits64;
using qmtvm::test::kAnyNaN;
using qmtvm::test::RunBitCases;

const char* const kCbrt32[] = {"qmtsCbrt_32f_A11", "qmtsCbrt_32f_A21", "qmtsCbrt_32f_A24"};
const char* const kCbrt64[] = {"qmtsCbrt_64f_A50", "qmtsCbrt_64f_A53"};
const char* const kInvCbrt32[] = {"qmtsInvCbrt_32f_A11", "qmtsInvCbrt_32f_A21",
                                  "qmtsInvCbrt_32f_A24"};
const char* const kInvCbrt64[] = {"qmtsInvCbrt_64f_A50", "qmtsInvCbrt_64f_A53"};
const char* const kHypot32[] = {"qmtsHypot_32f_A11", "qmtsHypot_32f_A21", "qmtsHypot_32f_A24"};
const char* const kHypot64[] = {"qmtsHypot_64f_A50", "qmtsHypot_64f_A53"};

constexpr int32_t kSing = 18;

// Expected results are MPFR's correctly rounded values unless a comment
// says otherwise; NaN results give the bits the kernels keep (payload and
// sign of the argument, quiet bit set).

// input, result, status, reported code
const std::vector<BitCase> kCbrt32Cases = {
    {0x00000000, 0x00000000},  // +0
    {0x80000000, 0x80000000},  // -0
    {0x00000001, 0x26A14518},  // smallest subnormal: 1.11903471e-15, scaled path
    {0x80000001, 0xA6A14518},
    {0x00000003, 0x26E89768},  // 1.61392726e-15
    {0x007FFFFF, 0x2A7FFFFF},  // largest subnormal
    {0x00800000, 0x2A800000},  // 2^-126 -> 2^-42
    {0x7F7FFFFF, 0x54CB2FF5},  // largest float: 6.98146357e+12
    {0xFF7FFFFF, 0xD4CB2FF5},
    {0xC1000000, 0xC0000000},  // -8 -> -2
    {0x41D80000, 0x40400000},  // 27 -> 3
    {0x40000000, 0x3FA14518},  // 2 -> 1.25992107
    {0x3F800000, 0x3F800000},  // 1
    {0x7F800000, 0x7F800000},  // +inf
    {0xFF800000, 0xFF800000},  // -inf
    {0x7FC00000, 0x7FC00000},  // quiet NaN
    {0x7F800001, 0x7FC00001},  // signalling NaN comes back quiet
    {0xFFC12345, 0xFFC12345},  // sign and payload kept
};

const std::vector<BitCase> kInvCbrt32Cases = {
    {0x00000000, 0x7F800000, kSing, kSing},  // +0 -> +inf, singularity
    {0x80000000, 0xFF800000, kSing, kSing},  // -0 -> -inf
    {0x7F800000, 0x00000000},                // +inf -> +0
    {0xFF800000, 0x80000000},                // -inf -> -0
    {0x00000001, 0x584B2FF5},                // smallest subnormal: 8.93627337e+14
    {0x80000001, 0xD84B2FF5},
    {0x00000003, 0x580CE1DA},
    {0x007FFFFF, 0x54800000},                // largest subnormal: 2^42 after rounding
    {0x00800000, 0x54800000},                // 2^-126 -> 2^42
    {0x7F7FFFFF, 0x2A214518},                // largest float: 1.43236443e-13
    {0xFF7FFFFF, 0xAA214518},
    {0xC1000000, 0xBF000000},                // -8 -> -0.5
    {0x41D80000, 0x3EAAAAAB},                // 27 -> 0.333333343
    {0x40000000, 0x3F4B2FF5},                // 2 -> 0.793700516
    {0x3F800000, 0x3F800000},
    {0x7FC00000, 0x7FC00000},
    {0x7F800001, 0x7FC00001},
    {0xFFC12345, 0xFFC12345},
};

const std::vector<BitCase> kCbrt64Cases = {
    {0x0000000000000000, 0x0000000000000000},
    {0x8000000000000000, 0x8000000000000000},
    {0x0000000000000001, 0x2990000000000000},  // 2^-1074 -> 2^-358, scaled path
    {0x8000000000000001, 0xA990000000000000},
    {0x0000000000000003, 0x2997137449123EF6},
    {0x000FFFFFFFFFFFFF, 0x2AA428A2F98D728A},  // largest subnormal
    {0x0010000000000000, 0x2AA428A2F98D728B},  // 2^-1022
    {0x7FEFFFFFFFFFFFFF, 0x554428A2F98D728B},  // 5.6438030941223623e+102
    {0xFFEFFFFFFFFFFFFF, 0xD54428A2F98D728B},
    {0x4020000000000000, 0x4000000000000000},  // 8 -> 2
    {0xC03B000000000000, 0xC008000000000000},  // -27 -> -3
    {0x4000000000000000, 0x3FF428A2F98D728B},  // 2 -> 1.2599210498948732
    {0x3FF0000000000000, 0x3FF0000000000000},
    // Infinities and NaNs through the ordinary computation, no report.
    {0x7FF0000000000000, 0x7FF0000000000000},
    {0xFFF0000000000000, 0xFFF0000000000000},
    {0x7FF8000000000000, 0x7FF8000000000000},
    {0x7FF0000000000001, 0x7FF8000000000001},
    {0xFFF8000000001234, 0xFFF8000000001234},
};

const std::vector<BitCase> kInvCbrt64Cases = {
    {0x0000000000000000, 0x7FF0000000000000, kSing, kSing},
    {0x8000000000000000, 0xFFF0000000000000, kSing, kSing},
    {0x7FF0000000000000, 0x0000000000000000},
    {0xFFF0000000000000, 0x8000000000000000},
    {0x0000000000000001, 0x5650000000000000},  // 2^-1074 -> 2^358
    {0x8000000000000001, 0xD650000000000000},
    {0x0000000000000003, 0x56463003FBB4C375},
    {0x000FFFFFFFFFFFFF, 0x553965FEA53D6E3D},
    {0x0010000000000000, 0x553965FEA53D6E3C},  // one unit below the correctly rounded
    {0x7FEFFFFFFFFFFFFF, 0x2A9965FEA53D6E3D},
    {0xFFEFFFFFFFFFFFFF, 0xAA9965FEA53D6E3D},
    {0x4020000000000000, 0x3FE0000000000000},  // 8 -> 0.5
    {0xC03B000000000000, 0xBFD5555555555555},  // -27 -> -0.33333333333333331
    // 2 -> 0.79370052598409968, one unit below the correctly rounded
    // 0.79370052598409979: the table and Newton step leave it there.
    {0x4000000000000000, 0x3FE965FEA53D6E3C},
    {0x3FF0000000000000, 0x3FF0000000000000},
    {0x7FF8000000000000, 0x7FF8000000000000},
    {0x7FF0000000000001, 0x7FF8000000000001},  // signalling: quiet bit set, payload kept
    {0xFFF8000000001234, 0xFFF8000000001234},
};

BitCase Pair32(float a, float b, uint64_t want) { return BitCase{Bits32(a), want, 0, 0, Bits32(b)}; }
BitCase Pair64(double a, double b, uint64_t want) {
  return BitCase{Bits64(a), want, 0, 0, Bits64(b)};
}

std::vector<BitCase> Hypot32Cases() {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float sNaN = std::numeric_limits<float>::signaling_NaN();
  return {
      Pair32(3, 4, 0x40A00000),                      // 5
      Pair32(-3, 4, 0x40A00000),
      Pair32(0, -3, 0x40400000),                     // (0, -3) = 3
      Pair32(-7.5f, 0, 0x40F00000),                  // (x, 0) = |x|
      Pair32(0, 0, 0x00000000),
      Pair32(-0.0f, -0.0f, 0x00000000),              // +0 whatever the signs
      Pair32(1e-40f, 1e-40f, 0x00018A39),            // 1.41420442e-40 through the 2^200 rescaling
      Pair32(0x1p-149f, 0, 0x00000001),              // smallest subnormal
      Pair32(0x1p-140f, 0x1p-141f, 0x0000023C),
      Pair32(3.4028235e38f, 3.4028235e38f, 0x7F800000),  // beyond the largest float: +inf
      Pair32(3.4028235e38f, 0, 0x7F7FFFFF),
      // An infinity wins over a NaN: hypot(inf, NaN) = inf.
      Pair32(inf, nan, 0x7F800000),
      Pair32(nan, inf, 0x7F800000),
      Pair32(-inf, nan, 0x7F800000),
      Pair32(nan, -inf, 0x7F800000),
      Pair32(inf, sNaN, 0x7F800000),
      Pair32(-inf, inf, 0x7F800000),
      Pair32(-inf, -inf, 0x7F800000),
      Pair32(inf, 0, 0x7F800000),
      Pair32(-2, -inf, 0x7F800000),
      Pair32(nan, 1, kAnyNaN),
      Pair32(1, nan, kAnyNaN),
      Pair32(nan, nan, kAnyNaN),
      Pair32(0, sNaN, kAnyNaN),
  };
}

std::vector<BitCase> Hypot64Cases() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double sNaN = std::numeric_limits<double>::signaling_NaN();
  return {
      Pair64(3, 4, 0x4014000000000000),
      Pair64(0, -3, 0x4008000000000000),
      Pair64(-0.0, -0.0, 0x0000000000000000),
      Pair64(-7.5, 0, 0x401E000000000000),
      // Both biased exponents below 500: the 2^1000 rescaling.
      Pair64(1e-300, 1e-300, 0x01AE4E8D12762225),  // 1.414213562373095e-300
      Pair64(1e-160, 0, 0x1EB67E9C127B6E74),
      Pair64(0x1p-1074, 0, 0x0000000000000001),
      Pair64(3e-310, 4e-310, 0x00005C0AB9347ED7),  // subnormal result, rounded once
      // The larger biased exponent 500 to 511 and the sum below the normal
      // range: the same rescaling.
      Pair64(0x1p-520, 0, 0x1F70000000000000),
      Pair64(0x1p-515, 0x1p-516, 0x1FC1E3779B97F4A8),
      // Sums of squares beyond the largest double: the 2^-600 rescaling.
      Pair64(1e154, 1e154, 0x5FF0E0551A9EDEA1),  // 1.414213562373095e+154
      Pair64(1e200, 1e200, 0x697D8F9811335B57),
      Pair64(1e308, 1e308, 0x7FE92C80954C51F5),  // 1.4142135623730951e+308
      Pair64(1.7976931348623157e308, 0, 0x7FEFFFFFFFFFFFFF),
      Pair64(1.7976931348623157e308, 1.7976931348623157e308, 0x7FF0000000000000),  // +inf
      // An infinity wins over a NaN.
      Pair64(inf, nan, 0x7FF0000000000000),
      Pair64(nan, -inf, 0x7FF0000000000000),
      Pair64(sNaN, inf, 0x7FF0000000000000),
      Pair64(-inf, inf, 0x7FF0000000000000),
      Pair64(inf, 1, 0x7FF0000000000000),
      Pair64(1e-310, -inf, 0x7FF0000000000000),
      Pair64(nan, 2, kAnyNaN),
      Pair64(2, nan, kAnyNaN),
      Pair64(nan, nan, kAnyNaN),
      Pair64(1e-310, sNaN, kAnyNaN),
  };
}

__attribute__((target("avx2"))) void Sqrt4All(const double* s, double* out, int n) {
  for (int i = 0; i < n; i += 16) {
    __m256d in[4], r[4];
    for (int k = 0; k < 4; ++k) in[k] = _mm256_load_pd(s + i + 4 * k);
    qmt::hypot::Sqrt4<4>(in, r);
    for (int k = 0; k < 4; ++k) _mm256_store_pd(out + i + 4 * k, r[k]);
  }
}

TEST(Cbrt, DirectedCasesEveryClass) {
  for (const char* e : kCbrt32) RunBitCases(e, kCbrt32Cases);
  for (const char* e : kCbrt64) RunBitCases(e, kCbrt64Cases);
}

TEST(InvCbrt, DirectedCasesEveryClass) {
  for (const char* e : kInvCbrt32) RunBitCases(e, kInvCbrt32Cases);
  for (const char* e : kInvCbrt64) RunBitCases(e, kInvCbrt64Cases);
}

TEST(Hypot, DirectedCasesEveryClass) {
  for (const char* e : kHypot32) RunBitCases(e, Hypot32Cases());
  for (const char* e : kHypot64) RunBitCases(e, Hypot64Cases());
}

// A zero in a block of four sends the whole block to the one-element
// routine; the others get the values of the block computation.
TEST(InvCbrt, ZeroInABlockReportsItsIndexAndKeepsTheOthers) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsInvCbrt_64f_A50");
  ASSERT_NE(e, nullptr);
  const double src[] = {-0.0, 5, 7, 9, 5, 7, 9, 11};
  double dst[8];
  qmtvm::test::ReportCapture capture;
  EXPECT_EQ(qmtvm::Call(*e, src, nullptr, dst, nullptr, nullptr, 8), kSing);
  EXPECT_EQ(Bits64(dst[0]), 0xFFF0000000000000ull);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Bits64(dst[i]), Bits64(dst[i + 3])) << i;
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, kSing);
  EXPECT_EQ(records[0].index, 0);
  EXPECT_EQ(Bits64(records[0].firstArg), Bits64(-0.0));  // the source array's first element
}

// Inputs that reach every path: ordinary values of every binade, zeros,
// subnormals, infinities and NaNs, mixed so that blocks and pairs meet
// special elements in every lane.
std::vector<uint32_t> Mixed32(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t specials[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F800000,
                               0xFF800000, 0x7FC00000, 0x7F800001, 0x7F7FFFFF, 0x00800000};
  std::vector<uint32_t> v(n);
  for (auto& u : v) {
    const uint32_t r = rng();
    u = (r % 16 == 0) ? specials[rng() % 10] : (r % 16 == 1 ? rng() & 0x807FFFFF : rng());
  }
  return v;
}
std::vector<uint64_t> Mixed64(size_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  const uint64_t specials[] = {0x0, 0x8000000000000000, 0x1, 0x800FFFFFFFFFFFFF, 0x7FF0000000000000,
                               0xFFF0000000000000, 0x7FF8000000000000, 0x7FF0000000000001,
                               0x7FEFFFFFFFFFFFFF, 0x0010000000000000};
  std::vector<uint64_t> v(n);
  for (auto& u : v) {
    const uint64_t r = rng();
    u = (r % 16 == 0) ? specials[rng() % 10]
                      : (r % 16 == 1 ? rng() & 0x800FFFFFFFFFFFFFull : rng());
  }
  return v;
}

template <class U>
std::vector<U> CallWhole(const qmtvm::ExportInfo& e, const std::vector<U>& a,
                         const std::vector<U>& b) {
  std::vector<U> d(a.size());
  qmtvm::Call(e, a.data(), b.data(), d.data(), nullptr, nullptr, static_cast<int32_t>(a.size()));
  return d;
}

// NaN results may differ in payload between paths only where the method
// says so; here every path keeps the same NaN, so bits are compared as they
// are.
template <class U>
void ExpectSameBits(const std::vector<U>& got, const std::vector<U>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  size_t bad = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i] && bad++ < 5)
      ADD_FAILURE() << what << ": element " << i << " got 0x" << std::hex << got[i] << " want 0x"
                    << want[i];
  }
  EXPECT_EQ(bad, 0u) << what;
}

const char* const kAll[] = {"qmtsCbrt_32f_A24", "qmtsInvCbrt_32f_A24", "qmtsHypot_32f_A24",
                            "qmtsCbrt_64f_A53", "qmtsInvCbrt_64f_A53", "qmtsHypot_64f_A53"};

template <class U>
void BlocksAgreeWithOneElementCalls(const qmtvm::ExportInfo& e, const std::vector<U>& a,
                                    const std::vector<U>& b) {
  const std::vector<U> whole = CallWhole(e, a, b);
  std::vector<U> single(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    qmtvm::Call(e, &a[i], &b[i], &single[i], nullptr, nullptr, 1);
  ExpectSameBits(whole, single, std::string(e.name) + " whole call against one-element calls");
  // In place: the destination is the (first) source.
  std::vector<U> inPlace = a;
  qmtvm::Call(e, inPlace.data(), b.data(), inPlace.data(), nullptr, nullptr,
              static_cast<int32_t>(a.size()));
  ExpectSameBits(inPlace, whole, std::string(e.name) + " in place");
  // Every length from 1 to 9, so that each tail length meets the blocks.
  for (int32_t len = 1; len <= 9; ++len) {
    std::vector<U> part(len);
    qmtvm::Call(e, a.data() + 3, b.data() + 3, part.data(), nullptr, nullptr, len);
    for (int32_t i = 0; i < len; ++i)
      EXPECT_EQ(part[i], single[3 + i]) << e.name << " length " << len << " element " << i;
  }
}

TEST(CbrtHypot, BlocksTailsAndInPlaceAgreeWithOneElementCalls) {
  for (const char* name : kAll) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    if (e->single()) {
      BlocksAgreeWithOneElementCalls(*e, Mixed32(4099, 1), Mixed32(4099, 2));
    } else {
      BlocksAgreeWithOneElementCalls(*e, Mixed64(4099, 1), Mixed64(4099, 2));
    }
  }
}

// The packed SSE2 lanes run only under an MXCSR that rounds to nearest
// without FTZ or DAZ; under any other setting every element takes the x87
// path. Both must give the same bits, and the caller's MXCSR and x87
// control word come back as they were.
template <class U>
void SameBitsUnderEveryControlState(const qmtvm::ExportInfo& e, const std::vector<U>& a,
                                    const std::vector<U>& b) {
  const std::vector<U> ref = CallWhole(e, a, b);
  const uint32_t mxcsr = qmt::ReadMxcsr();
  const uint16_t cw = qmt::ReadX87ControlWord();
  struct State {
    uint32_t mxcsrSet;
    uint16_t cwMask, cwSet;
    const char* what;
  };
  const State states[] = {
      {0x6000, 0, 0, "MXCSR rounding toward zero"},
      {0x2000, 0, 0, "MXCSR rounding down"},
      {0x8000, 0, 0, "MXCSR flush-to-zero"},
      {0x0040, 0, 0, "MXCSR denormals-are-zero"},
      {0, 0x0C00, 0x0C00, "x87 rounding toward zero"},
      {0, 0x0300, 0x0200, "x87 53-bit precision"},
      {0, 0x0300, 0x0000, "x87 24-bit precision"},
      {0x4000, 0x0C00, 0x0800, "MXCSR and x87 rounding up"},
  };
  for (const State& s : states) {
    qmt::WriteMxcsr(mxcsr | s.mxcsrSet);
    qmt::WriteX87ControlWord(static_cast<uint16_t>((cw & ~s.cwMask) | s.cwSet));
    const uint16_t cwBefore = qmt::ReadX87ControlWord();
    const std::vector<U> got = CallWhole(e, a, b);
    const uint32_t mxcsrAfter = qmt::ReadMxcsr();
    const uint16_t cwAfter = qmt::ReadX87ControlWord();
    qmt::WriteMxcsr(mxcsr);
    qmt::WriteX87ControlWord(cw);
    ExpectSameBits(got, ref, std::string(e.name) + " under " + s.what);
    EXPECT_EQ(mxcsrAfter & ~0x3Fu, (mxcsr | s.mxcsrSet) & ~0x3Fu) << e.name << " " << s.what;
    EXPECT_EQ(cwAfter, cwBefore) << e.name << " " << s.what;
  }
}

TEST(CbrtHypot, PackedLanesAndTheX87PathGiveTheSameBits) {
  for (const char* name : kAll) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    if (e->single()) {
      // Subnormals of both signs, where the scaled path rounds t to float.
      std::vector<uint32_t> a = Mixed32(20000, 3), b = Mixed32(20000, 4);
      for (uint32_t k = 0; k < 4000; ++k) a[k] = (k * 2097143u) & 0x807FFFFF;
      SameBitsUnderEveryControlState(*e, a, b);
    } else {
      // Hypot: arguments around the ends of the packed range, 2^-511 and
      // 2^511, in pairs of every kind.
      std::vector<uint64_t> a = Mixed64(20000, 3), b = Mixed64(20000, 4);
      std::mt19937_64 rng(5);
      for (size_t k = 0; k < 4000; ++k) {
        const uint64_t exps[] = {0x1FF, 0x200, 0x201, 0x5FD, 0x5FE, 0x5FF, 0x1F3, 0x1F4};
        a[k] = (exps[rng() % 8] << 52) | (rng() & 0x800FFFFFFFFFFFFFull);
        b[k] = (exps[rng() % 8] << 52) | (rng() & 0x800FFFFFFFFFFFFFull);
      }
      SameBitsUnderEveryControlState(*e, a, b);
    }
  }
}

TEST(CbrtHypot, ClassesThatShareAKernelGiveIdenticalBits) {
  const std::vector<std::vector<const char*>> groups = {
      {kCbrt32, kCbrt32 + 3},       {kInvCbrt32, kInvCbrt32 + 3}, {kHypot32, kHypot32 + 3},
      {kCbrt64, kCbrt64 + 2},       {kInvCbrt64, kInvCbrt64 + 2}, {kHypot64, kHypot64 + 2}};
  for (const auto& g : groups) {
    const qmtvm::ExportInfo* first = qmtvm::FindExport(g[0]);
    ASSERT_NE(first, nullptr);
    for (size_t k = 1; k < g.size(); ++k) {
      const qmtvm::ExportInfo* e = qmtvm::FindExport(g[k]);
      ASSERT_NE(e, nullptr);
      if (e->single()) {
        const auto a = Mixed32(5000, 7), b = Mixed32(5000, 8);
        ExpectSameBits(CallWhole(*e, a, b), CallWhole(*first, a, b), g[k]);
      } else {
        const auto a = Mixed64(5000, 7), b = Mixed64(5000, 8);
        ExpectSameBits(CallWhole(*e, a, b), CallWhole(*first, a, b), g[k]);
      }
    }
  }
}

// A signalling NaN raises the invalid-operation flag on the x87 unit, also
// beside an infinity in Hypot, where the result is +inf.
TEST(CbrtHypot, SignallingNaNsRaiseInvalid) {
  const double sNaN = std::numeric_limits<double>::signaling_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const float sNaN32 = std::numeric_limits<float>::signaling_NaN();
  const float inf32 = std::numeric_limits<float>::infinity();
  auto check = [](const char* name, auto a, auto b) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    decltype(a) d;
    asm volatile("fnclex");
    qmtvm::Call(*e, &a, &b, &d, nullptr, nullptr, 1);
    EXPECT_TRUE(qmt::ReadX87StatusWord() & 0x0001) << name << ": invalid flag not raised";
    asm volatile("fnclex");
  };
  check("qmtsInvCbrt_64f_A53", sNaN, 0.0);
  check("qmtsCbrt_64f_A53", sNaN, 0.0);
  check("qmtsHypot_64f_A53", inf, sNaN);
  check("qmtsHypot_64f_A50", sNaN, -inf);
  check("qmtsHypot_32f_A24", inf32, sNaN32);
  check("qmtsInvCbrt_32f_A24", sNaN32, 0.0f);
  check("qmtsCbrt_32f_A11", sNaN32, 0.0f);
}

// The report of a zero in InvCbrt raises divide-by-zero on the x87 unit;
// Cbrt of a zero and Hypot of two zeros raise nothing of the kind.
TEST(CbrtHypot, ZerosRaiseDivideByZeroOnlyInInvCbrt) {
  auto zeFlag = [](const char* name, auto zero) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    EXPECT_NE(e, nullptr) << name;
    if (!e) return false;
    decltype(zero) d;
    asm volatile("fnclex");
    qmtvm::Call(*e, &zero, &zero, &d, nullptr, nullptr, 1);
    const bool raised = qmt::ReadX87StatusWord() & 0x0004;
    asm volatile("fnclex");
    return raised;
  };
  EXPECT_TRUE(zeFlag("qmtsInvCbrt_32f_A24", -0.0f));
  EXPECT_TRUE(zeFlag("qmtsInvCbrt_64f_A50", 0.0));
  EXPECT_FALSE(zeFlag("qmtsCbrt_32f_A24", 0.0f));
  EXPECT_FALSE(zeFlag("qmtsCbrt_64f_A53", -0.0));
  EXPECT_FALSE(zeFlag("qmtsHypot_32f_A11", 0.0f));
  EXPECT_FALSE(zeFlag("qmtsHypot_64f_A53", -0.0));
}

// Overflow and underflow flags of Hypot follow its result, not the sum of
// squares: a sum beyond the range of the type, or below its normal range,
// is rescaled without raising either flag when the hypotenuse is a normal
// number; a hypotenuse beyond the range raises overflow when stored, an
// inexact subnormal one underflow.
TEST(Hypot, OverflowAndUnderflowFlagsFollowTheResult) {
  struct Case {
    const char* name;
    double a, b;
    uint64_t want;          // correctly rounded result bits (float bits for 32f)
    uint16_t flagsRaised;   // x87 overflow (0x08) and underflow (0x10) flags
  };
  const Case cases[] = {
      {"qmtsHypot_32f_A24", 1e20, 1e20, 0x60F553B3, 0},               // s = 2e40
      {"qmtsHypot_32f_A11", 2e38, 2e38, 0x7F54C986, 0},               // s = 8e76
      {"qmtsHypot_32f_A21", 1e-20, 1e-20, 0x1E859196, 0},             // s = 2e-40
      {"qmtsHypot_32f_A24", 3e38, 3e38, 0x7F800000, 0x08},            // 4.24e38: +inf
      {"qmtsHypot_32f_A24", 3e-39, 4e-39, 0x003671F7, 0x10},          // subnormal result
      {"qmtsHypot_64f_A53", 1e200, 1e200, 0x697D8F9811335B57, 0},
      {"qmtsHypot_64f_A50", 1e308, 1e308, 0x7FE92C80954C51F5, 0},
      {"qmtsHypot_64f_A53", 3e-155, 4e-155, 0x1FE573D68F903EA2, 0},
      {"qmtsHypot_64f_A53", 1.7e308, 1.7e308, 0x7FF0000000000000, 0x08},
      {"qmtsHypot_64f_A50", 3e-310, 4e-310, 0x00005C0AB9347ED7, 0},      // exact subnormal
      {"qmtsHypot_64f_A50", 1e-309, 1e-309, 0x000104557237811A, 0x10},  // inexact subnormal
  };
  for (const Case& c : cases) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    const bool single = std::string(c.name).find("_32f_") != std::string::npos;
    uint64_t got = 0;
    asm volatile("fnclex");
    if (single) {
      const float a = static_cast<float>(c.a), b = static_cast<float>(c.b);
      float d;
      qmtvm::Call(*e, &a, &b, &d, nullptr, nullptr, 1);
      uint32_t bits;
      std::memcpy(&bits, &d, 4);
      got = bits;
    } else {
      double d;
      qmtvm::Call(*e, &c.a, &c.b, &d, nullptr, nullptr, 1);
      std::memcpy(&got, &d, 8);
    }
    const uint16_t flags = qmt::ReadX87StatusWord() & 0x18;
    asm volatile("fnclex");
    EXPECT_EQ(got, c.want) << c.name << " (" << c.a << ", " << c.b << ")";
    EXPECT_EQ(flags, c.flagsRaised) << c.name << " (" << c.a << ", " << c.b << ")";
  }
}

// The square root of Hypot in its three forms, the x87 unit with a 53-bit
// significand (one element at a time), packed SSE2 pairs and AVX2 groups of
// four lanes, gives the same bits for every normal sum of squares. A
// processor runs only one of the packed forms in the kernels, so both are
// compared here directly.
TEST(Hypot, SquareRootFormsAgree) {
  constexpr int kN = 4096;
  std::mt19937_64 rng(11);
  alignas(32) double s[kN];
  for (double& v : s) v = qmt::DoubleOf((rng() & 0x000FFFFFFFFFFFFFull) | ((1 + rng() % 2046) << 52));
  s[0] = 1.0;
  s[1] = 0x1p-1022;
  s[2] = 0x1.fffffffffffffp1023;
  s[3] = 2.0;
  double x87[kN];
  {
    qmt::X87Guard53 guard;
    for (int i = 0; i < kN; ++i) {
      const qmt::hypot::Reduced r = qmt::hypot::Reduce(s[i]);
      const long double root = qmt::hypot::Root<long double>(r.mPrime, r.seed);
      x87[i] = static_cast<double>(root * qmt::hypot::Pow2(r.n));
    }
  }
  alignas(32) double sse[kN];
  for (int i = 0; i < kN; i += 8) {
    __m128d in[4], out[4];
    for (int k = 0; k < 4; ++k) in[k] = _mm_load_pd(s + i + 2 * k);
    qmt::hypot::Sqrt2<4>(in, out);
    for (int k = 0; k < 4; ++k) _mm_store_pd(sse + i + 2 * k, out[k]);
  }
  for (int i = 0; i < kN; ++i)
    EXPECT_EQ(Bits64(sse[i]), Bits64(x87[i])) << "SSE2, s = " << std::hexfloat << s[i];
  if (!qmt::hypot::HasAvx2()) GTEST_SKIP() << "no AVX2";
  alignas(32) double avx[kN];
  Sqrt4All(s, avx, kN);
  for (int i = 0; i < kN; ++i)
    EXPECT_EQ(Bits64(avx[i]), Bits64(x87[i])) << "AVX2, s = " << std::hexfloat << s[i];
}

// The rows that define the tables, bit for bit (the generator keeps them
// and fits the others).
TEST(CbrtHypot, TablesHoldTheirDefiningRows) {
  using namespace qmt::cbrt_tables;
  struct Row {
    const QuadRow* table;
    int j;
    double c0, c1, c2;
  };
  const Row rows[] = {
      {CbrtQuad64, 0, 1.5535389447714492, -0.77375043989816172, 0.2202114925761644},
      {CbrtQuad64, 64, 1.3577267851112684, -0.4514009622466168, 0.085757832147836652},
      {CbrtQuad64, 127, 1.2354508392096681, -0.30946748347479069, 0.04429616349519705},
      {CbrtQuad32, 0, 0.55699391455976288, 0.55268720319671938, -0.1096811105113981},
      {CbrtQuad32, 32, 0.63705215426096307, 0.42250469151402853, -0.0560421984482673},
      {CbrtQuad32, 63, 0.69904205519965612, 0.3508934970465587, -0.035227000141479912},
      {InvCbrtQuad32, 0, 1.551539845558644, -0.76976969429243181, 0.2182298285260913},
      {InvCbrtQuad32, 32, 1.356557461311156, -0.44984641112001578, 0.085241162151457203},
      {InvCbrtQuad32, 63, 1.2362599775376406, -0.3102784057038237, 0.044499340479601322},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Bits64(r.table[r.j].c0), Bits64(r.c0)) << "row " << r.j;
    EXPECT_EQ(Bits64(r.table[r.j].c1), Bits64(r.c1)) << "row " << r.j;
    EXPECT_EQ(Bits64(r.table[r.j].c2), Bits64(r.c2)) << "row " << r.j;
  }
  using qmt::hypot_tables::HypotSeed;
  EXPECT_EQ(HypotSeed[0][0], 1.0);
  EXPECT_EQ(HypotSeed[0][1], 0.998046875);
  EXPECT_EQ(HypotSeed[1][0], 0.70703125);
  EXPECT_EQ(HypotSeed[1][255], 0.50048828125);
}

}  // namespace
