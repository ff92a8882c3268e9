// ln x and log10 x for float arrays (all three classes of each function share
// its kernel; the two functions differ only in their table and K).
//
// Method, on the x87 unit with a 53-bit significand:
//   x = 2^e m, 1 <= m < 2, from the bits b of x: e = (b >> 23) - 127,
//   m = (b & 0x7FFFFF) | 0x3F800000, j = (b >> 15) & 255 (top 8 fraction bits);
//   log x = P_j(m) + e K,  P_j(m) = ((a3 m + a2) m + a1) m + a0,
// with K = ln 2 (log10 2 for Log10) from the unit's constant, e K one product,
// and the sum rounded to float when stored. P_j approximates log m within
// 6e-11 absolute (log10: 2.6e-11) on its interval: rows 0 and 255 are the
// Taylor cubics about 1 and 2, so results near x = 1 keep their relative
// accuracy. Measured maximum error (every float of rows 254, 255, 0 and 1,
// and samples of the whole range) 0.745 ulp for ln at x = 1.00389659, at the
// end of row 0 where the Taylor cubic is furthest from ln, and 0.711 ulp for
// log10 at x = 1.00389946; see tests/data/ulp_max.txt.
//
// Ordinary elements are positive, normal and finite (0x007FFFFF < b <
// 0x7F800000). Elements are taken in pairs; a pair holding any other element
// goes whole through the special routine, K log2(x) by fyl2x (64 bits, then
// rounded to float): there the ordinary partner gets the x87 logarithm, which
// may differ from the table value in the last bit. Zeros give -inf (status
// 18), negative x and -inf the default NaN 0xFFC00000 (status 19); subnormals,
// +inf and NaNs get their logarithm, +inf or the quiet NaN without a report.
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/exp_log/log_tables.h"

namespace qmt::kernels {
namespace {

using log_tables::CubicRow;

inline bool Ordinary(uint32_t b) { return b - 0x00800000u < 0x7F000000u; }

// The table path for an ordinary element with bits b.
inline float TablePath(const CubicRow* table, long double k, uint32_t b) {
  const int32_t e = static_cast<int32_t>(b >> 23) - 127;
  const long double m = FloatOf((b & 0x7FFFFF) | 0x3F800000);
  const CubicRow& row = table[(b >> 15) & 255];
  long double p = static_cast<long double>(row.a3) * m;
  p = p + row.a2;
  p = p * m;
  p = p + row.a1;
  p = p * m;
  p = p + row.a0;
  const long double ek = static_cast<long double>(e) * k;
  return static_cast<float>(p + ek);
}

// The special routine: K log2(x) by fyl2x, then the report of a zero or a
// negative element.
inline void Special(long double k, const float* src, float* dst, int32_t i,
                    Reporter<float>& rep) {
  const float x = src[i];
  const uint32_t b = BitsOf(x);
  dst[i] = static_cast<float>(x87::Fyl2x(x, k));
  if ((b & 0x7FFFFFFF) == 0) {
    rep.report(StatusSingularity, i);
  } else if (b > 0x80000000u && b <= 0xFF800000u) {
    rep.report(StatusDomain, i);
  }
}

// The steps of the pair rule: a pair of ordinary elements takes the table
// path; a pair with a special element goes whole to the special routine.
struct Steps {
  const CubicRow* table;
  long double k;
  const float* src;
  float* dst;
  Reporter<float>& rep;

  bool tryBlock(int32_t i) const {
    const uint32_t b0 = BitsOf(src[i]);
    const uint32_t b1 = BitsOf(src[i + 1]);
    if (!(Ordinary(b0) && Ordinary(b1))) return false;
    dst[i] = TablePath(table, k, b0);
    dst[i + 1] = TablePath(table, k, b1);
    return true;
  }
  bool tryOne(int32_t i) const {
    const uint32_t b = BitsOf(src[i]);
    if (!Ordinary(b)) return false;
    dst[i] = TablePath(table, k, b);
    return true;
  }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) Special(k, src, dst, i + l, rep);
  }
};

// The walk over the arrays, out of line: with K as its argument the unit
// keeps K on its register stack through the loop (inlined into the frame,
// K is reloaded from memory as an 80-bit word for every element).
[[gnu::noinline]] void Log32(const CubicRow* table, long double k, const float* src, float* dst,
                             int32_t len, Reporter<float>& rep) {
  Steps s{table, k, src, dst, rep};
  BlocksOrWhole<2>(len, s);
}

}  // namespace

// K (ln 2 or lg 2) is loaded inside the guard: the unit rounds its built-in
// constants in the direction of the control word.
Status Ln_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Log32(log_tables::LogCubicTable, x87::Ln2(), src, dst, len, rep);
  });
}

Status Log10_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Log32(log_tables::Log10CubicTable, x87::Lg2(), src, dst, len, rep);
  });
}

}  // namespace qmt::kernels
