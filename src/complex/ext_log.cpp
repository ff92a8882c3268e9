// LogExtended: ln x in the extended format.
//
//   1 - 2^-16 <= x < 1 + 2^-15: r = x - 1 (exact), a polynomial of degree 5
//                               (|r| < 2^-15: the dropped r^6/6 is below
//                               2^-93);
//   1 - 2^-5 <= x < 1 + 2^-4 + 2^-15: ln(1 + r) with the split head;
//   otherwise: x = 2^e m, m in [1, 2), j = the 8 bits of m after the
//     integer bit, m_hi = m rounded to a multiple of 2^-31, and the table
//     method of logparts::LogTable on (m_hi, m - m_hi).
// The ranges are told apart by one 32-bit key: the sign, E and the top 16
// bits of the significand (integer bit included).
#include "complex/ext.h"
#include "complex/ext_log_common.h"
#include "complex/ext_tables.h"

namespace qmt::cx {
namespace logparts {
namespace {

// ln 2 = ln2_hi + ln2_lo, ln2_hi of 29 bits.
constexpr ext kLn2Hi = 0.6931471806019545;
constexpr ext kLn2Lo = -4.2009150726810846e-11;
// P(v) with ln(1 + v) = v + v^2 P(v), |v| < 2^-8.
constexpr ext kP0 = -0.500000000000000003524L, kP1 = 0.333333333333333341989L,
              kP2 = -0.249999999996339723681L, kP3 = 0.199999999994468939963L,
              kP4 = -0.166667876673219579828L, kP5 = 0.142858487306301136998L;

constexpr ext kHeadSplitter = 6755399441055744.0L;  // 1.5 2^52: a head of 11 bits
constexpr ext kShifter32 = 6442450944.0L;           // 1.5 2^32: m to a multiple of 2^-31
constexpr ext kH3 = 0.333251953125L;               // 1365/4096

}  // namespace

ext LogTable(ext e, ext hi, ext lo, uint32_t j) {
  const ext r = tables::kLogR[j];
  const ext u = hi * r - 1;
  const ext lr = lo * r;
  const ext v = u + lr;
  const ext p = kP0 + v * (kP1 + v * (kP2 + v * (kP3 + v * (kP4 + v * kP5))));
  const ext high = (e * kLn2Hi + tables::kLogL[j].hi) + u;
  const ext low = ((e * kLn2Lo + tables::kLogL[j].lo) + lr) + v * v * p;
  return high + low;
}

ext Log1pNearZero(ext r) {
  const ext rHi = RelativeHead(r, kHeadSplitter);
  const ext rLo = r - rHi;
  const ext zHi = rHi * rHi;
  const ext head = zHi * (-0.5L + kH3 * rHi);  // exact: 22 bits times 28
  // head(r) - head(r_hi) = r_lo (-(r + r_hi)/2 + h3 (r^2 + r r_hi + r_hi^2))
  const ext change = rLo * (-0.5L * (r + rHi) + kH3 * (r * r + r * rHi + zHi));
  constexpr ext kT3 = 1.0L / 3 - kH3;
  const ext tail =
      r * r * r *
      (kT3 + r * (-1.0L / 4 + r * (1.0L / 5 + r * (-1.0L / 6 + r * (1.0L / 7 + r * (-1.0L / 8 + r * (1.0L / 9 + r * (-1.0L / 10 + r * (1.0L / 11 + r * (-1.0L / 12 + r * (1.0L / 13 + r * (-1.0L / 14 + r * (1.0L / 15 + r * (-1.0L / 16))))))))))))));
  return r + (head + (change + tail));
}

}  // namespace logparts

namespace {

constexpr ext kB3 = 0.33333333333333585;
constexpr ext kB4 = -0.24999999998545224;
constexpr ext kB5 = 0.19999237092986186;

}  // namespace

namespace logparts {

ext LogOfPositive(ext w) {
  // fxtract gives a subnormal w's true exponent and normalised significand:
  // what scaling by 2^75 first would give.
  ext m, e;
  x87::Fxtract(w, &m, &e);
  const ext mHi = ShiftRound(m, kShifter32);
  return LogTable(e, mHi, m - mHi, RowOf(m));
}

}  // namespace logparts

namespace {

// NaN, zeros, negatives and +inf.
[[gnu::noinline]] ext LogSpecial(ext x) {
  if (IsNaNExtended(x)) return Quiet(x);
  if (x == 0) return MinusPole();  // +-0
  if (x < 0) return InvalidNaN();  // negative, -inf included
  return x;                        // +inf
}

}  // namespace

ext LogExtended(ext x) {
  if (!__builtin_isgreater(x, 0.0L) || x == kInfinity) return LogSpecial(x);
  // The ranges by value: the sign, E and the top 16 significand bits of
  // the bounds below, compared as one key, order the same way.
  if (x >= 0x1.fp-1L && x < 0x1.1002p+0L) {  // 1 - 2^-5 <= x < 1 + 2^-4 + 2^-15
    if (x >= 0x1.fffep-1L && x < 0x1.0002p+0L) {  // 1 - 2^-16 <= x < 1 + 2^-15
      if (x == 1) return 0.0L;
      const ext r = x - 1;
      const ext r2 = r * r;
      return r + ((-0.5L + kB4 * r2) * r2 + (kB3 + kB5 * r2) * (r2 * r));
    }
    return logparts::Log1pNearZero(x - 1);
  }
  return logparts::LogOfPositive(x);
}

}  // namespace qmt::cx
