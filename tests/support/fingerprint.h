// Pieces of the fingerprint tests: a seeded generator, a hash over 64-bit
// words and the bit patterns of float and double values. A fingerprint test
// hashes an export's result bits, statuses and reports over millions of
// elements and compares the hash with the one recorded from a known build.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
