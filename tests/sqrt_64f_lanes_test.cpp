// The double Sqrt and InvSqrt kernels with their AVX2 lanes against the
// same kernels kept on the x87 steps: the same bits, statuses, reports and
// exception flags (x87 status word and MXCSR apart) for arguments whose x87
// value lies on, or a few 64-bit ulps from, a double or a rounding midpoint
// (found by a search over the x87 values), for the ends of the table and of
// the normal range, in every lane of a pair of blocks, of a single block
// and of the tail, beside special elements, in place and in overlapping
// arrays, and for callers whose floating-point state keeps the x87 steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "frame/fpenv.h"
#include "real/roots/sqrt_64f_lanes.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

const char* const kExports[] = {"qmtsSqrt_64f_A50", "qmtsSqrt_64f_A53", "qmtsInvSqrt_64f_A50",
                                "qmtsInvSqrt_64f_A53"};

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

struct ForcedX87 {
  explicit ForcedX87(bool on) : on_(on) { qmt::sqrt64::ForceX87ForTesting(on); }
  ~ForcedX87() {
    if (on_) qmt::sqrt64::ForceX87ForTesting(false);
  }
  bool on_;
};

struct Report {
  int32_t code, index;
  bool operator==(const Report& o) const { return code == o.code && index == o.index; }
};

// What one call leaves: the destination, the status, the flags (x87 status
// word bits << 8 | MXCSR bits) and the reports.
struct Outcome {
  std::vector<uint64_t> y;
  int32_t status = 0;
  uint64_t flags = 0;
  std::vector<Report> reports;
};

// One call over buf[at, at + len) into buf[to, to + len) (the same buffer:
// in place and overlapping arrays), buf starting as x; MXCSR's precision
// flag raised before the call when mxcsrInexact.
Outcome RunCall(const qmtvm::ExportInfo& e, bool x87, const std::vector<double>& x, int32_t at,
                int32_t to, int32_t len, bool mxcsrInexact) {
  ForcedX87 forced(x87);
  std::vector<double> buf(x);
  Outcome o;
  ReportCapture capture;
  qmtvm::fingerprint::ClearFlags();
  if (mxcsrInexact) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
  o.status = qmtvm::Call(e, buf.data() + at, nullptr, buf.data() + to, nullptr, nullptr, len);
  o.flags = qmtvm::fingerprint::Flags();
  qmtvm::fingerprint::ClearFlags();
  for (const qmt::ErrorRecord& r : capture.records()) o.reports.push_back({r.code, r.index});
  for (double v : buf) o.y.push_back(Bits(v));
  return o;
}

void ExpectSame(const Outcome& want, const Outcome& got, const std::string& what) {
  EXPECT_EQ(want.y, got.y) << what;
  EXPECT_EQ(want.status, got.status) << what;
  EXPECT_EQ(want.flags, got.flags) << what << std::hex << " flags x87 steps " << want.flags
                                   << ", lanes " << got.flags;
  EXPECT_TRUE(want.reports == got.reports) << what;
}

// x87 values on or next to the rounding grid: (v', its place) where v' is
// the x87 value for m' = x / 4^k and U the ulp below RN53(v'); "2^-11 U"
// is one 64-bit ulp there.
struct NearCase {
  uint64_t x;
  bool sqrt;  // the function whose x87 value is near the grid
  const char* where;
};
const NearCase kNearGrid[] = {
    {0x7A88589506143B87, true, "on a double (E even)"},
    {0x715078FA0014B71B, true, "on a double (E odd)"},
    {0x758152E7AF6942B0, true, "2^-11 U from a double (E even)"},
    {0x3C701EC7E59D157A, true, "2^-11 U from a double (E odd)"},
    {0x3E07C522E38282D1, true, "3 2^-11 U from a double (E even)"},
    {0x77BB4C3085237820, true, "3 2^-11 U from a double (E odd)"},
    {0x39E82E87EE511D52, true, "on a midpoint (E even)"},
    {0x0BD29AB16F4F8E6A, true, "on a midpoint (E odd)"},
    {0x050DD768069802ED, true, "2^-11 U from a midpoint (E even)"},
    {0x72DFF2F6421AD3D2, true, "2^-11 U from a midpoint (E odd)"},
    {0x70ADADA8A614EF6B, true, "3 2^-11 U from a midpoint (E even)"},
    {0x08D35E61436AAA76, true, "3 2^-11 U from a midpoint (E odd)"},
    {0x0BA97503B600FA1F, false, "on a double (E even)"},
    {0x021D358D55420FD5, false, "on a double (E odd)"},
    {0x0B8B41F27A6978FF, false, "2^-11 U from a double (E even)"},
    {0x7D3FCAECE4393CBF, false, "2^-11 U from a double (E odd)"},
    {0x70C6360B55FC19DE, false, "3 2^-11 U from a double (E even)"},
    {0x09F29CF347608964, false, "3 2^-11 U from a double (E odd)"},
    {0x76411F0ACB3CE1F9, false, "on a midpoint (E even)"},
    {0x4179022BF55BE9E9, false, "on a midpoint (E odd)"},
    {0x02498D7109CA7145, false, "2^-11 U from a midpoint (E even)"},
    {0x0AD466EF91AA95F9, false, "2^-11 U from a midpoint (E odd)"},
    {0x014BD594CE60E594, false, "3 2^-11 U from a midpoint (E even)"},
    {0x7BDD9B420B677927, false, "3 2^-11 U from a midpoint (E odd)"},
    // Next to a midpoint, where the double-double value rounds the other way.
    {0x0ED64AF3858165CD, true, "the lanes' value rounds otherwise (E odd)"},
    {0x5AA3BAC01F4990F3, true, "the lanes' value rounds otherwise (E even)"},
    {0x2AF49CAED573E649, false, "the lanes' value rounds otherwise (E odd)"},
    {0x084B530D1B13032F, false, "the lanes' value rounds otherwise (E even)"},
};

// The ends of the table (rows 0 and 127, both parities), of the normal
// range, powers of 4 and of 2, perfect squares, and ordinary arguments.
const uint64_t kEdges[] = {
    0x3FF0000000000000, 0x4000000000000000,  // 1, 2: m = 1, row 0
    0x4010000000000000, 0x3FD0000000000000,  // 4, 1/4
    0x4022000000000000, 0x4039000000000000,  // 9, 25
    0x4030000000000000, 0x3FE0000000000000,  // 16, 1/2
    0x3FF01FFFFFFFFFFF, 0x40001FFFFFFFFFFF,  // row 0, its last m
    0x3FFFC00000000000, 0x400FC00000000000,  // row 127, its first m
    0x3FFFFFFFFFFFFFFF, 0x400FFFFFFFFFFFFF,  // row 127, m = 2 - 2^-52
    0x0010000000000000, 0x0020000000000000,  // the bottom binades of the normal range
    0x001FFFFFFFFFFFFF, 0x0018000000000000,
    0x7FEFFFFFFFFFFFFF, 0x7FE0000000000000,  // the top binades
    0x7FDFFFFFFFFFFFFF, 0x7FD8000000000000,
    0x4008000000000000, 0x3FF8000000000000,  // 3, 1.5
    0x3FF5555555555555, 0x41E0000000000001,
};

// Neighbours of the case in a call: ordinary (the lanes take their blocks)
// or beside special elements (the x87 steps take those blocks whole).
const double kOrdinary[] = {3.0, 0x1.5555555555555p-7, 0x1.2345678abcdefp+300, 7.5};
const uint64_t kSpecials[] = {0xBFF0000000000000, 0x0000000000000000, 0x7FF4000000000001,
                              0x0000000000000123, 0x7FF0000000000000, 0x8000000000000000};

// Every case in every position of a call of 13 elements (a pair of blocks,
// a single block, a tail of one), once among ordinary neighbours and once
// with a special element in the call, with MXCSR's precision flag raised
// before the call or not.
void ExpectSameInEveryLane(const qmtvm::ExportInfo& e, uint64_t x, const std::string& what) {
  constexpr int32_t n = 13;
  for (int32_t p = 0; p < n; ++p)
    for (int special = 0; special < 2; ++special) {
      std::vector<double> xs(n);
      for (int32_t i = 0; i < n; ++i) xs[i] = kOrdinary[i % 4];
      xs[p] = D(x);
      if (special) xs[(p + 5) % n] = D(kSpecials[p % 6]);
      const bool inexact = (p & 1) != 0;
      const std::string at = what + " at " + std::to_string(p) + (special ? " with a special" : "");
      ExpectSame(RunCall(e, true, xs, 0, 0, n, inexact), RunCall(e, false, xs, 0, 0, n, inexact),
                 e.name + std::string(" ") + at);
    }
}

TEST(Sqrt64Lanes, ValuesNextToTheRoundingGridKeepTheX87Bits) {
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (const NearCase& c : kNearGrid) {
      char hex[40];
      std::snprintf(hex, sizeof hex, "x=0x%016llx ", static_cast<unsigned long long>(c.x));
      ExpectSameInEveryLane(*e, c.x, hex + std::string(c.sqrt ? "sqrt " : "1/sqrt ") + c.where);
    }
  }
}

TEST(Sqrt64Lanes, EndsOfTheTableAndOfTheRangeKeepTheX87Bits) {
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (uint64_t x : kEdges) {
      char hex[40];
      std::snprintf(hex, sizeof hex, "x=0x%016llx", static_cast<unsigned long long>(x));
      ExpectSameInEveryLane(*e, x, hex);
    }
  }
}

// The lanes' own decision: a block of four copies of an argument whose x87
// value lies on or within three 64-bit ulps of the grid is not taken (the
// lanes cannot tell its rounding, or the old steps' inexact flag, apart);
// blocks of ordinary arguments far from it are. sqrt(2) stays one ulp below
// the rounded root, 0x3FF6A09E667F3BCC, when the lanes store it.
TEST(Sqrt64Lanes, BlocksNearTheGridGoToTheX87Steps) {
  if (!qmt::sqrt64::LanesApply()) GTEST_SKIP() << "no AVX2 and FMA here";
  const uint32_t mxcsr = qmt::ReadMxcsr();
  for (const NearCase& c : kNearGrid) {
    const double block[4] = {D(c.x), D(c.x), D(c.x), D(c.x)};
    double out[4];
    const int32_t end = c.sqrt ? qmt::sqrt64::SqrtLanes(block, out, 0, 4)
                               : qmt::sqrt64::InvSqrtLanes(block, out, 0, 4);
    EXPECT_EQ(end, 0) << std::hex << c.x << (c.sqrt ? " sqrt " : " 1/sqrt ") << c.where;
  }
  const double ordinary[8] = {3.0, 5.0, 0x1.5555555555555p-7, 0x1.2345678abcdefp+300,
                              7.5, 2.0, 0x1.8p-1000, 0x1.fp+1000};
  double out[8];
  EXPECT_EQ(qmt::sqrt64::SqrtLanes(ordinary, out, 0, 8), 8);
  EXPECT_EQ(Bits(out[5]), 0x3FF6A09E667F3BCCu);
  EXPECT_EQ(qmt::sqrt64::InvSqrtLanes(ordinary, out, 0, 8), 8);
  // The lanes leave MXCSR as it was.
  EXPECT_EQ(qmt::ReadMxcsr(), mxcsr);
}

// A call that the lanes take whole leaves the flags of the x87 steps: the
// precision flag in the x87 status word, MXCSR's flags as they were (raised
// or not) before the call.
TEST(Sqrt64Lanes, LanesLeaveTheX87StepsFlags) {
  const std::vector<double> x = {3.0, 5.0, 0.37, 1e10, 7.5, 2.0, 1e-300, 11.0};
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (bool x87 : {true, false})
      for (bool mxcsrInexact : {false, true}) {
        const Outcome o = RunCall(*e, x87, x, 0, 0, 8, mxcsrInexact);
        EXPECT_EQ(o.flags, (uint64_t{0x20} << 8) | (mxcsrInexact ? 0x20u : 0u))
            << name << (x87 ? " x87 steps" : " lanes") << std::hex << " flags " << o.flags;
      }
  }
}

// In place, and with the destination inside the source (a block then reads
// what earlier blocks wrote) or before it.
TEST(Sqrt64Lanes, InPlaceAndOverlappingArraysKeepTheX87Bits) {
  std::vector<double> x(72);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.37 * static_cast<double>(i + 1) + 1.0 / 3;
  x[23] = -2.0;
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    for (int32_t shift : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, -1, -3, -4, -8}) {
      const int32_t at = 12, to = at + shift, len = 40;
      ExpectSame(RunCall(*e, true, x, at, to, len, false), RunCall(*e, false, x, at, to, len, false),
                 std::string(name) + " destination at source + " + std::to_string(shift));
    }
  }
}

// A caller whose MXCSR rounds otherwise, flushes, treats subnormal
// operands as zero or unmasks the precision exception gets the x87 steps:
// the same results, no trap, and its MXCSR back as it was, flags included.
TEST(Sqrt64Lanes, CallersSseStateKeepsTheX87Steps) {
  std::vector<double> x(41);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.37 * static_cast<double>(i + 1);
  const uint32_t saved = qmt::ReadMxcsr();
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    std::vector<double> want(x.size()), got(x.size());
    {
      ForcedX87 forced(true);
      qmtvm::Call(*e, x.data(), nullptr, want.data(), nullptr, nullptr, 41);
    }
    // 0x6000 toward zero, 0x2000 downward, 0x8000 flush-to-zero, 0x0040
    // denormals-are-zero, and the precision exception unmasked.
    for (uint32_t state : {0x6000u, 0x2000u, 0x8000u, 0x0040u, 0x0000u}) {
      const uint32_t caller = state == 0 ? (saved & ~0xF07Fu) : (saved & ~0xE07Fu) | state;
      qmt::WriteMxcsr(caller);
      qmtvm::Call(*e, x.data(), nullptr, got.data(), nullptr, nullptr, 41);
      const uint32_t after = qmt::ReadMxcsr();
      qmt::WriteMxcsr(saved);
      EXPECT_EQ(after, caller) << name << std::hex << " MXCSR " << caller;
      for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(Bits(got[i]), Bits(want[i])) << name << std::hex << " MXCSR " << caller
                                               << " element " << i;
    }
  }
}

}  // namespace
