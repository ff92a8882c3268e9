// Accuracy against MPFR, driven by tests/data/ulp_max.txt: one line per
// export and interval with the largest error measured there (fixed seed).
// A measurement above its line fails; every export that has a reference
// must have a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "float_oracle.h"
#include "reference.h"
#include "registry.h"
#include "ulp_max.h"

namespace {

using UlpLine = qmtvm::test::UlpLimit;
using qmtvm::test::ReadUlpLimits;

// The samples of a line depend on its export and interval only, not on
// where the line stands in the file.
uint64_t SeedOf(const UlpLine& l) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001B3ull;
  };
  mix(l.exportName.data(), l.exportName.size());
  mix(&l.lo, sizeof l.lo);
  mix(&l.hi, sizeof l.hi);
  return h;
}

class Accuracy : public ::testing::TestWithParam<UlpLine> {};

TEST_P(Accuracy, WithinTheRecordedMaximum) {
  const UlpLine& l = GetParam();
  ASSERT_GE(l.maxUlp, 0) << "ulp_max.txt line " << l.lineNumber << " is malformed";
  const qmtvm::ExportInfo* e = qmtvm::FindExport(l.exportName);
  ASSERT_NE(e, nullptr) << "ulp_max.txt line " << l.lineNumber << ": no export " << l.exportName;
  qmtvm::CheckOptions o;
  o.count = e->single() ? 200000 : 100000;
  if (e->complex()) {
    const qmtvm::ComplexReference* ref = qmtvm::FindComplexReference(e->function);
    if (ref && ref->testCount) o.count = ref->testCount;
  }
  if (!l.defaultRange) {
    o.lo = l.lo;
    o.hi = l.hi;
  }
  o.seed = SeedOf(l);
  qmtvm::CheckResult r;
  ASSERT_TRUE(qmtvm::CheckExport(*e, o, &r)) << l.exportName << " has no reference";
  std::ostringstream measured;
  measured.precision(4);
  measured << std::fixed << r.maxUlp << " ulp max, " << r.meanUlp() << " mean, "
           << 100.0 * static_cast<double>(r.correctlyRounded) / static_cast<double>(r.count)
           << "% correctly rounded; worst at " << std::hexfloat << r.worstX1 << " got "
           << r.worstGot << " want " << r.worstWant;
  RecordProperty("measured", measured.str());
  std::printf("%s [%s]: %s\n", l.exportName.c_str(),
              l.defaultRange ? "default range" : (std::to_string(l.lo) + ", " + std::to_string(l.hi)).c_str(),
              measured.str().c_str());
  EXPECT_LE(r.maxUlp, l.maxUlp) << l.exportName << ": " << measured.str();
}

INSTANTIATE_TEST_SUITE_P(UlpMax, Accuracy, ::testing::ValuesIn(ReadUlpLimits()),
                         [](const ::testing::TestParamInfo<UlpLine>& info) {
                           return info.param.exportName + "_line" + std::to_string(info.param.lineNumber);
                         });

// The double oracle that the checks of the 32f exports use must measure
// what MPFR alone measures: the same correctly rounded results and the same
// maximum to far below the printed digits, for every function it serves.
TEST(FloatOracle, MeasuresWhatMpfrMeasures) {
  std::vector<std::string> seen;
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    if (e.type != qmtvm::Type::F32 || !qmtvm::FindFloatOracle(e.function)) continue;
    if (std::find(seen.begin(), seen.end(), e.function) != seen.end()) continue;
    seen.push_back(e.function);
    qmtvm::CheckOptions o;
    o.count = 4000;
    qmtvm::CheckResult fast, mpfr;
    ASSERT_TRUE(qmtvm::CheckExport(e, o, &fast)) << e.name;
    o.fastOracle = false;
    ASSERT_TRUE(qmtvm::CheckExport(e, o, &mpfr)) << e.name;
    EXPECT_EQ(fast.correctlyRounded, mpfr.correctlyRounded) << e.name;
    EXPECT_NEAR(fast.maxUlp, mpfr.maxUlp, 1e-6) << e.name;
    EXPECT_NEAR(fast.meanUlp(), mpfr.meanUlp(), 1e-6) << e.name;
  }
  EXPECT_GE(seen.size(), 30u) << "the oracle serves most float functions";
}

TEST(AccuracyCoverage, EveryExportWithAReferenceHasALine) {
  const std::vector<UlpLine> lines = ReadUlpLimits();
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const bool hasReference =
        e.complex() ? qmtvm::FindComplexReference(e.function) != nullptr : qmtvm::FindReference(e.function) != nullptr;
    if (!hasReference) continue;
    bool found = false;
    for (const UlpLine& l : lines) found = found || l.exportName == e.name;
    EXPECT_TRUE(found) << e.name << " has a reference but no line in tests/data/ulp_max.txt";
  }
}

}  // namespace
