// x^y for double arrays, class A50: the extended kernel, on the x87 unit
// with a 64-bit significand (results rounded to double when stored).
//
// log2 x: by the unit's fyl2x for x in [0.25, 4) and for bases that are
// not positive and normal (its 64-bit result is within an ulp of 64 bits);
// otherwise from the table: x = 2^e (c_j + f), c_j = 1 + j/256 with j the
// top 8 fraction bits, r = f R_j (R_j = 1/c_j), 0 <= r < 2^-8,
//   log2 x = (e + A_j) + (B_j + r (P1 + r (P2 + ... + r P6))),
// A_j + B_j = log2 c_j; the polynomial's error is below 2^-62.
// t = y log2 x, then 2^t as in the double Exp kernel: s = t + 1.5*2^38
// rounded to double holds k = round(16384 t) in its low word w, r = t - k/16384,
//   2^t = T2[(w >> 9) & 31] T1[(w >> 4) & 31] T0[w & 15]
//         (((C3 r + C2) r + C1) r + 1) 2^n,   n = k >> 14,
// with T0[i] = 2^(i/16384). Pairs whose |t| stays below 1022 build 2^n as a
// double (groups of four such elements evaluate 2^t together); other elements build it in the extended format, so that results
// that overflow or are subnormal are rounded once, when stored; |t| >= 1075
// gives +inf or +0 outright. t keeps its 64 bits on every path: rounded to
// double it would cost up to 2^-44 relative near the ends of the range.
// Measured error at most 1.21 ulp, largest for |t| near 1000 (worst
// x = 0.23431334126599845, y = -482.80006194182181).
//
// Special values as in pow_64f_common.h; only StatusDomain (19) is reported.
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "real/exp_log/exp_tables.h"
#include "real/exp_log/pow_64f_common.h"
#include "real/exp_log/pow_common.h"
#include "real/exp_log/pow_tables.h"

namespace qmt::kernels {
namespace {

using namespace pow_tables;
using pow_common::ExponentClass;

struct ExtConstants {
  long double shifter = FloatOf(kExtShifterBits);
};

// log2 of a positive normal x outside [0.25, 4), from the table.
inline long double Log2Table(double x) {
  const uint32_t h = HighWord(x);
  const int32_t e = static_cast<int32_t>(h >> 20) - 1023;
  const Log2Row& row = kLog2Row[(h >> 12) & 255];
  // 1 + f: the fraction bits below the top eight, exactly.
  const long double f = static_cast<long double>(DoubleFromWords((h & 0xFFF) | 0x3FF00000, LowWord(x))) - 1.0L;
  const long double r = f * row.r;
  const long double poly =
      r * (kP1 + r * (kP2 + r * (kP3 + r * (kP4 + r * (kP5 + r * kP6)))));
  return (static_cast<long double>(e) + row.a) + (row.b + poly);
}

// log2 |x|: fyl2x in [0.25, 4) and for bases that are not positive normal.
inline long double Log2(double x) {
  const uint32_t h = HighWord(x);
  const uint32_t field = (h >> 20) & 0x7FF;
  if ((h >> 31) || field == 0 || (field >= 1021 && field <= 1024)) {
    return x87::Fyl2x(DoubleOf(BitsOf(x) & 0x7FFFFFFFFFFFFFFFull), 1.0L);
  }
  return Log2Table(x);
}

// 2^t without its scale: T2 T1 T0 P(r), and w, the low word of t + shifter;
// N values at once, each step for all lanes before the next (see
// pow_common::EachLane).
template <size_t N>
inline void Exp2BodyLanes(const ExtConstants& c, const long double (&t)[N], long double (&body)[N],
                          uint32_t (&w)[N]) {
  struct Lane {
    long double t, r, p, body;
    double s;
    uint32_t w;
  } l[N];
  using pow_common::EachLane;
  for (size_t k = 0; k < N; ++k) l[k].t = t[k];
  EachLane(l, [&c](Lane& e) { e.s = static_cast<double>(e.t + c.shifter); });
  EachLane(l, [](Lane& e) { e.w = LowWord(e.s); });
  EachLane(l, [&c](Lane& e) { e.r = e.t - (static_cast<long double>(e.s) - c.shifter); });
  EachLane(l, [](Lane& e) { e.p = ((kC3 * e.r + kC2) * e.r + kC1) * e.r + 1.0L; });
  EachLane(l, [](Lane& e) {
    e.body = ((Load(exp_tables::kT2[(e.w >> 9) & 31]) * Load(exp_tables::kT1[(e.w >> 4) & 31])) *
              Load(kExp2Of16384[e.w & 15])) *
             e.p;
  });
  for (size_t k = 0; k < N; ++k) {
    body[k] = l[k].body;
    w[k] = l[k].w;
  }
}

inline long double Exp2Body(const ExtConstants& c, long double t, uint32_t* w) {
  const long double ts[1] = {t};
  long double body[1];
  uint32_t ws[1];
  Exp2BodyLanes(c, ts, body, ws);
  *w = ws[0];
  return body[0];
}

// 2^t with the scale in the extended format: any t.
inline double OnePower(const ExtConstants& c, long double t) {
  const double td = static_cast<double>(t);
  if ((HighWord(td) & 0x7FFFFFFF) >= kExtRangeHigh && t == t) return t > 0 ? DoubleOf(pow64::kPlusInf) : 0.0;
  uint32_t w;
  const long double p = Exp2Body(c, t, &w);
  return static_cast<double>(p * Ext80Pow2(((w + 0xFFFC000) & 0x1FFFC000) >> 14));
}

// 2^t for |t| < 1022: the scale is a normal double.
inline double PairScale(long double body, uint32_t w) {
  return static_cast<double>(body * static_cast<long double>(DoubleFromWords(((w + 0xFFC000) & 0x1FFC000) << 6, 0)));
}
inline double PairPower(const ExtConstants& c, long double t) {
  uint32_t w;
  const long double p = Exp2Body(c, t, &w);
  return PairScale(p, w);
}

inline bool PositiveNormal(double x) { return HighWord(x) - 0x00100000u < 0x7FE00000u; }
inline bool Finite(double y) { return (HighWord(y) & 0x7FF00000) != 0x7FF00000; }

// Element by element. Returns true for a reported element.
bool Element(const ExtConstants& c, double x, double y, double* out) {
  const uint64_t bx = BitsOf(x);
  const uint64_t ax = bx & 0x7FFFFFFFFFFFFFFFull;
  const bool negativeBase = (bx >> 63) && ax != 0 && ax < 0x7FF0000000000000ull;
  const ExponentClass cls = negativeBase ? pow_common::Classify(y) : pow_common::kEven;
  bool domain = false;
  if ((!negativeBase && (ax == 0 || ax >= 0x7FF0000000000000ull)) ||
      (negativeBase && cls == pow_common::kNotInteger)) {
    pow64::SpecialValue(x, y, pow_common::Classify(y), out, &domain);
    return domain;
  }
  const long double l = Log2(x);
  if (!Finite(y)) {
    pow64::SpecialValue(x, y, pow_common::Classify(y), out, &domain);
    return domain;
  }
  const double r = OnePower(c, static_cast<long double>(y) * l);
  *out = negativeBase && cls == pow_common::kOdd ? -r : r;
  return false;
}

// N elements (N a multiple of 2) through the pair path together, when
// every one has a positive normal base, a finite exponent and |t| < 1022:
// their results are stored in dst and true returned. Otherwise nothing is
// stored and the caller goes by pairs.
template <size_t N>
inline bool PairGroup(const ExtConstants& c, const double* a, const double* b, double* dst) {
  bool ordinary = true;
  for (size_t k = 0; k < N; ++k) ordinary &= PositiveNormal(a[k]) && Finite(b[k]);
  if (!ordinary) return false;
  long double t[N];
  for (size_t k = 0; k < N; ++k) t[k] = static_cast<long double>(b[k]) * Log2(a[k]);
  bool inRange = true;
  for (size_t k = 0; k < N; ++k)
    inRange &= (HighWord(static_cast<double>(t[k])) & 0x7FFFFFFF) < kExtPairLimitHigh;
  if (!inRange) return false;
  long double body[N];
  uint32_t w[N];
  Exp2BodyLanes(c, t, body, w);
  double r[N];
  for (size_t k = 0; k < N; ++k) r[k] = PairScale(body[k], w[k]);
  for (size_t k = 0; k < N; ++k) dst[k] = r[k];
  return true;
}

// Elements taken together by the loop before it goes by pairs.
constexpr int kGroup = 4;

}  // namespace

Status PowExt_64f(const double* a, const double* b, double* dst, int32_t len) {
  return Frame2_1<Guard::X87_64>(a, b, dst, len, [&](Reporter<double>& rep) {
    const ExtConstants c;
    auto one = [&](int32_t i) {
      double r = 0;
      const bool domain = Element(c, a[i], b[i], &r);
      dst[i] = r;
      if (domain) rep.report(StatusDomain, i);
    };
    // Groups of elements through the pair path together; a group that does
    // not qualify goes by pairs, each pair through the pair path, the
    // extended scale or the element routine.
    auto pair = [&](int32_t i) {
      const double x0 = a[i], x1 = a[i + 1], y0 = b[i], y1 = b[i + 1];
      if (!(PositiveNormal(x0) && PositiveNormal(x1) && Finite(y0) && Finite(y1))) {
        one(i);
        one(i + 1);
        return;
      }
      const long double t0 = static_cast<long double>(y0) * Log2(x0);
      const long double t1 = static_cast<long double>(y1) * Log2(x1);
      if ((HighWord(static_cast<double>(t0)) & 0x7FFFFFFF) >= kExtPairLimitHigh ||
          (HighWord(static_cast<double>(t1)) & 0x7FFFFFFF) >= kExtPairLimitHigh) {
        dst[i] = OnePower(c, t0);
        dst[i + 1] = OnePower(c, t1);
      } else {
        const double r0 = PairPower(c, t0);
        const double r1 = PairPower(c, t1);
        dst[i] = r0;
        dst[i + 1] = r1;
      }
    };
    auto steps = WholeBlockSteps(
        [&](int32_t i) { return PairGroup<kGroup>(c, a + i, b + i, dst + i); },
        [](int32_t) { return false; },
        [&](int32_t i, int n) {
          if (n == kGroup) {
            for (int k = 0; k < kGroup; k += 2) pair(i + k);
          } else {
            one(i);
          }
        });
    BlocksOrWhole<kGroup, Walk::CallFreeRuns>(len, steps);
  });
}

}  // namespace qmt::kernels
