// sinh x and cosh x for double arrays (both classes of each share a kernel).
//
// Method, on the x87 unit with a 64-bit significand (results rounded to
// double only when stored):
//   t = x log2 e; w = t + S64 rounded to double, S64 = 1.5 * 2^38, so that
//   w = S64 + n/16384 with n = round(16384 t) in the low word of w;
//   r = t - (w - S64), |r| <= 2^-15.
//   E+- = 2^(+-n/16384) / 2 = 2^(m-1) T0[(n >> 9) & 31] T1[(n >> 4) & 31] T2[n & 15]
//   (m = floor(+-n/16384), the scale built from the exponent bits), and
//   2^+-r = B +- D with B = 1 + P2 r^2, D = r (ln 2 + P1 r^2):
//   cosh x = B (E+ + E-) + D (E+ - E-),  sinh x = B (E+ - E-) + D (E+ + E-).
// Both halves share the reduction and the polynomials; e^-x costs three
// more table factors. The sum of two positive terms (cosh, or sinh away
// from 0) is formed in extended precision and rounded once.
//
// Sinh below |x| = 9.46e-4 (where E+ - E- would cancel) takes
// x + x^3 (1/6 + x^2/120). From |x| = 710.47586007394398 on, both results
// overflow: +inf for cosh, inf with the sign of x for sinh; the x87
// overflow flag is raised, and a finite x is reported (status 12). NaN
// gives the quiet NaN of x.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/hyperbolic/sinh_cosh_64f_lanes.h"
#include "real/hyperbolic/sinh_cosh_tables.h"

namespace qmt::kernels {
namespace {

using namespace sinh_cosh_tables;

enum class Fn { Sinh, Cosh };

// The constants are read from memory where they are used: the shifter as
// a float, log2 e, P2, P1 and ln 2 as head + tail pairs (cheaper than
// keeping them on the stack, which has no room for them beside the two
// halves, and spilling them as 80-bit values).

// The entries are 16-byte slots, so an index field times 16 is a byte
// offset: ((n >> 4) & 31) * 16 = n & 0x1F0, and likewise for the others.
QMT_INLINE const Ext80Split& Entry(const Ext80Split* table, uint32_t byteOffset) {
  static_assert(sizeof(Ext80Split) == 16, "one entry per 16-byte slot");
  return *reinterpret_cast<const Ext80Split*>(reinterpret_cast<const char*>(table) + byteOffset);
}

// 2^(n/16384) / 2: the three table factors, then the scale 2^(m-1), an
// extended value with the biased exponent
// ((n + 16382*16384) & 0x1FFFC000) >> 14 = m - 1 + 16383, or below |x| = 707
// the double of the same value. The bit fields of n read the same under an
// arithmetic or a logical shift.
template <bool Wide>
QMT_INLINE long double HalfPow2(uint32_t n) {
  long double e = Load(Entry(kT1, n & 0x1F0)) * Load(Entry(kT0, (n >> 5) & 0x1F0));
  e = e * Load(Entry(kT2, (n << 4) & 0xF0));
  if constexpr (Wide)
    return e * Ext80Pow2(((n + kHalfScaleBias) & kScaleMask) >> 14);
  else
    return e * static_cast<long double>(
                   DoubleFromWords(((n + kHalfScaleBias53) & kScaleMask53) << 6, 0));
}

// The reduction t = x log2 e = n/16384 + r and the polynomials B, D.
struct Reduced {
  long double b, d;
  uint32_t n;
};
QMT_INLINE Reduced Reduce(const double& x) {
  const long double t = LoadEach(kLog2eSplit) * static_cast<long double>(x);
  const long double shifter = FloatOf(kShifter64Bits);
  const double w = static_cast<double>(t + shifter);
  const long double r = t - (static_cast<long double>(w) - shifter);
  const long double r2 = r * r;
  const long double b = LoadEach(kP2Split) * r2 + 1.0L;
  const long double d = (LoadEach(kP1Split) * r2 + LoadEach(kLn2Split)) * r;
  return {b, d, LowWord(w)};
}

// Wide: |x| from 707 on, where 2^(m-1) may lie outside the double range.
template <Fn F, bool Wide>
QMT_INLINE double Evaluate(const double& x) {
  const Reduced q = Reduce(x);
  const long double ep = HalfPow2<Wide>(q.n);
  const long double em = HalfPow2<Wide>(0u - q.n);
  if constexpr (F == Fn::Cosh)
    return static_cast<double>(q.b * (ep + em) + q.d * (ep - em));
  else
    return static_cast<double>(q.b * (ep - em) + q.d * (ep + em));
}

// From |x| = 24 on (t > 34.6), the smaller half is below 2^-69 of the
// larger (E+ E- is about 1/4), less than a quarter of the larger's unit in
// the extended format: E+ + E- and E+ - E- round to the larger half itself
// (to its negation for x < 0 in E+ - E-), so the smaller one need not be
// formed. With E that half and s = +-1 the sign of x:
//   cosh x = B E + (s D) E,  sinh x = (s B) E + D E,
// where (s D) E = s (D E) exactly: the same values as the two-half formula,
// so the same bits. The sign goes on B or D, which are ready long before E.
constexpr uint32_t kLargeHigh = 0x40380000;  // 24.0
constexpr float kSign[2] = {1.0f, -1.0f};

template <Fn F>
QMT_INLINE double EvaluateLarge(const double& x, uint32_t signBit) {
  const Reduced q = Reduce(x);
  const long double s = kSign[signBit];
  const long double e = HalfPow2<false>(signBit ? 0u - q.n : q.n);
  if constexpr (F == Fn::Cosh)
    return static_cast<double>(q.b * e + (q.d * s) * e);
  else
    return static_cast<double>((q.b * s) * e + q.d * e);
}

// x + x^3/6 + x^5/120 as ((x2/120 + 1/6) x2) x + x, x2 = x x.
inline double SinhSmall(const double& x) {
  const long double xe = static_cast<long double>(x);
  const long double x2 = xe * xe;
  long double p = Load(kOneHundredTwentieth) * x2 + Load(kSixth);
  p = p * x2;
  p = p * xe;
  return static_cast<double>(p + xe);
}

// Twice the largest float, rounded to float and stored at *where: raises
// the x87 overflow and inexact flags whatever the caller masked.
inline void RaiseOverflowAt(void* where) {
  const uint32_t max = kFloatMaxBits;
  asm volatile("flds %1\n\tfadd %%st(0), %%st\n\tfstps (%0)" : : "r"(where), "m"(max) : "memory");
}

// |x| at or beyond the overflow bound, or NaN.
template <Fn F>
void Overflow(const double* src, double* dst, int32_t i,
              Reporter<double>& rep) {
  const double x = src[i];
  const uint64_t bits = BitsOf(x);
  const uint64_t mag = bits & 0x7FFFFFFFFFFFFFFFull;
  if (mag > 0x7FF0000000000000ull) {
    dst[i] = static_cast<double>(x87::Log2e() * static_cast<long double>(x));  // the quiet NaN of x
    return;
  }
  const uint64_t sign = F == Fn::Sinh ? bits & 0x8000000000000000ull : 0;
  RaiseOverflowAt(reinterpret_cast<char*>(dst + i) + 4);
  dst[i] = DoubleOf(sign | 0x7FF0000000000000ull);
  if (mag != 0x7FF0000000000000ull) rep.report(StatusOverflow, i);
}

// One element per step. The ordinary path (above Sinh's series bound, below
// 707) is one unsigned range test on the high word of |x|, then the
// choice of one or both halves at 24; every other
// element goes to One(): the series, the extended scale from 707 on, or
// Overflow() from the bound on.
template <Fn F>
struct Steps {
  const double* src;
  double* dst;
  Reporter<double>& rep;

  static constexpr uint32_t kLow = F == Fn::Sinh ? kSinhSmallHigh + 1 : 0;

  QMT_INLINE bool tryBlock(int32_t i) {
    const uint32_t hs = HighWord(src[i]);
    const uint32_t h = hs & 0x7FFFFFFF;
    if (h - kLow >= kDoubleScaleHigh - kLow) return false;
    if (h >= kLargeHigh)
      dst[i] = EvaluateLarge<F>(src[i], hs >> 31);
    else
      dst[i] = Evaluate<F, false>(src[i]);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t i) { return tryBlock(i); }
  void One(int32_t i) {
    const uint32_t h = HighWord(src[i]) & 0x7FFFFFFF;
    if (h > kOverflowHigh || (h == kOverflowHigh && LowWord(src[i]) >= kOverflowLow))
      Overflow<F>(src, dst, i, rep);
    else if (F == Fn::Sinh && h <= kSinhSmallHigh)
      dst[i] = SinhSmall(src[i]);
    else
      dst[i] = Evaluate<F, true>(src[i]);
  }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) One(k);
  }
};

// Where the processor and the caller's state allow (sinh_cosh_64f_lanes.h),
// runs of up to 64 groups of four go to AVX2 lanes; then each element the
// lanes left takes the steps above, in index order, as without the lanes
// (reports come only from such elements), and so do the last elements. The
// lanes leave MXCSR as it was; the precision flag that the x87 steps
// would have raised for the elements the lanes stored is raised after each
// run.
constexpr int32_t kRunGroups = 64;

template <Fn F>
Status Kernel(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    Steps<F> k{src, dst, rep};
    if (!sinh_cosh64::LanesApply(src, dst, len)) {
      BlocksOrWhole<1>(len, k);
      return;
    }
    int32_t i = 0;
    while (len - i >= 4) {
      const int32_t groups = (len - i) / 4 < kRunGroups ? (len - i) / 4 : kRunGroups;
      uint8_t left[kRunGroups];
      const bool stored = F == Fn::Sinh ? sinh_cosh64::SinhGroups(src + i, dst + i, groups, left)
                                        : sinh_cosh64::CoshGroups(src + i, dst + i, groups, left);
      if (stored) x87::RaiseInexact();
      for (int32_t g = 0; g < groups; ++g)
        if (left[g] != 0)
          for (int32_t lane = 0; lane < 4; ++lane)
            if ((left[g] >> lane) & 1) {
              const int32_t at = i + 4 * g + lane;
              BlocksOrWholeFrom<1>(at, at + 1, k);
            }
      i += 4 * groups;
    }
    BlocksOrWholeFrom<1>(i, len, k);
  });
}

}  // namespace

Status Sinh_64f(const double* src, double* dst, int32_t len) { return Kernel<Fn::Sinh>(src, dst, len); }
Status Cosh_64f(const double* src, double* dst, int32_t len) { return Kernel<Fn::Cosh>(src, dst, len); }

}  // namespace qmt::kernels
