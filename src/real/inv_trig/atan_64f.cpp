// atan x for double arrays (A50 and A53 share the kernel).
//
// Method, in double precision (53-bit significand, rounding to nearest),
// four elements per step, then one at a time. With a = |x| and s = -1 or
// +1 by the sign bit of x, the argument is reduced around c_j = 0, 1/2, 1,
// 3/2 and infinity, j chosen by the high word of a:
//   j = 4 above 0x40038000 (2.4375):  r = -1/a;
//   otherwise j = the number of the bounds 0x3FDC0000 (0.4375), 0x3FE60000
//   (0.6875), 0x3FF30000 (1.1875) that the high word exceeds, and
//     r = (a - c_j) / (c_j (a - c_j) + (1 + c_j^2))   (the denominator is 1 + c_j a),
// so |r| <= 0.4375 in every interval. With z = r^2, w = z^2,
//   s1 = z (aT0 + w (aT2 + ... + w aT10)),  s2 = w (aT1 + w (aT3 + ... + w aT9)),
//   atan x = s (atanhi_j - (((s1 + s2) r - atanlo_j) - r)),
// where atanhi_j + atanlo_j = atan c_j (the table below), aT the odd series
// of atan r / r - 1 (fitted). Infinities give +-pi/2, NaNs a quiet NaN.
//
// The arithmetic is that of the x87 unit with a 53-bit significand, run as
// packed SSE2 double operations: every operation is one IEEE double
// operation rounded to nearest, and no intermediate value that can reach
// the result leaves the normal double range, so the two give the same
// bits. (On the x87 unit z, w and the products with them keep their
// exponents where doubles underflow, but only for |r| < 2^-255, where they
// are far below half an ulp of r; r = -1/a is subnormal for a > 2^1022,
// where it is far below half an ulp of atanlo_4.) Arguments below 2^-27
// (high word below 0x3E400000) give x itself, as the steps above do
// (|s1 r| < 2^-54 |r| / 3); they are selected so that an SSE setting that
// treats subnormal operands as zero cannot change them.
//
// Where the processor has AVX2, each block of four runs as one four-lane
// AVX2 evaluation (the same operations lane by lane, so the same bits).
//
// Measured against MPFR (samples): 0.83 ulp (x = 0x1.5e642989af9bep-1, got
// 0x1.3346f0b3b6514p-1, want ...515p-1), at the top of the interval around
// 1/2 (x = 0.684).
#include <emmintrin.h>
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

using namespace inv_trig;

// One reduction point: c, 1 + c^2, atan c = hi + lo, and an all-ones mask
// for the point at infinity (r = -1/a).
struct AtanRow {
  double c, k, hi, lo;
  uint64_t infinity;
};
const AtanRow kRows[5] = {
    {0.0, 1.0, 0.0, 0.0, 0},
    {0.5, 1.25, 0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56, 0},  // 0.46364760900080609 2.2698777452961687e-17
    {1.0, 2.0, 0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55, 0},   // 0.78539816339744828 3.061616997868383e-17
    {1.5, 3.25, 0x1.f730bd281f69bp-1, 0x1.007887af0cbbdp-56, 0},  // 0.98279372324732905 1.3903311031230998e-17
    {0.0, 0.0, 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, ~0ull},  // 1.5707963267948966 6.123233995736766e-17
};

constexpr uint64_t kAT[11] = {
    0x3FD5555555555509,  // aT0  0.3333333333333291
    0xBFC999999998E492,  // aT1  -0.19999999999871371
    0x3FC2492491FDFC9C,  // aT2  0.1428571427204347
    0xBFBC71C6FD40E520,  // aT3  -0.11111110384890255
    0x3FB745CDAE905490,  // aT4  0.090908866041291114
    0xBFB3B0F1459B9FD4,  // aT5  -0.076918677801244784
    0x3FB10D58403897A0,  // aT6  0.066609874419184312
    0xBFADDD7216B6A1B8,  // aT7  -0.058330121300346816
    0x3FA9785816AC714D,  // aT8  0.049746277587675004
    0xBFA2AD8F0C29B3CB,  // aT9  -0.03648039840195557
    0x3F90A0140B247B6E,  // aT10 0.016235650234303227
};

constexpr uint64_t kAbs64 = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kSign64 = 0x8000000000000000ull;
constexpr uint64_t kOne64 = 0x3FF0000000000000ull;
constexpr uint64_t kMinusOne64 = 0xBFF0000000000000ull;
constexpr uint32_t kTiny = 0x3E400000;  // 2^-27

inline int32_t RowOf(uint32_t h) {
  if (h > 0x40038000) return 4;
  return (h > 0x3FDC0000) + (h > 0x3FE60000) + (h > 0x3FF30000);
}

// Two elements, lanes 0 and 1 of x; h0, h1 the high words of their |x|.
inline __m128d Evaluate(__m128d x, uint32_t h0, uint32_t h1) {
  const AtanRow& p = kRows[RowOf(h0)];
  const AtanRow& q = kRows[RowOf(h1)];
  const __m128d a = _mm_and_pd(x, Lanes64(kAbs64));
  const __m128d s = _mm_or_pd(Lanes64(kOne64), _mm_and_pd(x, Lanes64(kSign64)));
  const __m128d c = _mm_set_pd(q.c, p.c);
  const __m128d d = _mm_sub_pd(a, c);
  __m128d num = d;
  __m128d den = _mm_add_pd(_mm_mul_pd(c, d), _mm_set_pd(q.k, p.k));
  const __m128d inf = _mm_castsi128_pd(
      _mm_set_epi64x(static_cast<long long>(q.infinity), static_cast<long long>(p.infinity)));
  num = Select(inf, Lanes64(kMinusOne64), num);
  den = Select(inf, a, den);
  const __m128d r = _mm_div_pd(num, den);
  const __m128d z = _mm_mul_pd(r, r);
  const __m128d w = _mm_mul_pd(z, z);
  auto at = [](int k) { return Lanes64(kAT[k]); };
  __m128d e = _mm_add_pd(_mm_mul_pd(at(10), w), at(8));
  e = _mm_add_pd(_mm_mul_pd(e, w), at(6));
  e = _mm_add_pd(_mm_mul_pd(e, w), at(4));
  e = _mm_add_pd(_mm_mul_pd(e, w), at(2));
  e = _mm_add_pd(_mm_mul_pd(e, w), at(0));
  const __m128d s1 = _mm_mul_pd(z, e);
  __m128d o = _mm_add_pd(_mm_mul_pd(at(9), w), at(7));
  o = _mm_add_pd(_mm_mul_pd(o, w), at(5));
  o = _mm_add_pd(_mm_mul_pd(o, w), at(3));
  o = _mm_add_pd(_mm_mul_pd(o, w), at(1));
  const __m128d s2 = _mm_mul_pd(w, o);
  const __m128d lo = _mm_set_pd(q.lo, p.lo);
  const __m128d hi = _mm_set_pd(q.hi, p.hi);
  const __m128d t = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_add_pd(s1, s2), r), lo), r);
  const __m128d v = _mm_mul_pd(s, _mm_sub_pd(hi, t));
  const __m128d tiny = _mm_castsi128_pd(_mm_set_epi64x(h1 < kTiny ? -1 : 0, h0 < kTiny ? -1 : 0));
  return Select(tiny, x, v);
}

inline uint32_t HighOfAbs(const double* p) { return HighWord(*p) & 0x7FFFFFFF; }

// Evaluate on four lanes of an AVX register, the same operations lane by
// lane; h[l] the high word of |x| of lane l.
__attribute__((target("avx2"))) inline __m256d Lanes64x4(uint64_t bits) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}
// Field f of the four lanes' rows.
__attribute__((target("avx2"))) inline __m256d RowLanes(const AtanRow* const (&row)[4],
                                                        double AtanRow::*f) {
  return _mm256_set_pd(row[3]->*f, row[2]->*f, row[1]->*f, row[0]->*f);
}
__attribute__((target("avx2"))) inline __m256d Evaluate(__m256d x, const uint32_t (&h)[4]) {
  const AtanRow* row[4] = {&kRows[RowOf(h[0])], &kRows[RowOf(h[1])], &kRows[RowOf(h[2])],
                           &kRows[RowOf(h[3])]};
  const __m256d a = _mm256_and_pd(x, Lanes64x4(kAbs64));
  const __m256d s = _mm256_or_pd(Lanes64x4(kOne64), _mm256_and_pd(x, Lanes64x4(kSign64)));
  const __m256d c = RowLanes(row, &AtanRow::c);
  const __m256d d = _mm256_sub_pd(a, c);
  __m256d num = d;
  __m256d den = _mm256_add_pd(_mm256_mul_pd(c, d), RowLanes(row, &AtanRow::k));
  const __m256d inf = _mm256_castsi256_pd(_mm256_set_epi64x(
      static_cast<long long>(row[3]->infinity), static_cast<long long>(row[2]->infinity),
      static_cast<long long>(row[1]->infinity), static_cast<long long>(row[0]->infinity)));
  num = _mm256_blendv_pd(num, Lanes64x4(kMinusOne64), inf);
  den = _mm256_blendv_pd(den, a, inf);
  const __m256d r = _mm256_div_pd(num, den);
  const __m256d z = _mm256_mul_pd(r, r);
  const __m256d w = _mm256_mul_pd(z, z);
  __m256d e = _mm256_add_pd(_mm256_mul_pd(Lanes64x4(kAT[10]), w), Lanes64x4(kAT[8]));
  e = _mm256_add_pd(_mm256_mul_pd(e, w), Lanes64x4(kAT[6]));
  e = _mm256_add_pd(_mm256_mul_pd(e, w), Lanes64x4(kAT[4]));
  e = _mm256_add_pd(_mm256_mul_pd(e, w), Lanes64x4(kAT[2]));
  e = _mm256_add_pd(_mm256_mul_pd(e, w), Lanes64x4(kAT[0]));
  const __m256d s1 = _mm256_mul_pd(z, e);
  __m256d o = _mm256_add_pd(_mm256_mul_pd(Lanes64x4(kAT[9]), w), Lanes64x4(kAT[7]));
  o = _mm256_add_pd(_mm256_mul_pd(o, w), Lanes64x4(kAT[5]));
  o = _mm256_add_pd(_mm256_mul_pd(o, w), Lanes64x4(kAT[3]));
  o = _mm256_add_pd(_mm256_mul_pd(o, w), Lanes64x4(kAT[1]));
  const __m256d s2 = _mm256_mul_pd(w, o);
  const __m256d lo = RowLanes(row, &AtanRow::lo);
  const __m256d hi = RowLanes(row, &AtanRow::hi);
  const __m256d t = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(s1, s2), r), lo), r);
  const __m256d v = _mm256_mul_pd(s, _mm256_sub_pd(hi, t));
  const __m256d tiny = _mm256_castsi256_pd(_mm256_set_epi64x(
      h[3] < kTiny ? -1 : 0, h[2] < kTiny ? -1 : 0, h[1] < kTiny ? -1 : 0, h[0] < kTiny ? -1 : 0));
  return _mm256_blendv_pd(v, x, tiny);
}

// The blocks of four as one AVX2 evaluation each, then the last len mod 4
// elements one at a time as in the SSE2 walk.
__attribute__((target("avx2"))) void WalkAvx2(const double* src, double* dst, int32_t len) {
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    const uint32_t h[4] = {HighOfAbs(src + i), HighOfAbs(src + i + 1), HighOfAbs(src + i + 2),
                           HighOfAbs(src + i + 3)};
    _mm256_storeu_pd(dst + i, Evaluate(_mm256_loadu_pd(src + i), h));
  }
  for (; i < len; ++i) {
    const uint32_t h = HighOfAbs(src + i);
    _mm_store_sd(dst + i, Evaluate(_mm_load1_pd(src + i), h, h));
  }
}

}  // namespace

Status Atan_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<double>&) {
    if (UseAvx2()) {
      WalkAvx2(src, dst, len);
      return;
    }
    int32_t i = 0;
    for (; len - i >= 4; i += 4) {
      const __m128d r0 = Evaluate(_mm_loadu_pd(src + i), HighOfAbs(src + i), HighOfAbs(src + i + 1));
      const __m128d r1 =
          Evaluate(_mm_loadu_pd(src + i + 2), HighOfAbs(src + i + 2), HighOfAbs(src + i + 3));
      _mm_storeu_pd(dst + i, r0);
      _mm_storeu_pd(dst + i + 2, r1);
    }
    for (; i < len; ++i) {
      const uint32_t h = HighOfAbs(src + i);
      _mm_store_sd(dst + i, Evaluate(_mm_load1_pd(src + i), h, h));
    }
  });
}

}  // namespace qmt::kernels
