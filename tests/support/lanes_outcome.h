// Pieces of the tests that compare a double kernel's lanes with its x87
// steps through the exports: the outcome of a sequence of calls (result
// bits, and per call its status, both units' exception flags and its
// reports), run with the lanes allowed or forced off, and the comparison of
// two outcomes.
#pragma once
#include <gtest/gtest.h>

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

}  // namespace qmtvm::lanes
