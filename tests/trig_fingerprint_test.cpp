// Sin, Cos, SinCos and Tan: a bit-exact fingerprint of every export over a
// few million elements from every region of the argument range. Each
// export's result bits (both outputs of SinCos), call statuses and reports
// (code, index and the values the record carries) are hashed; the hash must
// equal the recorded one. It pins the kernels' behaviour exactly, so that a
// change of how they are expressed (scheduling, memory traffic, branch
// structure) provably leaves every result, status and report as it was. A
// deliberate change of results must record the new hashes (the test prints
// them).
//
// The arguments come in runs of one to a dozen elements from one region, so
// that most blocks of four lie in a single region (a block with one lane
// above a hand-over threshold goes whole to the large-argument path) while
// the run boundaries still mix regions inside blocks. The regions: any bit
// pattern, special values, |x| <= pi/4 and tiny values, [-10, 10],
// [-1e4, 1e4], [-2^20, 2^20], log-uniform magnitudes up to 2^20 and beyond,
// next to multiples of pi/2 and to the odd multiples of pi/4 (where
// rint(x 2/pi) and rint(x/pi) change), next to every hand-over threshold of
// either precision, and subnormals and zeros of both signs. Calls have
// lengths 1..9 (every tail of a block loop) and longer ones up to 1500;
// a quarter of the arguments are run again in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fingerprint.h"
#include "frame/report.h"
#include "qmtcore.h"
#include "registry.h"

namespace {

using namespace qmtvm::fingerprint;

// v moved by k units in the last place (k may be negative), keeping its sign.
template <class T>
Drawn<T> UlpsAway(T v, int k) {
  const uint64_t b = BitsOf(v);
  const uint64_t sign = b & (uint64_t{1} << (sizeof(T) * 8 - 1));
  const int64_t mag = static_cast<int64_t>(b & ~sign) + k;
  return FromBits<T>(sign | static_cast<uint64_t>(mag < 0 ? 0 : mag));
}

template <class T>
std::vector<T> Specials() {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {T(0), T(1), T(2), T(0.5), T(1e-3), T(3), T(100), T(1e4), T(1e6), T(1e7)};
  const T more[] = {L::infinity(), L::quiet_NaN(), L::signaling_NaN(), L::min(), L::denorm_min(),
                    L::max(), L::epsilon(), T(0.78539816339744831), T(1.5707963267948966),
                    T(3.1415926535897931), T(4.7123889803846897), T(6.2831853071795862),
                    T(0.39269908169872414), T(2.3561944901923448), std::ldexp(T(1), 19),
                    std::ldexp(T(1), 20), std::ldexp(T(1), 24), std::ldexp(T(1), 29),
                    std::ldexp(T(1), 31), std::ldexp(T(1), 53), std::ldexp(T(1), 63),
                    std::ldexp(T(1), 64), std::ldexp(T(1), 100)};
  v.insert(v.end(), std::begin(more), std::end(more));
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0x7FC12345ull : 0x7FF8000012345678ull));  // payload
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0xFF812345ull : 0xFFF0000012345678ull));  // negative sNaN
  return v;
}

// The hand-over thresholds of every trig kernel and of the large-argument
// path's own stages, and pi/4, where the float kernels skip the reduction.
const double kEdges[] = {1000000.0, 10048.0, 128000.0, 12800.0, 500000.0, 0.78539816339744831};

template <class T>
Drawn<T> Draw(uint64_t& s, const std::vector<T>& specials, unsigned region) {
  const uint64_t r = Next(s);
  const double sign = (r >> 4) & 1 ? -1.0 : 1.0;
  constexpr int kBits = sizeof(T) == 4 ? 32 : 64;
  switch (region) {
    case 0:  // any bit pattern
      return FromBits<T>(Next(s) >> (64 - kBits));
    case 1:
      return specials[(r >> 8) % specials.size()];
    case 2:  // |x| <= pi/4, log-uniform below 2^-10 half of the time
      if ((r >> 5) & 1) return static_cast<T>(sign * Exp2(Uniform(s, -40, -10)));
      return static_cast<T>(Uniform(s, -0.78539816339744831, 0.78539816339744831));
    case 3:
      return static_cast<T>(Uniform(s, -10, 10));
    case 4:
      return static_cast<T>(Uniform(s, -1e4, 1e4));
    case 5:
      return static_cast<T>(Uniform(s, -0x1p20, 0x1p20));
    case 6:  // log-uniform magnitudes up to 2^20
      return static_cast<T>(sign * Exp2(Uniform(s, -4, 20)));
    case 7:  // beyond every threshold, up to the largest finite values
      return static_cast<T>(sign * Exp2(Uniform(s, 20, sizeof(T) == 4 ? 127.9 : 1023.9)));
    case 8:
    case 9: {  // next to k pi/2 or (k + 1/2) pi/2, k up to about 2^20 / (pi/2)
      const double e = Uniform(s, 0, 20);
      const long double k = std::floor(Exp2(e)) + ((r >> 5) & 1 ? 0.5L : 0.0L);
      const long double x = k * 1.57079632679489661923132169163975144L;
      const int ulps = static_cast<int>((r >> 8) % 33) - 16;
      return UlpsAway(static_cast<T>(sign * static_cast<double>(x)), ulps);
    }
    case 10: {  // next to a threshold
      const double edge = kEdges[(r >> 8) % (sizeof(kEdges) / sizeof(kEdges[0]))];
      const int ulps = static_cast<int>((r >> 16) % 17) - 8;
      return UlpsAway(static_cast<T>(sign * edge), ulps);
    }
    default:  // subnormals and zeros of both signs
      if ((r >> 5) & 1) return static_cast<T>(sign * 0.0);
      return FromBits<T>((Next(s) >> (sizeof(T) == 4 ? 41 : 12)) |
                         (((r >> 9) & 1) << (kBits - 1)));
  }
}

// Runs the export over n arguments in calls of varying length and hashes
// results, statuses and reports.
template <class T>
uint64_t Fingerprint(const qmtvm::ExportInfo& e, size_t n) {
  const std::vector<T> specials = Specials<T>();
  uint64_t s = 0x7216000ull + (sizeof(T) == 8 ? 1 : 0);
  std::vector<T> x(n), out1(n), out2(n);
  for (size_t i = 0; i < n;) {
    const unsigned region = static_cast<unsigned>(Next(s) % 12);
    const size_t run = std::min<size_t>(1 + Next(s) % 12, n - i);
    for (size_t k = 0; k < run; ++k) x[i + k] = Draw<T>(s, specials, region);
    i += run;
  }
  const bool two = e.destinations() == 2;
  Hash h;
  qmt::SetReportObserver(&HashReport, &h);
  size_t i = 0;
  for (size_t call = 0; i < n; ++call) {
    size_t len = call % 4 == 0 ? 1 + (call / 4) % 9 : 1 + (call * 37) % 1500;
    len = std::min(len, n - i);
    const int32_t status = qmtvm::Call(e, x.data() + i, nullptr, out1.data() + i,
                                       two ? out2.data() + i : nullptr, nullptr,
                                       static_cast<int32_t>(len));
    h.add(static_cast<uint32_t>(status));
    for (size_t k = i; k < i + len; ++k) {
      h.add(BitsOf(out1[k]));
      if (two) h.add(BitsOf(out2[k]));
    }
    i += len;
  }
  // In place over a quarter of the arguments: the destination (for SinCos
  // each one in turn) is the source array itself.
  const size_t quarter = n / 4;
  for (int inPlace = 0; inPlace < (two ? 2 : 1); ++inPlace) {
    std::vector<T> buf(x.begin(), x.begin() + quarter);
    i = 0;
    for (size_t call = 0; i < quarter; ++call) {
      const size_t len = std::min<size_t>(1 + (call * 53) % 700, quarter - i);
      T* d1 = inPlace == 0 ? buf.data() + i : out1.data() + i;
      T* d2 = two ? (inPlace == 1 ? buf.data() + i : out2.data() + i) : nullptr;
      const int32_t status =
          qmtvm::Call(e, buf.data() + i, nullptr, d1, d2, nullptr, static_cast<int32_t>(len));
      h.add(static_cast<uint32_t>(status));
      for (size_t k = i; k < i + len; ++k) {
        h.add(BitsOf(buf[k]));
        if (two) h.add(BitsOf(inPlace == 0 ? out2[k] : out1[k]));
      }
      i += len;
    }
  }
  qmt::SetReportObserver(nullptr, nullptr);
  return h.h;
}

const Recorded kRecorded[] = {
    {"qmtsSin_32f_A11", 0x256F8F0AA17FAB9Full},
    {"qmtsSin_32f_A21", 0x256F8F0AA17FAB9Full},
    {"qmtsSin_32f_A24", 0xC367FD04A612857Cull},
    {"qmtsCos_32f_A11", 0xE488AE4807F8D28Dull},
    {"qmtsCos_32f_A21", 0xE488AE4807F8D28Dull},
    {"qmtsCos_32f_A24", 0x9C11E879065D01BDull},
    {"qmtsSinCos_32f_A11", 0xBA5C7F42193B24DFull},
    {"qmtsSinCos_32f_A21", 0xBA5C7F42193B24DFull},
    {"qmtsSinCos_32f_A24", 0xE38B1360C35B6599ull},
    {"qmtsTan_32f_A11", 0x9EA218658B716268ull},
    {"qmtsTan_32f_A21", 0x9EA218658B716268ull},
    {"qmtsTan_32f_A24", 0x88ABD74932710820ull},
    {"qmtsSin_64f_A50", 0x7E63CDD82BD5A522ull},
    {"qmtsSin_64f_A53", 0x7E63CDD82BD5A522ull},
    {"qmtsCos_64f_A50", 0xB81F85B179819236ull},
    {"qmtsCos_64f_A53", 0xB81F85B179819236ull},
    {"qmtsSinCos_64f_A50", 0xDC6385762E17F45Cull},
    {"qmtsSinCos_64f_A53", 0xDC6385762E17F45Cull},
    {"qmtsTan_64f_A50", 0xB2DC73D5FE91E921ull},
    {"qmtsTan_64f_A53", 0xB2DC73D5FE91E921ull},
};

TEST(TrigFingerprint, EveryExportBitForBit) {
  const auto hashOf = [](const qmtvm::ExportInfo& e, size_t scale) {
    return e.single() ? Fingerprint<float>(e, 3000000 * scale)
                      : Fingerprint<double>(e, 2000000 * scale);
  };
  ExpectRecordedHashes(kRecorded, "QMTVM_TRIG_FINGERPRINT_SCALE", hashOf);
}

}  // namespace
