// e^x for double arrays (both classes share this kernel).
//
// Method, on the x87 unit with a 64-bit significand (results rounded to
// double only when stored):
//   u = x log2 e; t = u + S64 rounded to double, S64 = 1.5 * 2^38, so that
//   t = S64 + k/16384 with k = round(16384 u) in the low word w of t.
//   r = u - (t - S64), |r| <= 2^-15 up to rounding.
//   e^x = 2^n * T2[j2] * T1[j1] * T0[j0] * (((r + A2) r + A1) r + A0),
//   j0 = w & 15, j1 = (w >> 4) & 31, j2 = (w >> 9) & 31, n = floor(k/16384).
// Three small tables (16 + 32 + 32 entries) stand in for one of 16384; the
// loop reads them as exact head + tail pairs (a double and a float), two
// cheap loads where one 80-bit load would cost about four operations.
//
// Pairs whose |x| stays below 708.39 (high word 0x4086232B) take the fast
// path with the scale 2^n built as a double; any other pair goes element by
// element through the one-element routine, which builds 2^n as an extended
// value so that results near the top of the range and subnormal results are
// formed exactly and rounded once, and which handles NaN, the infinities,
// overflow (x >= 709.78271289338409: +inf, status 12) and underflow
// (x <= -745.13321910194122: +0, status 17).
//
// Where the processor has AVX2 and FMA and the caller's state allows it
// (exp_64f_lanes.h), the pairs are first offered to lanes that reproduce
// these steps' values closely enough to know the double they store; a pair
// the lanes do not decide, and the last len mod 4 elements, take the steps
// below exactly as in the walk without lanes (pairs from element 0), so
// results, statuses, reports and flags are theirs.
#include <algorithm>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/exp_log/exp_64f_lanes.h"
#include "real/exp_log/exp_tables.h"

namespace qmt::kernels {
namespace {

using namespace exp_tables;

struct Exp64Constants {
  long double shifter = FloatOf(kShifter64Bits);
  long double a2 = Load(kA2);
  long double a1 = Load(kA1);
  long double a0 = Load(kA0);
};

struct Reduced {
  long double p;  // T0[j0] T1[j1] T2[j2] P(r)
  uint32_t w;     // low word of t: k in two's complement
};

// u = x log2 e: the unit's constant times x taken straight from memory, two
// operations that need neither a copy of the constant kept on the stack nor
// x passing through a register first.
inline long double Log2eTimes(const double& x) {
  long double u;
  asm("fldl2e\n\tfmull %1" : "=t"(u) : "m"(x));
  return u;
}

inline Reduced Reduce(const Exp64Constants& c, const double& x) {
  const long double u = Log2eTimes(x);
  const double t = static_cast<double>(u + c.shifter);
  const long double r = u - (static_cast<long double>(t) - c.shifter);
  const uint32_t w = LowWord(t);
  long double q = r + c.a2;
  q = r * q;
  q = q + c.a1;
  q = r * q;
  q = q + c.a0;
  q = q * Load(kT0Split[w & 15]);
  q = q * Load(kT1Split[(w >> 4) & 31]);
  q = q * Load(kT2Split[(w >> 9) & 31]);
  return {q, w};
}

// 2^n as a double: n + 1023 in the exponent field of the high word.
inline double DoubleScale(uint32_t w) {
  return DoubleFromWords(((w + 0xFFC000) & 0x1FFC000) << 6, 0);
}

// 2^n as an extended value: exponent field n + 16383.
inline long double ExtendedScale(uint32_t w) {
  return Ext80Pow2(((w + 0xFFFC000) & 0x1FFFC000) >> 14);
}

inline double EvaluateFast(const Exp64Constants& c, const double& x) {
  const Reduced red = Reduce(c, x);
  return static_cast<double>(red.p * static_cast<long double>(DoubleScale(red.w)));
}

// The NaN through the x87 unit: a signalling NaN comes back quiet, the
// payload and sign are kept.
inline double QuietNaN(double x) {
  return static_cast<double>(x87::Opaque(static_cast<long double>(x)));
}

void OneElement(const Exp64Constants& c, const double* src, double* dst, int32_t i,
                Reporter<double>& rep) {
  const double x = src[i];
  const uint64_t bits = BitsOf(x);
  const uint64_t mag = bits & 0x7FFFFFFFFFFFFFFFull;
  const bool negative = bits >> 63;
  if (!negative && mag >= kOverflow64BoundBits) {
    if (mag > 0x7FF0000000000000ull) {
      dst[i] = QuietNaN(x);
    } else if (mag == 0x7FF0000000000000ull) {
      dst[i] = x;
    } else {
      dst[i] = DoubleOf(kOverflow64Bits);
      rep.report(StatusOverflow, i);
    }
  } else if (negative && mag >= kUnderflow64BoundBits) {
    if (mag > 0x7FF0000000000000ull) {
      dst[i] = QuietNaN(x);
    } else if (mag == 0x7FF0000000000000ull) {
      dst[i] = 0.0;
    } else {
      dst[i] = 0.0;
      rep.report(StatusUnderflow, i);
    }
  } else if (mag < kExtendedScale64Bits) {
    dst[i] = EvaluateFast(c, src[i]);
  } else {
    // 708.39 <= |x| inside the bounds: a finite result near the top of the
    // range, or a subnormal one, formed exactly with the extended scale and
    // rounded once. No report: the result is the correctly scaled one.
    const Reduced red = Reduce(c, src[i]);
    dst[i] = static_cast<double>(red.p * ExtendedScale(red.w));
  }
}

// The steps of the pair rule: a pair whose elements both stay below 708.39
// takes the fast path; a pair with an element at or above it (or NaN), and
// the last odd element, go through OneElement. No call is made between fast
// pairs, so the polynomial's coefficients stay on the unit's stack from pair
// to pair instead of being reloaded.
struct Steps {
  const Exp64Constants& c;
  const double* src;
  double* dst;
  Reporter<double>& rep;

  bool tryBlock(int32_t i) const {
    if ((HighWord(src[i]) & 0x7FFFFFFF) >= kSpecialHigh64 ||
        (HighWord(src[i + 1]) & 0x7FFFFFFF) >= kSpecialHigh64)
      return false;
    const double r0 = EvaluateFast(c, src[i]);
    const double r1 = EvaluateFast(c, src[i + 1]);
    dst[i] = r0;
    dst[i + 1] = r1;
    return true;
  }
  bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) OneElement(c, src, dst, i + l, rep);
  }
};

// The walk with the lanes: chunks of whole groups of four through the
// lanes, then each pair they leave through the steps, in index order; the
// last len mod 4 elements through the walk from there. The lanes' flags
// stay out of MXCSR (its value on entry is put back); the x87 inexact
// flag, which the steps raise for every element the lanes store, is raised
// once if they stored any.
void LanesThenSteps(Steps& k, const double* src, double* dst, int32_t len) {
  const uint32_t mxcsr = ReadMxcsr();
  bool stored = false;
  int32_t i = 0;
  while (len - i >= 4) {
    const int32_t n = std::min(exp64::kChunk, (len - i) & ~3);
    uint64_t left = exp64::ExpChunk(src + i, dst + i, n);
    stored |= left != (~uint64_t{0} >> (64 - n / 2));
    for (; left != 0; left &= left - 1) {
      const int32_t at = i + 2 * __builtin_ctzll(left);
      if (!k.tryBlock(at)) k.special(at, 2);
    }
    i += n;
  }
  BlocksOrWholeFrom<2, Walk::CallFreeRuns>(i, len, k);
  if (ReadMxcsr() != mxcsr) WriteMxcsr(mxcsr);
  if (stored) x87::RaiseInexact();
}

}  // namespace

Status Exp_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    const Exp64Constants c;
    Steps k{c, src, dst, rep};
    if (exp64::LanesApply(src, dst, len)) {
      LanesThenSteps(k, src, dst, len);
      return;
    }
    BlocksOrWhole<2, Walk::CallFreeRuns>(len, k);
  });
}

}  // namespace qmt::kernels
