// ln x and log10 x for double arrays (both classes of each function share its
// kernel; the two functions differ only in their tables and K).
//
// Method, on the x87 unit with a 64-bit significand (results rounded to
// double only when stored). From the high word h and low word l of x:
//   e = (h >> 20) - 1023, j = (h >> 12) & 255 (top 8 fraction bits),
//   m = the double with high word (h & 0xFFF) | 0x3FF00000 and low word l,
//   so that x = 2^e (c_j + (m - 1)), c_j = 1 + j/256, 1 <= m < 1 + 2^-8;
//   r = (m - 1) R_j ~ (x/2^e - c_j) / c_j,  0 <= r < 2^-8;
//   log x = ((e K + A_j) + B_j) + r (q0 + r (q1 + ... + r q5)),
// with K = ln 2 (log10 2) from the unit's constant and A_j + B_j = log c_j.
// R_j = 1/c_j rounded to double puts a relative error of up to 2^-54 on r,
// which shows where log x is small and r is not (x just below 1 or just above
// 1 + 1/256). Measured maximum error (samples) 0.674 ulp for ln at
// x = 0.99608812538877789 (got -0.003919546005599843, want
// -0.0039195460055998421) and 0.934 ulp for log10 at x = 0.99609267775674004
// (got -0.0017002523736313062, want -0.001700252373631306); see
// tests/data/ulp_max.txt.
//
// Near one, 0.998046875 <= x < 1 (e = -1, j = 255), the table sum would
// cancel: y = x - 1 is exact and log x = y (s0 + y (s1 + ... + y s5)), the
// Taylor series to degree 6.
//
// Ordinary elements are positive, normal and finite ((h - 0x00100000) <
// 0x7FE00000 unsigned). A pair with any other element, or one near one, goes
// element by element through the one-element routine, which gives ordinary
// elements the same values as the pair path. Other elements get K log2(x) by
// fyl2x: zeros give -inf (status 18), negative x and -inf the default NaN
// 0xFFF8000000000000 (status 19); subnormals, +inf and NaNs get their
// logarithm, +inf or the quiet NaN without a report.
#include <xmmintrin.h>

#include <cstdint>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/sse_for_x87.h"
#include "frame/x87.h"
#include "real/exp_log/log_64f_lanes.h"
#include "real/exp_log/log_tables.h"

namespace qmt::kernels {
namespace {

using log_tables::LogRow;

// K = ln 2 or log10 2, each from the unit's own constant instruction (the
// values of x87::Ln2 and x87::Lg2): one cheap operation wherever it is
// needed. The statement is volatile so that the compiler neither hoists it
// out of the loop nor merges the two of a pair, either of which leaves K in
// memory, where each use costs a slow 80-bit load.
struct LnK {
  static long double Load() {
    long double v;
    asm volatile("fldln2" : "=t"(v));
    return v;
  }
};
struct Log10K {
  static long double Load() {
    long double v;
    asm volatile("fldlg2" : "=t"(v));
    return v;
  }
};

struct Log64Constants {
  const LogRow* rows;
  // Doubles (exact), so that each enters the x87 arithmetic as a 64-bit
  // memory operand.
  double q0, q1, q2, q3, q4, q5;
  double s0, s1, s2, s3, s4, s5;

  Log64Constants(const LogRow* table, const uint64_t (&q)[6], const uint64_t (&s)[6])
      : rows(table),
        q0(DoubleOf(q[0])), q1(DoubleOf(q[1])), q2(DoubleOf(q[2])),
        q3(DoubleOf(q[3])), q4(DoubleOf(q[4])), q5(DoubleOf(q[5])),
        s0(DoubleOf(s[0])), s1(DoubleOf(s[1])), s2(DoubleOf(s[2])),
        s3(DoubleOf(s[3])), s4(DoubleOf(s[4])), s5(DoubleOf(s[5])) {}
};

inline bool Ordinary(uint32_t h) { return h - 0x00100000u < 0x7FE00000u; }
// e = -1 and j = 255: 0.998046875 <= x < 1.
inline bool NearOne(uint32_t h) { return (h >> 12) == 0x3FEFF; }
inline bool PairPath(uint32_t h) { return Ordinary(h) && !NearOne(h); }

template <class K>
inline double TablePath(const Log64Constants& c, double x) {
  const uint32_t h = HighWord(x);
  const int32_t e = static_cast<int32_t>(h >> 20) - 1023;
  const LogRow& row = c.rows[(h >> 12) & 255];
  const long double m = DoubleFromWords((h & 0xFFF) | 0x3FF00000, LowWord(x));
  const long double r = (m - 1.0L) * row.r;
  long double w = static_cast<long double>(e) * K::Load();
  w = w + row.a;
  w = w + row.b;
  long double t = r * c.q5;
  t = c.q4 + t;
  t = r * t;
  t = c.q3 + t;
  t = r * t;
  t = c.q2 + t;
  t = r * t;
  t = c.q1 + t;
  t = r * t;
  t = c.q0 + t;
  const long double p = r * t;
  return static_cast<double>(w + p);
}

inline double NearOnePath(const Log64Constants& c, double x) {
  const long double y = static_cast<long double>(x) - 1.0L;
  long double t = y * c.s5;
  t = c.s4 + t;
  t = y * t;
  t = c.s3 + t;
  t = y * t;
  t = c.s2 + t;
  t = y * t;
  t = c.s1 + t;
  t = y * t;
  t = c.s0 + t;
  return static_cast<double>(y * t);
}

template <class K>
void OneElement(const Log64Constants& c, const double* src, double* dst, int32_t i,
                Reporter<double>& rep) {
  const double x = src[i];
  const uint32_t h = HighWord(x);
  if (Ordinary(h)) {
    dst[i] = NearOne(h) ? NearOnePath(c, x) : TablePath<K>(c, x);
    return;
  }
  dst[i] = static_cast<double>(x87::Fyl2x(x, K::Load()));
  const uint64_t bits = BitsOf(x);
  const uint64_t mag = bits & 0x7FFFFFFFFFFFFFFFull;
  if (mag == 0) {
    rep.report(StatusSingularity, i);
  } else if ((bits >> 63) && mag <= 0x7FF0000000000000ull) {
    rep.report(StatusDomain, i);
  }
}

// Kept out of line: inlined into Ln_64f or Log10_64f, the loop runs short of
// integer registers and keeps its source pointer in memory (about a third
// slower).
// The steps of the pair rule: a pair whose elements both take the table
// path goes through it together; any other pair, and the last odd element,
// go through OneElement.
template <class K>
struct Steps {
  const Log64Constants& c;
  const double* src;
  double* dst;
  Reporter<double>& rep;

  bool tryBlock(int32_t i) const {
    _mm_prefetch(reinterpret_cast<const char*>(src + i) + 64, _MM_HINT_T0);
    const double x0 = src[i];
    const double x1 = src[i + 1];
    if (!(PairPath(HighWord(x0)) && PairPath(HighWord(x1)))) return false;
    dst[i] = TablePath<K>(c, x0);
    dst[i + 1] = TablePath<K>(c, x1);
    return true;
  }
  bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) OneElement<K>(c, src, dst, i + l, rep);
  }
};

template <class K>
[[gnu::noinline]] void Log64(const Log64Constants& c, const double* src, double* dst,
                             int32_t len, Reporter<double>& rep) {
  Steps<K> k{c, src, dst, rep};
  BlocksOrWhole<2>(len, k);
}

// The same pairs with the decided lanes (log_64f_lanes.h) in front: the
// lanes take blocks of eight or four, and the pairs that they do not decide
// go through the pair steps above, unchanged and in their order, a group at
// a time; so does the rest of the call (fewer than four elements). Only
// pairs that the lanes leave make reports, so their order is kept. The
// lanes store some pairs before the x87 steps read earlier ones, so the
// destination must be the source itself or not overlap it (LanesTake).
template <class K>
void OldPairs(void* steps, const int32_t* pairs, int n) {
  const Steps<K>& k = *static_cast<const Steps<K>*>(steps);
  for (int p = 0; p < n; ++p)
    if (!k.tryBlock(pairs[p])) k.special(pairs[p], 2);
}

template <class K>
[[gnu::noinline]] void Log64Decided(const Log64Constants& c, const log64::LaneConstants& lanes,
                                    const double* src, double* dst, int32_t len,
                                    Reporter<double>& rep, DecidedLanesScope& scope) {
  Steps<K> k{c, src, dst, rep};
  bool stored = false;
  const int32_t i = log64::DecidedPairs(lanes, src, dst, len, &OldPairs<K>, &k, &stored);
  if (stored) scope.markStored();
  BlocksOrWholeFrom<2>(i, len, k);
}

// Whether a call may take the lanes: four elements at least, a processor
// with them, and a destination that is the source itself or apart from it.
inline bool LanesTake(const double* src, const double* dst, int32_t len) {
  if (len < 4 || !log64::LanesAvailable()) return false;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return s == d || (d - s >= bytes && s - d >= bytes);
}

template <class K>
void Log64Call(const Log64Constants& c, const log64::LaneConstants& lanes, const double* src,
               double* dst, int32_t len, Reporter<double>& rep) {
  if (LanesTake(src, dst, len)) {
    DecidedLanesScope scope;
    if (scope.usable()) {
      Log64Decided<K>(c, lanes, src, dst, len, rep, scope);
      return;
    }
  }
  Log64<K>(c, src, dst, len, rep);
}

}  // namespace

Status Ln_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    const Log64Constants c(log_tables::LogTable256, log_tables::kLnQ, log_tables::kLnS);
    Log64Call<LnK>(c, log64::LnLanes(), src, dst, len, rep);
  });
}

Status Log10_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    const Log64Constants c(log_tables::Log10Table256, log_tables::kLog10Q, log_tables::kLog10S);
    Log64Call<Log10K>(c, log64::Log10Lanes(), src, dst, len, rep);
  });
}

}  // namespace qmt::kernels
