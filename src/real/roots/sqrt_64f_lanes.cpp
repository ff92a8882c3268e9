// The ordinary blocks of the double Sqrt and InvSqrt kernels on AVX2 lanes
// with fused multiply-adds: the x87 Newton step of sqrt_64f_common.h
// followed closely enough in double-double arithmetic to know, element by
// element, the double that the x87 block stores.
//
// Scale. For positive normal x with biased exponent E write x = m' 4^k,
//   k = floor((E - 1023) / 2), m' = m (E odd) or 2m (E even), 1 <= m' < 4.
// The x87 block computes y = (P S) F = y' 2^-k with y' = P (E odd) or
// RN64(P sqrt2)/2 (E even, sqrt2 the double F[0]), then
//   t = RN64(RN64(RN64((-0.5 x) y) y) + 1.5), v = RN64(t y) [RN64(v x)],
// every step rounded to a 64-bit significand. Every factor is the value for
// m' times a power of two, and no step comes near the ends of the extended
// exponent range, so that every rounding is the one made for m' and y'
// (the same significands): v = v' 2^-k (1/sqrt) or v' 2^k (sqrt), and the
// stored double is RN53(v') scaled exactly (the results are normal).
//
// The lanes' value. P_d = fma(m, fma(m, a2, a1), a0) in double (the same
// table row, j = the top seven fraction bits of m), y = P_d or P_d (F/2):
//   |P_d - P| <= 2^-53 (|m p1| + |P|) <= 1.88 2^-53 P over the table (p1 =
//   m a2 + a1), the x87 value of P is within 4 2^-64 P of P, and the
//   products by F add 2^-53 and 2^-64: |y - y'| <= 2.9 2^-53 y' < 2^-51.4 y'.
// That y need not be the x87 one: the Newton map N(y) = y (1.5 - 0.5 m' y^2)
// has N'(y) = 1.5 (1 - m' y^2), and y and y' are within 4.62e-9 of
// 1/sqrt(m') (the table's 4.61e-9 and F's 7e-17), so |N'| <= 1.39e-8 <
// 2^-26.1 and |N(y) - N(y')| < 2^-77.5 N. N(y) in double-double:
//   m' y = gh + gl exactly (gh = m' y, gl = fma(m', y, -gh)),
//   e = 1 - m' y^2 = fma(-gl, y, fma(-gh, y, 1)): |1 - gh y| < 2^-26.6, so
//       each of the two roundings is within 2^-80 and e within 2^-79,
//   1/sqrt: z = y + c, c = (y/2) e (rounding and e's error: < 2^-79),
//           z = zh + zl exactly (FastTwoSum: |c| < |y|): |z - N(y)| < 2^-78 z;
//   sqrt:   w = m' N(y) = m' y (1 + e/2) = gh + (gl + (gh/2) e) + gl e/2,
//           c = fma(gh/2, e, gl) (rounding, e's error, and gl e/2 left out:
//           < 2^-77.7), w = wh + wl = gh + c exactly: |w - m' N(y)| < 2^-77.7 w.
// So |z - N(y')| < 2^-76.7 z and |w - m' N(y')| < 2^-76.6 w.
//
// The x87 roundings. With r = 2^-64 the unit of a 64-bit rounding, the two
// products of (-0.5 x) y y are each within r of their value, the sum near 1
// is within r absolutely (its ulp is 2^-64 or 2^-63), so t lies within
// 0.5 (1 + 1e-8) 2r + r < 2^-63 (1 + 2e-8) of 1.5 - 0.5 m' y'^2 (relative:
// t > 0.99), and t y' adds r: |v' - N(y')| <= 3.0001 r N(y') for 1/sqrt;
// the product by x adds r: 4.0001 r for sqrt. With the lanes' error,
//   B = 3.001 2^-64 z (1/sqrt),  B = 4.001 2^-64 w (sqrt)  bounds |v' - z|.
//
// The decision. With (hi, lo) the pair of z or w, and U the ulp of the
// double below hi: hi lies in (1/2, 1] (1/sqrt: z <= 1/sqrt(m') + 2^-78)
// or in (1, 2] (sqrt), where U = 2^-53 or 2^-52, and the midpoints next to
// hi are U/2 away (farther above 1 and above 2, where the test is then
// stricter than it needs to be); hi = 1/2 and hi = 1, below which the ulp
// halves, go to the x87 block. The lanes take a block when each of its
// elements has
//   M < |lo| < U/2 - M,  M = RN(hi 0x1.1p-61) > 8.49 2^-64 hi,
// M being above twice B (2.8 B for 1/sqrt, 2.1 B for sqrt; the rounding of
// U/2 - M moves the upper limit by 2^-54 U at most): the value is
// farther than 2B from hi and from the midpoints on both sides of it, so
// that RN53(v') = hi, and v' itself is no double, so that the x87 block
// raises the precision flag for that element. (M over U lies between 2^-9
// and 2^-8: about 1.2% of the elements, 4.6% of the blocks, fall back.)
// Any other block (an element too near a double or a midpoint, hi at the
// binade's lower end, a zero, subnormal, negative or non-finite element) is
// stored by the x87 block as before.
//
// Speed: two blocks side by side (each block's steps form one long chain);
// the table rows are loaded whole and transposed (gathers are slower).
//
// Flags. The lanes see ordinary elements only and raise the SSE precision
// flag and nothing else (normal operands; every result normal or an exact
// zero); MXCSR is saved before the run and written back after it. The
// caller raises the x87 precision flag when a block was stored.
#include "real/roots/sqrt_64f_lanes.h"

#include <immintrin.h>

#include <atomic>

#include "frame/fpenv.h"
#include "real/roots/sqrt_tables.h"

namespace qmt::sqrt64 {
namespace {

constexpr uint64_t kOrdinaryOffset = 0x7FF0000000000000;  // see Ordinary
constexpr uint64_t kOrdinaryLimit = 0xFFE0000000000000;
constexpr uint64_t kFractionBits = 0x000FFFFFFFFFFFFF;
constexpr uint64_t kSignExponentBits = 0xFFF0000000000000;
constexpr uint64_t kOneBits = 0x3FF0000000000000;
constexpr uint64_t kExponentUnit = uint64_t{1} << 52;
constexpr uint64_t kHalfSqrt2Bits = 0x3FE6A09E667F3BCD;  // F[0] / 2 (F[0] = 0x3FF6A09E667F3BCD)
constexpr int kRowShift = 45;                            // bits 45..51: the row j
// The decision's margin over the value: above twice the bounds 3.001 2^-64
// (1/sqrt) and 4.001 2^-64 (sqrt), with room for its own rounding.
constexpr double kRelativeMargin = 0x1.1p-61;
// Half the ulp of the double below hi, for hi in (1/2, 1] (1/sqrt) or
// (1, 2] (sqrt); hi = 1/2 and hi = 1, below which the ulp halves, go to
// the x87 block.
constexpr double kInvHalfUlp = 0x1p-54, kInvBinadeEnd = 0.5;
constexpr double kSqrtHalfUlp = 0x1p-53, kSqrtBinadeEnd = 1.0;

constexpr uint32_t kMxcsrLaneMask = 0xE040;  // rounding control, flush-to-zero, DAZ

#define QMT_AVX2_FMA __attribute__((target("avx2,fma")))
#define QMT_AVX2_FMA_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

QMT_AVX2_FMA_INLINE __m256i Splat(uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
QMT_AVX2_FMA_INLINE __m256i Bits(__m256d v) { return _mm256_castpd_si256(v); }
QMT_AVX2_FMA_INLINE __m256d Doubles(__m256i v) { return _mm256_castsi256_pd(v); }

// The rows of the four elements from src as three lanes a0, a1, a2: the
// four 32-byte rows loaded whole (j from each element's bits) and
// transposed.
struct Coefficients {
  __m256d a0, a1, a2;
};
QMT_AVX2_FMA_INLINE __m256d RowOf(const double* x) {
  uint64_t b;
  __builtin_memcpy(&b, x, 8);
  return _mm256_load_pd(&sqrt_tables::RsqrtQuadTable[(b >> kRowShift) & 127].a0);  // a0 a1 a2 -
}
QMT_AVX2_FMA_INLINE Coefficients RowsOf(const double* src) {
  const __m256d r0 = RowOf(src), r1 = RowOf(src + 1), r2 = RowOf(src + 2), r3 = RowOf(src + 3);
  const __m256d t0 = _mm256_unpacklo_pd(r0, r1);  // a0 a0 a2 a2 (elements 0, 1)
  const __m256d t1 = _mm256_unpackhi_pd(r0, r1);  // a1 a1 - -
  const __m256d t2 = _mm256_unpacklo_pd(r2, r3);  // elements 2, 3
  const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
  return {_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
          _mm256_permute2f128_pd(t0, t2, 0x31)};
}

// Whether the four elements of b are positive, normal and finite:
// bits - 0x0010000000000000 below 0x7FE0000000000000 unsigned, that is
// bits + 0x7FF0000000000000 below 0xFFE0000000000000 signed.
QMT_AVX2_FMA_INLINE __m256i Ordinary(__m256i b) {
  return _mm256_cmpgt_epi64(Splat(kOrdinaryLimit), _mm256_add_epi64(b, Splat(kOrdinaryOffset)));
}

// NB consecutive blocks of ordinary elements from src, step by step side by
// side (their chains are long): the results' bits in out[t], and bit t of
// the return value set when every element of block t is clear of the
// margins.
template <bool kInv, int NB>
QMT_AVX2_FMA_INLINE int Compute(const double* src, const __m256i (&b)[NB], __m256i (&out)[NB]) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  __m256d m[NB], mp[NB], y[NB], hi[NB], lo[NB];
#pragma GCC unroll 4
  for (int t = 0; t < NB; ++t) {
    // m in [1, 2); m' = m (E odd) or 2m (E even: bit 52 clear).
    const __m256i mb = _mm256_or_si256(_mm256_and_si256(b[t], Splat(kFractionBits)), Splat(kOneBits));
    m[t] = Doubles(mb);
    mp[t] = Doubles(_mm256_add_epi64(mb, _mm256_andnot_si256(b[t], Splat(kExponentUnit))));
  }
#pragma GCC unroll 4
  for (int t = 0; t < NB; ++t) {
    const Coefficients a = RowsOf(src + 4 * t);
    const __m256d p = _mm256_fmadd_pd(m[t], _mm256_fmadd_pd(m[t], a.a2, a.a1), a.a0);
    // F = 1 (E odd: bit 52, moved to the sign, set) or F[0]/2.
    const __m256d parity = _mm256_blendv_pd(Doubles(Splat(kHalfSqrt2Bits)), one,
                                            Doubles(_mm256_slli_epi64(b[t], 11)));
    y[t] = _mm256_mul_pd(p, parity);
  }
#pragma GCC unroll 4
  for (int t = 0; t < NB; ++t) {
    // m' y = gh + gl exactly; e = 1 - m' y^2 = (1 - gh y) - gl y.
    const __m256d gh = _mm256_mul_pd(mp[t], y[t]);
    const __m256d gl = _mm256_fmsub_pd(mp[t], y[t], gh);
    const __m256d e = _mm256_fnmadd_pd(gl, y[t], _mm256_fnmadd_pd(gh, y[t], one));
    if (!kInv) {
      // w = m' y (1 + e/2) = gh + (gl + (gh/2) e).
      const __m256d c = _mm256_fmadd_pd(_mm256_mul_pd(half, gh), e, gl);
      hi[t] = _mm256_add_pd(gh, c);
      lo[t] = _mm256_sub_pd(c, _mm256_sub_pd(hi[t], gh));
    } else {
      // z = y + (y/2) e.
      const __m256d c = _mm256_mul_pd(_mm256_mul_pd(half, y[t]), e);
      hi[t] = _mm256_add_pd(y[t], c);
      lo[t] = _mm256_sub_pd(c, _mm256_sub_pd(hi[t], y[t]));
    }
  }
  int taken = 0;
#pragma GCC unroll 4
  for (int t = 0; t < NB; ++t) {
    // M < |lo| < U/2 - M with M = kRelativeMargin hi, and hi above the
    // binade's lower end.
    const __m256d margin = _mm256_mul_pd(hi[t], _mm256_set1_pd(kRelativeMargin));
    const __m256d off = _mm256_and_pd(lo[t], Doubles(Splat(0x7FFFFFFFFFFFFFFF)));
    const __m256d limit = _mm256_sub_pd(_mm256_set1_pd(kInv ? kInvHalfUlp : kSqrtHalfUlp), margin);
    const __m256d clear = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(off, margin, _CMP_GT_OQ), _mm256_cmp_pd(off, limit, _CMP_LT_OQ)),
        _mm256_cmp_pd(hi[t], _mm256_set1_pd(kInv ? kInvBinadeEnd : kSqrtBinadeEnd), _CMP_GT_OQ));
    taken |= (_mm256_movemask_pd(clear) == 0xF) << t;
    // The result times 2^-k (1/sqrt) or 2^k (sqrt), k = floor((E - 1023) / 2):
    // bits - (1023 << 52) shifted right by one with the sign (in the high
    // 32-bit halves) gives k in bits 52..63.
    const __m256i k = _mm256_and_si256(
        _mm256_srai_epi32(_mm256_sub_epi64(b[t], Splat(kOneBits)), 1), Splat(kSignExponentBits));
    const __m256i hb = Bits(hi[t]);
    out[t] = kInv ? _mm256_sub_epi64(hb, k) : _mm256_add_epi64(hb, k);
  }
  return taken;
}

// The blocks from i, two at a time while two remain; kInv: 1/sqrt(x), else
// sqrt(x). The pairs read eight elements before they store four: only
// for arrays that do not overlap that way (see LanesApply's caller).
template <bool kInv>
QMT_AVX2_FMA __attribute__((noinline)) int32_t Run(const double* src, double* dst, int32_t i,
                                                  int32_t len) {
  const uint32_t mxcsr = ReadMxcsr();
  for (; len - i >= 8; i += 8) {
    const __m256i b[2] = {Bits(_mm256_loadu_pd(src + i)), Bits(_mm256_loadu_pd(src + i + 4))};
    if (_mm256_movemask_pd(Doubles(_mm256_and_si256(Ordinary(b[0]), Ordinary(b[1])))) != 0xF)
      break;
    __m256i out[2];
    const int taken = Compute<kInv, 2>(src + i, b, out);
    if (__builtin_expect(taken != 3, 0)) {
      if (taken & 1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out[0]);
        i += 4;
      }
      goto done;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 4), out[1]);
  }
  if (len - i >= 4) {
    const __m256i b[1] = {Bits(_mm256_loadu_pd(src + i))};
    __m256i out[1];
    if (_mm256_movemask_pd(Doubles(Ordinary(b[0]))) == 0xF && Compute<kInv, 1>(src + i, b, out)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out[0]);
      i += 4;
    }
  }
done:
  if (ReadMxcsr() != mxcsr) WriteMxcsr(mxcsr);
  return i;
}

std::atomic<bool> forceX87{false};

bool Supported() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}

}  // namespace

bool LanesApply() {
  return Supported() && !forceX87.load(std::memory_order_relaxed) &&
         (ReadMxcsr() & kMxcsrLaneMask) == 0 && AllExceptionsMasked();
}

int32_t SqrtLanes(const double* src, double* dst, int32_t i, int32_t len) {
  return Run<false>(src, dst, i, len);
}
int32_t InvSqrtLanes(const double* src, double* dst, int32_t i, int32_t len) {
  return Run<true>(src, dst, i, len);
}

void ForceX87ForTesting(bool force) { forceX87.store(force, std::memory_order_relaxed); }

}  // namespace qmt::sqrt64
