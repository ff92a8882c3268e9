// What the README promises about calls, checked for every export of the
// table: a destination may be its source (and a two-source call may write
// over either source) with the same bits as into another array.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reference.h"
#include "registry.h"

namespace {

using qmtvm::ExportInfo;
using qmtvm::Shape;

// Components (floats or doubles) of n elements from the export's check
// range, as raw bytes.
std::vector<unsigned char> Inputs(const ExportInfo& e, int n, uint64_t seed) {
  double lo = -2, hi = 2;
  if (const qmtvm::Reference* r = qmtvm::FindReference(e.function)) {
    lo = e.single() ? r->lo32 : r->lo64;
    hi = e.single() ? r->hi32 : r->hi64;
  } else if (const qmtvm::ComplexReference* c = qmtvm::FindComplexReference(e.function)) {
    lo = e.single() ? c->lo32 : c->lo64;
    hi = e.single() ? c->hi32 : c->hi64;
  }
  const int parts = e.complex() ? 2 : 1;
  std::vector<unsigned char> bytes(static_cast<size_t>(n) * e.elementSize());
  for (int i = 0; i < n * parts; ++i) {
    const double x = qmtvm::SampleInput(seed, lo, hi, e.single());
    if (e.single()) {
      const float f = static_cast<float>(x);
      std::memcpy(&bytes[static_cast<size_t>(i) * 4], &f, 4);
    } else {
      std::memcpy(&bytes[static_cast<size_t>(i) * 8], &x, 8);
    }
  }
  return bytes;
}

TEST(Readme, EveryExportRunsInPlaceWithTheSameBits) {
  constexpr int kLen = 203;  // blocks and a tail
  for (const ExportInfo& e : qmtvm::Exports()) {
    SCOPED_TRACE(e.name);
    const std::vector<unsigned char> a = Inputs(e, kLen, 0xA1), b = Inputs(e, kLen, 0xB2);
    const size_t bytes = a.size();
    std::vector<unsigned char> d1(bytes), d2(bytes);
    const int32_t status = Call(e, a.data(), b.data(), d1.data(), d2.data(), b.data(), kLen);
    // In place on the (first) source; for two destinations the first one.
    std::vector<unsigned char> x = a, y(bytes);
    EXPECT_EQ(Call(e, x.data(), b.data(), x.data(), y.data(), b.data(), kLen), status);
    EXPECT_EQ(std::memcmp(x.data(), d1.data(), bytes), 0) << "in place on the source";
    if (e.destinations() == 2) {
      EXPECT_EQ(std::memcmp(y.data(), d2.data(), bytes), 0) << "second result beside an in-place call";
      std::vector<unsigned char> z = a, w(bytes);
      EXPECT_EQ(Call(e, z.data(), nullptr, w.data(), z.data(), nullptr, kLen), status);
      EXPECT_EQ(std::memcmp(z.data(), d2.data(), bytes), 0) << "second destination on the source";
      EXPECT_EQ(std::memcmp(w.data(), d1.data(), bytes), 0);
    }
    if (e.sources() == 2) {
      std::vector<unsigned char> v = b;
      EXPECT_EQ(Call(e, a.data(), v.data(), v.data(), nullptr, nullptr, kLen), status);
      EXPECT_EQ(std::memcmp(v.data(), d1.data(), bytes), 0) << "in place on the second source";
    }
  }
}

}  // namespace
