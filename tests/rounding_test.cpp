// Rounding family: Ceil, Floor, Round, Trunc, Rint, NearbyInt, Modf.
//
// Directed bit patterns per function (class boundaries, ties, signed zeros,
// subnormals, infinities, NaN payloads), Rint and NearbyInt in the four
// rounding directions, the exception flags each function raises, exact
// agreement with MPFR over every binade, in-place calls and the argument
// checks.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#include "directed.h"
#include "frame/fpenv.h"
#include "real/rounding/rounding_common.h"
#include "reference.h"
#include "registry.h"

namespace {

using qmtvm::Call;
using qmtvm::ExportInfo;
using qmtvm::FindExport;
using qmtvm::test::BitCase;
using qmtvm::test::Bits32;
using qmtvm::test::Bits64;
using qmtvm::test::RunBitCases;

constexpr int kDirections[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
const char* DirectionName(int d) {
  switch (d) {
    case FE_TONEAREST: return "to nearest";
    case FE_DOWNWARD: return "downward";
    case FE_UPWARD: return "upward";
    case FE_TOWARDZERO: return "toward zero";
  }
  return "?";
}

// Sets the caller's rounding direction (x87 and SSE) for a scope.
class ScopedRounding {
 public:
  explicit ScopedRounding(int direction) : saved_(std::fegetround()) { std::fesetround(direction); }
  ~ScopedRounding() { std::fesetround(saved_); }

 private:
  int saved_;
};

// ---- directed cases --------------------------------------------------------
//
// One row per input: the result bits of every function. Rint is given per
// direction; Modf as integer part and fraction.
struct Row {
  uint64_t x;
  uint64_t ceil, floor, round, trunc;
  uint64_t nearest, down, up, zero;
  uint64_t whole, frac;
};

enum class Fn { Ceil, Floor, Round, Trunc, Nearest, Down, Up, Zero, Modf };

std::vector<BitCase> CasesFor(const std::vector<Row>& rows, Fn fn) {
  std::vector<BitCase> cases;
  for (const Row& r : rows) {
    BitCase c{r.x, 0};
    switch (fn) {
      case Fn::Ceil: c.want = r.ceil; break;
      case Fn::Floor: c.want = r.floor; break;
      case Fn::Round: c.want = r.round; break;
      case Fn::Trunc: c.want = r.trunc; break;
      case Fn::Nearest: c.want = r.nearest; break;
      case Fn::Down: c.want = r.down; break;
      case Fn::Up: c.want = r.up; break;
      case Fn::Zero: c.want = r.zero; break;
      case Fn::Modf: c.want = r.whole; c.want2 = r.frac; break;
    }
    cases.push_back(c);
  }
  return cases;
}

// Rows for values exact in both types: x, ceil, floor, round, trunc,
// rint (nearest, down, up, toward zero), modf (integer, fraction).
struct ValueRow {
  double x, ceil, floor, round, trunc, nearest, down, up, zero, whole, frac;
};
const ValueRow kValueRows[] = {
    //  x       ceil   floor  round  trunc  near   down   up     zero   int    frac
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0},
    {0.25, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.25},
    {-0.25, -0.0, -1.0, -0.0, -0.0, -0.0, -1.0, -0.0, -0.0, -0.0, -0.25},
    {0.5, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.5},
    {-0.5, -0.0, -1.0, -1.0, -0.0, -0.0, -1.0, -0.0, -0.0, -0.0, -0.5},
    {0.75, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.75},
    {-0.75, -0.0, -1.0, -1.0, -0.0, -1.0, -1.0, -0.0, -0.0, -0.0, -0.75},
    {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0},
    {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -0.0},
    {1.25, 2.0, 1.0, 1.0, 1.0, 1.0, 1.0, 2.0, 1.0, 1.0, 0.25},
    {1.5, 2.0, 1.0, 2.0, 1.0, 2.0, 1.0, 2.0, 1.0, 1.0, 0.5},
    {-1.5, -1.0, -2.0, -2.0, -1.0, -2.0, -2.0, -1.0, -1.0, -1.0, -0.5},
    {2.5, 3.0, 2.0, 3.0, 2.0, 2.0, 2.0, 3.0, 2.0, 2.0, 0.5},
    {-2.5, -2.0, -3.0, -3.0, -2.0, -2.0, -3.0, -2.0, -2.0, -2.0, -0.5},
    {3.5, 4.0, 3.0, 4.0, 3.0, 4.0, 3.0, 4.0, 3.0, 3.0, 0.5},
    {-2.75, -2.0, -3.0, -3.0, -2.0, -3.0, -3.0, -2.0, -2.0, -2.0, -0.75},
    {-3.75, -3.0, -4.0, -4.0, -3.0, -4.0, -4.0, -3.0, -3.0, -3.0, -0.75},
    {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 0.0},
    {-5.0, -5.0, -5.0, -5.0, -5.0, -5.0, -5.0, -5.0, -5.0, -5.0, -0.0},
    {100.5, 101.0, 100.0, 101.0, 100.0, 100.0, 100.0, 101.0, 100.0, 100.0, 0.5},
    {-100.5, -100.0, -101.0, -101.0, -100.0, -100.0, -101.0, -100.0, -100.0, -100.0, -0.5},
    {1023.75, 1024.0, 1023.0, 1024.0, 1023.0, 1024.0, 1023.0, 1024.0, 1023.0, 1023.0, 0.75},
    {-65535.5, -65535.0, -65536.0, -65536.0, -65535.0, -65536.0, -65536.0, -65535.0, -65535.0,
     -65535.0, -0.5},
};

uint64_t Bits(double v, bool single) { return single ? Bits32(static_cast<float>(v)) : Bits64(v); }

template <class T>
std::vector<Row> ValueRows() {
  const bool single = sizeof(T) == 4;
  std::vector<Row> rows;
  for (const ValueRow& v : kValueRows)
    rows.push_back({Bits(v.x, single), Bits(v.ceil, single), Bits(v.floor, single),
                    Bits(v.round, single), Bits(v.trunc, single), Bits(v.nearest, single),
                    Bits(v.down, single), Bits(v.up, single), Bits(v.zero, single),
                    Bits(v.whole, single), Bits(v.frac, single)});
  return rows;
}

// Float boundaries and special patterns, as bits.
std::vector<Row> FloatRows() {
  std::vector<Row> rows = ValueRows<float>();
  const uint32_t one = 0x3F800000, m1 = 0xBF800000, pz = 0, nz = 0x80000000;
  const std::vector<Row> extra = {
      // x           ceil        floor       round       trunc       near        down        up          zero        int         frac
      // smallest and largest subnormals, smallest normal
      {0x00000001, one, pz, pz, pz, pz, pz, one, pz, pz, 0x00000001},
      {0x80000001, nz, m1, nz, nz, nz, m1, nz, nz, nz, 0x80000001},
      {0x007FFFFF, one, pz, pz, pz, pz, pz, one, pz, pz, 0x007FFFFF},
      {0x80800000, nz, m1, nz, nz, nz, m1, nz, nz, nz, 0x80800000},
      // 0.49999997 and 0.50000006 around one half; 0.99999994
      {0x3EFFFFFF, one, pz, pz, pz, pz, pz, one, pz, pz, 0x3EFFFFFF},
      {0x3F000001, one, pz, one, pz, one, pz, one, pz, pz, 0x3F000001},
      {0xBF000001, nz, m1, m1, nz, m1, m1, nz, nz, nz, 0xBF000001},
      {0x3F7FFFFF, one, pz, one, pz, one, pz, one, pz, pz, 0x3F7FFFFF},
      // 1 + 2^-23: the last fraction bit only
      {0x3F800001, 0x40000000, one, one, one, one, one, 0x40000000, one, one, 0x34000000},
      // 4194303.5 (2^22 - 0.5), below the half-only binade
      {0x4A7FFFFE, 0x4A800000, 0x4A7FFFFC, 0x4A800000, 0x4A7FFFFC, 0x4A800000, 0x4A7FFFFC,
       0x4A800000, 0x4A7FFFFC, 0x4A7FFFFC, 0x3F000000},
      // 4194304.5 and -4194304.5 (2^22 + 0.5): ties in the half-only binade
      {0x4A800001, 0x4A800002, 0x4A800000, 0x4A800002, 0x4A800000, 0x4A800000, 0x4A800000,
       0x4A800002, 0x4A800000, 0x4A800000, 0x3F000000},
      {0xCA800001, 0xCA800000, 0xCA800002, 0xCA800002, 0xCA800000, 0xCA800000, 0xCA800002,
       0xCA800000, 0xCA800000, 0xCA800000, 0xBF000000},
      // 4194305.5: tie to the even neighbour above
      {0x4A800003, 0x4A800004, 0x4A800002, 0x4A800004, 0x4A800002, 0x4A800004, 0x4A800002,
       0x4A800004, 0x4A800002, 0x4A800002, 0x3F000000},
      // 4194305.0: integer in the half-only binade
      {0x4A800002, 0x4A800002, 0x4A800002, 0x4A800002, 0x4A800002, 0x4A800002, 0x4A800002,
       0x4A800002, 0x4A800002, 0x4A800002, pz},
      // 8388607.5 = 2^23 - 0.5: the carry into the exponent gives 2^23
      {0x4AFFFFFF, 0x4B000000, 0x4AFFFFFE, 0x4B000000, 0x4AFFFFFE, 0x4B000000, 0x4AFFFFFE,
       0x4B000000, 0x4AFFFFFE, 0x4AFFFFFE, 0x3F000000},
      {0xCAFFFFFF, 0xCAFFFFFE, 0xCB000000, 0xCB000000, 0xCAFFFFFE, 0xCB000000, 0xCB000000,
       0xCAFFFFFE, 0xCAFFFFFE, 0xCAFFFFFE, 0xBF000000},
      // 2^23, 2^23 + 1, -2^23, the largest float: integral, unchanged
      {0x4B000000, 0x4B000000, 0x4B000000, 0x4B000000, 0x4B000000, 0x4B000000, 0x4B000000,
       0x4B000000, 0x4B000000, 0x4B000000, pz},
      {0x4B000001, 0x4B000001, 0x4B000001, 0x4B000001, 0x4B000001, 0x4B000001, 0x4B000001,
       0x4B000001, 0x4B000001, 0x4B000001, pz},
      {0xCB000000, 0xCB000000, 0xCB000000, 0xCB000000, 0xCB000000, 0xCB000000, 0xCB000000,
       0xCB000000, 0xCB000000, 0xCB000000, nz},
      {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF,
       0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, pz},
      // infinities
      {0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000,
       0x7F800000, 0x7F800000, 0x7F800000, pz},
      {0xFF800000, 0xFF800000, 0xFF800000, 0xFF800000, 0xFF800000, 0xFF800000, 0xFF800000,
       0xFF800000, 0xFF800000, 0xFF800000, nz},
      // NaNs keep their bits, signalling ones too; Modf quietens them
      {0x7FC12345, 0x7FC12345, 0x7FC12345, 0x7FC12345, 0x7FC12345, 0x7FC12345, 0x7FC12345,
       0x7FC12345, 0x7FC12345, 0x7FC12345, 0x7FC12345},
      {0xFFC00001, 0xFFC00001, 0xFFC00001, 0xFFC00001, 0xFFC00001, 0xFFC00001, 0xFFC00001,
       0xFFC00001, 0xFFC00001, 0xFFC00001, 0xFFC00001},
      {0x7F812345, 0x7F812345, 0x7F812345, 0x7F812345, 0x7F812345, 0x7F812345, 0x7F812345,
       0x7F812345, 0x7F812345, 0x7FC12345, 0x7FC12345},
      {0xFF800001, 0xFF800001, 0xFF800001, 0xFF800001, 0xFF800001, 0xFF800001, 0xFF800001,
       0xFF800001, 0xFF800001, 0xFFC00001, 0xFFC00001},
  };
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

std::vector<Row> DoubleRows() {
  std::vector<Row> rows = ValueRows<double>();
  const uint64_t one = 0x3FF0000000000000, m1 = 0xBFF0000000000000, pz = 0,
                 nz = 0x8000000000000000;
  const std::vector<Row> extra = {
      // smallest and largest subnormals, smallest normal
      {0x0000000000000001, one, pz, pz, pz, pz, pz, one, pz, pz, 0x0000000000000001},
      {0x8000000000000001, nz, m1, nz, nz, nz, m1, nz, nz, nz, 0x8000000000000001},
      {0x000FFFFFFFFFFFFF, one, pz, pz, pz, pz, pz, one, pz, pz, 0x000FFFFFFFFFFFFF},
      {0x8010000000000000, nz, m1, nz, nz, nz, m1, nz, nz, nz, 0x8010000000000000},
      // just below and above one half
      {0x3FDFFFFFFFFFFFFF, one, pz, pz, pz, pz, pz, one, pz, pz, 0x3FDFFFFFFFFFFFFF},
      {0x3FE0000000000001, one, pz, one, pz, one, pz, one, pz, pz, 0x3FE0000000000001},
      {0xBFE0000000000001, nz, m1, m1, nz, m1, m1, nz, nz, nz, 0xBFE0000000000001},
      // 1 + 2^-52
      {0x3FF0000000000001, 0x4000000000000000, one, one, one, one, one, 0x4000000000000000, one,
       one, 0x3CB0000000000000},
      // a fraction that spans both words: 2^20 + 0.5 + 2^-32 (e = 1043)
      {0x4130000080000001, 0x4130000100000000, 0x4130000000000000, 0x4130000100000000,
       0x4130000000000000, 0x4130000100000000, 0x4130000000000000, 0x4130000100000000,
       0x4130000000000000, 0x4130000000000000, 0x3FE0000000200000},
      // 2^21 + 0.75 (e = 1044: the high word is whole, the low word loses 31 bits)
      {0x4140000060000000, 0x4140000080000000, 0x4140000000000000, 0x4140000080000000,
       0x4140000000000000, 0x4140000080000000, 0x4140000000000000, 0x4140000080000000,
       0x4140000000000000, 0x4140000000000000, 0x3FE8000000000000},
      // 4503599627370495.5 = 2^52 - 0.5: the carry into the exponent gives 2^52
      {0x432FFFFFFFFFFFFF, 0x4330000000000000, 0x432FFFFFFFFFFFFE, 0x4330000000000000,
       0x432FFFFFFFFFFFFE, 0x4330000000000000, 0x432FFFFFFFFFFFFE, 0x4330000000000000,
       0x432FFFFFFFFFFFFE, 0x432FFFFFFFFFFFFE, 0x3FE0000000000000},
      {0xC32FFFFFFFFFFFFF, 0xC32FFFFFFFFFFFFE, 0xC330000000000000, 0xC330000000000000,
       0xC32FFFFFFFFFFFFE, 0xC330000000000000, 0xC330000000000000, 0xC32FFFFFFFFFFFFE,
       0xC32FFFFFFFFFFFFE, 0xC32FFFFFFFFFFFFE, 0xBFE0000000000000},
      // 2^52 - 1.5: tie to the even neighbour below
      {0x432FFFFFFFFFFFFD, 0x432FFFFFFFFFFFFE, 0x432FFFFFFFFFFFFC, 0x432FFFFFFFFFFFFE,
       0x432FFFFFFFFFFFFC, 0x432FFFFFFFFFFFFC, 0x432FFFFFFFFFFFFC, 0x432FFFFFFFFFFFFE,
       0x432FFFFFFFFFFFFC, 0x432FFFFFFFFFFFFC, 0x3FE0000000000000},
      // 2^52, 2^52 + 1, -2^52, the largest double: integral, unchanged
      {0x4330000000000000, 0x4330000000000000, 0x4330000000000000, 0x4330000000000000,
       0x4330000000000000, 0x4330000000000000, 0x4330000000000000, 0x4330000000000000,
       0x4330000000000000, 0x4330000000000000, pz},
      {0x4330000000000001, 0x4330000000000001, 0x4330000000000001, 0x4330000000000001,
       0x4330000000000001, 0x4330000000000001, 0x4330000000000001, 0x4330000000000001,
       0x4330000000000001, 0x4330000000000001, pz},
      {0xC330000000000000, 0xC330000000000000, 0xC330000000000000, 0xC330000000000000,
       0xC330000000000000, 0xC330000000000000, 0xC330000000000000, 0xC330000000000000,
       0xC330000000000000, 0xC330000000000000, nz},
      {0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF,
       0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF,
       0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, pz},
      // infinities
      {0x7FF0000000000000, 0x7FF0000000000000, 0x7FF0000000000000, 0x7FF0000000000000,
       0x7FF0000000000000, 0x7FF0000000000000, 0x7FF0000000000000, 0x7FF0000000000000,
       0x7FF0000000000000, 0x7FF0000000000000, pz},
      {0xFFF0000000000000, 0xFFF0000000000000, 0xFFF0000000000000, 0xFFF0000000000000,
       0xFFF0000000000000, 0xFFF0000000000000, 0xFFF0000000000000, 0xFFF0000000000000,
       0xFFF0000000000000, 0xFFF0000000000000, nz},
      // NaNs come back quiet with their sign and payload
      {0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345,
       0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345,
       0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345},
      {0x7FF0000000012345, 0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345,
       0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345,
       0x7FF8000000012345, 0x7FF8000000012345, 0x7FF8000000012345},
      {0xFFF4000000000001, 0xFFFC000000000001, 0xFFFC000000000001, 0xFFFC000000000001,
       0xFFFC000000000001, 0xFFFC000000000001, 0xFFFC000000000001, 0xFFFC000000000001,
       0xFFFC000000000001, 0xFFFC000000000001, 0xFFFC000000000001},
  };
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

const std::vector<Row>& Rows(bool single) {
  static const std::vector<Row> f = FloatRows(), d = DoubleRows();
  return single ? f : d;
}

struct Named {
  const char* function;
  Fn fn;
};
const Named kDirectionFree[] = {
    {"Ceil", Fn::Ceil}, {"Floor", Fn::Floor}, {"Round", Fn::Round},
    {"Trunc", Fn::Trunc}, {"Modf", Fn::Modf},
};

std::string ExportName(const char* function, bool single) {
  return std::string("qmts") + function + (single ? "_32f" : "_64f");
}

TEST(RoundingDirected, BitPatternsPerFunction) {
  for (bool single : {true, false})
    for (const Named& n : kDirectionFree) {
      SCOPED_TRACE(ExportName(n.function, single));
      RunBitCases(ExportName(n.function, single), CasesFor(Rows(single), n.fn));
    }
}

// The direction-free functions give the same bits in every rounding
// direction of the caller (their additions are exact, Ceil and Floor's
// comparison repairs the rounding of the magic sum).
TEST(RoundingDirected, DirectionFreeInEveryDirection) {
  for (int dir : kDirections) {
    SCOPED_TRACE(DirectionName(dir));
    ScopedRounding rounding(dir);
    for (bool single : {true, false})
      for (const Named& n : kDirectionFree)
        RunBitCases(ExportName(n.function, single), CasesFor(Rows(single), n.fn));
  }
}

// No element goes through SSE arithmetic with a subnormal operand or
// result, so flush-to-zero and denormals-are-zero change nothing: the
// subnormal rows (Modf's fractions among them) come back as without them.
TEST(RoundingDirected, FlushToZeroChangesNothing) {
  const uint32_t saved = qmt::ReadMxcsr();
  qmt::WriteMxcsr(saved | 0x8040);  // FTZ, DAZ
  for (bool single : {true, false}) {
    for (const Named& n : kDirectionFree)
      RunBitCases(ExportName(n.function, single), CasesFor(Rows(single), n.fn));
    RunBitCases(ExportName("Rint", single), CasesFor(Rows(single), Fn::Nearest));
  }
  qmt::WriteMxcsr(saved);
}

// Where the float Ceil and Floor form their magic sum on the x87 unit (x87
// builds), the result must not depend on its precision control either.
TEST(RoundingDirected, FloatCeilFloorAtEveryX87Precision) {
  const uint16_t saved = qmt::ReadX87ControlWord();
  for (uint16_t pc : {0x0000, 0x0200, 0x0300}) {  // 24, 53, 64 bits
    for (int dir : kDirections) {
      ScopedRounding rounding(dir);
      const uint16_t cw = qmt::ReadX87ControlWord();
      qmt::WriteX87ControlWord(static_cast<uint16_t>((cw & ~0x0300) | pc));
      SCOPED_TRACE(std::string(DirectionName(dir)) + ", x87 precision control " + std::to_string(pc >> 8));
      RunBitCases("qmtsCeil_32f", CasesFor(Rows(true), Fn::Ceil));
      RunBitCases("qmtsFloor_32f", CasesFor(Rows(true), Fn::Floor));
      qmt::WriteX87ControlWord(cw);
    }
  }
  qmt::WriteX87ControlWord(saved);
}

// Rint and NearbyInt follow the caller's direction; RunBitCases also checks
// that the x87 control word and MXCSR come back as the caller set them.
TEST(RoundingDirected, RintAndNearbyIntInEveryDirection) {
  const Fn byDirection[4] = {Fn::Nearest, Fn::Down, Fn::Up, Fn::Zero};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(DirectionName(kDirections[k]));
    ScopedRounding rounding(kDirections[k]);
    for (bool single : {true, false})
      for (const char* fn : {"Rint", "NearbyInt"})
        RunBitCases(ExportName(fn, single), CasesFor(Rows(single), byDirection[k]));
  }
}

TEST(RoundingDirected, RoundingDirectionProbe) {
  using qmt::rounding::RoundingDirection;
  const RoundingDirection want[4] = {RoundingDirection::kToNearest, RoundingDirection::kDownward,
                                     RoundingDirection::kUpward, RoundingDirection::kTowardZero};
  const uint16_t saved = qmt::ReadX87ControlWord();
  for (uint16_t pc : {0x0000, 0x0200, 0x0300}) {
    for (int k = 0; k < 4; ++k) {
      ScopedRounding rounding(kDirections[k]);
      const uint16_t cw = qmt::ReadX87ControlWord();
      qmt::WriteX87ControlWord(static_cast<uint16_t>((cw & ~0x0300) | pc));
      const uint32_t mxcsr = qmt::ReadMxcsr() & ~0x3Fu;
      EXPECT_EQ(qmt::rounding::RoundingDirectionProbe(), want[k])
          << DirectionName(kDirections[k]) << ", x87 precision control " << (pc >> 8);
      EXPECT_EQ(qmt::ReadX87ControlWord(), static_cast<uint16_t>((cw & ~0x0300) | pc));
      EXPECT_EQ(qmt::ReadMxcsr() & ~0x3Fu, mxcsr);
      qmt::WriteX87ControlWord(cw);
    }
  }
  qmt::WriteX87ControlWord(saved);
}

// ---- exception flags -------------------------------------------------------

struct Flags {
  int fenv;            // fetestexcept(FE_ALL_EXCEPT)
  uint16_t x87;        // the x87 status word's IE and PE bits
};

constexpr uint16_t kX87Invalid = 0x01, kX87Inexact = 0x20;  // IE, PE

Flags FlagsOfCall(const ExportInfo& e, const std::vector<uint64_t>& bits, int32_t len) {
  const size_t size = e.elementSize();
  std::vector<unsigned char> src(bits.size() * size + 8), d1(src.size()), d2(src.size());
  for (size_t i = 0; i < bits.size(); ++i) std::memcpy(&src[i * size], &bits[i], size);
  std::feclearexcept(FE_ALL_EXCEPT);
  Call(e, src.data(), nullptr, d1.data(), d2.data(), nullptr, len);
  Flags f{std::fetestexcept(FE_ALL_EXCEPT),
          static_cast<uint16_t>(qmt::ReadX87StatusWord() & (kX87Invalid | kX87Inexact))};
  std::feclearexcept(FE_ALL_EXCEPT);
  return f;
}

struct FlagCase {
  const char* name;         // export
  std::vector<uint64_t> x;  // inputs (one call)
  int fenv;                 // exactly these flags
  uint16_t x87;             // and, where the x87 unit raises them, these
};

// Every class except NaNs, non-integral middle elements included.
const std::vector<uint64_t> kQuiet32 = {0x00000000, 0x80000000, 0x00000001, 0x3F000000,
                                        0xBF400000, 0x3F800000, 0xC0700000, 0x4A800001,
                                        0x4A800002, 0x4B000000, 0x7F800000, 0xFF800000,
                                        0x7FC12345};
const std::vector<uint64_t> kQuiet64 = {
    0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x3FE0000000000000,
    0xBFE8000000000000, 0x3FF0000000000000, 0xC00E000000000000, 0x432FFFFFFFFFFFFF,
    0x4330000000000000, 0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000012345};
const uint64_t kSignalling32 = 0x7F812345, kSignalling64 = 0x7FF0000000012345;
// Integral and tiny elements only: no rounding at all.
const std::vector<uint64_t> kExact32 = {0x00000000, 0x80000001, 0x3F000000, 0x3F800000,
                                        0x4A800002, 0x4B000000, 0xFF800000, 0x7FC12345};

std::vector<uint64_t> With(std::vector<uint64_t> v, uint64_t extra) {
  v.push_back(extra);
  return v;
}

TEST(RoundingFlags, ExactlyTheFlagsEachFunctionRaises) {
  const int I = FE_INVALID, P = FE_INEXACT;
  const std::vector<FlagCase> cases = {
      // Float Ceil and Floor: the rounding of the magic sum is inexact for a
      // non-integral 1 <= |x| < 2^22; every NaN is loaded onto the x87 unit.
      {"qmtsCeil_32f", kExact32, 0, 0},
      {"qmtsFloor_32f", kExact32, 0, 0},
      {"qmtsCeil_32f", {0x3FC00000}, P, 0},
      {"qmtsFloor_32f", {0xC0700000}, P, 0},
      {"qmtsCeil_32f", {0x4A800001, 0x4AFFFFFF}, 0, 0},  // half-only binade: exact
      {"qmtsCeil_32f", {kSignalling32}, I, kX87Invalid},
      {"qmtsFloor_32f", {0xFF800001}, I, kX87Invalid},
      // Double Ceil and Floor: integer operations; NaNs multiplied by 1.0.
      {"qmtsCeil_64f", kQuiet64, 0, 0},
      {"qmtsFloor_64f", kQuiet64, 0, 0},
      {"qmtsCeil_64f", With(kQuiet64, kSignalling64), I, 0},
      {"qmtsFloor_64f", With(kQuiet64, kSignalling64), I, 0},
      // Round and Trunc: nothing for floats, even a signalling NaN.
      {"qmtsRound_32f", With(kQuiet32, kSignalling32), 0, 0},
      {"qmtsTrunc_32f", With(kQuiet32, kSignalling32), 0, 0},
      {"qmtsRound_64f", kQuiet64, 0, 0},
      {"qmtsTrunc_64f", kQuiet64, 0, 0},
      {"qmtsRound_64f", {kSignalling64}, I, 0},
      {"qmtsTrunc_64f", {kSignalling64}, I, 0},
      // Rint, NearbyInt: the probe is inexact on every call; the elements
      // add nothing (a float NaN is copied, a double one quietened).
      {"qmtsRint_32f", With(kQuiet32, kSignalling32), P, 0},
      {"qmtsNearbyInt_32f", With(kQuiet32, kSignalling32), P, 0},
      {"qmtsRint_64f", kQuiet64, P, 0},
      {"qmtsNearbyInt_64f", kQuiet64, P, 0},
      {"qmtsRint_64f", {kSignalling64}, I | P, 0},
      {"qmtsNearbyInt_64f", {kSignalling64}, I | P, 0},
      // Modf: exact subtractions; NaNs doubled (on the x87 unit for floats).
      {"qmtsModf_32f", kQuiet32, 0, 0},
      {"qmtsModf_64f", kQuiet64, 0, 0},
      {"qmtsModf_32f", {kSignalling32}, I, kX87Invalid},
      {"qmtsModf_64f", {kSignalling64}, I, 0},
  };
  for (const FlagCase& c : cases) {
    const ExportInfo* e = FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    for (int dir : kDirections) {
      ScopedRounding rounding(dir);
      const Flags f = FlagsOfCall(*e, c.x, static_cast<int32_t>(c.x.size()));
      EXPECT_EQ(f.fenv, c.fenv) << c.name << " " << DirectionName(dir) << " first input 0x"
                                << std::hex << c.x[0];
      if (c.x87) {
        EXPECT_EQ(f.x87, c.x87) << c.name << " " << DirectionName(dir) << ": x87 flags";
      }
    }
  }
}

// The probe runs before the length is looked at.
TEST(RoundingFlags, RintRaisesInexactEvenWithNothingToDo) {
  for (const char* name : {"qmtsRint_32f", "qmtsRint_64f", "qmtsNearbyInt_32f", "qmtsNearbyInt_64f"}) {
    const ExportInfo* e = FindExport(name);
    for (int32_t len : {0, -5}) {
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(Call(*e, nullptr, nullptr, nullptr, nullptr, nullptr, len), 0) << name;
      EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_INEXACT) << name << " len " << len;
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// ---- against MPFR ------------------------------------------------------------

uint64_t NextRandom(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Random finite patterns of every binade (subnormals included), both signs,
// with some fraction patterns that end in ties.
std::vector<uint64_t> EveryBinade(bool single, int perBinade, uint64_t seed) {
  std::vector<uint64_t> v;
  const int binades = single ? 255 : 2047;
  const int fracBits = single ? 23 : 52;
  const uint64_t fracMask = (1ull << fracBits) - 1;
  for (int e = 0; e < binades; ++e)
    for (int k = 0; k < perBinade; ++k) {
      uint64_t r = NextRandom(seed);
      uint64_t frac = r & fracMask;
      if (k % 4 == 1) {  // an exact half at the binade's first fraction position
        const int f = single ? 150 - e : 1075 - e;
        if (f >= 1 && f <= fracBits) frac = (frac & ~((1ull << f) - 1)) | (1ull << (f - 1));
      }
      const uint64_t sign = (r >> 63) & 1;
      v.push_back((sign << (fracBits + (single ? 8 : 11))) |
                  (static_cast<uint64_t>(e) << fracBits) | frac);
    }
  return v;
}

uint64_t MpfrBits(mpfr_srcptr v, bool single) {
  return single ? Bits32(mpfr_get_flt(v, MPFR_RNDN)) : Bits64(mpfr_get_d(v, MPFR_RNDN));
}

void CheckAgainstMpfr(const char* function, bool single, int direction) {
  const ExportInfo* e = FindExport(ExportName(function, single));
  ASSERT_NE(e, nullptr);
  const std::vector<uint64_t> in = EveryBinade(single, single ? 64 : 12, single ? 7 : 11);
  const size_t n = in.size(), size = e->elementSize();
  std::vector<unsigned char> src(n * size), d1(n * size), d2(n * size);
  for (size_t i = 0; i < n; ++i) std::memcpy(&src[i * size], &in[i], size);
  ScopedRounding rounding(direction);
  ASSERT_EQ(Call(*e, src.data(), nullptr, d1.data(), d2.data(), nullptr, static_cast<int32_t>(n)), 0);
  const mpfr_rnd_t rnd = direction == FE_DOWNWARD ? MPFR_RNDD
                         : direction == FE_UPWARD ? MPFR_RNDU
                         : direction == FE_TOWARDZERO ? MPFR_RNDZ
                                                      : MPFR_RNDN;
  mpfr_t x, y1, y2;
  mpfr_inits2(64, x, y1, y2, static_cast<mpfr_ptr>(nullptr));
  const std::string fn = function;
  int failures = 0;
  for (size_t i = 0; i < n && failures < 10; ++i) {
    double xd;
    if (single) {
      float f;
      std::memcpy(&f, &in[i], 4);
      xd = f;
    } else {
      std::memcpy(&xd, &in[i], 8);
    }
    mpfr_set_d(x, xd, MPFR_RNDN);
    if (fn == "Ceil") mpfr_ceil(y1, x);
    else if (fn == "Floor") mpfr_floor(y1, x);
    else if (fn == "Round") mpfr_round(y1, x);
    else if (fn == "Trunc") mpfr_trunc(y1, x);
    else if (fn == "Modf") mpfr_modf(y1, y2, x, MPFR_RNDN);
    else mpfr_rint(y1, x, rnd);
    uint64_t got1 = 0, got2 = 0;
    std::memcpy(&got1, &d1[i * size], size);
    std::memcpy(&got2, &d2[i * size], size);
    bool ok = got1 == MpfrBits(y1, single);
    if (fn == "Modf") ok = ok && got2 == MpfrBits(y2, single);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << e->name << " " << DirectionName(direction) << std::hex << " x=0x" << in[i]
                    << " got 0x" << got1 << " / 0x" << got2 << " want 0x" << MpfrBits(y1, single)
                    << " / 0x" << MpfrBits(y2, single);
    }
  }
  mpfr_clears(x, y1, y2, static_cast<mpfr_ptr>(nullptr));
}

TEST(RoundingMpfr, ExactOverEveryBinade) {
  for (bool single : {true, false})
    for (const char* fn : {"Ceil", "Floor", "Round", "Trunc", "Modf"})
      CheckAgainstMpfr(fn, single, FE_TONEAREST);
}

TEST(RoundingMpfr, RintAndNearbyIntOverEveryBinadeInEveryDirection) {
  for (bool single : {true, false})
    for (const char* fn : {"Rint", "NearbyInt"})
      for (int dir : kDirections) CheckAgainstMpfr(fn, single, dir);
}

// The support library's references (used by the accuracy tests and the
// tool) find every result exact, in every direction for Rint and NearbyInt.
TEST(RoundingMpfr, SupportReferencesAgree) {
  for (bool single : {true, false})
    for (const char* fn : {"Ceil", "Floor", "Round", "Trunc", "Rint", "NearbyInt", "Modf"})
      for (int dir : kDirections) {
        const std::string f = fn;
        if (dir != FE_TONEAREST && f != "Rint" && f != "NearbyInt") continue;
        ScopedRounding rounding(dir);
        const ExportInfo* e = FindExport(ExportName(fn, single));
        qmtvm::CheckOptions options;
        options.count = 4000;
        qmtvm::CheckResult r;
        ASSERT_TRUE(qmtvm::CheckExport(*e, options, &r)) << e->name;
        EXPECT_EQ(r.maxUlp, 0) << e->name << " " << DirectionName(dir) << " worst x " << r.worstX1;
        EXPECT_EQ(r.correctlyRounded, r.count) << e->name << " " << DirectionName(dir);
      }
}

// ---- in-place calls and argument checks --------------------------------------

std::vector<unsigned char> MixedInput(const ExportInfo& e, size_t n) {
  const std::vector<uint64_t> pool = EveryBinade(e.single(), 1, 3);
  const size_t size = e.elementSize();
  std::vector<unsigned char> v(n * size);
  for (size_t i = 0; i < n; ++i) std::memcpy(&v[i * size], &pool[(i * 7919) % pool.size()], size);
  return v;
}

std::vector<const ExportInfo*> RoundingExports() {
  std::vector<const ExportInfo*> out;
  for (bool single : {true, false})
    for (const char* fn : {"Ceil", "Floor", "Round", "Trunc", "Rint", "NearbyInt", "Modf"})
      out.push_back(FindExport(ExportName(fn, single)));
  return out;
}

TEST(RoundingCalls, InPlaceGivesTheSameResults) {
  const size_t n = 1000;
  for (const ExportInfo* e : RoundingExports()) {
    ASSERT_NE(e, nullptr);
    const std::vector<unsigned char> in = MixedInput(*e, n);
    std::vector<unsigned char> a(in.size()), b(in.size());
    ASSERT_EQ(Call(*e, in.data(), nullptr, a.data(), b.data(), nullptr, static_cast<int32_t>(n)), 0);
    if (e->shape == qmtvm::Shape::Split) {
      std::vector<unsigned char> io = in, other(in.size());
      ASSERT_EQ(Call(*e, io.data(), nullptr, io.data(), other.data(), nullptr, static_cast<int32_t>(n)), 0);
      EXPECT_EQ(io, a) << e->name << ": integer part over the source";
      EXPECT_EQ(other, b) << e->name;
      io = in;
      ASSERT_EQ(Call(*e, io.data(), nullptr, other.data(), io.data(), nullptr, static_cast<int32_t>(n)), 0);
      EXPECT_EQ(other, a) << e->name;
      EXPECT_EQ(io, b) << e->name << ": fraction over the source";
    } else {
      std::vector<unsigned char> io = in;
      ASSERT_EQ(Call(*e, io.data(), nullptr, io.data(), nullptr, nullptr, static_cast<int32_t>(n)), 0);
      EXPECT_EQ(io, a) << e->name;
    }
  }
}

TEST(RoundingCalls, ArgumentChecks) {
  for (const ExportInfo* e : RoundingExports()) {
    ASSERT_NE(e, nullptr);
    const std::string fn = e->function;
    const bool rint = fn == "Rint" || fn == "NearbyInt";
    const bool split = e->shape == qmtvm::Shape::Split;
    const std::vector<unsigned char> in = MixedInput(*e, 4);
    const std::vector<unsigned char> fill(in.size(), 0xA5);
    std::vector<unsigned char> a = fill, b = fill;
    void* d2 = split ? b.data() : nullptr;
    // A length below 1: the size error, whatever the pointers (Rint and
    // NearbyInt test no length: nothing to do, StatusOk).
    for (int32_t len : {0, -1, INT32_MIN}) {
      EXPECT_EQ(Call(*e, in.data(), nullptr, a.data(), d2, nullptr, len), rint ? 0 : -6)
          << e->name << " len " << len;
      EXPECT_EQ(Call(*e, nullptr, nullptr, nullptr, nullptr, nullptr, len), rint ? 0 : -6)
          << e->name << " len " << len << " null pointers";
    }
    // Null pointers, each in turn.
    EXPECT_EQ(Call(*e, nullptr, nullptr, a.data(), d2, nullptr, 4), -8) << e->name << " null source";
    EXPECT_EQ(Call(*e, in.data(), nullptr, nullptr, d2, nullptr, 4), -8) << e->name << " null destination";
    if (split) {
      EXPECT_EQ(Call(*e, in.data(), nullptr, a.data(), nullptr, nullptr, 4), -8)
          << e->name << " null fraction destination";
      EXPECT_EQ(Call(*e, in.data(), nullptr, nullptr, b.data(), nullptr, 4), -8)
          << e->name << " null integer destination";
    }
    EXPECT_EQ(a, fill) << e->name << ": written after an argument error";
    EXPECT_EQ(b, fill) << e->name << ": written after an argument error";
  }
}


// ---- blocks of lanes against one element at a time ---------------------------
//
// Where the processor has them the kernels run blocks of eight floats or
// four doubles (AVX2), or of four floats or two doubles (SSE4.1), and go one
// element at a time for the rest of the array, for blocks with NaNs (and
// double infinities) and for overlapping arrays. The
// one-element steps are the ones the directed and MPFR tests above check;
// here both paths meet the same calls: every length of a block and a half
// and more, every element offset from a 32-byte boundary, in place, in
// every rounding direction, with and without denormals-are-zero, and must
// give the same bits and raise the same flags. On a processor without a set
// of blocks the calls limited to it use the narrower ones.

constexpr uint32_t kDenormalsAreZero = 0x0040, kFlushToZero = 0x8000;

// Sets the MXCSR flush bits for a scope (the rounding field stays).
class ScopedFlush {
 public:
  explicit ScopedFlush(bool on) : saved_(qmt::ReadMxcsr()) {
    qmt::WriteMxcsr(on ? saved_ | kDenormalsAreZero | kFlushToZero : saved_ & ~(kDenormalsAreZero | kFlushToZero));
  }
  ~ScopedFlush() { qmt::WriteMxcsr(saved_); }

 private:
  uint32_t saved_;
};

using qmt::rounding::Lanes;

// The calls of the scope use at most the given blocks.
class ScopedLanes {
 public:
  explicit ScopedLanes(Lanes widest) { qmt::rounding::LimitLanesForTesting(widest); }
  ~ScopedLanes() { qmt::rounding::LimitLanesForTesting(Lanes::kAvx2); }
};

// The blocks under test: the SSE4.1 ones and the AVX2 ones (each limited to
// what the processor has).
constexpr Lanes kBlocks[] = {Lanes::kSse41, Lanes::kAvx2};
const char* LanesName(Lanes l) { return l == Lanes::kAvx2 ? "AVX2" : l == Lanes::kSse41 ? "SSE4.1" : "one at a time"; }

// Inputs that put every class, both signs, subnormals, infinities and quiet
// and signalling NaNs into blocks of their own and next to each other.
std::vector<uint64_t> LanePool(bool single) {
  std::vector<uint64_t> v;
  for (const Row& r : Rows(single)) v.push_back(r.x);
  const std::vector<uint64_t> binades = EveryBinade(single, 2, 5);
  v.insert(v.end(), binades.begin(), binades.end());
  if (single) {
    for (uint64_t b : {0x7F800001ull, 0xFFC00000ull, 0x7F800000ull, 0x4AFFFFFFull, 0xCA800001ull, 0x3EFFFFFFull})
      v.push_back(b);
  } else {
    for (uint64_t b : {0x7FF0000000000001ull, 0xFFF8000000000000ull, 0xFFF0000000000000ull,
                       0x432FFFFFFFFFFFFFull, 0x4130000080000001ull})
      v.push_back(b);
  }
  return v;
}

struct Outcome {
  std::vector<unsigned char> d1, d2;  // whole buffers, guard bytes included
  Flags flags;
};

// One call over `len` elements of the pool from `start`, the arrays at
// `offset` elements from a 32-byte boundary; inPlace: the source is the
// first destination.
Outcome CallAt(const ExportInfo& e, const std::vector<uint64_t>& pool, size_t start, int32_t len,
               size_t offset, bool inPlace) {
  const size_t size = e.elementSize(), bytes = (offset + len + 8) * size;
  alignas(32) static unsigned char src[64 * 8 + 256], d1[64 * 8 + 256], d2[64 * 8 + 256];
  std::memset(src, 0x5A, bytes);
  std::memset(d1, 0xA5, bytes);
  std::memset(d2, 0xC3, bytes);
  for (int32_t i = 0; i < len; ++i)
    std::memcpy(src + (offset + i) * size, &pool[(start + i) % pool.size()], size);
  if (inPlace) std::memcpy(d1, src, bytes);
  unsigned char* in = (inPlace ? d1 : src) + offset * size;
  std::feclearexcept(FE_ALL_EXCEPT);
  Call(e, in, nullptr, d1 + offset * size, d2 + offset * size, nullptr, len);
  Outcome o{{d1, d1 + bytes}, {d2, d2 + bytes}, {std::fetestexcept(FE_ALL_EXCEPT),
                                              static_cast<uint16_t>(qmt::ReadX87StatusWord() & (kX87Invalid | kX87Inexact))}};
  std::feclearexcept(FE_ALL_EXCEPT);
  return o;
}

TEST(RoundingLanes, EveryLengthOffsetAndDirectionAsOneAtATime) {
  for (Lanes lanes : kBlocks)
  for (const ExportInfo* e : RoundingExports()) {
    ASSERT_NE(e, nullptr);
    const std::vector<uint64_t> pool = LanePool(e->single());
    for (bool flush : {false, true})
      for (int dir : kDirections) {
        ScopedRounding rounding(dir);
        ScopedFlush flushing(flush);
        for (int32_t len = 1; len <= 40; len += len < 17 ? 1 : 23)
          for (size_t offset = 0; offset < 8; ++offset)
            for (bool inPlace : {false, true}) {
              const size_t start = static_cast<size_t>(len) * 7 + offset * 3;
              Outcome want, got;
              {
                ScopedLanes one(Lanes::kOneAtATime);
                want = CallAt(*e, pool, start, len, offset, inPlace);
              }
              {
                ScopedLanes blocks(lanes);
                got = CallAt(*e, pool, start, len, offset, inPlace);
              }
              const std::string where = std::string(e->name) + " " + LanesName(lanes) + " " + DirectionName(dir) +
                                        (flush ? " DAZ+FTZ" : "") + " len " + std::to_string(len) +
                                        " offset " + std::to_string(offset) + (inPlace ? " in place" : "");
              EXPECT_EQ(got.d1, want.d1) << where;
              EXPECT_EQ(got.d2, want.d2) << where;
              EXPECT_EQ(got.flags.fenv, want.flags.fenv) << where;
              EXPECT_EQ(got.flags.x87, want.flags.x87) << where;
            }
      }
  }
}

// One flagged element among exact ones, at every position of two blocks
// and a tail: the flags of the call are the element's own, in every
// direction, with and without denormals-are-zero; the element's result is
// checked too (a float signalling NaN stays signalling where it is copied).
TEST(RoundingLanes, FlagsOfOneElementInEveryLane) {
  const int I = FE_INVALID, P = FE_INEXACT;
  struct LaneCase {
    const char* name;
    uint64_t x, want;  // input and result bits (Modf: the integer part)
    int fenv;          // the call's flags, exactly
    uint16_t x87;      // of which on the x87 unit
  };
  const uint32_t sNaN32 = 0x7F812345;
  const uint64_t sNaN64 = 0x7FF0000000012345, qNaN64 = 0x7FF8000000012345;
  const LaneCase cases[] = {
      {"qmtsCeil_32f", 0x3FC00000, 0x40000000, P, 0},          // 1.5: the magic sum is inexact
      {"qmtsFloor_32f", 0xC0700000, 0xC0800000, P, 0},         // -3.75
      {"qmtsCeil_32f", 0x4A800001, 0x4A800002, 0, 0},          // 2^22 + 0.5: exact
      {"qmtsFloor_32f", 0xCA800001, 0xCA800002, 0, 0},         // -(2^22 + 0.5)
      {"qmtsCeil_32f", 0x3E99999A, 0x3F800000, 0, 0},          // 0.3: tiny, no arithmetic
      {"qmtsCeil_32f", 0x00000001, 0x3F800000, 0, 0},          // smallest subnormal
      {"qmtsFloor_32f", 0x80000001, 0xBF800000, 0, 0},
      {"qmtsCeil_32f", sNaN32, sNaN32, I, kX87Invalid},        // loaded onto the x87 unit, copied
      {"qmtsFloor_32f", 0xFFC00001, 0xFFC00001, 0, 0},         // quiet NaN: nothing
      {"qmtsTrunc_32f", sNaN32, sNaN32, 0, 0},
      {"qmtsRound_32f", sNaN32, sNaN32, 0, 0},
      {"qmtsRound_32f", 0x3FC00000, 0x40000000, 0, 0},
      {"qmtsRint_32f", sNaN32, sNaN32, P, 0},                  // the probe's flag only
      {"qmtsNearbyInt_32f", 0x3FC00000, 0, P, 0},              // result by direction: not checked
      {"qmtsModf_32f", sNaN32, 0x7FC12345, I, kX87Invalid},
      {"qmtsModf_32f", 0x3FC00000, 0x3F800000, 0, 0},
      {"qmtsCeil_64f", sNaN64, qNaN64, I, 0},
      {"qmtsFloor_64f", qNaN64, qNaN64, 0, 0},
      {"qmtsCeil_64f", 0x0000000000000001, 0x3FF0000000000000, 0, 0},
      {"qmtsFloor_64f", 0xFFF0000000000000, 0xFFF0000000000000, 0, 0},
      {"qmtsTrunc_64f", sNaN64, qNaN64, I, 0},
      {"qmtsRound_64f", sNaN64, qNaN64, I, 0},
      {"qmtsRound_64f", 0xC004000000000000, 0xC008000000000000, 0, 0},  // -2.5 -> -3
      {"qmtsRint_64f", sNaN64, qNaN64, I | P, 0},
      {"qmtsNearbyInt_64f", 0x8000000000000001, 0, P, 0},
      {"qmtsModf_64f", sNaN64, qNaN64, I, 0},
      {"qmtsModf_64f", 0x400C000000000000, 0x4008000000000000, 0, 0},  // 3.5 -> 3
  };
  for (const LaneCase& c : cases) {
    const ExportInfo* e = FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    const bool single = e->single();
    const std::string fn = e->function;
    const bool byDirection = fn == "Rint" || fn == "NearbyInt";
    const uint64_t filler = single ? 0x40000000 : 0x4000000000000000;  // 2.0: exact everywhere
    const int32_t len = single ? 19 : 11;                                // two blocks and a tail
    for (Lanes lanes : kBlocks)
    for (bool flush : {false, true})
      for (int dir : kDirections) {
        ScopedLanes blocks(lanes);
        ScopedRounding rounding(dir);
        ScopedFlush flushing(flush);
        for (int32_t lane = 0; lane < len; ++lane) {
          std::vector<uint64_t> x(len, filler);
          x[lane] = c.x;
          const size_t size = e->elementSize();
          std::vector<unsigned char> src(len * size), d1(src.size()), d2(src.size());
          for (int32_t i = 0; i < len; ++i) std::memcpy(&src[i * size], &x[i], size);
          std::feclearexcept(FE_ALL_EXCEPT);
          Call(*e, src.data(), nullptr, d1.data(), d2.data(), nullptr, len);
          const int fenv = std::fetestexcept(FE_ALL_EXCEPT);
          const uint16_t x87 = qmt::ReadX87StatusWord() & (kX87Invalid | kX87Inexact);
          std::feclearexcept(FE_ALL_EXCEPT);
          uint64_t got = 0;
          std::memcpy(&got, &d1[lane * size], size);
          const std::string where = std::string(c.name) + " x 0x" + [&] {
            char h[20];
            std::snprintf(h, sizeof h, "%llx", static_cast<unsigned long long>(c.x));
            return std::string(h);
          }() + " at " + std::to_string(lane) + " " + LanesName(lanes) + " " + DirectionName(dir) +
                                    (flush ? " DAZ+FTZ" : "");
          EXPECT_EQ(fenv, c.fenv) << where;
          EXPECT_EQ(x87, c.x87) << where;
          if (!byDirection) {
            EXPECT_EQ(got, c.want) << where;
          }
        }
      }
  }
}

// A destination that starts inside its source feeds results back as
// arguments: the calls go element by element in index order, as if one
// element at a time. dst = src + 1 copies the first result through the
// array; two overlapping Modf destinations keep the later store of each
// place (the integer part of the next element).
TEST(RoundingLanes, OverlappingArraysGoInIndexOrder) {
  for (Lanes lanes : kBlocks) {
  SCOPED_TRACE(LanesName(lanes));
  ScopedLanes blocks(lanes);
  {
    const ExportInfo* e = FindExport("qmtsTrunc_32f");
    std::vector<float> v = {1.5f, 7.25f, -3.5f, 9.75f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f, 11.5f, 12.5f, 13.5f, 14.5f, 15.5f};
    const int32_t n = static_cast<int32_t>(v.size()) - 1;
    ASSERT_EQ(Call(*e, v.data(), nullptr, v.data() + 1, nullptr, nullptr, n), 0);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(Bits32(v[i]), 0x3F800000u) << "element " << i;
  }
  {
    const ExportInfo* e = FindExport("qmtsCeil_64f");
    std::vector<double> v = {0.25, -7.5, 3.25, 8.5, -1.5, 2.75, 9.5, 10.5, 11.5};
    const int32_t n = static_cast<int32_t>(v.size()) - 1;
    ASSERT_EQ(Call(*e, v.data(), nullptr, v.data() + 1, nullptr, nullptr, n), 0);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(Bits64(v[i]), 0x3FF0000000000000u) << "element " << i;
  }
  {
    const ExportInfo* e = FindExport("qmtsModf_32f");
    std::vector<float> x(17);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 2.5f + static_cast<float>(i);  // fractions 0.5
    std::vector<float> buf(x.size() + 1, -1.0f);
    ASSERT_EQ(Call(*e, x.data(), nullptr, buf.data(), buf.data() + 1, nullptr, static_cast<int32_t>(x.size())), 0);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(buf[i], 2.0f + static_cast<float>(i)) << "element " << i;
    EXPECT_EQ(buf[x.size()], 0.5f);
  }
  // Every overlap from a destination three elements below its source to
  // nine above, for every export, against one element at a time.
  for (const ExportInfo* e : RoundingExports()) {
    const std::vector<uint64_t> pool = LanePool(e->single());
    const size_t size = e->elementSize();
    const int32_t len = 21;
    for (int shift = -3; shift <= 9; ++shift)
      for (int which = 0; which < (e->shape == qmtvm::Shape::Split ? 3 : 1); ++which) {
        auto run = [&] {
          std::vector<unsigned char> buf((len + 40) * size, 0x11), other((len + 40) * size, 0x22);
          for (int32_t i = 0; i < len; ++i) std::memcpy(&buf[(16 + i) * size], &pool[(i * 5) % pool.size()], size);
          unsigned char* src = &buf[16 * size];
          unsigned char* moved = src + shift * static_cast<ptrdiff_t>(size);
          unsigned char* d1 = which == 1 ? other.data() : moved;                        // integer part
          unsigned char* d2 = which == 0 ? other.data() : which == 1 ? moved : src + size;  // fraction
          if (which == 2) d1 = moved;
          Call(*e, src, nullptr, d1, d2, nullptr, len);
          buf.insert(buf.end(), other.begin(), other.end());
          return buf;
        };
        std::vector<unsigned char> want;
        {
          ScopedLanes one(Lanes::kOneAtATime);
          want = run();
        }
        EXPECT_EQ(run(), want) << e->name << " shift " << shift << " arrangement " << which;
      }
  }
  }
}

}  // namespace
