// Pow and Powx: a bit-exact fingerprint of every export over a few million
// elements from every region of the (x, y) plane, special values included.
// Each export's result bits, call statuses and reports (code, index and the
// values the record carries) are hashed; the hash must equal the recorded
// one. It pins the kernels' behaviour exactly, so that a change of how they
// are expressed (scheduling, memory traffic, branch structure) provably
// leaves every result, status and report as it was. A deliberate change of
// results must record the new hashes (the test prints them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "qmtcore.h"
#include "registry.h"

namespace {

using namespace qmtvm::fingerprint;

// Values that every special-value rule and class boundary meets.
template <class T>
std::vector<T> Specials() {
  using L = std::numeric_limits<T>;
  const int digits = L::digits;  // 24 or 53
  std::vector<T> v = {0, 1, 2, 3, 0.5, 0.25, 1.5, 2.5, 10, 0.1f, 7, 100, 1e-3f, 1e3f};
  const T more[] = {L::infinity(), L::quiet_NaN(), L::signaling_NaN(), L::min(), L::denorm_min(),
                    L::max(), L::epsilon(), std::nextafter(T(1), T(2)), std::nextafter(T(1), T(0)),
                    std::ldexp(T(1), digits - 1), std::ldexp(T(1), digits), std::ldexp(T(1), digits + 1),
                    std::ldexp(T(1), digits) - 1, std::ldexp(T(1), digits - 1) + 1,
                    std::ldexp(T(1), digits - 1) - 1, std::ldexp(T(1), 63), std::ldexp(T(1), 31) + 1,
                    std::ldexp(T(1), L::min_exponent - 2) * 3, T(127), T(128), T(149), T(150),
                    T(1023), T(1024), T(1074), T(1075), T(0.75), T(1.25)};
  v.insert(v.end(), std::begin(more), std::end(more));
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0x7FC12345ull : 0x7FF8000012345678ull));  // payload
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0xFF812345ull : 0xFFF0000012345678ull));  // negative sNaN
  return v;
}

// A mixture of bases (or, with bases set false, exponents) that reaches
// every path: raw bit patterns, ordinary values, values next to 1,
// subnormals, negatives, specials.
template <class T>
Drawn<T> Draw(uint64_t& s, const std::vector<T>& specials, bool bases) {
  const uint64_t r = Next(s);
  const int digits = std::numeric_limits<T>::digits;
  switch (r & 15) {
    case 0:
    case 1:
      return FromBits<T>(Next(s) >> (sizeof(T) == 4 ? 32 : 0));  // any pattern
    case 2:
      return specials[(r >> 8) % specials.size()];
    case 3: {  // next to 1 (bases) or large integers (exponents)
      if (bases) {
        const T one = (r >> 8) & 1 ? T(1) : T(-1);
        return static_cast<T>(one + std::ldexp(Uniform(s, -64, 64), -digits));
      }
      const double m = Exp2(Uniform(s, 0, digits + 3));
      return static_cast<T>((r >> 8) & 1 ? std::nearbyint(m) : -std::nearbyint(m));
    }
    case 4:  // subnormal
      return FromBits<T>((Next(s) >> (sizeof(T) == 4 ? 41 : 12)) | (((r >> 9) & 1) << (sizeof(T) * 8 - 1)));
    case 5:
    case 6: {  // small integers, either sign
      const double m = std::nearbyint(Uniform(s, -70, 70));
      return static_cast<T>(m);
    }
    case 7: {  // log-uniform over the whole range, either sign
      const int e = sizeof(T) == 4 ? 126 : 1022;
      const double m = Exp2(Uniform(s, -e, e));
      return static_cast<T>((r >> 8) & 1 ? -m : m);
    }
    default:  // ordinary: bases in (0, 40), exponents in (-40, 40)
      return static_cast<T>(bases ? Uniform(s, 0, 40) : Uniform(s, -40, 40));
  }
}

// Runs the export over n (x, y) pairs in calls of varying length and hashes
// results, statuses and reports. For Powx the pairs are grouped by
// exponent: one call per group.
template <class T>
uint64_t Fingerprint(const qmtvm::ExportInfo& e, size_t n) {
  const bool powx = e.shape == qmtvm::Shape::S2_1_1;
  const std::vector<T> specials = Specials<T>();
  const int digits = std::numeric_limits<T>::digits;
  const int maxExp = std::numeric_limits<T>::max_exponent;
  uint64_t s = 0x5EED0000ull + (powx ? 1 : 0) + (sizeof(T) == 8 ? 2 : 0);
  std::vector<T> x(n), y(n), out(n);
  // One draw of pairs: x and y from the mixture; a quarter of them aimed at
  // a target t = y log2 |x| next to the ends of the range, where results
  // overflow, underflow or are subnormal; with Powx, one exponent per block.
  const size_t block = 997;
  for (size_t i = 0; i < n; ++i) {
    x[i] = Draw<T>(s, specials, true);
    if (powx && i % block != 0)
      y[i] = y[i - 1];
    else
      y[i] = Draw<T>(s, specials, false);
    if ((Next(s) & 3) == 0) {
      const double edges[] = {double(maxExp), double(-maxExp + 3 - digits), double(-maxExp + 2), 0};
      const double t = edges[Next(s) & 3] + Uniform(s, -2, 2);
      const double sign = (Next(s) & 7) == 0 ? -1 : 1;
      if (powx) {  // a base that takes the block's exponent there
        const double l = t / static_cast<double>(y[i]);
        if (std::isfinite(l) && std::fabs(l) < maxExp + digits) x[i] = static_cast<T>(sign * Exp2(l));
      } else {
        x[i] = static_cast<T>(sign * Exp2(Uniform(s, -maxExp + 1, maxExp - 1)));
        y[i] = static_cast<T>(t / Log2Abs(static_cast<double>(x[i])));
      }
    }
  }
  Hash h;
  qmt::SetReportObserver(&HashReport, &h);
  size_t i = 0;
  for (size_t call = 0; i < n; ++call) {
    size_t len = powx ? block : 1 + (call * 37) % 1500;
    len = std::min(len, n - i);
    const int32_t status = qmtvm::Call(e, x.data() + i, powx ? nullptr : y.data() + i, out.data() + i,
                                       nullptr, &y[i], static_cast<int32_t>(len));
    h.add(static_cast<uint32_t>(status));
    for (size_t k = i; k < i + len; ++k) h.add(BitsOf(out[k]));
    i += len;
  }
  qmt::SetReportObserver(nullptr, nullptr);
  return h.h;
}

const Recorded kRecorded[] = {
    {"qmtsPow_32f_A11", 0x4931A1FD8D0DF4ECull},
    {"qmtsPow_32f_A21", 0x4931A1FD8D0DF4ECull},
    {"qmtsPow_32f_A24", 0xD6AB7F23498C18D3ull},
    {"qmtsPowx_32f_A11", 0x0E9CCDD3A1FC6246ull},
    {"qmtsPowx_32f_A21", 0x0E9CCDD3A1FC6246ull},
    {"qmtsPowx_32f_A24", 0x0E9CCDD3A1FC6246ull},
    {"qmtsPow_64f_A50", 0x7474D1D69A9647BDull},
    {"qmtsPow_64f_A53", 0x1B2D4115BCA63003ull},
    {"qmtsPowx_64f_A50", 0x11BF77491AAF5CE9ull},
    {"qmtsPowx_64f_A53", 0x11BF77491AAF5CE9ull},
};

TEST(PowFingerprint, EveryExportBitForBit) {
  const auto hashOf = [](const qmtvm::ExportInfo& e, size_t scale) {
    return e.single() ? Fingerprint<float>(e, 3000000 * scale)
                      : Fingerprint<double>(e, 2000000 * scale);
  };
  ExpectRecordedHashes(kRecorded, "QMTVM_POW_FINGERPRINT_SCALE", hashOf);
}

}  // namespace
