/*
 * Runs tables of bit patterns through one export and checks the outcome with GoogleTest.
 * RunBitCases writes each case's inputs into raw byte arrays with Put, makes the call while a
 * ReportCapture gathers the reports, then reads the results back with Get and compares them
 * through Matches. It does this for each case alone, then for the table repeated in a single call,
 * whose expected status and reports are derived from the same cases.
 */
#include "directed.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/fpenv.h"

namespace qmtvm::test {

// The observer receives this object's address as its context, so the capture must stay alive and
// in place while registered. The destructor sets the observer to null and does not restore an
// earlier one, so captures should not overlap; RunBitCases ends one before it starts the next.
ReportCapture::ReportCapture() { qmt::SetReportObserver(&ReportCapture::Observe, this); }
ReportCapture::~ReportCapture() { qmt::SetReportObserver(nullptr, nullptr); }

void ReportCapture::Observe(const qmt::ErrorRecord& r, void* self) {
  auto* capture = static_cast<ReportCapture*>(self);
  std::lock_guard<std::mutex> lock(capture->mutex_);
  capture->records_.push_back(r);
}

std::vector<qmt::ErrorRecord> ReportCapture::records() const {
  // The caller gets a copy made under the lock, so it can walk the records without holding the
  // mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

void ReportCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

uint64_t Bits32(float x) { uint32_t u; std::memcpy(&u, &x, 4); return u; }
uint64_t Bits64(double x) { uint64_t u; std::memcpy(&u, &x, 8); return u; }

namespace {

bool IsNaN(uint64_t bits, bool single) {
  // With the sign bit masked off, an infinity equals the bound and every NaN lies above it:
  // 0xFFC00000 becomes 0x7FC00000 and passes, 0xFF800000 becomes 0x7F800000 and does not.
  if (single) return (bits & 0x7FFFFFFFu) > 0x7F800000u;
  return (bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

bool Matches(uint64_t got, uint64_t want, bool single) {
  // The wildcard has all 64 bits set, so no zero-extended float pattern equals it. As a double
  // pattern it is itself a NaN, so a case cannot demand exactly those bits.
  if (want == kAnyNaN) return IsNaN(got, single);
  return got == want;
}

std::string Hex(uint64_t v, bool single) {
  char buf[32];
  std::snprintf(buf, sizeof buf, single ? "0x%08llX" : "0x%016llX",
                static_cast<unsigned long long>(v));
  return buf;
}

// The elements as raw bytes of the export's type.
struct Arrays {
  // The vectors start zero-filled, so a destination element the call leaves unwritten reads back
  // as +0.
  explicit Arrays(size_t bytes) : a(bytes), b(bytes), d1(bytes), d2(bytes) {}
  std::vector<unsigned char> a, b, d1, d2;
};

void Put(std::vector<unsigned char>& v, size_t i, uint64_t bits, bool single) {
  if (single) {
    const uint32_t u = static_cast<uint32_t>(bits);
    std::memcpy(&v[i * 4], &u, 4);
  } else {
    std::memcpy(&v[i * 8], &bits, 8);
  }
}
uint64_t Get(const std::vector<unsigned char>& v, size_t i, bool single) {
  if (single) {
    uint32_t u;
    std::memcpy(&u, &v[i * 4], 4);
    return u;
  }
  uint64_t u;
  std::memcpy(&u, &v[i * 8], 8);
  return u;
}

}  // namespace

void RunBitCases(const std::string& exportName, const std::vector<BitCase>& cases) {
  const ExportInfo* e = FindExport(exportName);
  ASSERT_NE(e, nullptr) << exportName;
  ASSERT_FALSE(e->complex()) << "bit cases are for real exports";
  const bool single = e->single();
  const size_t size = e->elementSize();
  const uint16_t cw = qmt::ReadX87ControlWord();
  const uint32_t mxcsr = qmt::ReadMxcsr() & ~0x3Fu;  // flags may be raised

  // Each case alone.
  for (size_t k = 0; k < cases.size(); ++k) {
    const BitCase& c = cases[k];
    Arrays arr(size);
    Put(arr.a, 0, c.x, single);
    Put(arr.b, 0, c.y, single);
    ReportCapture capture;
    const int32_t status = Call(*e, arr.a.data(), arr.b.data(), arr.d1.data(), arr.d2.data(),
                                arr.b.data(), 1);
    const auto records = capture.records();
    const std::string where = exportName + " case " + std::to_string(k) + " x=" + Hex(c.x, single) +
                              (e->sources() == 2 || e->shape == Shape::S2_1_1 ? " y=" + Hex(c.y, single) : "");
    EXPECT_PRED3(Matches, Get(arr.d1, 0, single), c.want, single)
        << where << " got " << Hex(Get(arr.d1, 0, single), single) << " want " << Hex(c.want, single);
    if (e->destinations() == 2) {
      EXPECT_PRED3(Matches, Get(arr.d2, 0, single), c.want2, single)
          << where << " second result " << Hex(Get(arr.d2, 0, single), single) << " want "
          << Hex(c.want2, single);
    }
    EXPECT_EQ(status, c.status) << where;
    if (c.report) {
      // This has to be an ASSERT because records[0] is read next. Its failure returns from
      // RunBitCases, skipping the remaining cases and the combined call.
      ASSERT_EQ(records.size(), 1u) << where;
      EXPECT_EQ(records[0].code, c.report) << where;
      EXPECT_EQ(records[0].index, 0) << where;
    } else {
      // The message is evaluated only on failure, when there is at least one record, so records[0]
      // exists.
      EXPECT_TRUE(records.empty()) << where << ": unexpected report " << records[0].code;
    }
    EXPECT_EQ(qmt::ReadX87ControlWord(), cw) << where;
    EXPECT_EQ(qmt::ReadMxcsr() & ~0x3Fu, mxcsr) << where;
  }

  // All cases in one call, repeated so that every case meets every lane.
  // Shape 2_1_1 takes one exponent per call, so it stays one case a call.
  if (e->shape == Shape::S2_1_1 || cases.empty()) return;
  const size_t n = cases.size() * 5;
  Arrays arr(n * size);
  for (size_t i = 0; i < n; ++i) {
    Put(arr.a, i, cases[i % cases.size()].x, single);
    Put(arr.b, i, cases[i % cases.size()].y, single);
  }
  ReportCapture capture;
  const int32_t status = Call(*e, arr.a.data(), arr.b.data(), arr.d1.data(), arr.d2.data(), nullptr,
                              static_cast<int32_t>(n));
  int32_t lastReported = 0;
  std::vector<std::pair<int32_t, int32_t>> expectedReports;
  for (size_t i = 0; i < n; ++i) {
    const BitCase& c = cases[i % cases.size()];
    EXPECT_PRED3(Matches, Get(arr.d1, i, single), c.want, single)
        << exportName << " element " << i << " (case " << i % cases.size() << ") x=" << Hex(c.x, single)
        << " got " << Hex(Get(arr.d1, i, single), single) << " in a call of " << n;
    if (e->destinations() == 2) {
      EXPECT_PRED3(Matches, Get(arr.d2, i, single), c.want2, single)
          << exportName << " element " << i << " second result";
    }
    // A later zero does not clear an earlier code: statuses 3, 5, 0 repeated five times give an
    // expected status of 5.
    if (c.status) lastReported = c.status;
    if (c.report) expectedReports.emplace_back(static_cast<int32_t>(i), c.report);
  }
  EXPECT_EQ(status, lastReported) << exportName << ": status of the call of " << n;
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const auto& r : capture.records()) got.emplace_back(r.index, r.code);
  // The order of the reports counts as well as their content. If only case 1 of three reports, the
  // expected indexes are 1, 4, 7, 10, 13.
  EXPECT_EQ(got, expectedReports) << exportName << ": reports (index, code) of the call of " << n;
}

}  // namespace qmtvm::test
