// Pieces of the fingerprint tests: a seeded generator, a hash over 64-bit
// words and the bit patterns of float and double values. A fingerprint test
// hashes an export's result bits, statuses and reports over millions of
// elements and compares the hash with the one recorded from a known build.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/report.h"
#include "qmtcore.h"
#include "registry.h"

namespace qmtvm::fingerprint {

inline uint64_t Next(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline double Uniform(uint64_t& s, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(Next(s) >> 11) * 0x1p-53);
}

// 2^t and log2 |x| for drawing arguments, in plain double arithmetic so
// that every build draws the same ones: a libm's results differ between
// builds (glibc's i386 functions and its x86-64 ones disagree in the last
// bit), and arguments drawn through them would make the same kernel give
// another hash on another build. They are accurate to a few ulps, which is
// all the drawing needs; what matters is that each step is one IEEE double
// operation (SSE2 on both builds, no contraction).

// x 2^n by factors of at most 2^1000 built from their bits: every product
// but the last is exact, so the result is rounded once.
inline double ScaleBy2(double x, int n) {
  while (n != 0) {
    const int k = n > 1000 ? 1000 : (n < -1000 ? -1000 : n);
    double p;
    const uint64_t b = static_cast<uint64_t>(1023 + k) << 52;
    std::memcpy(&p, &b, 8);
    x *= p;
    n -= k;
  }
  return x;
}

// 2^t = 2^n e^(f ln 2) with n = floor(t), f in [0, 1): the Taylor series of
// e^u, u = f ln 2 < 0.7, summed from its smallest term (the 24th is below
// 2^-80).
inline double Exp2(double t) {
  if (t != t) return t;
  if (t > 1100) return ScaleBy2(1.0, 1100);
  if (t < -1100) return 0.0;
  const double n = std::floor(t);
  const double u = (t - n) * 0.6931471805599453;
  double sum = 1.0;
  for (int k = 24; k >= 1; --k) sum = 1.0 + sum * u / k;
  return ScaleBy2(sum, static_cast<int>(n));
}

// log2 |x| = e + log2 m with |x| = m 2^e, m in [sqrt(1/2), sqrt(2)):
// log2 m = (2 / ln 2) atanh z, z = (m - 1) / (m + 1), |z| < 0.172, by the
// series z + z^3/3 + ... to z^31 (the next term is below 2^-80).
inline double Log2Abs(double x) {
  if (x != x) return x;
  uint64_t b;
  std::memcpy(&b, &x, 8);
  b &= ~(uint64_t{1} << 63);
  if (b == 0) return -ScaleBy2(1.0, 1100);  // -inf
  if (b >= 0x7FF0000000000000ull) return ScaleBy2(1.0, 1100);  // +inf
  int e = 0;
  if (b < 0x0010000000000000ull) {  // subnormal: scaled by 2^64 (exact)
    double y;
    std::memcpy(&y, &b, 8);
    y = ScaleBy2(y, 64);
    std::memcpy(&b, &y, 8);
    e = -64;
  }
  e += static_cast<int>(b >> 52) - 1023;
  b = (b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  double m;
  std::memcpy(&m, &b, 8);
  if (m > 1.4142135623730951) {
    m *= 0.5;
    e += 1;
  }
  const double z = (m - 1.0) / (m + 1.0);
  const double z2 = z * z;
  double sum = 0.0;
  for (int k = 31; k >= 3; k -= 2) sum = (sum + 1.0 / k) * z2;
  const double log2m = (z + z * sum) * 2.8853900817779268;  // 2 / ln 2
  return e + log2m;
}

// FNV-1a over 64-bit words, each word mixed first.
struct Hash {
  uint64_t h = 0xCBF29CE484222325ull;
  void add(uint64_t v) {
    uint64_t s = v;
    h = (h ^ Next(s)) * 0x100000001B3ull;
  }
};

template <class T>
uint64_t BitsOf(T v) {
  if constexpr (sizeof(T) == 4) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  } else {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return u;
  }
}

template <class T>
T FromBits(uint64_t b) {
  if constexpr (sizeof(T) == 4) {
    const uint32_t u = static_cast<uint32_t>(b);
    T v;
    std::memcpy(&v, &u, 4);
    return v;
  } else {
    T v;
    std::memcpy(&v, &b, 8);
    return v;
  }
}

// A drawn argument, carried by its bits. On i386 a float or double returned
// by value comes back on the x87 stack, and loading a signalling NaN there
// makes it quiet: a drawing function that one compiler keeps out of line
// would hand that build other arguments than the others get (the Windows
// build did, for Exp, Ln, Asin, Acos and the rounding functions in single
// precision and Pow in double). Drawing functions return a Drawn<T>; it
// becomes a T where it is stored.
template <class T>
struct Drawn {
  uint64_t bits;
  __attribute__((always_inline)) Drawn(T v) : bits(BitsOf(v)) {}
  __attribute__((always_inline)) operator T() const {
    T v;
    std::memcpy(&v, &bits, sizeof(T));
    return v;
  }
};

// Report observer (qmt::SetReportObserver) that adds each report's code,
// index and the four values it carries to the Hash passed as context.
inline void HashReport(const qmt::ErrorRecord& r, void* context) {
  Hash* h = static_cast<Hash*>(context);
  h->add(static_cast<uint32_t>(r.code));
  h->add(static_cast<uint32_t>(r.index));
  h->add(BitsOf(r.firstArg));
  h->add(BitsOf(r.secondArg));
  h->add(BitsOf(r.firstResult));
  h->add(BitsOf(r.secondResult));
}

// The exception flags a call leaves: x87 status word bits 0..5 (invalid,
// denormal, divide by zero, overflow, underflow, precision) and the same
// MXCSR bits. They are cleared before each call.
inline void ClearFlags() {
  asm volatile("fnclex");
  uint32_t m;
  asm volatile("stmxcsr %0" : "=m"(m));
  m &= ~0x3Fu;
  asm volatile("ldmxcsr %0" : : "m"(m));
}
inline uint64_t Flags() {
  uint16_t sw;
  uint32_t m;
  asm volatile("fnstsw %0" : "=m"(sw));
  asm volatile("stmxcsr %0" : "=m"(m));
  return (uint64_t{sw & 0x3Fu} << 8) | (m & 0x3Fu);
}

// Hashes an export of shape 1_1 over x on the calling thread: calls of
// every length 1..9 alternating with longer ones up to 1500, and of each
// call its status, the flags it leaves, the result bits and the reports in
// order.
template <class T>
uint64_t HashCalls(const ExportInfo& e, const std::vector<T>& x) {
  const size_t n = x.size();
  std::vector<T> out(n);
  Hash h;
  qmt::SetReportObserver(&HashReport, &h);
  size_t i = 0;
  for (size_t call = 0; i < n; ++call) {
    size_t len = call % 2 ? 1 + (call / 2) % 9 : 1 + (call * 37) % 1500;
    len = std::min(len, n - i);
    ClearFlags();
    const int32_t status = Call(e, x.data() + i, nullptr, out.data() + i, nullptr, nullptr,
                                static_cast<int32_t>(len));
    h.add(static_cast<uint32_t>(status));
    h.add(Flags());
    for (size_t k = i; k < i + len; ++k) h.add(BitsOf(out[k]));
    i += len;
  }
  qmt::SetReportObserver(nullptr, nullptr);
  return h.h;
}

struct Recorded {
  const char* name;
  uint64_t hash;
};

// Hashes every recorded export with hashOf(export, scale) on one thread (so
// that reports come in element order) and expects the recorded hash. With
// the environment variable scaleVariable set to k, the hashes are taken over
// k times as many elements and only printed: for comparing two builds over a
// larger sample. The hashes are printed in the table's form either way.
template <size_t N, class HashOf>
void ExpectRecordedHashes(const Recorded (&recorded)[N], const char* scaleVariable, HashOf hashOf) {
  const int32_t threads = qmtcoreGetNumThreads();
  qmtcoreSetNumThreads(1);
  const char* scaleText = std::getenv(scaleVariable);
  const size_t scale = scaleText ? std::strtoul(scaleText, nullptr, 10) : 1;
  for (const Recorded& r : recorded) {
    const ExportInfo* e = FindExport(r.name);
    ASSERT_NE(e, nullptr) << r.name;
    const uint64_t h = hashOf(*e, scale);
    std::printf("    {\"%s\", 0x%016llXull},\n", r.name, static_cast<unsigned long long>(h));
    if (scale == 1) {
      EXPECT_EQ(h, r.hash) << r.name;
    }
  }
  qmtcoreSetNumThreads(threads);
}

}  // namespace qmtvm::fingerprint
