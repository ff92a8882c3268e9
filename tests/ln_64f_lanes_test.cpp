// The double Ln and Log10 kernels with their decided AVX2 lanes against
// their x87 steps alone (the lanes turned off): the same bits, statuses,
// reports and exception flags of both units, for arguments whose x87 value
// lies on or next to a rounding midpoint of the store or on a double (the
// lanes must leave those to the x87 steps), for the edges of the rows, the
// binades and the near-one range, in every lane position of a block, and
// for the callers whose state or arrays keep the x87 steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "frame/fpenv.h"
#include "frame/x87.h"
#include "real/exp_log/log_64f_lanes.h"
#include "registry.h"

namespace {

using qmtvm::test::ReportCapture;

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

const char* const kExports[] = {"qmtsLn_64f_A50", "qmtsLn_64f_A53", "qmtsLog10_64f_A50",
                                "qmtsLog10_64f_A53"};

// Turns the lanes off for the scope's lifetime.
struct X87Only {
  X87Only() { qmt::log64::ForceX87ForTesting(true); }
  ~X87Only() { qmt::log64::ForceX87ForTesting(false); }
};

struct Report {
  int32_t code, index;
  bool operator==(const Report& o) const { return code == o.code && index == o.index; }
};

// What one call leaves: results, status, the flags of both units (x87
// status word bits 0..5 above MXCSR's) and the reports.
struct Outcome {
  std::vector<uint64_t> y;
  int32_t status = 0;
  uint64_t flags = 0;
  std::vector<Report> reports;
};

// One call over x (or in place, y = x), from a cleared flag state, or with
// MXCSR's precision flag raised before it when mxcsrInexact is set.
Outcome RunCall(const qmtvm::ExportInfo& e, bool x87Only, const std::vector<double>& x,
            bool mxcsrInexact = false, bool inPlace = false) {
  Outcome o;
  std::vector<double> y = inPlace ? x : std::vector<double>(x.size(), 0.0);
  ReportCapture capture;
  {
    X87Only* off = x87Only ? new X87Only : nullptr;
    qmtvm::fingerprint::ClearFlags();
    if (mxcsrInexact) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
    o.status = qmtvm::Call(e, inPlace ? y.data() : x.data(), nullptr, y.data(), nullptr, nullptr,
                           static_cast<int32_t>(x.size()));
    o.flags = qmtvm::fingerprint::Flags();
    qmtvm::fingerprint::ClearFlags();
    delete off;
  }
  for (const qmt::ErrorRecord& r : capture.records()) o.reports.push_back({r.code, r.index});
  for (double v : y) o.y.push_back(Bits(v));
  return o;
}

void ExpectSame(const Outcome& want, const Outcome& got, const std::string& what) {
  ASSERT_EQ(want.y.size(), got.y.size());
  for (size_t i = 0; i < want.y.size(); ++i)
    EXPECT_EQ(want.y[i], got.y[i]) << what << " element " << i << std::hex << ": x87 " << want.y[i]
                                   << ", lanes " << got.y[i];
  EXPECT_EQ(want.status, got.status) << what;
  EXPECT_EQ(want.flags, got.flags) << what << std::hex << " flags";
  EXPECT_TRUE(want.reports == got.reports) << what << ": " << want.reports.size() << " reports vs "
                                           << got.reports.size();
}

enum Fn { kLn, kLog10 };
// Where the x87 value v lies: exactly on a midpoint of the store's rounding
// (a tie, rounded to even from the 64-bit value), one 64-bit step from one,
// exactly on a double (the store is exact), or just outside the lanes'
// margin from a midpoint (about 2^-6 ulp: the lanes store these).
enum Kind { kTie, kNextToTie, kOnDouble, kPastMargin };
struct Case {
  Fn fn;
  Kind kind;
  uint64_t x, want;
};

// Arguments of every range whose x87 value (before the store) sits where
// only the x87 steps give the stored double, and some just outside the
// lanes' margin; found by a search over each range with the x87 steps' own
// value. The comment names the range.
const Case kCases[] = {
      {kLn, kTie, 0x3FEF478952796479, 0xBF97524EE3E438FE},  // e = -1, row >= 240
      {kLn, kPastMargin, 0x3FEF07444B093AF9, 0xBF9F92CD83127D46},  // e = -1, row >= 240
      {kLn, kNextToTie, 0x3FEFCB95B5FA2AB9, 0xBF7A4AB3446320F1},  // e = -1, row >= 240
      {kLn, kOnDouble, 0x3FEFADB2B5D7EFC7, 0xBF84ADF5DB423CCF},  // e = -1, row >= 240
      {kLn, kOnDouble, 0x3FF1C76388932416, 0x3FBAFCE7C7B8D6C2},  // e = 0
      {kLn, kPastMargin, 0x3FF32CAB3D821AFD, 0x3FC72ABE427B3658},  // e = 0
      {kLn, kTie, 0x3FF2A1B5873431A0, 0x3FC37DBA7DD1D912},  // e = 0
      {kLn, kNextToTie, 0x3FF881838EC29A92, 0x3FDB48EBC1C6BD3F},  // e = 0
      {kLn, kNextToTie, 0x40F06BB09BFB9824, 0x40263B8C8CB59B49},  // e >= 1
      {kLn, kTie, 0x42C7441A2062E43A, 0x403F90E73E314B5C},  // e >= 1
      {kLn, kPastMargin, 0x40B1467DB46D32C8, 0x4020C9F673848485},  // e >= 1
      {kLn, kOnDouble, 0x40BA9E770E09EEE0, 0x4021A752B3E1CC8B},  // e >= 1
      {kLn, kTie, 0x3DB3B76E969EE50B, 0xC038BE92F36924BA},  // e <= -2
      {kLn, kOnDouble, 0x3F4D298BDCFCEDE7, 0xC01C18EA4B1FFF24},  // e <= -2
      {kLn, kPastMargin, 0x3DD45C2B3C8BE196, 0xC0375375FA91F91E},  // e <= -2
      {kLn, kNextToTie, 0x3E4209E25CEFD9F6, 0xC032985512DCF665},  // e <= -2
      {kLn, kTie, 0x3FEFF38F68809B25, 0xBF58E6063DC58D86},  // near one
      {kLn, kPastMargin, 0x3FEFFFB6D17515E1, 0xBF024BB7A63B552D},  // near one
      {kLn, kNextToTie, 0x3FEFFFB25735DFB8, 0xBF036A4A1730FF22},  // near one
      {kLn, kOnDouble, 0x3FEFF2964D152F0E, 0xBF5AD906A6CE3935},  // near one
      {kLn, kNextToTie, 0x7FEE21416D5007FD, 0x40862DC7AB8D2608},  // top binade
      {kLn, kPastMargin, 0x7FE2EEA426846172, 0x40862A100ED08BA0},  // top binade
      {kLn, kOnDouble, 0x7FE88B5BD1807F67, 0x40862C23C1CBFFCB},  // top binade
      {kLn, kTie, 0x7FECE92B783425B3, 0x40862D731542998A},  // top binade
      {kLn, kPastMargin, 0x001B330D134BCE5F, 0xC0861EED2EAB0EDE},  // bottom binade
      {kLn, kNextToTie, 0x001BB4D833F2DE5A, 0xC0861EC75BBE42BA},  // bottom binade
      {kLn, kOnDouble, 0x001A39BFE7BD4410, 0xC0861F37DA48C428},  // bottom binade
      {kLn, kTie, 0x0012E9E67718DE0A, 0xC08621D53DFFFA66},  // bottom binade
      {kLn, kOnDouble, 0x3FF0000ACB7FBF79, 0x3EE596F8367959B0},  // just above one
      {kLn, kPastMargin, 0x3FF00006121C6130, 0x3ED8486CE96D986C},  // just above one
      {kLn, kTie, 0x3FF000082C1C442D, 0x3EE058345BC58C08},  // just above one
      {kLn, kNextToTie, 0x3FF00004DA9D4802, 0x3ED36A722E154891},  // just above one
      {kLog10, kOnDouble, 0x3FEF48676DEC8CB8, 0xBF84291319EFC433},  // e = -1, row >= 240
      {kLog10, kTie, 0x3FEF4526A7452EFB, 0xBF84859571CBF874},  // e = -1, row >= 240
      {kLog10, kPastMargin, 0x3FEF24DCC68EEEDD, 0xBF881DD84719CB27},  // e = -1, row >= 240
      {kLog10, kNextToTie, 0x3FEF25B1B249A1DE, 0xBF880617D4EF2C84},  // e = -1, row >= 240
      {kLog10, kPastMargin, 0x3FF227BD1EA7C3D2, 0x3FAC19764AEB348C},  // e = 0
      {kLog10, kNextToTie, 0x3FF7482CDADBFFBD, 0x3FC4D9E084C10BF3},  // e = 0
      {kLog10, kTie, 0x3FF36242B10BD99B, 0x3FB5546F23505372},  // e = 0
      {kLog10, kOnDouble, 0x3FF8EB57F7567E3B, 0x3FC8A116CC119275},  // e = 0
      {kLog10, kNextToTie, 0x406ADD28EDC9032C, 0x4002A8777B3698CE},  // e >= 1
      {kLog10, kPastMargin, 0x422C6C0ECF2737B7, 0x40259238557A68E5},  // e >= 1
      {kLog10, kTie, 0x422AB199F6C004BB, 0x4025844514AF6042},  // e >= 1
      {kLog10, kOnDouble, 0x419A6392CD6E92C3, 0x40201691EFD1450E},  // e >= 1
      {kLog10, kTie, 0x3F7BAB92A94B0BD8, 0xC0015CDF2C906E2E},  // e <= -2
      {kLog10, kPastMargin, 0x3F63FFBD22CE29D2, 0xC004E628969251A0},  // e <= -2
      {kLog10, kNextToTie, 0x3C5F09D2CB32FD82, 0xC0312C059F45E274},  // e <= -2
      {kLog10, kOnDouble, 0x3F16F4184521F477, 0xC0103B135FB9FBE8},  // e <= -2
      {kLog10, kNextToTie, 0x3FEFF5A495A78CA1, 0xBF4200E4FA310097},  // near one
      {kLog10, kOnDouble, 0x3FEFF19B7FCB2063, 0xBF49064342304AA3},  // near one
      {kLog10, kPastMargin, 0x3FEFFD8EA1FF0648, 0xBF20FA24FA19D1CB},  // near one
      {kLog10, kTie, 0x3FEFF258289AC1DA, 0xBF47BDF73A237F54},  // near one
      {kLog10, kNextToTie, 0x7FE243C34234D8B4, 0x4073402DC9114CF5},  // top binade
      {kLog10, kOnDouble, 0x7FEC78F5BC620EF5, 0x407343438C40C7B8},  // top binade
      {kLog10, kPastMargin, 0x7FE55975F6544C74, 0x4073414363974ABC},  // top binade
      {kLog10, kTie, 0x7FED5D031ECA001B, 0x4073437A59E0CDCC},  // top binade
      {kLog10, kPastMargin, 0x001CFD2FEA2A92A5, 0xC07336500B6905EC},  // bottom binade
      {kLog10, kNextToTie, 0x001B10DEF68D5B6D, 0xC07336CA266AD7C2},  // bottom binade
      {kLog10, kTie, 0x0014AFF1AF3E746D, 0xC07338A83B3ED1C4},  // bottom binade
      {kLog10, kOnDouble, 0x001D68F91146700C, 0xC073363664DC327C},  // bottom binade
      {kLog10, kNextToTie, 0x3FF000004EA68A5F, 0x3E811428C68AD47E},  // just above one
      {kLog10, kTie, 0x3FF0000B4B366830, 0x3ED39E8606A12668},  // just above one
      {kLog10, kPastMargin, 0x3FF000060A91A084, 0x3EC4FD50A91128AF},  // just above one
      {kLog10, kOnDouble, 0x3FF000071E02572D, 0x3EC8BA4961E139D6},  // just above one
};

// Ordinary fillers of a block, none of them near a midpoint.
const double kFill[] = {3.0, 0.75, 1.5e10, 7.25e-30, 1.125, 0.6, 4.5e200, 0.999};

const qmtvm::ExportInfo& Export(Fn fn, int cls) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(kExports[2 * fn + cls]);
  EXPECT_NE(e, nullptr);
  return *e;
}

TEST(Log64Lanes, MidpointCasesKeepTheirBitsInEveryLanePosition) {
  for (const Case& c : kCases) {
    for (int cls = 0; cls < 2; ++cls) {
      const qmtvm::ExportInfo& e = Export(c.fn, cls);
      for (int len : {4, 8, 11, 16}) {
        for (int lane = 0; lane < len; ++lane) {
          std::vector<double> x(len);
          for (int i = 0; i < len; ++i) x[i] = kFill[i % 8];
          x[lane] = D(c.x);
          const std::string what = std::string(e.name) + " x " + std::to_string(D(c.x)) + " len " +
                                   std::to_string(len) + " lane " + std::to_string(lane);
          const Outcome want = RunCall(e, true, x);
          ASSERT_EQ(want.y[lane], c.want) << what << std::hex << " x87 steps " << want.y[lane];
          ExpectSame(want, RunCall(e, false, x), what);
        }
      }
    }
  }
}

// The edges: powers of two and their neighbours, the first elements of
// rows (m = 1 + j/256) and next to them, 1 and its neighbours, both ends of
// the near-one range, the top and bottom binades, mixed with special
// elements (zeros, negatives, infinities, NaNs, subnormals) at every
// distance, and run in calls of every length from 1 to 17 at every offset,
// and in place.
std::vector<double> EdgeArguments() {
  std::vector<double> x;
  for (int e : {-1022, -1021, -60, -2, -1, 0, 1, 2, 52, 1022, 1023})
    for (int j : {0, 1, 2, 127, 128, 254, 255})
      for (int d : {-2, -1, 0, 1, 2}) x.push_back(D(Bits(std::ldexp(1.0 + j / 256.0, e)) + d));
  for (int d = 1; d <= 12; ++d) {
    x.push_back(D(Bits(1.0) + d));
    x.push_back(D(Bits(1.0) - d));
    x.push_back(D(Bits(0.998046875) + d - 6));
  }
  x.push_back(1.0);
  x.push_back(0.998046875);
  x.push_back(D(0x7FEFFFFFFFFFFFFF));
  x.push_back(D(0x0010000000000000));
  return x;
}

TEST(Log64Lanes, EdgesAndSpecialsInCallsOfEveryLengthAndOffset) {
  const double specials[] = {0.0, -0.0, -1.0, D(0x7FF0000000000000), D(0xFFF0000000000000),
                             D(0x7FF8000000000000), D(0x7FF0000000000001), D(0x0000000000000001),
                             D(0x000FFFFFFFFFFFFF), 1.0, -3.5e-300};
  const std::vector<double> edges = EdgeArguments();
  std::vector<double> mixed;
  for (size_t i = 0; i < edges.size(); ++i) {
    mixed.push_back(edges[i]);
    if (i % 7 == 3) mixed.push_back(specials[(i / 7) % 11]);
  }
  for (Fn fn : {kLn, kLog10}) {
    const qmtvm::ExportInfo& e = Export(fn, 1);
    for (const std::vector<double>* set : {&edges, const_cast<const std::vector<double>*>(&mixed)}) {
      const std::string what = std::string(e.name) + (set == &mixed ? " mixed" : " edges");
      ExpectSame(RunCall(e, true, *set), RunCall(e, false, *set), what + " whole");
      ExpectSame(RunCall(e, true, *set, false, true), RunCall(e, false, *set, false, true), what + " in place");
      for (size_t len = 1; len <= 17; ++len)
        for (size_t at = 0; at + len <= set->size(); at += 3 * len + 1) {
          const std::vector<double> part(set->begin() + at, set->begin() + at + len);
          ExpectSame(RunCall(e, true, part), RunCall(e, false, part),
                     what + " at " + std::to_string(at) + " len " + std::to_string(len));
        }
    }
  }
}

// Flags: the lanes raise the x87 precision flag where the x87 steps would
// (for the elements they store), never where every element is exact (ones)
// or goes to the x87 steps, and leave MXCSR's flags as they were, raised or
// not.
TEST(Log64Lanes, FlagsAreTheX87Steps) {
  struct Call {
    std::vector<double> x;
    uint64_t flags;  // x87 steps: x87 status bits << 8 | MXCSR bits
  };
  const Call calls[] = {
      {std::vector<double>(8, 1.0), 0},                        // exact zeros
      {{1.0, 1.0, 1.0, 1.0, 3.0, 3.0, 1.0, 1.0}, 0x20 << 8},   // one pair of lanes
      {{3.0, 5.0, 7.0, 9.0, 0.5, 0.25, 1e10, 2.5}, 0x20 << 8},  // every lane
      {{D(0x7FF0000000000000), 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, D(0x7FF8000000000000)}, 0},
      {{0.0, 3.0, 5.0, 7.0, 9.0, 11.0, 13.0, 15.0}, 0x24 << 8},  // divide by zero too
  };
  for (Fn fn : {kLn, kLog10}) {
    const qmtvm::ExportInfo& e = Export(fn, 0);
    RunCall(e, true, calls[2].x);  // the front end's first call sets up its caches
    for (const Call& c : calls)
      for (bool mxcsrInexact : {false, true}) {
        const uint64_t want = c.flags | (mxcsrInexact ? 0x20u : 0u);
        EXPECT_EQ(RunCall(e, true, c.x, mxcsrInexact).flags, want) << e.name << " x87 steps";
        EXPECT_EQ(RunCall(e, false, c.x, mxcsrInexact).flags, want) << e.name << std::hex << " x " << c.x[0];
      }
  }
}

// Callers whose MXCSR rounds otherwise, flushes, treats subnormal operands
// as zero or unmasks the precision exception keep the x87 steps: the same
// results and their MXCSR back as it was. So do destinations that overlap
// the source other than in place (the order of the stores is visible
// there).
TEST(Log64Lanes, CallersStateAndOverlapKeepTheX87Steps) {
  std::vector<double> x(40);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.37 * static_cast<double>(i + 1);
  const uint32_t saved = qmt::ReadMxcsr();
  for (const char* name : kExports) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr) << name;
    const Outcome want = RunCall(*e, true, x);
    for (uint32_t state : {0x6000u, 0x2000u, 0x8000u, 0x0040u, 0x0000u}) {
      const uint32_t caller = state == 0 ? (saved & ~0xF03Fu) : (saved & ~0xE07Fu) | state;
      std::vector<double> got(x.size());
      qmt::WriteMxcsr(caller);
      qmtvm::Call(*e, x.data(), nullptr, got.data(), nullptr, nullptr, 40);
      const uint32_t after = qmt::ReadMxcsr();
      qmt::WriteMxcsr(saved);
      EXPECT_EQ(after, caller) << name << std::hex << " MXCSR " << caller;
      for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(Bits(got[i]), want.y[i]) << name << std::hex << " MXCSR " << caller << " element " << i;
    }
    for (int shift : {-3, -1, 1, 2, 5}) {
      std::vector<double> a[2];
      for (int off = 0; off < 2; ++off) {
        X87Only* x87 = off ? new X87Only : nullptr;
        a[off].assign(48, 0.0);
        std::copy(x.begin(), x.end(), a[off].begin() + 4);
        qmtvm::Call(*e, a[off].data() + 4, nullptr, a[off].data() + 4 + shift, nullptr, nullptr, 40);
        delete x87;
      }
      for (size_t i = 0; i < a[0].size(); ++i)
        EXPECT_EQ(Bits(a[0][i]), Bits(a[1][i])) << name << " destination at " << shift << " element " << i;
    }
  }
}

// The split constants of the lanes are the unit's K (fldln2, fldlg2) under
// the 64-bit precision control, with a head of at most 42 bits.
TEST(Log64Lanes, SplitConstantsAreTheUnitsConstants) {
  struct K {
    uint64_t head, tail;
    bool log10;
  };
  const uint16_t saved = qmt::ReadX87ControlWord();
  qmt::WriteX87ControlWord(static_cast<uint16_t>((saved & ~0x0F00) | 0x0300));
  const long double ln2 = qmt::x87::Ln2(), lg2 = qmt::x87::Lg2();
  qmt::WriteX87ControlWord(saved);
  for (const K& k : {K{qmt::log64::kLn2HeadBits, qmt::log64::kLn2TailBits, false},
                     K{qmt::log64::kLog2HeadBits, qmt::log64::kLog2TailBits, true}}) {
    const long double sum = static_cast<long double>(D(k.head)) + static_cast<long double>(D(k.tail));
    EXPECT_TRUE(sum == (k.log10 ? lg2 : ln2)) << std::hex << k.head;
    EXPECT_EQ(k.head & ((uint64_t{1} << 11) - 1), 0u) << std::hex << k.head;  // 42 bits
  }
}

// The decision itself: the lanes leave the pair of an argument on or next
// to a midpoint, or on a double, to the x87 steps, and store the pair of
// one just outside the margin (on a processor with the lanes).
TEST(Log64Lanes, LanesLeaveTiesAndDoublesToTheX87Steps) {
  if (!qmt::log64::LanesAvailable()) GTEST_SKIP() << "no AVX2 and FMA";
  for (const Case& c : kCases) {
    const qmt::log64::LaneConstants& k =
        c.fn == kLn ? qmt::log64::LnLanes() : qmt::log64::Log10Lanes();
    for (int lane = 0; lane < 8; ++lane) {
      std::vector<double> x(kFill, kFill + 8), y(8, 0.0);
      x[lane] = D(c.x);
      std::vector<int32_t> left;
      bool stored = false;
      const int32_t end = qmt::log64::DecidedPairs(
          k, x.data(), y.data(), 8,
          [](void* context, const int32_t* pairs, int n) {
            static_cast<std::vector<int32_t>*>(context)->insert(
                static_cast<std::vector<int32_t>*>(context)->end(), pairs, pairs + n);
          },
          &left, &stored);
      EXPECT_EQ(end, 8);
      EXPECT_TRUE(stored);
      const std::vector<int32_t> want =
          c.kind == kPastMargin ? std::vector<int32_t>{} : std::vector<int32_t>{lane & ~1};
      EXPECT_EQ(left, want) << std::hex << c.x << " lane " << lane;
      if (c.kind == kPastMargin) {
        EXPECT_EQ(Bits(y[lane]), c.want) << std::hex << c.x;
      }
    }
  }
}

}  // namespace
