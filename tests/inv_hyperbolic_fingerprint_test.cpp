// Acosh, Asinh and Atanh: a bit-exact fingerprint of every export over a
// few million elements from every region of each kernel (the series bounds
// of the double kernels, the near-one series of Acosh, the tiny bounds of
// the float scalar path, the poles and the domain ends, subnormals, the
// largest values, special values) in calls of every short length (pairs,
// blocks and tails) and of longer ones, across the double kernels' batch
// ends. Each export's result bits, call statuses, the exception flags each
// call leaves and its reports are hashed; the hash must equal the recorded
// one. A change of how the kernels are expressed (scheduling, memory
// traffic, branch structure) must leave every result, status, flag and
// report as it was; a deliberate change of results records the new hashes
// (the test prints them).
//
// The float four-lane path takes its reciprocal from the processor's
// estimate, which differs between processor models; its results would tie
// the hash to one model. The float arguments that lie inside a four-lane
// range are therefore moved just outside it (so every block takes the
// scalar path, whose arithmetic is plain IEEE double), and the four-lane
// path is checked against MPFR in inv_hyperbolic_test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fingerprint.h"
#include "frame/report.h"
#include "registry.h"

namespace {

using namespace qmtvm::fingerprint;

template <class T>
std::vector<T> Specials() {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {0, 1, 2, 0.5, 0.75, 4, 1.0004f, 1.00048828125, 0x1p-9f, 0x1p-10f, 0x1p-27f,
                      0x1p-28f, 0.77f, 0.99999994f, 9.99999998e18f, 2e19f};
  const T more[] = {L::infinity(), L::quiet_NaN(), L::signaling_NaN(), L::min(), L::denorm_min(),
                    L::max(), L::epsilon(), std::nextafter(T(1), T(0)), std::nextafter(T(1), T(2)),
                    std::nextafter(L::min(), T(0))};
  v.insert(v.end(), std::begin(more), std::end(more));
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0x7FC12345ull : 0x7FF8000012345678ull));  // payload
  v.push_back(FromBits<T>(sizeof(T) == 4 ? 0xFF812345ull : 0xFFF0000012345678ull));  // negative sNaN
  return v;
}

// Patterns where a kernel changes its path; draws land a few ulps either
// side.
template <class T>
std::vector<uint64_t> Edges() {
  if constexpr (sizeof(T) == 4) {
    return {0x3F800000, 0x32000000, 0x31800000, 0x40800000, 0x3F451EB8, 0x3F7FFFFF, 0x5F0AC723};
  } else {
    return {0x3FF0000000000000, 0x3FF0020000000000, 0x3F60000000000000, 0x3F50000000000000,
            0x7FEFFFFFFFFFFFFF, 0x5FE0000000000000};
  }
}

template <class T>
Drawn<T> Draw(uint64_t& s, const std::vector<T>& specials, const std::vector<uint64_t>& edges) {
  const uint64_t r = Next(s);
  const double sign = (r >> 8) & 1 ? -1 : 1;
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
    case 6:  // log-uniform from 2^-40 to 2^4: series, first table rows, near one
      return static_cast<T>(sign * Exp2(Uniform(s, -40, 4)));
    case 7:  // just above one (Acosh's series and its switch)
      return static_cast<T>(1 + Exp2(Uniform(s, -30, -8)));
    case 8:
    case 9:  // the Atanh domain
      return static_cast<T>(Uniform(s, -1, 1));
    case 10:  // next to +-1
      return static_cast<T>(sign * (1 - Exp2(Uniform(s, -53, -1))));
    default:  // log-uniform over the whole range
      return static_cast<T>(sign * Exp2(Uniform(s, 0, sizeof(T) == 4 ? 127.9 : 1023.9)));
  }
}

// A float inside a four-lane range moved to the nearest pattern outside it
// (the bound itself).
float OutsideFourLanes(const std::string& fn, float x) {
  uint32_t b = static_cast<uint32_t>(BitsOf(x));
  const uint32_t sign = b & 0x80000000u, a = b & 0x7FFFFFFFu;
  if (fn == "Atanh") {
    if (a > 0x3F451EB8u && a < 0x3F7FFFFFu) b = sign | (a - 0x3F451EB8u < 0x3F7FFFFFu - a ? 0x3F451EB8u : 0x3F7FFFFFu);
  } else if (fn == "Asinh" || !sign) {
    if (a > 0x40800000u && a < 0x7F800000u) b = sign | 0x40800000u;
  }
  return FromBits<float>(b);
}

template <class T>
std::vector<T> Arguments(const std::string& fn, size_t n) {
  const std::vector<T> specials = Specials<T>();
  const std::vector<uint64_t> edges = Edges<T>();
  uint64_t s = 0x5C1100ull + (sizeof(T) == 8 ? 1 : 0);
  std::vector<T> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = Draw<T>(s, specials, edges);
    if constexpr (sizeof(T) == 4) x[i] = OutsideFourLanes(fn, x[i]);
  }
  return x;
}

// Calls of every length 1..9 often, and longer ones (past the double
// kernels' 128-element batches); results, statuses, flags and reports
// hashed.
template <class T>
uint64_t Fingerprint(const qmtvm::ExportInfo& e, size_t n) {
  const std::vector<T> x = Arguments<T>(e.function, n);
  // One call first, so that the export's cached threshold is computed
  // before the hash starts (its arithmetic leaves flags of its own, and only
  // in the first call of the process).
  T first;
  qmtvm::Call(e, x.data(), nullptr, &first, nullptr, nullptr, 1);
  return HashCalls(e, x);
}

const Recorded kRecorded[] = {
    {"qmtsAcosh_32f_A11", 0x204BA878AE064E90ull},
    {"qmtsAcosh_32f_A21", 0x204BA878AE064E90ull},
    {"qmtsAcosh_32f_A24", 0x204BA878AE064E90ull},
    {"qmtsAcosh_64f_A50", 0x3DEB1D59223A9B4Aull},
    {"qmtsAcosh_64f_A53", 0x3DEB1D59223A9B4Aull},
    {"qmtsAsinh_32f_A11", 0xEA44BBCD539C596Dull},
    {"qmtsAsinh_32f_A21", 0xEA44BBCD539C596Dull},
    {"qmtsAsinh_32f_A24", 0xEA44BBCD539C596Dull},
    {"qmtsAsinh_64f_A50", 0xCFB98C1E36BF31E7ull},
    {"qmtsAsinh_64f_A53", 0xCFB98C1E36BF31E7ull},
    {"qmtsAtanh_32f_A11", 0x8BC60911A0703017ull},
    {"qmtsAtanh_32f_A21", 0x8BC60911A0703017ull},
    {"qmtsAtanh_32f_A24", 0x8BC60911A0703017ull},
    {"qmtsAtanh_64f_A50", 0xB3BFEDE20E0A2A60ull},
    {"qmtsAtanh_64f_A53", 0xB3BFEDE20E0A2A60ull},
};

TEST(InvHyperbolicFingerprint, EveryExportBitForBit) {
  const auto hashOf = [](const qmtvm::ExportInfo& e, size_t scale) {
    return e.single() ? Fingerprint<float>(e, 3000000 * scale)
                      : Fingerprint<double>(e, 2000000 * scale);
  };
  ExpectRecordedHashes(kRecorded, "QMTVM_INV_HYPERBOLIC_FINGERPRINT_SCALE", hashOf);
}

}  // namespace
