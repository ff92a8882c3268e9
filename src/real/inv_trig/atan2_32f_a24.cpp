// atan2(y, x) for float arrays, class A24.
//
// Method, four elements per step, then one at a time. A block goes whole to
// Atan2Special32 (on the x87 unit, rounded to single) when the product of
// its four products y_i x_i (lanes 0 with 2 and 1 with 3, then the two),
// in single precision, is zero, infinite or a NaN; an element of the tail
// does so when (y x)^4 is.
//
// Otherwise, with ay = |y|, ax = |x| and sx = -1 or +1 by the sign of x,
// the ratio ay/ax is reduced around c = 0, 1/2, 1.375 and infinity by
// three single-precision comparisons:
//   ay <= 0.375 ax:     N = ay,            D = ax,          atan c = 0;
//   ay <= 0.890625 ax:  N = ay - ax/2,     D = ax + ay/2,   atan c = hi + lo;
//   ay <= 2.6875 ax:    N = ay - 1.375 ax, D = ax + 1.375 ay (in single),
//                                                           atan c = hi + lo;
//   otherwise:          N = -ax,           D = ay,          atan c = pi/2 as hi + lo;
// (N of the middle lines in double, exact, then rounded to single). With
// u = N/D, z = u^2 in single precision,
//   w = u z (a1 + z (a2 + z (a3 + z a4)))   (single),
//   T = N (1/D) + (w + lo)                  (double, rounded to single),
// where the four 1/D of a block come from one division:
//   R = 1/((D0 D1)(D2 D3)),  1/D0 = D1 (D2 D3 R), ... (the tail takes its own
//   D four times). Then, in single precision,
//   result = ((sx piLo + T) + hi) sx + piHi,  pi = piHi + piLo for negative x
//   (0 otherwise), with the sign bit of y ORed in.
//
// The double steps are those of the x87 unit with a 53-bit significand, run
// as packed SSE2 double operations: each is one IEEE double operation
// rounded to nearest (or exact), and for float operands that pass the
// product test every value stays in the normal double range (each D lies
// within a factor 2.7 of max(ax, ay), which the test keeps between 2^-75
// and 2^128, so the product of the four lies between 2^-310 and 2^516),
// so the bits are the same.
//
// Where the processor has AVX2, two consecutive blocks that both pass the
// product test run as eight lanes (the single steps on eight lanes, the
// double steps of each block on its own four lanes, with its own one
// division): the same operations lane by lane, so the same bits.
//
// Measured against MPFR (samples): 1.43 ulp (results near pi/4, where the
// ratio takes the centre 1.375: N, D and u each rounded to single), for
// example y = 0x1.efb44p+98 gives 0x1.95eb36p-1 where 0x1.95eb34p-1 is right.
#include <emmintrin.h>
#include <immintrin.h>

#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

using namespace inv_trig;

constexpr uint32_t kBound0 = 0x3EC00000;   // 0.375
constexpr uint32_t kBound1 = 0x3F640000;   // 0.890625
constexpr uint32_t kBound2 = 0x402C0000;   // 2.6875
constexpr uint32_t kCentre2 = 0x3FB00000;  // 1.375
constexpr uint32_t kHi1 = 0x3EED6338;      // 0.463647604     atan(1/2) = hi + lo
constexpr uint32_t kLo1 = 0x31AC3768;      // 5.0121578e-09
constexpr uint32_t kHi2 = 0x3F7126EA;      // 0.942000031     atan(1.375) = hi + lo
constexpr uint32_t kLo2 = 0x32190ABA;      // 8.90821106e-09
constexpr uint32_t kHi3 = 0x3FC90FDA;      // 1.57079625      pi/2 = hi + lo
constexpr uint32_t kLo3 = 0x33A22168;      // 7.54978942e-08
constexpr uint32_t kPiHi = 0x40490FDA;     // 3.1415925       pi = piHi + piLo
constexpr uint32_t kPiLo = 0x34222168;     // 1.50995788e-07
constexpr uint32_t kA[4] = {
    0xBEAAAA6C,  // a1 -0.333331466
    0x3E4CAA3B,  // a2 0.199868128
    0xBE0F4E4E,  // a3 -0.139947146
    0x3DAE1329,  // a4 0.0849974826
};
constexpr uint64_t kHalf64 = 0x3FE0000000000000ull;         // 0.5
constexpr uint64_t kFortyFour64 = 0x4046000000000000ull;    // 44
constexpr uint64_t kThirtySecond64 = 0x3FA0000000000000ull; // 0.03125
constexpr uint64_t kOne64 = 0x3FF0000000000000ull;

inline bool SpecialProduct(__m128 p) {
  const uint32_t a = BitsOf(_mm_cvtss_f32(p)) & kAbsMask32;
  return a == 0 || a >= kPlusInf32;
}

inline bool SpecialBlock(__m128 y, __m128 x) {
  const __m128 p = _mm_mul_ps(y, x);
  const __m128 pairs = _mm_mul_ps(p, _mm_movehl_ps(p, p));  // p0 p2, p1 p3
  return SpecialProduct(_mm_mul_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}

inline bool SpecialOne(__m128 y, __m128 x) {
  __m128 p = _mm_mul_ss(y, x);
  p = _mm_mul_ss(p, p);
  return SpecialProduct(_mm_mul_ss(p, p));
}

// The two halves of four floats as doubles.
inline __m128d Low(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128d High(__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }
inline __m128 Join(__m128d lo, __m128d hi) {
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// a - c b in double, rounded to single (c b exact).
inline __m128 DifferenceOf(__m128 a, __m128 b, __m128d c) {
  return Join(_mm_sub_pd(Low(a), _mm_mul_pd(c, Low(b))), _mm_sub_pd(High(a), _mm_mul_pd(c, High(b))));
}
inline __m128 SumOf(__m128 a, __m128 b, __m128d c) {
  return Join(_mm_add_pd(Low(a), _mm_mul_pd(c, Low(b))), _mm_add_pd(High(a), _mm_mul_pd(c, High(b))));
}
// ax 44 / 32 = 1.375 ax, exact in double.
inline __m128d Times1375(__m128d v) {
  return _mm_mul_pd(_mm_mul_pd(v, Lanes64(kFortyFour64)), Lanes64(kThirtySecond64));
}

inline __m128 Evaluate(__m128 y, __m128 x) {
  const __m128 ay = Abs(y), ax = Abs(x);
  const __m128 xNegative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
  const __m128 sx = _mm_or_ps(Lanes32(kOne32), SignBit(x));
  const __m128 c0 = _mm_cmple_ps(ay, _mm_mul_ps(Lanes32(kBound0), ax));
  const __m128 c1 = _mm_cmple_ps(ay, _mm_mul_ps(Lanes32(kBound1), ax));
  const __m128 c2 = _mm_cmple_ps(ay, _mm_mul_ps(Lanes32(kBound2), ax));
  const __m128d half = Lanes64(kHalf64);
  const __m128 n1 = DifferenceOf(ay, ax, half);
  const __m128 d1 = SumOf(ax, ay, half);
  const __m128 n2 = Join(_mm_sub_pd(Low(ay), Times1375(Low(ax))),
                         _mm_sub_pd(High(ay), Times1375(High(ax))));
  const __m128 d2 = _mm_add_ps(ax, _mm_mul_ps(Lanes32(kCentre2), ay));
  __m128 n = Select(c2, n2, _mm_or_ps(ax, Lanes32(kSignMask32)));
  __m128 d = Select(c2, d2, ay);
  __m128 hi = Select(c2, Lanes32(kHi2), Lanes32(kHi3));
  __m128 lo = Select(c2, Lanes32(kLo2), Lanes32(kLo3));
  n = Select(c1, n1, n);
  d = Select(c1, d1, d);
  hi = Select(c1, Lanes32(kHi1), hi);
  lo = Select(c1, Lanes32(kLo1), lo);
  n = Select(c0, ay, n);
  d = Select(c0, ax, d);
  hi = _mm_andnot_ps(c0, hi);
  lo = _mm_andnot_ps(c0, lo);
  // w = u (z (a1 + z (a2 + z (a3 + z a4)))), single.
  const __m128 u = _mm_div_ps(n, d);
  const __m128 z = _mm_mul_ps(u, u);
  __m128 p = _mm_add_ps(Lanes32(kA[2]), _mm_mul_ps(z, Lanes32(kA[3])));
  p = _mm_add_ps(Lanes32(kA[1]), _mm_mul_ps(z, p));
  p = _mm_add_ps(Lanes32(kA[0]), _mm_mul_ps(z, p));
  const __m128 w = _mm_mul_ps(u, _mm_mul_ps(z, p));
  // 1/D of every lane from one division, then T, in double.
  const __m128d dLo = Low(d), dHi = High(d);
  const __m128d p01 = _mm_mul_pd(dLo, _mm_shuffle_pd(dLo, dLo, 1));  // D0 D1 twice
  const __m128d p23 = _mm_mul_pd(dHi, _mm_shuffle_pd(dHi, dHi, 1));  // D2 D3 twice
  const __m128d r = _mm_div_pd(Lanes64(kOne64), _mm_mul_pd(p01, p23));
  const __m128d invLo = _mm_mul_pd(_mm_shuffle_pd(dLo, dLo, 1), _mm_mul_pd(p23, r));
  const __m128d invHi = _mm_mul_pd(_mm_shuffle_pd(dHi, dHi, 1), _mm_mul_pd(p01, r));
  const __m128 t = Join(_mm_add_pd(_mm_mul_pd(Low(n), invLo), _mm_add_pd(Low(w), Low(lo))),
                        _mm_add_pd(_mm_mul_pd(High(n), invHi), _mm_add_pd(High(w), High(lo))));
  // ((sx piLo + T) + hi) sx + piHi, single.
  const __m128 piHi = _mm_and_ps(xNegative, Lanes32(kPiHi));
  const __m128 piLo = _mm_and_ps(xNegative, Lanes32(kPiLo));
  const __m128 v = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, piLo), t), hi), sx), piHi);
  return _mm_or_ps(v, SignBit(y));
}

// ---- eight lanes ------------------------------------------------------------
// Two blocks of four in AVX2 registers: the single-precision steps on eight
// lanes, the double ones on two groups of four (one block each), lane by
// lane the operations of Evaluate, so the same bits. In a block's group the
// products D0 D1 and D2 D3 come from the lanes swapped within each half,
// the other half's product from the halves swapped: lane by lane the
// products and quotient of the SSE form (the multiplications in either
// order, which IEEE multiplication does not tell apart).
__attribute__((target("avx2"))) inline __m256 L8(uint32_t bits) {
  return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(bits)));
}
__attribute__((target("avx2"))) inline __m256d L4(uint64_t bits) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}
__attribute__((target("avx2"))) inline __m256d Block0(__m256 v) {
  return _mm256_cvtps_pd(_mm256_castps256_ps128(v));
}
__attribute__((target("avx2"))) inline __m256d Block1(__m256 v) {
  return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
__attribute__((target("avx2"))) inline __m256 JoinBlocks(__m256d b0, __m256d b1) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(b0)), _mm256_cvtpd_ps(b1), 1);
}
__attribute__((target("avx2"))) inline __m256d Times1375x4(__m256d v) {
  return _mm256_mul_pd(_mm256_mul_pd(v, L4(kFortyFour64)), L4(kThirtySecond64));
}
__attribute__((target("avx2"))) inline __m256 Select8(__m256 mask, __m256 a, __m256 b) {
  return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}
// 1/D of each lane of one block's four D (double), from one division.
__attribute__((target("avx2"))) inline __m256d Reciprocals(__m256d d) {
  const __m256d swapped = _mm256_permute_pd(d, 0x5);               // D1 D0 D3 D2
  const __m256d pairs = _mm256_mul_pd(d, swapped);                 // D0D1 D1D0 D2D3 D3D2
  const __m256d other = _mm256_permute2f128_pd(pairs, pairs, 1);   // D2D3 D3D2 D0D1 D1D0
  const __m256d r = _mm256_div_pd(L4(kOne64), _mm256_mul_pd(pairs, other));
  return _mm256_mul_pd(swapped, _mm256_mul_pd(other, r));
}

__attribute__((target("avx2"))) inline __m256 Evaluate(__m256 y, __m256 x) {
  const __m256 absMask = L8(kAbsMask32), signMask = L8(kSignMask32);
  const __m256 ay = _mm256_and_ps(y, absMask), ax = _mm256_and_ps(x, absMask);
  const __m256 xNegative = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(x), 31));
  const __m256 sx = _mm256_or_ps(L8(kOne32), _mm256_and_ps(x, signMask));
  const __m256 c0 = _mm256_cmp_ps(ay, _mm256_mul_ps(L8(kBound0), ax), _CMP_LE_OS);
  const __m256 c1 = _mm256_cmp_ps(ay, _mm256_mul_ps(L8(kBound1), ax), _CMP_LE_OS);
  const __m256 c2 = _mm256_cmp_ps(ay, _mm256_mul_ps(L8(kBound2), ax), _CMP_LE_OS);
  const __m256d half = L4(kHalf64);
  const __m256d ay0 = Block0(ay), ay1 = Block1(ay), ax0 = Block0(ax), ax1 = Block1(ax);
  const __m256 n1 = JoinBlocks(_mm256_sub_pd(ay0, _mm256_mul_pd(half, ax0)),
                               _mm256_sub_pd(ay1, _mm256_mul_pd(half, ax1)));
  const __m256 d1 = JoinBlocks(_mm256_add_pd(ax0, _mm256_mul_pd(half, ay0)),
                               _mm256_add_pd(ax1, _mm256_mul_pd(half, ay1)));
  const __m256 n2 = JoinBlocks(_mm256_sub_pd(ay0, Times1375x4(ax0)), _mm256_sub_pd(ay1, Times1375x4(ax1)));
  const __m256 d2 = _mm256_add_ps(ax, _mm256_mul_ps(L8(kCentre2), ay));
  __m256 n = Select8(c2, n2, _mm256_or_ps(ax, signMask));
  __m256 d = Select8(c2, d2, ay);
  __m256 hi = Select8(c2, L8(kHi2), L8(kHi3));
  __m256 lo = Select8(c2, L8(kLo2), L8(kLo3));
  n = Select8(c1, n1, n);
  d = Select8(c1, d1, d);
  hi = Select8(c1, L8(kHi1), hi);
  lo = Select8(c1, L8(kLo1), lo);
  n = Select8(c0, ay, n);
  d = Select8(c0, ax, d);
  hi = _mm256_andnot_ps(c0, hi);
  lo = _mm256_andnot_ps(c0, lo);
  const __m256 u = _mm256_div_ps(n, d);
  const __m256 z = _mm256_mul_ps(u, u);
  __m256 p = _mm256_add_ps(L8(kA[2]), _mm256_mul_ps(z, L8(kA[3])));
  p = _mm256_add_ps(L8(kA[1]), _mm256_mul_ps(z, p));
  p = _mm256_add_ps(L8(kA[0]), _mm256_mul_ps(z, p));
  const __m256 w = _mm256_mul_ps(u, _mm256_mul_ps(z, p));
  const __m256d inv0 = Reciprocals(Block0(d)), inv1 = Reciprocals(Block1(d));
  const __m256 t = JoinBlocks(
      _mm256_add_pd(_mm256_mul_pd(Block0(n), inv0), _mm256_add_pd(Block0(w), Block0(lo))),
      _mm256_add_pd(_mm256_mul_pd(Block1(n), inv1), _mm256_add_pd(Block1(w), Block1(lo))));
  const __m256 piHi = _mm256_and_ps(xNegative, L8(kPiHi));
  const __m256 piLo = _mm256_and_ps(xNegative, L8(kPiLo));
  const __m256 v = _mm256_add_ps(
      _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sx, piLo), t), hi), sx), piHi);
  return _mm256_or_ps(v, _mm256_and_ps(y, signMask));
}

// Pairs of blocks: two ordinary blocks as eight lanes; a pair with a
// special block block by block as in the SSE walk.
__attribute__((target("avx2"))) void WalkAvx2(const float* y, const float* x, float* dst,
                                              int32_t len) {
  auto special = [&](int32_t i, int n) {
    for (int l = 0; l < n; ++l)
      dst[i + l] = static_cast<float>(Atan2Special32(y[i + l], x[i + l]));
  };
  auto block = [&](int32_t i) __attribute__((target("avx2"), always_inline)) {
    const __m128 vy = _mm_loadu_ps(y + i), vx = _mm_loadu_ps(x + i);
    if (SpecialBlock(vy, vx)) return special(i, 4);
    _mm_storeu_ps(dst + i, Evaluate(vy, vx));
  };
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const __m128 y0 = _mm_loadu_ps(y + i), x0 = _mm_loadu_ps(x + i);
    const __m128 y1 = _mm_loadu_ps(y + i + 4), x1 = _mm_loadu_ps(x + i + 4);
    if (!SpecialBlock(y0, x0) && !SpecialBlock(y1, x1)) {
      _mm256_storeu_ps(dst + i, Evaluate(_mm256_loadu_ps(y + i), _mm256_loadu_ps(x + i)));
      continue;
    }
    block(i);
    block(i + 4);
  }
  for (; len - i >= 4; i += 4) block(i);
  for (; i < len; ++i) {
    const __m128 vy = _mm_load1_ps(y + i), vx = _mm_load1_ps(x + i);
    if (SpecialOne(vy, vx))
      special(i, 1);
    else
      _mm_store_ss(dst + i, Evaluate(vy, vx));
  }
}

}  // namespace

Status Atan2_32f_A24(const float* y, const float* x, float* dst, int32_t len) {
  return Frame2_1<Guard::SSE_X87_53>(y, x, dst, len, [&](Reporter<float>&) {
    if (UseAvx2()) {
      WalkAvx2(y, x, dst, len);
      return;
    }
    auto tryBlock = [&](int32_t i) {
      const __m128 vy = _mm_loadu_ps(y + i), vx = _mm_loadu_ps(x + i);
      if (SpecialBlock(vy, vx)) return false;
      _mm_storeu_ps(dst + i, Evaluate(vy, vx));
      return true;
    };
    auto tryOne = [&](int32_t i) {
      const __m128 vy = _mm_load1_ps(y + i), vx = _mm_load1_ps(x + i);
      if (SpecialOne(vy, vx)) return false;
      _mm_store_ss(dst + i, Evaluate(vy, vx));
      return true;
    };
    auto special = [&](int32_t i, int n) {
      for (int l = 0; l < n; ++l)
        dst[i + l] = static_cast<float>(Atan2Special32(y[i + l], x[i + l]));
    };
    auto k = WholeBlockSteps(tryBlock, tryOne, special);
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
