// The exhaustive check of a 32f export with one source: every float input
// against a double-precision oracle, MPFR where the double cannot decide the
// rounding (exhaustive.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "reference.h"
#include "registry.h"

namespace qmtvm::tool {

// The inputs of a sweep: all 2^32 bit patterns, or the floats of [lo, hi].
struct SweepRange {
  bool whole = true;
  int64_t first = 0;               // the first float's ordered integer (-0 = +0 = 0)
  uint64_t count = uint64_t{1} << 32;
};
SweepRange SweepOf(double lo, double hi);

// False, with the reason, for an export the sweep does not cover.
bool ExhaustiveSupported(const ExportInfo& e, std::string* why);

struct ExhaustiveResult {
  CheckResult result;       // count: results compared (inputs times results per input)
  uint64_t mpfrCalls = 0;   // inputs whose rounding MPFR decided
};

// The sweep on `jobs` threads; progress(done, total) every 0.2 s.
ExhaustiveResult CheckExhaustive(const ExportInfo& e, int jobs, const SweepRange& range,
                                 const std::function<void(uint64_t, uint64_t)>& progress);

// The processors the process may run on.
int DefaultJobs();

}  // namespace qmtvm::tool
