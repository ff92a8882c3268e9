// The same bits on every build: each export of the table runs over one fixed
// set of arguments, and a hash of its result bits, call statuses and reports
// must equal the one recorded in tests/data/export_bits.txt. The file is
// shared by every build (x86-64, i386), so that a kernel whose results
// depend on the build (an intermediate kept in an x87 register instead of
// rounded to its type, a float returned through st(0), 64-bit integer code
// split differently) shows as a hash that differs from the recorded one.
//
// The arguments: every special value (zeros, infinities, quiet and
// signalling NaNs of both signs, the smallest normal and subnormal, the
// largest finite, 1, 1/2, 2, epsilon) against each other in the two-source
// and complex shapes; ordinary values (uniform in [-10, 10], log-uniform
// magnitudes over the whole range, arbitrary bit patterns); calls of
// lengths 1 to 9 and a few hundred on one thread, so that reports come in
// element order; and one long call on the default thread count, which
// splits it where the processor allows (its results, and only whether its
// status is a warning: the order of reports and of the chunks' status
// stores across threads is not fixed). Powx-style exports run
// with a handful of scalar exponents, among them the special values.
//
// With QMTVM_EXPORT_BITS_WRITE=1 the test writes the file afresh from this
// build (after a deliberate change of results; check on every build).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fingerprint.h"
#include "qmtcore.h"
#include "registry.h"
#include "frame/report.h"

namespace {

using namespace qmtvm::fingerprint;

const char kFile[] = QMTVM_SOURCE_DIR "/tests/data/export_bits.txt";

template <class S>
std::vector<S> SpecialValues() {
  using L = std::numeric_limits<S>;
  const S v[] = {S(0),         L::infinity(), L::quiet_NaN(), L::signaling_NaN(), L::min(),
                 L::denorm_min(), L::max(),   S(1),           S(0.5),             S(2),
                 L::epsilon(), S(3)};
  std::vector<S> out;
  for (S x : v) {
    out.push_back(x);
    out.push_back(-x);
  }
  return out;
}

template <class S>
Drawn<S> Ordinary(uint64_t& s) {
  const uint64_t r = Next(s);
  switch (r % 4) {
    case 0:
      return static_cast<S>(Uniform(s, -10, 10));
    case 1:
    case 2: {
      // Log-uniform over the whole range, built from its bits (a libm
      // exp2 differs between builds): any biased exponent below the
      // infinities' (0: subnormal), any significand.
      constexpr int kFraction = sizeof(S) == 4 ? 23 : 52;
      constexpr uint64_t kExponents = sizeof(S) == 4 ? 255 : 2047;
      const uint64_t bits = ((Next(s) % kExponents) << kFraction) |
                            (Next(s) & ((uint64_t{1} << kFraction) - 1)) |
                            (uint64_t{(r >> 3) & 1} << (kFraction + (sizeof(S) == 4 ? 8 : 11)));
      return FromBits<S>(bits);
    }
    default:
      return FromBits<S>(Next(s) >> (sizeof(S) == 4 ? 32 : 0));
  }
}

// The parts of n elements of the export's type: specials against each
// other first (as (re, im) pairs for complex types, as (first, second)
// across the two sources), then ordinary values.
template <class S>
void FillSources(bool complex, uint64_t seed, std::vector<S>& a, std::vector<S>& b, size_t n) {
  const size_t parts = complex ? 2 : 1;
  a.assign(n * parts, S(0));
  b.assign(n * parts, S(0));
  const std::vector<S> sp = SpecialValues<S>();
  const size_t m = sp.size();
  uint64_t s = seed;
  for (size_t i = 0; i < n; ++i) {
    for (size_t p = 0; p < parts; ++p) {
      const size_t k = i * parts + p;
      if (i < m * m) {
        // Element i pairs special i / m with special i % m: across the parts
        // of a complex element, and across the two sources of a real one.
        a[k] = complex ? (p == 0 ? sp[i / m] : sp[i % m]) : sp[i / m];
        b[k] = complex ? (p == 0 ? sp[(i + 7) % m] : sp[(i / m + 5) % m]) : sp[i % m];
      } else if (i < 2 * m * m) {
        a[k] = (i + p) % 3 == 0 ? Drawn<S>(sp[(i * 7 + p) % m]) : Ordinary<S>(s);
        b[k] = (i + p) % 3 == 1 ? Drawn<S>(sp[(i * 5 + p) % m]) : Ordinary<S>(s);
      } else {
        a[k] = Ordinary<S>(s);
        b[k] = Ordinary<S>(s);
      }
    }
  }
}

template <class S>
void AddBits(Hash& h, const std::vector<S>& v, size_t from, size_t count) {
  for (size_t k = from; k < from + count; ++k) h.add(BitsOf(v[k]));
}

template <class S>
uint64_t ExportHash(const qmtvm::ExportInfo& e) {
  const size_t parts = e.complex() ? 2 : 1;
  const bool two = e.sources() == 2;
  const bool pair = e.destinations() == 2;
  const bool scalar = e.shape == qmtvm::Shape::S2_1_1;
  const size_t kShort = 6000;
  std::vector<S> a, b;
  FillSources<S>(e.complex(), 0xB175 + parts, a, b, kShort);
  std::vector<S> x(kShort * parts), y(kShort * parts);

  // The scalar exponents of the 2_1_1 shape (a complex one's parts from the
  // same list); one pass with the scalar zero for every other shape.
  std::vector<S> scalars = {S(0)};
  if (scalar) {
    scalars = {S(2), S(0.5), S(-1.5), S(3), S(-2), S(1) / S(3), S(0),
               std::numeric_limits<S>::infinity(), std::numeric_limits<S>::quiet_NaN()};
  }

  Hash h;
  const int32_t threads = qmtcoreGetNumThreads();
  qmtcoreSetNumThreads(1);
  qmt::SetReportObserver(&HashReport, &h);
  for (size_t si = 0; si < scalars.size(); ++si) {
    const S exponent[2] = {scalars[si], scalars[(si + 3) % scalars.size()]};
    size_t i = 0;
    for (size_t call = 0; i < kShort; ++call) {
      const size_t len = std::min(call % 3 == 0 ? 1 + call % 9 : 1 + (call * 41) % 400, kShort - i);
      const size_t o = i * parts;
      const int32_t status = qmtvm::Call(e, a.data() + o, two ? b.data() + o : nullptr,
                                         x.data() + o, pair ? y.data() + o : nullptr,
                                         scalar ? exponent : nullptr, static_cast<int32_t>(len));
      h.add(static_cast<uint32_t>(status));
      AddBits(h, x, o, len * parts);
      if (pair) AddBits(h, y, o, len * parts);
      i += len;
    }
  }
  qmt::SetReportObserver(nullptr, nullptr);
  qmtcoreSetNumThreads(threads);

  // One long call on the default thread count.
  const size_t kLong = 120000;
  FillSources<S>(e.complex(), 0x10A6 + parts, a, b, kLong);
  x.assign(kLong * parts, S(0));
  y.assign(kLong * parts, S(0));
  const S exponent[2] = {S(2.5), S(-0.75)};
  const int32_t status = qmtvm::Call(e, a.data(), two ? b.data() : nullptr, x.data(),
                                     pair ? y.data() : nullptr, scalar ? exponent : nullptr,
                                     static_cast<int32_t>(kLong));
  // The chunks' warnings meet in one status by plain stores: which one
  // a split call returns depends on which thread stores last.
  h.add(status == 0 ? 0u : 1u);
  AddBits(h, x, 0, kLong * parts);
  if (pair) AddBits(h, y, 0, kLong * parts);
  asm volatile("fnclex");
  return h.h;
}

uint64_t HashOf(const qmtvm::ExportInfo& e) {
  return e.single() ? ExportHash<float>(e) : ExportHash<double>(e);
}

std::map<std::string, std::string> ReadRecorded() {
  std::map<std::string, std::string> recorded;
  std::ifstream in(kFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hash;
    if (fields >> name >> hash) recorded[name] = hash;
  }
  return recorded;
}

std::string HexOf(uint64_t h) {
  char text[24];
  std::snprintf(text, sizeof(text), "%016llX", static_cast<unsigned long long>(h));
  return text;
}

TEST(ExportBits, EveryExportAsRecorded) {
  const std::map<std::string, std::string> recorded = ReadRecorded();
  const bool write = std::getenv("QMTVM_EXPORT_BITS_WRITE") != nullptr;
  std::ostringstream file;
  file << "# Hash of every export's results, statuses and reports over the arguments of\n"
          "# tests/export_bits_test.cpp; the same on every build.\n";
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const std::string h = HexOf(HashOf(e));
    file << e.name << ' ' << h << '\n';
    if (write) continue;
    const auto it = recorded.find(e.name);
    if (it == recorded.end()) {
      ADD_FAILURE() << e.name << " has no line in " << kFile << "; this build gives:\n"
                    << e.name << ' ' << h;
    } else {
      EXPECT_EQ(it->second, h) << e.name;
    }
  }
  if (write) {
    std::ofstream(kFile) << file.str();
    std::printf("wrote %s\n", kFile);
  }
}

// Every line of the file names an export: a renamed or removed export
// leaves no stale hash behind.
TEST(ExportBits, EveryRecordedNameIsAnExport) {
  if (std::getenv("QMTVM_EXPORT_BITS_WRITE")) GTEST_SKIP() << "writing the file";
  for (const auto& [name, hash] : ReadRecorded()) {
    EXPECT_NE(qmtvm::FindExport(name), nullptr) << name << " (" << hash << ")";
  }
}

}  // namespace
