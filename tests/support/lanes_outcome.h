// Pieces of the tests that compare a double kernel's lanes with its x87
// steps through the exports: the outcome of a sequence of calls (result
// bits, and per call its status, both units' exception flags and its
// reports), run with the lanes allowed or forced off, and the comparison of
// two outcomes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "directed.h"
#include "fingerprint.h"
#include "frame/fpenv.h"
#include "frame/report.h"
#include "registry.h"

namespace qmtvm::lanes {

struct Report {
  int32_t code, index;
  bool operator==(const Report& o) const { return code == o.code && index == o.index; }
};

// Everything a sequence of calls leaves: results, and per call its status,
// its exception flags (x87 status word and MXCSR) and its reports.
struct Outcome {
  std::vector<uint64_t> y;
  std::vector<int32_t> statuses;
  std::vector<uint64_t> flags;
  std::vector<Report> reports;
};

// A call over x[at .. at + len).
struct Call {
  int32_t at, len;
};

// The calls of a one-source export, with forceX87(true) in force when x87
// is set (the kernel's own test seam), each from cleared flags, or with
// MXCSR's inexact flag set first.
inline Outcome RunCalls(void (*forceX87)(bool), const qmtvm::ExportInfo& e, bool x87,
                        const std::vector<double>& x, const std::vector<Call>& calls,
                        bool mxcsrInexactBefore = false) {
  forceX87(x87);
  Outcome o;
  std::vector<double> y(x.size(), 0.0);
  qmtvm::test::ReportCapture capture;
  for (const Call& c : calls) {
    qmtvm::fingerprint::ClearFlags();
    if (mxcsrInexactBefore) qmt::WriteMxcsr(qmt::ReadMxcsr() | 0x20u);
    o.statuses.push_back(
        qmtvm::Call(e, x.data() + c.at, nullptr, y.data() + c.at, nullptr, nullptr, c.len));
    o.flags.push_back(qmtvm::fingerprint::Flags());
  }
  qmtvm::fingerprint::ClearFlags();
  forceX87(false);
  for (const qmt::ErrorRecord& r : capture.records()) o.reports.push_back({r.code, r.index});
  for (double v : y) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    o.y.push_back(b);
  }
  return o;
}

inline void ExpectSameOutcome(const Outcome& want, const Outcome& got, const std::string& what) {
  ASSERT_EQ(want.y.size(), got.y.size());
  int shown = 0;
  for (size_t i = 0; i < want.y.size() && shown < 5; ++i)
    if (want.y[i] != got.y[i]) {
      ADD_FAILURE() << what << " element " << i << std::hex << ": x87 steps " << want.y[i]
                    << ", with the lanes " << got.y[i];
      ++shown;
    }
  EXPECT_EQ(want.statuses, got.statuses) << what;
  EXPECT_EQ(want.flags, got.flags) << what;
  EXPECT_TRUE(want.reports == got.reports) << what << ": " << want.reports.size() << " reports vs "
                                           << got.reports.size();
}

// What one call leaves: its destination's bits (the whole buffer when it
// works in place), status, flags (x87 status word bits in 8..13, MXCSR's
// in 0..5) and reports.
struct OneCall {
  std::vector<uint64_t> y;
  int32_t status;
  uint64_t flags;
  std::vector<Report> reports;
};

// One call of a one-source export on x, with forceX87(x87) in force: to a
// separate destination, or in place with the destination `shift` elements
// from the source inside one buffer.
inline OneCall RunOneCall(void (*forceX87)(bool), const qmtvm::ExportInfo& e, bool x87,
                          const std::vector<double>& x, bool inPlace, int shift = 0) {
  forceX87(x87);
  const size_t n = x.size();
  std::vector<double> buffer(n + 2, 0.5);
  double* src = buffer.data() + 1;
  std::copy(x.begin(), x.end(), src);
  std::vector<double> separate(n, 0.0);
  double* dst = inPlace ? src + shift : separate.data();
  qmtvm::test::ReportCapture capture;
  qmtvm::fingerprint::ClearFlags();
  OneCall o;
  o.status = qmtvm::Call(e, src, nullptr, dst, nullptr, nullptr, static_cast<int32_t>(n));
  o.flags = qmtvm::fingerprint::Flags();
  qmtvm::fingerprint::ClearFlags();
  forceX87(false);
  for (const qmt::ErrorRecord& r : capture.records()) o.reports.push_back({r.code, r.index});
  for (size_t i = 0; i < buffer.size(); ++i) {
    const double v = inPlace ? buffer[i] : i < n ? separate[i] : 0;
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    o.y.push_back(b);
  }
  return o;
}

// The call with the lanes allowed leaves what it leaves on the x87 steps.
inline void ExpectSameOneCall(void (*forceX87)(bool), const qmtvm::ExportInfo& e,
                              const std::vector<double>& x, const std::string& what,
                              bool inPlace = false, int shift = 0) {
  const OneCall want = RunOneCall(forceX87, e, true, x, inPlace, shift);
  const OneCall got = RunOneCall(forceX87, e, false, x, inPlace, shift);
  int shown = 0;
  for (size_t i = 0; i < want.y.size() && shown < 4; ++i)
    if (want.y[i] != got.y[i]) {
      ADD_FAILURE() << e.name << " " << what << " element " << i << std::hex << ": x87 steps "
                    << want.y[i] << ", lanes " << got.y[i];
      ++shown;
    }
  EXPECT_EQ(want.status, got.status) << e.name << " " << what;
  EXPECT_EQ(want.flags, got.flags) << e.name << " " << what << std::hex << " flags";
  EXPECT_TRUE(want.reports == got.reports) << e.name << " " << what;
}

}  // namespace qmtvm::lanes
