// x^y for float arrays, classes A11 and A21: one table lookup for log2 and
// one for the power of two, on the x87 unit with a 53-bit significand.
//
// Method, for x positive, normal and finite:
//   x = 2^e m, 1 <= m < 2, j = top 8 fraction bits of x;
//   L = (e + T0 + T2 m^2) + m (T1 + T3 m^2) with row j of the cubics
//       (|L - log2 x| < 3e-12; L = 0 for x = 1);
//   t = y L; s = t + 1.5*2^17 rounded to float gives k = round(64 t) in its
//   low bits, j' = k & 63, n = floor(k / 64), r = t - k/64 (|r| <= 1/128);
//   q = 2^n 2^(j'/64) rounded to float;
//   x^y = (E0 + r (E1 + r E2)) q, rounded to float.
// Beyond |t| = 512 the result is +inf or +0 outright (-inf or -0 for a
// negative base with an odd exponent); between, results out of the float
// range become infinities or zeros by the roundings (no status). The
// rounding of q to float dominates the error: at most 1.09 ulp measured
// (tests/data/ulp_max.txt), worst x = 5.0576605796813965, y = 54.223648.
// Groups of four ordinary elements evaluate log2 and 2^t together; a group
// with any other element goes one element at a time. On AVX2 processors the
// groups run in packed double lanes with the same bits and flags, where the
// caller's SSE state allows (pow_fast_32f_lanes.h).
// Every other base (negative, zero, subnormal, infinite, NaN) goes through
// the base routine, and an infinite or NaN exponent of an ordinary base
// through the exponent routine. The only report is StatusDomain (19): a zero
// base with a negative exponent, a negative base with a non-integer one.
#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/exp_log/pow_common.h"
#include "real/exp_log/pow_fast_32f_lanes.h"
#include "real/exp_log/pow_lanes.h"
#include "real/exp_log/pow_tables.h"

namespace qmt::kernels {
namespace {

using namespace pow_tables;
using pow_common::Classify;
using pow_common::ExponentClass;

constexpr uint32_t kPlusInf = 0x7F800000;
constexpr uint32_t kMinusInf = 0xFF800000;
constexpr uint32_t kDomainNaN = 0xFFC00000;

struct FastConstants {
  long double shifter = FloatOf(kFastShifterBits);
  long double e0 = DoubleOf(kE0Bits);
  long double e1 = DoubleOf(kE1Bits);
  long double e2 = DoubleOf(kE2Bits);
};

// The cubic of row j at m (1 <= m < 2) plus the exponent e.
inline long double Log2(int32_t e, long double m, uint32_t j) {
  const Log2Cubic& c = kLog2Cubic[j];
  const long double m2 = m * m;
  return (static_cast<long double>(e) + c.t0 + c.t2 * m2) + m * (c.t1 + c.t3 * m2);
}

// 2^t, with the scale 2^(j'/64) 2^n rounded to float when roundScale is set
// (ordinary bases) and kept at 53 bits otherwise (the base routine). A scale
// of 2^128 and more stays unrounded: as a float it would be +inf, while
// t just below 128 (k rounded up to 8192) has a finite result. N values at
// once, each step for all lanes before the next (see pow_common::EachLane).
template <size_t N>
inline void Exp2Lanes(const FastConstants& c, const long double (&t)[N], bool roundScale,
                      long double (&p)[N]) {
  struct Lane {
    long double t, s, q, r;
    float k;
    uint32_t kb;
  } l[N];
  using pow_common::EachLane;
  for (size_t i = 0; i < N; ++i) l[i].t = t[i];
  EachLane(l, [&c](Lane& e) { e.s = e.t + c.shifter; });
  EachLane(l, [](Lane& e) { e.k = static_cast<float>(e.s); });
  EachLane(l, [](Lane& e) { e.kb = BitsOf(e.k); });
  EachLane(l, [](Lane& e) {
    const double scale = DoubleFromWords(((e.kb + 0xFFC0) & 0x1FFC0) << 14, 0);
    e.q = static_cast<long double>(scale) * kExp2Of64[e.kb & 63];
  });
  EachLane(l, [roundScale](Lane& e) {
    if (roundScale && e.q < 0x1p128L) e.q = static_cast<float>(e.q);
  });
  EachLane(l, [&c](Lane& e) { e.r = e.t - (static_cast<long double>(e.k) - c.shifter); });
  for (size_t i = 0; i < N; ++i) p[i] = (c.e0 + l[i].r * (c.e1 + l[i].r * c.e2)) * l[i].q;
}

inline long double Exp2(const FastConstants& c, long double t, bool roundScale) {
  const long double ts[1] = {t};
  long double p[1];
  Exp2Lanes(c, ts, roundScale, p);
  return p[0];
}

// t beyond +-512: +inf or +0, negated when the result is (a negative base
// with an odd exponent: (-2)^-16777215 is -0, as (-2)^16777215 is -inf).
inline bool OutOfRange(long double t, float* out, bool negate) {
  const uint32_t hw = HighWord(static_cast<double>(t));
  if (!(hw >> 31)) {
    if (hw > kFastTHighLimit) {
      *out = FloatOf(negate ? kMinusInf : kPlusInf);
      return true;
    }
  } else if (hw > (kFastTHighLimit | 0x80000000u)) {
    *out = negate ? -0.0f : 0.0f;
    return true;
  }
  return false;
}

inline float Quiet(float v) { return static_cast<float>(x87::Opaque(v)); }

// Base routine: x negative, zero, subnormal, infinite or NaN. Returns true
// when the element is reported (its result is in *out).
bool BaseRoutine(const FastConstants& c, float x, float y, float* out) {
  const uint32_t bx = BitsOf(x), by = BitsOf(y);
  const uint32_t ax = bx & 0x7FFFFFFF, ay = by & 0x7FFFFFFF;
  const bool yNegative = by >> 31;
  if (ay == 0) { *out = 1.0f; return false; }
  if (by == 0x3F800000) { *out = Quiet(x); return false; }
  if (ay > kPlusInf) { *out = Quiet(y); return false; }
  if (ax > kPlusInf) { *out = Quiet(x); return false; }
  const ExponentClass cls = Classify(y);
  const bool odd = cls == pow_common::kOdd;
  if (bx == kMinusInf) {
    if (yNegative) *out = odd ? -0.0f : 0.0f;
    else *out = FloatOf(odd ? kMinusInf : kPlusInf);
    return false;
  }
  if (bx == kPlusInf) { *out = yNegative ? 0.0f : FloatOf(kPlusInf); return false; }
  if (ay == kPlusInf) {
    if (ax == 0x3F800000) { *out = 1.0f; return false; }
    const bool bigBase = ax > 0x3F800000;
    if (!yNegative) { *out = bigBase ? FloatOf(kPlusInf) : 0.0f; return false; }
    if (bigBase) { *out = 0.0f; return false; }
    *out = FloatOf(kPlusInf);
    return ax == 0;  // 0^-inf: a pole, reported
  }
  bool negate = false;
  if (bx >> 31) {
    if (by == 0xBF800000) {  // y = -1
      *out = static_cast<float>(1.0L / x87::Opaque(x));
      return bx == 0x80000000;
    }
    if (cls == pow_common::kNotInteger) {
      if (bx == 0x80000000) {
        *out = yNegative ? FloatOf(kPlusInf) : 0.0f;
        return yNegative;
      }
      *out = FloatOf(kDomainNaN);
      return true;
    }
    if (bx == 0x80000000) {
      if (yNegative) {
        *out = FloatOf(odd ? kMinusInf : kPlusInf);
        return true;
      }
      *out = odd ? -0.0f : 0.0f;
      return false;
    }
    negate = odd;
  } else if (bx == 0) {
    *out = yNegative ? FloatOf(kPlusInf) : 0.0f;
    return yNegative;
  }
  if (ax == 0x3F800000) { *out = negate ? -1.0f : 1.0f; return false; }
  // A positive subnormal, or the magnitude of a negative base: widened to
  // double, where it is normal.
  // Widened on the x87 unit (exact), whatever the SSE flags say.
  const double a = static_cast<double>(x87::Opaque(FloatOf(ax)));
  const uint32_t h = HighWord(a);
  const int32_t e = static_cast<int32_t>(h >> 20) - 1023;
  const double m = DoubleFromWords((h & 0xFFFFF) | 0x3FF00000, LowWord(a));
  const long double t = Log2(e, m, (h >> 12) & 255) * static_cast<long double>(y);
  if (OutOfRange(t, out, negate)) return false;
  const long double p = Exp2(c, t, false);
  *out = static_cast<float>(negate ? -p : p);
  return false;
}

// Exponent routine: x positive, normal, finite; y infinite or NaN.
inline float ExponentRoutine(float x, float y) {
  const uint32_t bx = BitsOf(x), by = BitsOf(y);
  if (bx == 0x3F800000) return 1.0f;
  if ((by & 0x7FFFFFFF) > kPlusInf) return Quiet(y);
  const bool big = bx > 0x3F800000;
  if (by == kPlusInf) return big ? FloatOf(kPlusInf) : 0.0f;
  return big ? 0.0f : FloatOf(kPlusInf);
}

// log2 x for an ordinary base: x positive, normal and finite.
inline long double OrdinaryLog2(uint32_t bx) {
  return bx == 0x3F800000 ? 0.0L
                          : Log2(static_cast<int32_t>(bx >> 23) - 127,
                                 FloatOf((bx & 0x7FFFFF) | 0x3F800000), (bx >> 15) & 255);
}

// N elements at once when every one is ordinary (x positive, normal and
// finite, y finite) with |t| within 512: their results are stored in dst and
// true returned. Otherwise nothing is stored.
template <size_t N>
inline bool OrdinaryGroup(const FastConstants& c, const float* a, const float* b, float* dst) {
  uint32_t bx[N], by[N];
  bool ordinary = true;
  for (size_t k = 0; k < N; ++k) {
    bx[k] = BitsOf(a[k]);
    by[k] = BitsOf(b[k]);
    ordinary &= !(bx[k] >= 0x7F800000 || bx[k] <= 0x007FFFFF) &&
                (by[k] & 0x7F800000) != 0x7F800000;
  }
  if (!ordinary) return false;
  long double t[N];
  for (size_t k = 0; k < N; ++k) t[k] = OrdinaryLog2(bx[k]) * static_cast<long double>(FloatOf(by[k]));
  // OutOfRange's test without its branch on the sign of t, which the data
  // decide: |t| beyond 512 either way.
  bool inRange = true;
  for (size_t k = 0; k < N; ++k)
    inRange &= (HighWord(static_cast<double>(t[k])) & 0x7FFFFFFF) <= kFastTHighLimit;
  if (!inRange) return false;
  long double p[N];
  Exp2Lanes(c, t, true, p);
  float r[N];
  for (size_t k = 0; k < N; ++k) r[k] = static_cast<float>(p[k]);
  for (size_t k = 0; k < N; ++k) dst[k] = r[k];
  return true;
}

// Elements taken together by the loop.
constexpr int kGroup = 4;
static_assert(kGroup == pow_fast32::kLaneGroup, "the lanes take the groups of the x87 unit");

}  // namespace

Status PowFast_32f(const float* a, const float* b, float* dst, int32_t len) {
  return Frame2_1<Guard::X87_53>(a, b, dst, len, [&](Reporter<float>& rep) {
    const FastConstants c;
    auto one = [&](int32_t i) {
      const float x = a[i], y = b[i];
      const uint32_t bx = BitsOf(x), by = BitsOf(y);
      if (bx >= 0x7F800000 || bx <= 0x007FFFFF) {
        float r;
        const bool reported = BaseRoutine(c, x, y, &r);
        dst[i] = r;
        if (reported) rep.report(StatusDomain, i);
        return;
      }
      if ((by & 0x7F800000) == 0x7F800000) {
        dst[i] = ExponentRoutine(x, y);
        return;
      }
      const long double t = OrdinaryLog2(bx) * static_cast<long double>(y);
      float r;
      if (!OutOfRange(t, &r, false)) r = static_cast<float>(Exp2(c, t, true));
      dst[i] = r;
    };
    auto special = [&](int32_t i, int n) {
      for (int k = 0; k < n; ++k) one(i + k);
    };
    // The ordinary groups in AVX2 lanes (pow_fast_32f_lanes.h) when the
    // processor and the SSE state give them the x87 bits, else on the x87
    // unit.
    if (pow_lanes::LanesApply() && pow_fast32::LanesFor(a, b, dst, len)) {
      auto runs = RunSteps([&](int32_t i) {
                             const SseFlagsToX87 flags;  // not around the special path's
                             return pow_fast32::Groups(a, b, dst, i, len);
                           },
                           [](int32_t) { return false; }, special);
      BlocksOrWhole<kGroup, Walk::Runs>(len, runs);
      return;
    }
    auto steps = WholeBlockSteps(
        [&](int32_t i) { return OrdinaryGroup<kGroup>(c, a + i, b + i, dst + i); },
        [](int32_t) { return false; }, special);
    BlocksOrWhole<kGroup>(len, steps);
  });
}

}  // namespace qmt::kernels
