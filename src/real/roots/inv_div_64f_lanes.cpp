// The blocks of the double reciprocal and quotient in AVX2 lanes with FMA
// (see inv_div_64f_lanes.h for why they give the bits and flags of the x87
// blocks). One block of four elements per AVX2 value. Every lane test
// leaves the sign bit set where the lane fails: differences of magnitude
// bit patterns (ordered as the magnitudes) for the bounds, the difference
// c U |b| - |rho| for the residual; one sign-mask read per block.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "real/roots/inv_div_64f_lanes.h"

#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include "frame/fpenv.h"

#define QMT_LANES __attribute__((target("avx2,fma")))
#define QMT_LANES_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

namespace qmt::inv_div64 {
namespace {

constexpr uint64_t kAbs = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kExponentBits = 0x7FF0000000000000ull;
// The lanes' bounds (the header), as bit patterns of magnitudes: |q| in
// [2^-960, 2^1022) (for Inv this also makes b normal and finite),
// |a| >= 2^-958, |b| >= 2^-1022 (b finite follows from q's bounds unless
// a = 0, see Take).
constexpr uint64_t kLowestQ = 0x03F0000000000000ull;  // 2^-960
constexpr uint64_t kQBound = 0x7FD0000000000000ull;   // 2^1022
constexpr uint64_t kLowestA = 0x0410000000000000ull;  // 2^-958
constexpr uint64_t kSmallestNormal = 0x0010000000000000ull;
constexpr double kLargestFinite = 0x1.fffffffffffffp1023;
// c U, with U = 2^(E-52) (2^E the exponent field of the double just below
// |q| alone) and c = 2027/4096 for Inv (margin 21/4096 U), 2023/4096 for
// Div (margin 25/4096 U): c = 1.f * 2^-2 with a 10-bit fraction f, so c U
// is the exponent field less 54 with that fraction, made by one integer
// addition to the bits of 2^E (E - 54 stays a normal exponent where the
// bounds on q hold; other lanes are rejected by those).
constexpr uint64_t kInvMarginOffset = (1003ull << 42) - (54ull << 52);
constexpr uint64_t kDivMarginOffset = (999ull << 42) - (54ull << 52);
// Sums S of the four biased divisor exponents (e = S - 4 * 1023):
// [3966, 4215] the float-normal block path, >= 4220 a float overflow of P,
// <= 3937 a float zero; those between go to the x87 code.
constexpr uint32_t kLowestLowWindowSum = 3938, kLowestNormalSum = 3966;
constexpr uint32_t kLowestHighWindowSum = 4216, kLowestOverflowSum = 4220;

// 1 where a sum lies outside both windows.
constexpr uint32_t Outside(uint32_t s) {
  return (s - kLowestLowWindowSum >= kLowestNormalSum - kLowestLowWindowSum) &
         (s - kLowestHighWindowSum >= kLowestOverflowSum - kLowestHighWindowSum);
}

QMT_LANES_INLINE __m256i Splat(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
QMT_LANES_INLINE __m256i Bits(__m256d v) { return _mm256_castpd_si256(v); }
QMT_LANES_INLINE __m256d Doubles(__m256i v) { return _mm256_castsi256_pd(v); }
// Per 64-bit lane, the sign bit set where v < bound (v, bound below 2^63).
QMT_LANES_INLINE __m256i SignIfBelow(__m256i v, uint64_t bound) {
  return _mm256_sub_epi64(v, Splat(bound));
}
// The sign bit set where v >= bound.
QMT_LANES_INLINE __m256i SignIfAtLeast(__m256i v, uint64_t bound) {
  return _mm256_sub_epi64(Splat(bound - 1), v);
}

// One block's lanes: the quotients and the lane tests that ordinary
// elements pass, as sign bits set where a lane fails (zero dividends are
// left to Take).
template <bool kDiv>
struct Lanes {
  __m256d bv, q;
  __m256i fails;
  __m256i exponents;  // biased exponent fields of the divisors

  QMT_LANES_INLINE Lanes(const double* a, const double* b, int32_t i) {
    const __m256d abs = Doubles(Splat(kAbs));
    bv = _mm256_loadu_pd(b + i);
    const __m256d av = kDiv ? _mm256_loadu_pd(a + i) : _mm256_set1_pd(1.0);
    const __m256d absB = _mm256_and_pd(bv, abs);
    exponents = _mm256_srli_epi64(Bits(absB), 52);
    q = _mm256_div_pd(av, bv);
    const __m256d rho = _mm256_fnmadd_pd(q, bv, av);  // a - q b, exact
    const __m256i absQ = Bits(_mm256_and_pd(q, abs));
    const __m256d absRho = _mm256_and_pd(rho, abs);
    // c U |b|, rounded once; c U |b| - |rho| is negative where the lane
    // fails (it is not a NaN where the bounds on q hold).
    const __m256i below =
        _mm256_and_si256(_mm256_add_epi64(absQ, Splat(~0ull)), Splat(kExponentBits));
    const uint64_t margin = kDiv ? kDivMarginOffset : kInvMarginOffset;
    const __m256d threshold = _mm256_mul_pd(Doubles(_mm256_add_epi64(below, Splat(margin))), absB);
    fails =
        _mm256_or_si256(_mm256_or_si256(SignIfBelow(absQ, kLowestQ), SignIfAtLeast(absQ, kQBound)),
                        Bits(_mm256_sub_pd(threshold, absRho)));
    if constexpr (kDiv) {
      const __m256d absA = _mm256_and_pd(av, abs);
      fails = _mm256_or_si256(fails, _mm256_or_si256(SignIfBelow(Bits(absA), kLowestA),
                                                     SignIfBelow(Bits(absB), kSmallestNormal)));
    }
  }
};

// What the taken blocks stand for in the x87 flags.
// The x87 steps raise inexact for a block of the float-normal class iff
// some quotient is not a double or some divisor is not a power of two; in
// the lanes' range the first implies the second (a/b with b = +-2^k is
// a 2^-k, a double there), so the divisors' fraction bits tell. The other
// classes raise overflow or underflow, with inexact.
struct Seen {
  bool inexact = false, overflow = false, underflow = false;
};

template <bool kDiv>
QMT_LANES_INLINE bool HasFraction(const Lanes<kDiv>& l) {
  const __m256i fractions = _mm256_slli_epi64(Bits(l.bv), 12);
  return !_mm256_testz_si256(fractions, fractions);
}

// One block with every test: zero dividends, and the exact class of the
// sum of its exponents. Stores it and returns true if the lanes take it.
template <bool kDiv>
QMT_LANES_INLINE bool Take(const double* a, const double* b, double* dst, int32_t i, Seen* seen) {
  const Lanes<kDiv> l(a, b, i);
  int lanes = _mm256_movemask_pd(Doubles(l.fails)) ^ 0xF;
  if constexpr (kDiv) {
    // Zero dividends over normal finite divisors.
    const __m256d abs = Doubles(Splat(kAbs));
    const __m256d absA = _mm256_and_pd(_mm256_loadu_pd(a + i), abs);
    const __m256d absB = _mm256_and_pd(l.bv, abs);
    const __m256d zeroOverNormal = _mm256_and_pd(
        _mm256_cmp_pd(absA, _mm256_setzero_pd(), _CMP_EQ_OQ),
        _mm256_andnot_pd(Doubles(SignIfBelow(Bits(absB), kSmallestNormal)),
                         _mm256_cmp_pd(absB, _mm256_set1_pd(kLargestFinite), _CMP_LE_OQ)));
    lanes |= _mm256_movemask_pd(zeroOverNormal);
  }
  if (lanes != 0xF) return false;
  __m256i sum = _mm256_add_epi64(l.exponents, _mm256_permute4x64_epi64(l.exponents, 0x4E));
  sum = _mm256_add_epi64(sum, _mm256_shuffle_epi32(sum, 0x4E));
  const uint32_t s = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(sum)));
  if (s - kLowestNormalSum < kLowestHighWindowSum - kLowestNormalSum) {
  } else if (s >= kLowestOverflowSum) {
    seen->overflow = true;
  } else if (s < kLowestLowWindowSum) {
    seen->underflow = true;
  } else {
    return false;
  }
  _mm256_storeu_pd(dst + i, l.q);
  seen->inexact |= HasFraction(l);
  return true;
}

// Whether one of the four dividends from p is +-0 (only such a noted block
// may pass Take).
QMT_LANES_INLINE bool AnyZero(const double* p) {
  const __m256d absA = _mm256_and_pd(_mm256_loadu_pd(p), Doubles(Splat(kAbs)));
  return _mm256_movemask_pd(_mm256_cmp_pd(absA, _mm256_setzero_pd(), _CMP_EQ_OQ)) != 0;
}

// The class of a block by the sum S of its four biased divisor exponents
// (at most 4 * 2047), one byte per sum: kLeave where the x87 code keeps the
// block (the windows), else the x87 flags it stands for as kOverflowSeen or
// kUnderflowSeen (both with inexact), or none (the float-normal block path).
// The low four bits stay clear for the lanes' failure mask.
constexpr uint8_t kLeave = 0x80, kOverflowSeen = 0x40, kUnderflowSeen = 0x20;
constexpr uint8_t kLaneBits = 0x0F;
struct ClassTable {
  uint8_t of[4 * 2048];
  constexpr ClassTable() : of() {
    for (uint32_t s = 0; s < 4 * 2048; ++s)
      of[s] = s >= kLowestOverflowSum  ? kOverflowSeen
              : s < kLowestLowWindowSum ? kUnderflowSeen
              : Outside(s)              ? 0
                                        : kLeave;
  }
};
constexpr ClassTable kClassOf;

// The sums of the biased divisor exponents of two blocks, from the high
// words of their divisors gathered by one shuffle: [Sx, Sx, Sy, Sy] in the
// 32-bit lanes of the result.
QMT_LANES_INLINE __m128i ExponentSums(__m256d bx, __m256d by) {
  // [x0, x1, y0, y1 | x2, x3, y2, y3], high words.
  const __m256i high = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castpd_ps(bx), _mm256_castpd_ps(by), 0xDD));
  const __m256i e = _mm256_srli_epi32(_mm256_slli_epi32(high, 1), 21);
  const __m128i pairs = _mm_add_epi32(_mm256_castsi256_si128(e), _mm256_extracti128_si256(e, 1));
  return _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
}

// How far ahead of the blocks in hand the sources are fetched, in bytes
// (16 blocks): long calls stream from memory, and the hardware's own
// fetching pauses while the x87 code runs a chunk's left blocks.
constexpr int kAhead = 512;

// The blocks from i to end; a = nullptr for Inv (a = 1). Two blocks at a
// time: each is stored where its lanes and its class pass, and its start
// is noted otherwise. (A branch: a store whose address waited for the lane
// tests would hold back every load after it; about one block in twelve is
// noted on the benchmark data.) Then the noted blocks of Div (and an odd
// last block) one at a time with every test; those that fail are left to
// the caller.
template <bool kDiv>
QMT_LANES_INLINE int32_t Run(const double* a, const double* b, double* dst, int32_t i, int32_t end,
                             int32_t* left, uint16_t* flags) {
    int32_t noted[kChunk];
  int32_t count = 0;
  Seen seen;
  // The classes of the taken blocks, OR-ed.
  uint32_t classes = 0;
  for (; end - i >= 2 * kBlock; i += 2 * kBlock) {
    _mm_prefetch(reinterpret_cast<const char*>(b + i) + kAhead, _MM_HINT_T0);
    if constexpr (kDiv) _mm_prefetch(reinterpret_cast<const char*>(a + i) + kAhead, _MM_HINT_T0);
    const Lanes<kDiv> x(a, b, i), y(a, b, i + kBlock);
    const __m128i sums = ExponentSums(x.bv, y.bv);
    const uint32_t cx = kClassOf.of[static_cast<uint32_t>(_mm_cvtsi128_si32(sums))] |
                        static_cast<uint32_t>(_mm256_movemask_pd(Doubles(x.fails)));
    const uint32_t cy = kClassOf.of[static_cast<uint32_t>(_mm_extract_epi32(sums, 2))] |
                        static_cast<uint32_t>(_mm256_movemask_pd(Doubles(y.fails)));
    const uint32_t takeX = (cx & (kLeave | kLaneBits)) == 0;
    const uint32_t takeY = (cy & (kLeave | kLaneBits)) == 0;
    if (takeX) _mm256_storeu_pd(dst + i, x.q); else noted[count++] = i;
    if (takeY) _mm256_storeu_pd(dst + i + kBlock, y.q); else noted[count++] = i + kBlock;
    classes |= (cx & (0 - takeX)) | (cy & (0 - takeY));
    // Once a taken divisor with a fraction is seen, the test is skipped.
    if (__builtin_expect(!seen.inexact, 0))
      seen.inexact = (takeX && HasFraction(x)) || (takeY && HasFraction(y));
  }
  int32_t leftCount = 0;
  // (A noted block without a zero dividend fails again; Inv has none.)
  for (int32_t k = 0; k < count; ++k)
    if (!kDiv || !AnyZero(a + noted[k]) || !Take<kDiv>(a, b, dst, noted[k], &seen))
      left[leftCount++] = noted[k];
  if (end - i >= kBlock && !Take<kDiv>(a, b, dst, i, &seen)) left[leftCount++] = i;
  if (seen.inexact) *flags |= kPrecisionFlag;
  if ((classes & kOverflowSeen) || seen.overflow) *flags |= kOverflowFlag | kPrecisionFlag;
  if ((classes & kUnderflowSeen) || seen.underflow) *flags |= kUnderflowFlag | kPrecisionFlag;
  return leftCount;
}

QMT_LANES int32_t InvRun(const double* b, double* dst, int32_t i, int32_t end, int32_t* left,
                         uint16_t* flags) {
  return Run<false>(nullptr, b, dst, i, end, left, flags);
}
QMT_LANES int32_t DivRun(const double* a, const double* b, double* dst, int32_t i, int32_t end,
                         int32_t* left, uint16_t* flags) {
  return Run<true>(a, b, dst, i, end, left, flags);
}

std::atomic<bool> forceX87{false};

// Rounding to nearest, no flush-to-zero, no denormals-are-zero.
constexpr uint32_t kMxcsrLaneMask = 0xE040;

}  // namespace

bool LanesApply() {
  static const bool isa = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return isa && !forceX87.load(std::memory_order_relaxed) && (ReadMxcsr() & kMxcsrLaneMask) == 0 &&
         AllExceptionsMasked();
}

int32_t InvBlocks(const double* b, double* dst, int32_t i, int32_t end, int32_t* left,
                  uint16_t* flags) {
  return InvRun(b, dst, i, end, left, flags);
}

int32_t DivBlocks(const double* a, const double* b, double* dst, int32_t i, int32_t end,
                  int32_t* left, uint16_t* flags) {
  return DivRun(a, b, dst, i, end, left, flags);
}

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

}  // namespace qmt::inv_div64
