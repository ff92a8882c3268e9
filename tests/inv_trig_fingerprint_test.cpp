// Asin, Acos, Atan and Atan2: a bit-exact fingerprint of every export over a
// few million elements from every region of the argument range. Each
// export's result bits, call statuses and reports (code, index and the
// values the record carries) are hashed; the hash must equal the recorded
// one, so that a change of how a kernel is expressed provably leaves every
// result, status and report as it was. A deliberate change of results must
// record the new hashes (the test prints them).
//
// Arguments come in runs of one to a dozen from one region, so that most
// blocks lie in one region while run boundaries still mix regions inside
// blocks: any bit pattern; special values; [-1, 1] and next to +-1/2 and
// +-1; the reduction bounds and centres of the Atan kernels and their
// neighbours; [-10, 10]; log-uniform magnitudes over the whole range;
// subnormals and zeros of both signs. Atan2 draws both sources so, with
// a quarter of its pairs sharing one magnitude (ratios near 1). Calls have
// lengths 1..9 and up to 1500; a quarter of the arguments are run again in
// place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fingerprint.h"
#include "registry.h"
#include "frame/report.h"

namespace {

using namespace qmtvm::fingerprint;

template <class T>
Drawn<T> UlpsAway(T v, int k) {
  const uint64_t b = BitsOf(v);
  const uint64_t sign = b & (uint64_t{1} << (sizeof(T) * 8 - 1));
  const int64_t mag = static_cast<int64_t>(b & ~sign) + k;
  return FromBits<T>(sign | static_cast<uint64_t>(mag < 0 ? 0 : mag));
}

const double kEdges[] = {0.5,    1.0,      0.4375, 0.53125, 0.6875, 0.72, 1.1875, 1.375,
                         1.5,    2.29,     2.4375, 2.6875,  0.375,  0.5625, 1.625, 0.890625,
                         0x1p-27, 0x1p-12, 3.4028234663852886e38};

template <class T>
Drawn<T> Draw(uint64_t& s, unsigned region) {
  using L = std::numeric_limits<T>;
  const uint64_t r = Next(s);
  const double sign = (r >> 4) & 1 ? -1.0 : 1.0;
  constexpr int kBits = sizeof(T) == 4 ? 32 : 64;
  switch (region) {
    case 0:
      return FromBits<T>(Next(s) >> (64 - kBits));
    case 1: {
      const T v[] = {T(0), T(1), T(0.5), L::infinity(), L::quiet_NaN(), L::signaling_NaN(),
                     L::min(), L::denorm_min(), L::max(), L::epsilon(), T(2)};
      return static_cast<T>(sign) * v[(r >> 8) % (sizeof(v) / sizeof(v[0]))];
    }
    case 2:
    case 3:
      return static_cast<T>(Uniform(s, -1, 1));
    case 4:
    case 5: {
      const double edge = kEdges[(r >> 8) % (sizeof(kEdges) / sizeof(kEdges[0]))];
      const int ulps = static_cast<int>((r >> 16) % 17) - 8;
      return UlpsAway(static_cast<T>(sign * edge), ulps);
    }
    case 6:
      return static_cast<T>(Uniform(s, -10, 10));
    case 7:
    case 8:
      return static_cast<T>(sign * Exp2(Uniform(s, sizeof(T) == 4 ? -149 : -1074,
                                                    sizeof(T) == 4 ? 127.9 : 1023.9)));
    default:
      if ((r >> 5) & 1) return static_cast<T>(sign * 0.0);
      return FromBits<T>((Next(s) >> (sizeof(T) == 4 ? 41 : 12)) | (((r >> 9) & 1) << (kBits - 1)));
  }
}

template <class T>
uint64_t Fingerprint(const qmtvm::ExportInfo& e, size_t n) {
  uint64_t s = 0x1A7A2000ull + (sizeof(T) == 8 ? 1 : 0) + (e.sources() == 2 ? 2 : 0);
  std::vector<T> x(n), y(n), out(n);
  for (size_t i = 0; i < n;) {
    const unsigned region = static_cast<unsigned>(Next(s) % 10);
    const size_t run = std::min<size_t>(1 + Next(s) % 12, n - i);
    for (size_t k = 0; k < run; ++k) {
      x[i + k] = Draw<T>(s, region);
      y[i + k] = Draw<T>(s, (region + Next(s) % 3) % 10);
      if (Next(s) % 4 == 0) y[i + k] = UlpsAway(x[i + k], static_cast<int>(Next(s) % 9) - 4);
    }
    i += run;
  }
  const bool two = e.sources() == 2;
  Hash h;
  qmt::SetReportObserver(&HashReport, &h);
  size_t i = 0;
  for (size_t call = 0; i < n; ++call) {
    size_t len = call % 4 == 0 ? 1 + (call / 4) % 9 : 1 + (call * 37) % 1500;
    len = std::min(len, n - i);
    const int32_t status = qmtvm::Call(e, x.data() + i, two ? y.data() + i : nullptr,
                                       out.data() + i, nullptr, nullptr, static_cast<int32_t>(len));
    h.add(static_cast<uint32_t>(status));
    for (size_t k = i; k < i + len; ++k) h.add(BitsOf(out[k]));
    i += len;
  }
  // In place over a quarter of the arguments.
  const size_t quarter = n / 4;
  std::vector<T> buf(x.begin(), x.begin() + quarter);
  i = 0;
  for (size_t call = 0; i < quarter; ++call) {
    const size_t len = std::min<size_t>(1 + (call * 53) % 700, quarter - i);
    const int32_t status = qmtvm::Call(e, buf.data() + i, two ? y.data() + i : nullptr,
                                       buf.data() + i, nullptr, nullptr, static_cast<int32_t>(len));
    h.add(static_cast<uint32_t>(status));
    for (size_t k = i; k < i + len; ++k) h.add(BitsOf(buf[k]));
    i += len;
  }
  qmt::SetReportObserver(nullptr, nullptr);
  asm volatile("fnclex");
  return h.h;
}

const Recorded kRecorded[] = {
    {"qmtsAcos_32f_A11", 0xD126AE10CCF0186Eull},
    {"qmtsAcos_32f_A21", 0xD126AE10CCF0186Eull},
    {"qmtsAcos_32f_A24", 0xB9881335EEB5C20Eull},
    {"qmtsAcos_64f_A50", 0x43DE87913E0423F7ull},
    {"qmtsAcos_64f_A53", 0x43DE87913E0423F7ull},
    {"qmtsAsin_32f_A11", 0x7634FD70617239F8ull},
    {"qmtsAsin_32f_A21", 0x7634FD70617239F8ull},
    {"qmtsAsin_32f_A24", 0xD49B9431CD7345BFull},
    {"qmtsAsin_64f_A50", 0xD285F7A3CEA5A066ull},
    {"qmtsAsin_64f_A53", 0xD285F7A3CEA5A066ull},
    {"qmtsAtan_32f_A11", 0x556A764F7FE36909ull},
    {"qmtsAtan_32f_A21", 0x556A764F7FE36909ull},
    {"qmtsAtan_32f_A24", 0x957B9218ECCE8654ull},
    {"qmtsAtan_64f_A50", 0xEF4FA5BF895E2D30ull},
    {"qmtsAtan_64f_A53", 0xEF4FA5BF895E2D30ull},
    {"qmtsAtan2_32f_A11", 0x4754A118F10888FBull},
    {"qmtsAtan2_32f_A21", 0x4754A118F10888FBull},
    {"qmtsAtan2_32f_A24", 0x1EF27004DF5F8037ull},
    {"qmtsAtan2_64f_A50", 0x0DB252E8F9D051F6ull},
    {"qmtsAtan2_64f_A53", 0x0DB252E8F9D051F6ull},
};

TEST(InvTrigFingerprint, EveryExportBitForBit) {
  const auto hashOf = [](const qmtvm::ExportInfo& e, size_t scale) {
    return e.single() ? Fingerprint<float>(e, 2000000 * scale)
                      : Fingerprint<double>(e, 1000000 * scale);
  };
  ExpectRecordedHashes(kRecorded, "QMTVM_INV_TRIG_FINGERPRINT_SCALE", hashOf);
}

}  // namespace
