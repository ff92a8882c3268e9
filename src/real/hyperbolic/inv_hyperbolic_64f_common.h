// The frame shared by the double inverse hyperbolic kernels (acosh, asinh,
// atanh): every element x becomes the argument y of a natural logarithm,
//   acosh x  = ln(x + sqrt(x^2 - 1)),
//   asinh |x| = ln(|x| + sqrt(x^2 + 1)),
//   atanh |x| = 1/2 ln((1 + |x|) / (1 - |x|)),
// with y formed on the x87 unit with a 64-bit significand, and ln y is taken
// from the 256-row table of the Ln kernel:
//   y = 2^e (1 + j/256 + f 2^-63), j = the top 8 fraction bits of y's
//   significand, f < 2^55 the remaining bits,
//   v = (m' - 1) R_j = f (R_j 2^-63)   (m' = 1 + f 2^-63; one rounding),
//   ln y = ((e ln2 + A_j) + B_j) + v (p0 + v (p1 + ... + v p5)),
// where A_j + B_j = ln(1 + j/256) carries about 106 bits, R_j = 1/(1 + j/256)
// rounded to double and p0..p5 the Ln kernel's polynomial for |v| < 2^-8.
// R_j 2^-63 is exact, so v is the same single rounding of (m' - 1) R_j
// without assembling m' as an extended value in memory.
//
// The elements run in pairs, in batches of up to 64 pairs. A first pass
// forms y for every pair whose two elements are ordinary and keeps it in an
// 80-bit slot of a stack buffer; any other pair goes element by element
// through the element routine, which finishes the element (its logarithm at
// once, a series, or a special value and its report) and leaves the double
// result in the slot, flagged finished. A second pass then takes the
// logarithms two at a time (their chains interleave) and stores every
// result of the batch in order. So all square roots and divisions of a
// batch issue back to back, and every report of a batch comes before the
// batch's ordinary results are stored. A last odd element goes through the
// element routine alone.
//
// A kernel supplies a traits type F with
//   static bool Ordinary(double x);
//   static long double Transform(double x);        // y, for ordinary x
//   static double Final(long double lny, uint32_t sign);
//   static double Special(double x, int32_t* code); // any other x
// where sign is the sign bit of x (0 or 0x80000000) and a nonzero code is
// reported for the element.
#pragma once
#include <cstdint>
#include <cstring>

#include "frame/bits.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/exp_log/log_tables.h"

namespace qmt::inv_hyperbolic {

// |x|, by clearing the sign bit.
inline double Magnitude(double x) { return DoubleOf(BitsOf(x) & 0x7FFFFFFFFFFFFFFFull); }

// x with the sign bit given as the high-word bit (0 or 0x80000000) OR-ed in.
inline double WithSign(double r, uint32_t sign) {
  return DoubleOf(BitsOf(r) | static_cast<uint64_t>(sign) << 32);
}

// Quiets a NaN as the unit does when it loads one (sets the top fraction
// bit); every other value passes unchanged.
inline double ThroughX87(double x) { return static_cast<double>(x87::Opaque(x)); }

// One slot of the batch buffer: y in the x87 extended format (the 64-bit
// significand with its integer bit, then sign and exponent), or a finished
// double result in its first 8 bytes. Which slots are finished is kept
// apart, one bit per slot, so that the ordinary path stores nothing but y.
struct alignas(16) Slot {
  uint64_t significand;
  uint16_t signExponent;
};
static_assert(sizeof(Slot) == 16, "a slot is 16 bytes");

constexpr int32_t kBatchPairs = 64;
constexpr int32_t kBatchSlots = 2 * kBatchPairs;  // 2 KB of stack

struct Batch {
  Slot slots[kBatchSlots];
  uint64_t finished[kBatchSlots / 64];
};

inline void StoreY(Slot& s, long double y) { asm("fstpt %0" : "=m"(s) : "t"(y) : "st"); }

inline void StoreFinished(Slot& s, double r) { std::memcpy(&s.significand, &r, 8); }

inline double FinishedValue(const Slot& s) {
  double r;
  std::memcpy(&r, &s.significand, 8);
  return r;
}

// The logarithm's constants: the rows (A_j, B_j, R_j) and p0..p5 as doubles,
// each entering the x87 arithmetic as an exact 64-bit memory operand.
struct LogConstants {
  const log_tables::LogRow* rows = log_tables::LogTable256;
  double p0 = DoubleOf(log_tables::kLnQ[0]);
  double p1 = DoubleOf(log_tables::kLnQ[1]);
  double p2 = DoubleOf(log_tables::kLnQ[2]);
  double p3 = DoubleOf(log_tables::kLnQ[3]);
  double p4 = DoubleOf(log_tables::kLnQ[4]);
  double p5 = DoubleOf(log_tables::kLnQ[5]);
};

// ln y for a positive finite normal y held in a slot.
inline long double LogOfSlot(const LogConstants& c, const Slot& s) {
  const int32_t e = static_cast<int32_t>(s.signExponent & 0x7FFF) - 16383;
  const uint32_t j = static_cast<uint32_t>(s.significand >> 55) & 255;
  const int64_t f = static_cast<int64_t>(s.significand & ((1ull << 55) - 1));
  const log_tables::LogRow& row = c.rows[j];
  const long double v = static_cast<long double>(f) * (row.r * 0x1p-63);
  long double w = static_cast<long double>(e) * x87::Ln2();
  w = w + row.a;
  w = w + row.b;
  long double t = v * c.p5;
  t = c.p4 + t;
  t = v * t;
  t = c.p3 + t;
  t = v * t;
  t = c.p2 + t;
  t = v * t;
  t = c.p1 + t;
  t = v * t;
  t = c.p0 + t;
  return w + v * t;
}

// ln y of two slots with their chains side by side, step for step the
// arithmetic of LogOfSlot: each Horner chain is a run of dependent
// multiplications and additions, and two of them in one stream keep the
// unit busy where one would leave it waiting.
struct SlotParts {
  const log_tables::LogRow* row;
  int64_t f;
  int32_t e;
};
inline SlotParts PartsOf(const LogConstants& c, const Slot& s) {
  return {&c.rows[(s.significand >> 55) & 255],
          static_cast<int64_t>(s.significand & ((1ull << 55) - 1)),
          static_cast<int32_t>(s.signExponent & 0x7FFF) - 16383};
}
inline void LogOfPair(const LogConstants& c, const Slot& s0, const Slot& s1, long double* l0,
                      long double* l1) {
  const SlotParts a = PartsOf(c, s0), b = PartsOf(c, s1);
  const long double v0 = static_cast<long double>(a.f) * (a.row->r * 0x1p-63);
  const long double v1 = static_cast<long double>(b.f) * (b.row->r * 0x1p-63);
  long double t0 = v0 * c.p5;
  long double t1 = v1 * c.p5;
  t0 = c.p4 + t0;
  t1 = c.p4 + t1;
  t0 = v0 * t0;
  t1 = v1 * t1;
  t0 = c.p3 + t0;
  t1 = c.p3 + t1;
  t0 = v0 * t0;
  t1 = v1 * t1;
  t0 = c.p2 + t0;
  t1 = c.p2 + t1;
  t0 = v0 * t0;
  t1 = v1 * t1;
  t0 = c.p1 + t0;
  t1 = c.p1 + t1;
  t0 = v0 * t0;
  t1 = v1 * t1;
  t0 = c.p0 + t0;
  t1 = c.p0 + t1;
  t0 = v0 * t0;
  t1 = v1 * t1;
  long double w0 = static_cast<long double>(a.e) * x87::Ln2();
  long double w1 = static_cast<long double>(b.e) * x87::Ln2();
  w0 = w0 + a.row->a;
  w1 = w1 + b.row->a;
  w0 = w0 + a.row->b;
  w1 = w1 + b.row->b;
  *l0 = w0 + t0;
  *l1 = w1 + t1;
}

// The element routine: finishes element i into its slot. A reported
// element's result is stored to dst[i] before the report and read back
// after it, so the slot holds what the destination holds.
template <class F>
inline void FinishElement(const LogConstants& c, const double* src, double* dst, int32_t i,
                          Slot& slot, Reporter<double>& rep) {
  const double x = src[i];
  if (F::Ordinary(x)) {
    Slot y;
    StoreY(y, F::Transform(x));
    StoreFinished(slot, F::Final(LogOfSlot(c, y), HighWord(x) & 0x80000000u));
    return;
  }
  int32_t code = 0;
  const double r = F::Special(x, &code);
  if (code == 0) {
    StoreFinished(slot, r);
    return;
  }
  dst[i] = r;
  rep.report(code, i);
  StoreFinished(slot, dst[i]);
}

// The kernels without packed lanes.
struct NoLanes {
  static bool Apply(const double*, const double*, int32_t) { return false; }
  static bool Groups(const double*, double*, int32_t, uint8_t*) { return false; }
};

// Lanes (inv_hyperbolic_64f_lanes.h), where Apply allows them, take the
// first pass of a batch in groups of four, their results kept aside: each
// element they leave goes through the element routine in index order
// (reports happen there, as in the first pass) and its result joins theirs.
// A batch of 4 k elements is then stored at once; in a batch of 4 k + 2 the
// results join the buffer as finished entries, the last pair takes the
// first pass, and the second pass stores the batch as before. The
// precision flag that the x87 steps would have raised for the elements the
// lanes decided is raised after the lanes of each batch (they leave MXCSR
// as it was).
template <class F, class Lanes = NoLanes>
QMT_INLINE Status Run(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    const LogConstants c;
    Batch b;
    const bool lanes = Lanes::Apply(src, dst, len);
    const int32_t pairsEnd = len & ~1;
    for (int32_t base = 0; base < pairsEnd; base += kBatchSlots) {
      const int32_t n = pairsEnd - base < kBatchSlots ? pairsEnd - base : kBatchSlots;
      const double* x = src + base;
      b.finished[0] = b.finished[1] = 0;
      int32_t k0 = 0;
      if (lanes) {
        const int32_t groups = n / 4;
        double out[kBatchSlots];
        uint8_t left[kBatchSlots / 4];
        if (Lanes::Groups(x, out, groups, left)) x87::RaiseInexact();
        for (int32_t g = 0; g < groups; ++g)
          if (left[g] != 0)
            for (int32_t l = 0; l < 4; ++l)
              if ((left[g] >> l) & 1) {
                Slot& slot = b.slots[4 * g + l];
                FinishElement<F>(c, src, dst, base + 4 * g + l, slot, rep);
                out[4 * g + l] = FinishedValue(slot);
              }
        k0 = 4 * groups;
        if (k0 == n) {
          std::memcpy(dst + base, out, static_cast<size_t>(n) * sizeof(double));
          continue;
        }
        for (int32_t k = 0; k < k0; ++k) StoreFinished(b.slots[k], out[k]);
        for (int32_t k = 0; k < k0; k += 64)
          b.finished[k >> 6] = k0 - k >= 64 ? ~0ull : (1ull << (k0 - k)) - 1;
      }
      // First pass: y of ordinary pairs; every other pair finished element
      // by element (reports happen here).
      for (int32_t k = k0; k < n; k += 2) {
        if (F::Ordinary(x[k]) && F::Ordinary(x[k + 1])) {
          StoreY(b.slots[k], F::Transform(x[k]));
          StoreY(b.slots[k + 1], F::Transform(x[k + 1]));
        } else {
          FinishElement<F>(c, src, dst, base + k, b.slots[k], rep);
          FinishElement<F>(c, src, dst, base + k + 1, b.slots[k + 1], rep);
          b.finished[k >> 6] |= 3ull << (k & 63);
        }
      }
      // Second pass: the logarithms, two at a time, and every store. The
      // sign of an ordinary element is read from its source again: nothing
      // has written over it yet, even in place (only finished elements
      // were stored in the first pass).
      for (int32_t k = 0; k < n; k += 2) {
        double r0, r1;
        if ((b.finished[k >> 6] >> (k & 63)) & 1) {
          r0 = FinishedValue(b.slots[k]);
          r1 = FinishedValue(b.slots[k + 1]);
        } else {
          // The constants are read afresh for every pair, so that they enter
          // as memory operands and leave the register stack to the two
          // chains (held in registers, they crowd it into 80-bit spills).
          long double l0, l1;
          const LogConstants* cp = &c;
          asm("" : "+r"(cp));
          LogOfPair(*cp, b.slots[k], b.slots[k + 1], &l0, &l1);
          r0 = F::Final(l0, HighWord(x[k]) & 0x80000000u);
          r1 = F::Final(l1, HighWord(x[k + 1]) & 0x80000000u);
        }
        dst[base + k] = r0;
        dst[base + k + 1] = r1;
      }
    }
    if (pairsEnd < len) {
      Slot last;
      FinishElement<F>(c, src, dst, pairsEnd, last, rep);
      dst[pairsEnd] = FinishedValue(last);
    }
  });
}

}  // namespace qmt::inv_hyperbolic
