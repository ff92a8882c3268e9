// qmtvm check EXPORT --exhaustive: every one of the 2^32 float inputs of a
// 32f export with one source (one or two results), on every processor the
// process may use.
//
// The oracle is the double-precision glibc result rounded to float: its
// error is a few units of the double's last place, 2^-29 of a float ulp.
// Where that double lies within 1e-3 float ulp of a point where the
// rounding to float changes (a midpoint between two floats, or the overflow
// threshold), the double cannot decide the rounding and MPFR does. The error
// of a result is measured against the double (the error of the double
// itself is far below the printed digits) with the rules of UlpError: the
// ulp of the exact value in float, subnormal ulps below the normal range; a
// NaN against a NaN and equal infinities count 0, any other mismatch with a
// non-finite value counts +inf.
#ifdef QMTVM_TOOL_WITH_MPFR
#include "exhaustive.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "qmtcore.h"
#include "float_oracle.h"
#include "reference.h"

namespace qmtvm::tool {
namespace {

struct Tally {
  CheckResult r;
  uint64_t mpfrCalls = 0;
  void add(double err, bool correct, double x, double got, double want, int out) {
    r.count += 1;
    r.sumUlp += std::isfinite(err) ? err : 0;
    r.correctlyRounded += correct ? 1 : 0;
    if (err > r.maxUlp || r.count == 1) {
      r.maxUlp = std::max(r.maxUlp, err);
      r.worstX1 = x;
      r.worstGot = got;
      r.worstWant = want;
      r.worstOutput = out;
    }
  }
  void merge(const Tally& t) {
    if (t.r.count == 0) return;
    const bool worse = r.count == 0 || t.r.maxUlp > r.maxUlp;
    r.count += t.r.count;
    r.sumUlp += t.r.sumUlp;
    r.correctlyRounded += t.r.correctlyRounded;
    mpfrCalls += t.mpfrCalls;
    if (worse) {
      r.maxUlp = t.r.maxUlp;
      r.worstX1 = t.r.worstX1;
      r.worstGot = t.r.worstGot;
      r.worstWant = t.r.worstWant;
      r.worstOutput = t.r.worstOutput;
    }
  }
};

constexpr uint64_t kChunk = 1u << 16;  // inputs a worker takes at a time
constexpr int kCall = 4096;            // elements of one call of the export

// The float of sweep index i: the raw bit patterns in order for the whole
// sweep (both zeros and every NaN included), or the floats of a range in
// increasing order, from the ordered integer first.
uint32_t BitsAt(const SweepRange& range, uint64_t i) {
  if (range.whole) return static_cast<uint32_t>(i);
  const int64_t o = range.first + static_cast<int64_t>(i);
  return o < 0 ? static_cast<uint32_t>(-o) | 0x80000000u : static_cast<uint32_t>(o);
}

void Sweep(const ExportInfo& e, const FloatOracle& oracle, const Reference& ref, const SweepRange& range,
           std::atomic<uint64_t>& next, std::atomic<uint64_t>& done, Tally* tally) {
  const uint64_t lo = 0, hi = range.count;
  std::vector<float> x(kCall), y1(kCall), y2(kCall);
  mpfr_t m, r1, r2;
  mpfr_inits2(256, m, r1, r2, static_cast<mpfr_ptr>(nullptr));
  const int outputs = e.destinations();
  for (;;) {
    const uint64_t start = lo + next.fetch_add(kChunk);
    if (start >= hi) break;
    const uint64_t end = std::min(hi, start + kChunk);
    for (uint64_t base = start; base < end; base += kCall) {
      const int n = static_cast<int>(std::min<uint64_t>(kCall, end - base));
      for (int i = 0; i < n; ++i) {
        const uint32_t bits = BitsAt(range, base + i);
        std::memcpy(&x[i], &bits, 4);
      }
      Call(e, x.data(), nullptr, y1.data(), y2.data(), nullptr, n);
      for (int i = 0; i < n; ++i) {
        const double xd = x[i];
        bool exactDone = false;
        for (int out = 0; out < outputs; ++out) {
          const double got = out ? y2[i] : y1[i];
          const double d = out ? oracle.second(xd, xd) : oracle.first(xd, xd);
          if (DistanceToFloatRoundingPoint(d) >= kFloatOracleMargin) {
            const double want = static_cast<float>(d);
            const bool correct = got == want || (std::isnan(got) && std::isnan(want));
            tally->add(FloatErrorAgainst(got, d, want), correct, xd, got, want, out);
            continue;
          }
          if (!exactDone) {
            mpfr_set_d(m, xd, MPFR_RNDN);
            ref.eval(r1, r2, m, m);
            exactDone = true;
            tally->mpfrCalls += 1;
          }
          const mpfr_srcptr exact = out ? r2 : r1;
          const double want = RoundTo(exact, true);
          const bool correct = got == want || (std::isnan(got) && mpfr_nan_p(exact));
          tally->add(UlpError(got, exact, true), correct, xd, got, want, out);
        }
      }
    }
    done.fetch_add(end - start);
  }
  mpfr_clears(m, r1, r2, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace

bool ExhaustiveSupported(const ExportInfo& e, std::string* why) {
  if (e.type != Type::F32 || e.sources() != 1 || e.shape == Shape::S2_1_1) {
    *why = "the exhaustive sweep covers the 32f exports with one source";
    return false;
  }
  if (!FindFloatOracle(e.function) || !FindReference(e.function)) {
    *why = std::string("no double-precision oracle for ") + e.function;
    return false;
  }
  return true;
}

int DefaultJobs() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

SweepRange SweepOf(double lo, double hi) {
  auto ordered = [](double v) {
    const float f = static_cast<float>(v);
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i < 0 ? -static_cast<int64_t>(i & 0x7FFFFFFF) : static_cast<int64_t>(i);
  };
  SweepRange r;
  r.whole = false;
  r.first = ordered(lo);
  r.count = static_cast<uint64_t>(ordered(hi) - r.first) + 1;
  return r;
}

ExhaustiveResult CheckExhaustive(const ExportInfo& e, int jobs, const SweepRange& range,
                                 const std::function<void(uint64_t, uint64_t)>& progress) {
  const FloatOracle& oracle = *FindFloatOracle(e.function);
  const Reference& ref = *FindReference(e.function);
  // Each worker calls the export on short arrays; no call splits further.
  qmtcoreSetNumThreads(1);
  std::atomic<uint64_t> next{0}, done{0};
  std::vector<Tally> tallies(static_cast<size_t>(jobs));
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j)
    workers.emplace_back(Sweep, std::cref(e), std::cref(oracle), std::cref(ref), std::cref(range),
                         std::ref(next), std::ref(done), &tallies[static_cast<size_t>(j)]);
  const uint64_t total = range.count;
  while (done.load() < total) {
    if (progress) progress(done.load(), total);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  for (std::thread& t : workers) t.join();
  Tally all;
  for (const Tally& t : tallies) all.merge(t);
  return {all.r, all.mpfrCalls};
}

}  // namespace qmtvm::tool

#endif  // QMTVM_TOOL_WITH_MPFR
