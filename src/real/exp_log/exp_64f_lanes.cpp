// The double Exp kernel's x87 steps (exp_64f.cpp) emulated on four AVX2
// lanes with fused multiply-add, and the double they store decided per
// element.
//
// The x87 steps of an ordinary element x (64-bit significand, to nearest):
//   u = x L64 rounded, L64 the unit's log2 e (0xB8AA3B295C17F0BC 2^-63);
//   t = (u + S64 rounded to 64 bits) rounded to double, S64 = 1.5 2^38, so
//     that k = 16384 (t - S64) is 16384 u rounded to a multiple of 2^-11,
//     then to an integer (both to nearest even);
//   r = u - k/16384, exact;
//   q5 = ((r + A2) r + A1) r + A0, q8 = q5 T0[j0] T1[j1] T2[j2], each step
//     rounded to 64 bits; the result is q8 2^n rounded once to double.
//
// The lanes, on 16384 u and rho = 16384 r (exact scalings):
// (1) u and k exactly. L64 = L0 + L1, L0 its top 53 bits, L1 = 188 2^-63.
// With p = 16384 x L0 rounded (2^E <= |p| < 2^(E+1)) and e1 =
// fma(x, 16384 L0, -p) (exact), low = fma(x, 16384 L1, e1), one rounding
// of 16384 x L64 - p (|.| < 2^(E-52.7)), is within 2^(E-105) of it.
// Unless p's significand is all zeros or
// all ones, 16384 x L64 lies in p's binade and 16384 u = p + rl, rl = low
// rounded to a multiple of g = 2^(E-63) (p is a multiple of 2^11 g, so the
// tie goes to even as on the x87), decided when low lies more than
// 2^(E-100) inside g/2 of rl. k = p rounded to an integer, rho0 = p - k
// (exact), rho = rho0 + rl: where |rho0| < 1/2 - 2^-9 (so |rho| < 1/2 -
// 2^-10: neither rounding of the x87 steps meets a tie or moves k) and
// |rl| < |rho0| (so r != 0), k is the x87 k and r = rho / 16384.
// (2) z = T0 T1 T2 P(r) from the same constants and tables held as double
// pairs (A0, A1, log2 e split exactly into 53 + 11 bits, A2's top 53 bits;
// T0[j0] exactly and T1[j1] T2[j2] within 2^-105 relative, one table of
// 1024 pairs built once from the two), in double-double products (exact
// head products by fma) and plain doubles for the small terms: P as
// A0 + A1h rho0 exactly as a pair plus (A1 + 2 A2 rho0) rl, A1l rho0,
// A2 rho0^2 + rho0^3 2^-42 (the terms left out, 3 rho0^2 rl 2^-42, A2l
// rho0^2 and smaller, are below 2^-71). |z - v*| <= 2^-70 |z|, with v* the
// value of the steps after the reduction in exact arithmetic.
//
// The bound: the x87 value v = q8 differs from v* by the roundings of q1
// .. q8, each at most half an ulp of its 64-bit result, carried to q8 by
// the factors after it. q8, q7 = q8 / T2 and q6 = q7 / T1 lie in
// [0.99998, 2) (q7 < 1.022, q6 < 1.0007): their roundings are at most
// 2^-64 each, times 1, T2 <= q8 / 0.99998 and T1 T2 <= q8 / 0.99998. q5 =
// P(r) lies in [18.0163, 18.0171]: its rounding is at most 2^-60, times
// T0 T1 T2 = q8 / q5, so 0.889 2^-64 q8. Those of q1 .. q4 reach q5
// through a factor r or r^2 (|r| < 2^-15), below 2^-78 q8 in all. So
// |v - v*| <= B(v) = 2^-64 (1 + 2.9 v), and with the emulation's error
// |v - z| <= 2^-64 (1 + 2.9 zh) + 2^-69.
//
// The decision, with margin M = 2^-63 (1.05 + 2.9 zh) (more than twice
// that): z = zh + zl with zh the double nearest z, and U the ulp of the
// double just below zh (2^-52 above 1, 2^-53 at or below 1; zh lies in
// (0.5, 2)). When |zl| < U/2 - M, z lies farther than M from every
// rounding midpoint, so v rounds to zh as z does and the x87 steps store
// zh 2^n (the result is normal: |x| < 708.39 gives n >= -1022 with
// q8 > 1 at n = -1022). M lies between 2^-9 U and 2^-8 U: about 1.8 % of
// the pairs of uniformly drawn arguments go to the x87 steps. Every element
// that the lanes store has r != 0, where the x87 steps round t (or
// u + S64) inexactly: each raises the inexact flag and no other (normal
// operands and results). An element is not decided when 2^-900 <= |x| <
// 708.39 (high word 0x4086232B, the x87 pair rule's own bound) fails, or
// at any of the tests above; its pair goes to the x87 steps.
//
// The chunk runs in two passes over its groups of four, the reduction and
// the table entries first, the polynomial and the decision after, which
// keeps each pass's chain of dependent steps short enough for several
// groups to overlap.
#include "real/exp_log/exp_64f_lanes.h"

#include <atomic>

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "real/exp_log/exp_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qmt::exp64 {
namespace {

std::atomic<bool> forceX87{false};

}  // namespace

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

#if defined(__x86_64__)
namespace {

using namespace exp_tables;

// 2^e as a double, for the constant expressions below.
constexpr double Pow2(int e) {
  double v = 1.0;
  for (; e > 0; --e) v *= 2.0;
  for (; e < 0; ++e) v *= 0.5;
  return v;
}
// An extended value's top 53 significand bits and its last 11, each as an
// exact double (normal values).
constexpr double Head53(const Ext80& v) {
  return static_cast<double>(v.significand >> 11) * Pow2((v.signExponent & 0x7FFF) - 16383 - 52);
}
constexpr double Tail11(const Ext80& v) {
  return static_cast<double>(v.significand & 0x7FF) * Pow2((v.signExponent & 0x7FFF) - 16383 - 63);
}

// log2 e as the unit's fldl2e gives it with rounding to nearest.
constexpr Ext80 kLog2e64 = {0xB8AA3B295C17F0BCull, 0x3FFF};
static_assert(Tail11(kLog2e64) == 188 * Pow2(-63), "the last 11 bits of log2 e");

// The lanes work on 16384 u and rho = 16384 r (exact scalings), so that k
// comes straight from the rounded product and the polynomial's
// coefficients take the factors 2^-14: A1 2^-14, A2 2^-28, 2^-42.
constexpr double kL0 = Head53(kLog2e64) * Pow2(14), kL1 = Tail11(kLog2e64) * Pow2(14);
constexpr double kA2h = Head53(kA2) * Pow2(-28);
constexpr double kA1h = Head53(kA1) * Pow2(-14), kA1l = Tail11(kA1) * Pow2(-14);
constexpr double kA0h = Head53(kA0), kA0l = Tail11(kA0);
constexpr double kCubeOfRho = Pow2(-42);

constexpr double kShifter52 = 1.5 * Pow2(52);  // rounds |y| < 2^51 to an integer
// Rounding of low to the grid g = 2^(E-63): add and take away 1.5 2^52 g.
constexpr double kGridShifterOfExp = 1.5 * Pow2(-11);
// Below g/2 by 2^(E-100): low rounds away from a midpoint of the grid.
constexpr double kGridTieOfExp = Pow2(-64) - Pow2(-100);
// |rho0| below this keeps |rho| below 1/2 - 2^-10 (|low| < 2^-29 here).
constexpr double kRhoBound = 0.5 - Pow2(-9);
// U/2 - M(zh), M(zh) = (1.05 + 2.9 zh) 2^-63, for zh above 1 (U = 2^-52)
// and at or below 1 (U = 2^-53).
constexpr double kMarginOfZ = 2.9 * Pow2(-63);
constexpr double kDecideAbove1 = Pow2(-53) - 1.05 * Pow2(-63);
constexpr double kDecideBelow1 = Pow2(-54) - 1.05 * Pow2(-63);
// The arguments the lanes take: 2^-900 <= |x| < 0x4086232B00000000.
constexpr double kSmallest = Pow2(-900);
constexpr uint64_t kSpecialBits = uint64_t{kSpecialHigh64} << 32;

#define QMT_LANES __attribute__((target("avx2,fma"), always_inline)) inline

struct Dd {
  __m256d hi, lo;
};

QMT_LANES __m256d Set(double v) { return _mm256_set1_pd(v); }
QMT_LANES __m256d SetBits(uint64_t b) { return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<int64_t>(b))); }
QMT_LANES __m256d Abs(__m256d v) { return _mm256_and_pd(v, SetBits(0x7FFFFFFFFFFFFFFF)); }
QMT_LANES __m256d Less(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
QMT_LANES __m256d And(__m256d a, __m256d b) { return _mm256_and_pd(a, b); }

// The tables as the lanes read them: T0[j0], and T1[j1] T2[j2] for the ten
// bits j1 + 32 j2 = (k >> 4) & 1023, each as a pair hi + lo of doubles in
// one 16-byte slot (hi the double nearest the value, lo the double nearest
// the rest: T0 exactly, T1 T2 within 2^-106 relative).
struct alignas(16) Entry {
  double hi, lo;
};
struct Tables {
  Entry t0[16];
  Entry t12[1024];
};

__extension__ typedef unsigned __int128 U128;

// m 2^e as such a pair (m < 2^127, the result normal).
Entry PairOf(U128 m, int e) {
  const double hi = static_cast<double>(m);  // rounded to nearest
  const U128 h = static_cast<U128>(hi);
  const double lo = m >= h ? static_cast<double>(m - h) : -static_cast<double>(h - m);
  return {hi * Pow2(e), lo * Pow2(e)};
}
int ExponentOf(const Ext80& v) { return (v.signExponent & 0x7FFF) - 16383 - 63; }

Tables Build() {
  Tables t;
  for (int j = 0; j < 16; ++j) t.t0[j] = PairOf(kT0[j].significand, ExponentOf(kT0[j]));
  for (int j2 = 0; j2 < 32; ++j2)
    for (int j1 = 0; j1 < 32; ++j1)
      t.t12[j1 + 32 * j2] =
          PairOf(static_cast<U128>(kT1[j1].significand) * kT2[j2].significand,
                 ExponentOf(kT1[j1]) + ExponentOf(kT2[j2]));
  return t;
}

const Tables& LaneTables() {
  static const Tables tables = Build();
  return tables;
}

// Four entries of a table at byte offsets off, as a pair of lanes: one
// 16-byte load per lane, then the heads and the tails gathered by two
// unpacks.
QMT_LANES Dd Entries(const Entry* table, __m256i off) {
  alignas(32) uint64_t at[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), off);
  const char* base = reinterpret_cast<const char*>(table);
  const __m256d a = _mm256_insertf128_pd(
      _mm256_castpd128_pd256(_mm_load_pd(reinterpret_cast<const double*>(base + at[0]))),
      _mm_load_pd(reinterpret_cast<const double*>(base + at[2])), 1);
  const __m256d b = _mm256_insertf128_pd(
      _mm256_castpd128_pd256(_mm_load_pd(reinterpret_cast<const double*>(base + at[1]))),
      _mm_load_pd(reinterpret_cast<const double*>(base + at[3])), 1);
  return {_mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b)};
}

// (a.hi + a.lo) (b.hi + b.lo) as a pair, not renormalised: the head
// product exact, a.lo b.lo dropped.
QMT_LANES Dd Times(Dd a, Dd b) {
  const __m256d h = _mm256_mul_pd(a.hi, b.hi);
  const __m256d e = _mm256_fmsub_pd(a.hi, b.hi, h);
  return {h, _mm256_fmadd_pd(a.hi, b.lo, _mm256_fmadd_pd(a.lo, b.hi, e))};
}

// Four elements: the results where decided, and the mask of the decided
// lanes.
struct Reduced {
  __m256d ok, rho0, rl, thi, tlo, scale;
};

QMT_LANES Reduced Reduce(const Tables& tables, __m256d x) {
  const __m256d ax = Abs(x);
  __m256d ok = And(_mm256_cmp_pd(ax, Set(kSmallest), _CMP_GE_OQ), Less(ax, SetBits(kSpecialBits)));

  // 16384 u = p + rl, rl = low rounded to the grid of p's binade.
  const __m256d p = _mm256_mul_pd(x, Set(kL0));
  const __m256d low = _mm256_fmadd_pd(x, Set(kL1), _mm256_fmsub_pd(x, Set(kL0), p));
  const __m256d ex = And(p, SetBits(0x7FF0000000000000));
  const __m256d grid = _mm256_mul_pd(ex, Set(kGridShifterOfExp));
  const __m256d rl = _mm256_sub_pd(_mm256_add_pd(low, grid), grid);
  ok = And(ok, Less(Abs(_mm256_sub_pd(low, rl)), _mm256_mul_pd(ex, Set(kGridTieOfExp))));
  const __m256i mant = _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(p), _mm256_set1_epi64x(1)),
                                        _mm256_set1_epi64x(0x000FFFFFFFFFFFFF));
  ok = And(ok, _mm256_castsi256_pd(_mm256_cmpgt_epi64(mant, _mm256_set1_epi64x(1))));

  // k = p rounded to an integer; rho = rho0 + rl with rho0 = p - k, where
  // |rl| < |rho0| (so r != 0) and |rho0| < 1/2 - 2^-9.
  const __m256d s = _mm256_add_pd(p, Set(kShifter52));
  const __m256d rho0 = _mm256_sub_pd(p, _mm256_sub_pd(s, Set(kShifter52)));
  const __m256d arho0 = Abs(rho0);
  ok = And(ok, And(Less(arho0, Set(kRhoBound)), Less(Abs(rl), arho0)));

  // T0[j0] T1[j1] T2[j2] from the low word of s (16-byte slots).
  const __m256i sb = _mm256_castpd_si256(s);
  const __m256i off0 = _mm256_slli_epi64(_mm256_and_si256(sb, _mm256_set1_epi64x(15)), 4);
  const __m256i off12 = _mm256_and_si256(sb, _mm256_set1_epi64x(1023 << 4));
  const Dd t = Times(Entries(tables.t12, off12), Entries(tables.t0, off0));
  // 2^n: n + 1023 = ((k + 1023 * 16384) >> 14) & 2047 in the exponent field.
  const __m256i scale = _mm256_slli_epi64(
      _mm256_and_si256(_mm256_add_epi64(sb, _mm256_set1_epi64x(0xFFC000)),
                       _mm256_set1_epi64x(0x1FFC000)),
      38);
  return {ok, rho0, rl, t.hi, t.lo, _mm256_castsi256_pd(scale)};
}

QMT_LANES __m256d Finish(const Reduced& red, __m256d* decided) {
  const __m256d ok = red.ok, rho0 = red.rho0, rl = red.rl;
  const Dd t = {red.thi, red.tlo};

  // P = A0 + A1 r + A2 r^2 + r^3 about rho0: A0 + A1h rho0 as a pair; the
  // rest small: (A1 + 2 A2 rho0) rl, A1l rho0, A2 rho0^2 + rho0^3 2^-42
  // (what is left out is below 2^-71).
  const __m256d ph = _mm256_mul_pd(Set(kA1h), rho0);
  const __m256d pl = _mm256_fmsub_pd(Set(kA1h), rho0, ph);
  const __m256d sh = _mm256_add_pd(Set(kA0h), ph);
  const __m256d se = _mm256_sub_pd(ph, _mm256_sub_pd(sh, Set(kA0h)));
  const __m256d cube =
      _mm256_mul_pd(_mm256_mul_pd(_mm256_fmadd_pd(rho0, Set(kCubeOfRho), Set(kA2h)), rho0), rho0);
  const __m256d slope = _mm256_fmadd_pd(rho0, Set(2 * kA2h), Set(kA1h));
  const __m256d small =
      _mm256_fmadd_pd(slope, rl, _mm256_fmadd_pd(Set(kA1l), rho0, _mm256_add_pd(cube, Set(kA0l))));
  const __m256d tail = _mm256_add_pd(se, _mm256_add_pd(pl, small));

  // z = (sh + tail) t: the head product exact, tail t.lo dropped.
  const __m256d h = _mm256_mul_pd(sh, t.hi);
  const __m256d l =
      _mm256_fmadd_pd(sh, t.lo, _mm256_fmadd_pd(tail, t.hi, _mm256_fmsub_pd(sh, t.hi, h)));
  const __m256d zh = _mm256_add_pd(h, l);
  const __m256d zl = _mm256_sub_pd(l, _mm256_sub_pd(zh, h));
  const __m256d bound = _mm256_fnmadd_pd(
      zh, Set(kMarginOfZ),
      _mm256_blendv_pd(Set(kDecideBelow1), Set(kDecideAbove1), _mm256_cmp_pd(zh, Set(1.0), _CMP_GT_OQ)));
  *decided = And(ok, Less(Abs(zl), bound));
  return _mm256_mul_pd(zh, red.scale);
}

// n elements from src (n a multiple of 4, at most 128): each pair that the
// lanes decide in both its elements is stored (the others' destinations are
// not touched); bit b of the result is set when pair b
// (elements 2b, 2b + 1) is not.
__attribute__((target("avx2,fma"))) uint64_t ChunkAvx2(const double* src, double* dst, int32_t n) {
  const Tables& tables = LaneTables();
  uint64_t left = 0;
  Reduced red[kChunk / 4];
  for (int32_t i = 0; i < n; i += 4) red[i / 4] = Reduce(tables, _mm256_loadu_pd(src + i));
  for (int32_t i = 0; i < n; i += 4) {
    __m256d decided;
    const __m256d y = Finish(red[i / 4], &decided);
    // Both lanes of a pair: the mask and its lanes swapped within pairs.
    const __m256d pair = And(decided, _mm256_permute_pd(decided, 0x5));
    const uint64_t m = static_cast<uint64_t>(_mm256_movemask_pd(pair));
    if (m == 15) {
      _mm256_storeu_pd(dst + i, y);
      continue;
    }
    if (m & 1) _mm_storeu_pd(dst + i, _mm256_castpd256_pd128(y));
    if (m & 4) _mm_storeu_pd(dst + i + 2, _mm256_extractf128_pd(y, 1));
    left |= ((~m & 1) | ((~m >> 1) & 2)) << (i >> 1);
  }
  return left;
}

bool HasAvx2Fma() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

}  // namespace

bool LanesApply(const double* src, const double* dst, int32_t len) {
  if (len < 4 || !HasAvx2Fma() || forceX87.load(std::memory_order_relaxed)) return false;
  // Rounding to nearest, no FTZ or DAZ, every exception masked.
  if ((ReadMxcsr() & 0xFFC0) != fpenv::kMxcsrExceptionMasks) return false;
  if ((ReadX87ControlWord() & fpenv::kX87ExceptionMasks) != fpenv::kX87ExceptionMasks) return false;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  const uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(double);
  return d == s || d + bytes <= s || s + bytes <= d;
}

uint64_t ExpChunk(const double* src, double* dst, int32_t n) { return ChunkAvx2(src, dst, n); }

#else

bool LanesApply(const double*, const double*, int32_t) { return false; }
uint64_t ExpChunk(const double*, double*, int32_t n) { return n == 0 ? 0 : ~uint64_t{0} >> (64 - n / 2); }

#endif

}  // namespace qmt::exp64
