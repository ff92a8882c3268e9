// Exp, Ln and Log10: a bit-exact fingerprint of every export over a few
// million elements from every region of each kernel (tiny arguments,
// subnormals, the neighbourhood of 1, the overflow, underflow and
// extended-scale boundaries, the table-row edges, special values) in calls of
// every short length (the pair and block tails) and of longer ones. Each
// export's result bits, call statuses, the exception flags each call leaves
// and reports (code, index and the values the record carries) are hashed;
// the hash must equal the recorded one. It pins the kernels' behaviour
// exactly, so that a change of how they are expressed (scheduling, memory
// traffic, branch structure) provably leaves every result, status, flag and
// report as it was. A deliberate change of results must record the new
// hashes (the test prints them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fingerprint.h"
#include "frame/report.h"
#include "qmtcore.h"
#include "registry.h"

namespace {

using namespace qmtvm::fingerprint;

// Values that every special-value rule and class boundary meets, both signs.
template <class T>
std::vector<T> Specials() {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {0, 1, 2, 3, 0.5, 0.25, 10, 0.1f, 100, 1e-3f, 1e3f, T(0.998046875),
                      T(1 + 1.0 / 256), T(1 + 255.0 / 256), T(88.72), T(103.97), T(708.39), T(709.78),
                      T(745.13), T(87.33)};
  const T more[] = {L::infinity(), L::quiet_NaN(), L::signaling_NaN(), L::min(), L::denorm_min(),
                    L::max(), L::epsilon(), std::nextafter(T(1), T(2)), std::nextafter(T(1), T(0)),
                    std::nextafter(T(0.998046875), T(0)), std::nextafter(L::min(), T(0)),
                    std::ldexp(T(1), L::min_exponent - 2) * 3, std::ldexp(T(1), -L::digits),
                    std::ldexp(T(1), -L::digits - 1), std::ldexp(T(1), -L::digits + 1)};
  v.insert(v.end(), std::begin(more), std::end(more));
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0x7FC12345ull : 0x7FF8000012345678ull));  // payload
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0xFF812345ull : 0xFFF0000012345678ull));  // negative sNaN
  return v;
}

// Bit patterns where a kernel changes its path or its result class: the
// Exp bounds (special threshold, extended scale, overflow, underflow) with
// both signs, and the Ln/Log10 edges (the near-one interval, 1, powers of
// two, the smallest normal). Draws land a few ulps either side.
template <class T>
std::vector<uint64_t> Edges() {
  if constexpr (sizeof(T) == 4) {
    return {0x42B17218, 0xC2B17218, 0x42CFF1B4, 0xC2CFF1B4, 0xC2AEAC50, 0x42B17217,
            0xC2CE8ED0, 0x3F7F8000, 0x3F800000, 0x3F808000, 0x00800000, 0x7F7FFFFF, 0x40000000,
            0x33800000, 0xB3800000};
  } else {
    return {0x4086232BDD7ABCD3, 0xC086232BDD7ABCD3, 0x4086232B00000000, 0xC086232B00000000,
            0x40862E42FEFA39F0, 0xC0862E42FEFA39F0, 0x40874910D52D3052, 0xC0874910D52D3052,
            0xC086232BDD7ABCD2, 0x3FEFF00000000000, 0x3FF0000000000000, 0x3FF0100000000000,
            0x0010000000000000, 0x7FEFFFFFFFFFFFFF, 0x4000000000000000, 0x3CA0000000000000,
            0xBCA0000000000000, 0xC0874385446D71C3};
  }
}

// A mixture over every region of the three kernels.
template <class T>
Drawn<T> Draw(uint64_t& s, const std::vector<T>& specials, const std::vector<uint64_t>& edges) {
  const uint64_t r = Next(s);
  const int digits = std::numeric_limits<T>::digits;
  const double top = sizeof(T) == 4 ? 110 : 750;  // beyond the Exp bounds
  const double sign = (r >> 8) & 1 ? -1 : 1;
  switch (r & 15) {
    case 0:
    case 1:
      return FromBits<T>(Next(s) >> (sizeof(T) == 4 ? 32 : 0));  // any pattern
    case 2:
      return specials[(r >> 9) % specials.size()];
    case 3: {  // a few ulps from an edge
      const uint64_t e = edges[(r >> 9) % edges.size()];
      return FromBits<T>(e + (static_cast<int64_t>(Next(s) % 33) - 16));
    }
    case 4:  // next to 1, within a few hundred ulps
      return static_cast<T>(1 + std::ldexp(Uniform(s, -256, 256), -digits));
    case 5:  // within 2^-7 of 1: the near-one interval and the first rows
      return static_cast<T>(1 + Uniform(s, -0x1p-7, 0x1p-7));
    case 6:  // subnormal, either sign
      return FromBits<T>((Next(s) >> (sizeof(T) == 4 ? 41 : 12)) | (((r >> 9) & 1) << (sizeof(T) * 8 - 1)));
    case 7:  // tiny: e^x rounds to 1 or next to it
      return static_cast<T>(sign * Exp2(Uniform(s, -digits - 30, -digits + 4)));
    case 8: {  // log-uniform over the whole range, either sign
      const int e = sizeof(T) == 4 ? 126 : 1022;
      return static_cast<T>(sign * Exp2(Uniform(s, -e, e)));
    }
    case 9:
    case 10:  // the whole Exp range and beyond its bounds
      return static_cast<T>(Uniform(s, -top, top));
    case 11:  // next to the ends of the Exp range
      return static_cast<T>(sign * (top - Uniform(s, 0, sizeof(T) == 4 ? 25 : 45)));
    case 12:
    case 13:  // ordinary logarithm arguments
      return static_cast<T>(Uniform(s, 0, 40));
    default:  // ordinary arguments, either sign
      return static_cast<T>(Uniform(s, -40, 40));
  }
}

// The arguments, drawn once per type and size.
template <class T>
const std::vector<T>& Arguments(size_t n) {
  static std::vector<T> x;
  if (x.size() != n) {
    const std::vector<T> specials = Specials<T>();
    const std::vector<uint64_t> edges = Edges<T>();
    uint64_t s = 0xE1060000ull + (sizeof(T) == 8 ? 1 : 0);
    x.resize(n);
    for (size_t i = 0; i < n; ++i) x[i] = Draw<T>(s, specials, edges);
  }
  return x;
}

template <class T>
uint64_t Fingerprint(const qmtvm::ExportInfo& e, size_t n) {
  return HashCalls(e, Arguments<T>(n));
}

const Recorded kRecorded[] = {
    {"qmtsExp_32f_A11", 0x7679ECD29B41DD85ull},
    {"qmtsExp_32f_A21", 0x7679ECD29B41DD85ull},
    {"qmtsExp_32f_A24", 0x7679ECD29B41DD85ull},
    {"qmtsExp_64f_A50", 0x46E94888005650B5ull},
    {"qmtsExp_64f_A53", 0x46E94888005650B5ull},
    {"qmtsLn_32f_A11", 0x5E9DC8AD9674158Dull},
    {"qmtsLn_32f_A21", 0x5E9DC8AD9674158Dull},
    {"qmtsLn_32f_A24", 0x5E9DC8AD9674158Dull},
    {"qmtsLn_64f_A50", 0xA47E1DAFBA7A18A7ull},
    {"qmtsLn_64f_A53", 0xA47E1DAFBA7A18A7ull},
    {"qmtsLog10_32f_A11", 0x33D065510785F949ull},
    {"qmtsLog10_32f_A21", 0x33D065510785F949ull},
    {"qmtsLog10_32f_A24", 0x33D065510785F949ull},
    {"qmtsLog10_64f_A50", 0x64D1C420DAF7001Cull},
    {"qmtsLog10_64f_A53", 0x64D1C420DAF7001Cull},
};

TEST(ExpLogFingerprint, EveryExportBitForBit) {
  const auto hashOf = [](const qmtvm::ExportInfo& e, size_t scale) {
    return e.single() ? Fingerprint<float>(e, 3000000 * scale)
                      : Fingerprint<double>(e, 2000000 * scale);
  };
  ExpectRecordedHashes(kRecorded, "QMTVM_EXP_LOG_FINGERPRINT_SCALE", hashOf);
}

}  // namespace
