// Sinh, Cosh and Tanh: a bit-exact fingerprint of every export over a few
// million elements from every region of each kernel (the small-argument
// and series bounds, the double kernels' switches to one half at 24 and to
// the extended scale at 707, the overflow bounds, the saturation of Tanh,
// subnormals, special values) in calls of every short length (the block
// tails) and of longer ones. Each export's result bits, call statuses, the
// exception flags each call leaves and its reports are hashed; the hash
// must equal the recorded one. A change of how the kernels are expressed (scheduling, memory
// traffic, branch structure) must leave every result, status, flag and
// report as it was; a deliberate change of results records the new hashes
// (the test prints them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fingerprint.h"
#include "frame/report.h"
#include "registry.h"

namespace {

using namespace qmtvm::fingerprint;

template <class T>
std::vector<T> Specials() {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {0, 1, 2, 0.5, 3, 10, 20, 25, 89.41f, 89.42f, 100, 707, 708.5, 710.47, 711, 1000};
  const T more[] = {L::infinity(), L::quiet_NaN(), L::signaling_NaN(), L::min(), L::denorm_min(),
                    L::max(), L::epsilon(), std::nextafter(L::min(), T(0))};
  v.insert(v.end(), std::begin(more), std::end(more));
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0x7FC12345ull : 0x7FF8000012345678ull));  // payload
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0xFF812345ull : 0xFFF0000012345678ull));  // negative sNaN
  return v;
}

// Bit patterns where a kernel changes its path: the small-argument and
// series bounds, the overflow bounds, Tanh's saturation, the double
// kernels' switches to one half at 24 and to the extended scale at 707. Draws land a few ulps either side.
template <class T>
std::vector<uint64_t> Edges() {
  if constexpr (sizeof(T) == 4) {
    return {0x399D4952, 0x00800000, 0x42B2D4FD, 0x3A83126F, 0x41200000, 0x7F800000};
  } else {
    return {0x3F4F000000000000, 0x408633CE8FB9F87E, 0x4086180000000000, 0x4038000000000000,
            0x3F60624DFFFFFFFF,
            0x3F60624E00000000, 0x4034000000000000, 0x0010000000000000};
  }
}

template <class T>
Drawn<T> Draw(uint64_t& s, const std::vector<T>& specials, const std::vector<uint64_t>& edges) {
  const uint64_t r = Next(s);
  const double sign = (r >> 8) & 1 ? -1 : 1;
  const double top = sizeof(T) == 4 ? 95 : 720;  // beyond the overflow bounds
  switch (r & 15) {
    case 0:
      return FromBits<T>(Next(s) >> (sizeof(T) == 4 ? 32 : 0));  // any pattern
    case 1:
      return specials[(r >> 9) % specials.size()];
    case 2:
    case 3: {  // a few ulps from an edge, either sign
      const uint64_t e = edges[(r >> 9) % edges.size()];
      return static_cast<T>(sign) * FromBits<T>(e + (static_cast<int64_t>(Next(s) % 33) - 16));
    }
    case 4:  // subnormal, either sign
      return FromBits<T>((Next(s) >> (sizeof(T) == 4 ? 41 : 12)) | (((r >> 9) & 1) << (sizeof(T) * 8 - 1)));
    case 5:
    case 6: {  // log-uniform from 2^-40 to 2^6: the series and the first table rows
      return static_cast<T>(sign * Exp2(Uniform(s, -40, 6)));
    }
    case 7:
    case 8:
    case 9:  // the whole Sinh/Cosh range and beyond
      return static_cast<T>(Uniform(s, -top, top));
    case 10:  // next to the overflow bounds
      return static_cast<T>(sign * (top - Uniform(s, 0, sizeof(T) == 4 ? 10 : 20)));
    default:  // the Tanh range and a little beyond
      return static_cast<T>(Uniform(s, -25, 25));
  }
}

template <class T>
const std::vector<T>& Arguments(size_t n) {
  static std::vector<T> x;
  if (x.size() != n) {
    const std::vector<T> specials = Specials<T>();
    const std::vector<uint64_t> edges = Edges<T>();
    uint64_t s = 0x5C0000ull + (sizeof(T) == 8 ? 1 : 0);
    x.resize(n);
    for (size_t i = 0; i < n; ++i) x[i] = Draw<T>(s, specials, edges);
  }
  return x;
}

// Calls of every length 1..9 often, and longer ones; results, statuses,
// flags and reports hashed.
template <class T>
uint64_t Fingerprint(const qmtvm::ExportInfo& e, size_t n) {
  return HashCalls(e, Arguments<T>(n));
}

const Recorded kRecorded[] = {
    {"qmtsSinh_32f_A11", 0x20DA0E793C6D2C25ull},
    {"qmtsSinh_32f_A21", 0x20DA0E793C6D2C25ull},
    {"qmtsSinh_32f_A24", 0x20DA0E793C6D2C25ull},
    {"qmtsSinh_64f_A50", 0xC59569AAF1FB34A0ull},
    {"qmtsSinh_64f_A53", 0xC59569AAF1FB34A0ull},
    {"qmtsCosh_32f_A11", 0x5D403FC1005A8CACull},
    {"qmtsCosh_32f_A21", 0x5D403FC1005A8CACull},
    {"qmtsCosh_32f_A24", 0x5D403FC1005A8CACull},
    {"qmtsCosh_64f_A50", 0xB9174B566D5F4432ull},
    {"qmtsCosh_64f_A53", 0xB9174B566D5F4432ull},
    {"qmtsTanh_32f_A11", 0xEAF6F5C8B00984B9ull},
    {"qmtsTanh_32f_A21", 0xEAF6F5C8B00984B9ull},
    {"qmtsTanh_32f_A24", 0xEAF6F5C8B00984B9ull},
    {"qmtsTanh_64f_A50", 0xD117ECD702B6E205ull},
    {"qmtsTanh_64f_A53", 0xD117ECD702B6E205ull},
};

TEST(HyperbolicFingerprint, EveryExportBitForBit) {
  const auto hashOf = [](const qmtvm::ExportInfo& e, size_t scale) {
    return e.single() ? Fingerprint<float>(e, 3000000 * scale)
                      : Fingerprint<double>(e, 2000000 * scale);
  };
  ExpectRecordedHashes(kRecorded, "QMTVM_HYPERBOLIC_FINGERPRINT_SCALE", hashOf);
}

}  // namespace
