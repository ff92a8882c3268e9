// ln x and log10 x for float arrays (all three classes of each function share
// its kernel; the two functions differ only in their table and K).
//
// Method, on the x87 unit with a 53-bit significand:
//   x = 2^e m, 1 <= m < 2, from the bits b of x: e = (b >> 23) - 127,
//   m = (b & 0x7FFFFF) | 0x3F800000, j = (b >> 15) & 255 (top 8 fraction bits);
//   log x = P_j(m) + e K,  P_j(m) = ((a3 m + a2) m + a1) m + a0,
// with K = ln 2 (log10 2 for Log10) from the unit's constant, e K one product,
// and the sum rounded to float when stored. P_j approximates log m within
// 6e-11 absolute (log10: 2.6e-11) on its interval: rows 0 and 255 are the
// Taylor cubics about 1 and 2, so results near x = 1 keep their relative
// accuracy. Measured maximum error (every float of rows 254, 255, 0 and 1,
// and samples of the whole range) 0.745 ulp for ln at x = 1.00389659, at the
// end of row 0 where the Taylor cubic is furthest from ln, and 0.711 ulp for
// log10 at x = 1.00389946; see tests/data/ulp_max.txt.
//
// Ordinary elements are positive, normal and finite (0x007FFFFF < b <
// 0x7F800000). Elements are taken in pairs; a pair holding any other element
// goes whole through the special routine, K log2(x) by fyl2x (64 bits, then
// rounded to float): there the ordinary partner gets the x87 logarithm, which
// may differ from the table value in the last bit. Zeros give -inf (status
// 18), negative x and -inf the default NaN 0xFFC00000 (status 19); subnormals,
// +inf and NaNs get their logarithm, +inf or the quiet NaN without a report.
//
// Two forms of the same steps. The x87 form runs every step on the x87
// unit. The packed form computes a block of ordinary elements (4 with
// SSE2, 8 with AVX2; blocks start at even elements, so a block is whole
// pairs) on packed doubles and gives the same bits: under the 53-bit
// precision control an x87 add, multiply or rounding to float of doubles
// equals the SSE2 operation as long as every operand and result is a
// normal double (or zero), as in every step here: m is in [1, 2), the
// rows' coefficients are normal, P_j(m) is 0 or at least 2^-24 in
// magnitude, the sum is 0 or at least 2^-60. One step is not of that
// kind: e K multiplies by the unit's 64-bit K, and that product rounded to
// 53 bits is not the product by K rounded to double. It is formed exactly
// instead: K = Kh + Kl, Kh the top 46 bits of K's significand and Kl the
// other 18; with |e| <= 127 (7 bits) e Kh and e Kl are exact doubles, and
// e Kh + e Kl rounded once is e K rounded to 53 bits. Blocks with any
// other element, and the last elements, run the x87 form by pairs as
// before. The x87 status word gets the precision flag that the packed
// steps raise in MXCSR, which keeps its own (frame/sse_for_x87.h).
#include <immintrin.h>

#include "frame/bits.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/sse_for_x87.h"
#include "frame/x87.h"
#include "real/exp_log/exp_log_32f_isa.h"
#include "real/exp_log/log_tables.h"

namespace qmt::kernels {
namespace {

using log_tables::CubicRow;

inline bool Ordinary(uint32_t b) { return b - 0x00800000u < 0x7F000000u; }

// The table path for an ordinary element with bits b.
inline float TablePath(const CubicRow* table, long double k, uint32_t b) {
  const int32_t e = static_cast<int32_t>(b >> 23) - 127;
  const long double m = FloatOf((b & 0x7FFFFF) | 0x3F800000);
  const CubicRow& row = table[(b >> 15) & 255];
  long double p = static_cast<long double>(row.a3) * m;
  p = p + row.a2;
  p = p * m;
  p = p + row.a1;
  p = p * m;
  p = p + row.a0;
  const long double ek = static_cast<long double>(e) * k;
  return static_cast<float>(p + ek);
}

// The special routine: K log2(x) by fyl2x, then the report of a zero or a
// negative element.
inline void Special(long double k, const float* src, float* dst, int32_t i,
                    Reporter<float>& rep) {
  const float x = src[i];
  const uint32_t b = BitsOf(x);
  dst[i] = static_cast<float>(x87::Fyl2x(x, k));
  if ((b & 0x7FFFFFFF) == 0) {
    rep.report(StatusSingularity, i);
  } else if (b > 0x80000000u && b <= 0xFF800000u) {
    rep.report(StatusDomain, i);
  }
}

// The steps of the pair rule: a pair of ordinary elements takes the table
// path; a pair with a special element goes whole to the special routine.
struct Steps {
  const CubicRow* table;
  long double k;
  const float* src;
  float* dst;
  Reporter<float>& rep;

  bool tryBlock(int32_t i) const {
    const uint32_t b0 = BitsOf(src[i]);
    const uint32_t b1 = BitsOf(src[i + 1]);
    if (!(Ordinary(b0) && Ordinary(b1))) return false;
    dst[i] = TablePath(table, k, b0);
    dst[i + 1] = TablePath(table, k, b1);
    return true;
  }
  bool tryOne(int32_t i) const {
    const uint32_t b = BitsOf(src[i]);
    if (!Ordinary(b)) return false;
    dst[i] = TablePath(table, k, b);
    return true;
  }
  void special(int32_t i, int n) const {
    for (int l = 0; l < n; ++l) Special(k, src, dst, i + l, rep);
  }
};

// The walk over the arrays by the x87 form, out of line: with K as its
// argument the unit keeps K on its register stack through the loop
// (inlined into the frame, K is reloaded from memory as an 80-bit word for
// every element). From element `from` (even) to the end.
[[gnu::noinline]] void Log32(const CubicRow* table, long double k, const float* src, float* dst,
                             int32_t len, Reporter<float>& rep, int32_t from = 0) {
  Steps s{table, k, src + from, dst + from, rep};
  if (from == 0) {
    BlocksOrWhole<2>(len, s);
    return;
  }
  // Reports name elements from the start of the arrays.
  auto special = [&](int32_t i, int n) {
    for (int l = 0; l < n; ++l) Special(k, src, dst, from + i + l, rep);
  };
  auto steps = WholeBlockSteps([&](int32_t i) { return s.tryBlock(i); },
                               [&](int32_t i) { return s.tryOne(i); }, special);
  BlocksOrWhole<2>(len - from, steps);
}

// ---- the packed form -------------------------------------------------------

// The lanes (bit l for element l) of four elements that are ordinary: with
// w = bits + 0x7F800000 (wrapping), bits - 0x00800000 < 0x7F000000 as an
// unsigned number is w < 0xFF000000 as a signed one.
constexpr int32_t kOrdinaryBound = static_cast<int32_t>(0xFF000000u);

struct PackedK {
  double head, tail;  // K = head + tail, head of 46 bits
};

inline int Sse2OrdinaryLanes(__m128i b) {
  const __m128i w = _mm_add_epi32(b, _mm_set1_epi32(0x7F800000));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(w, _mm_set1_epi32(kOrdinaryBound))));
}

// Two lanes: e and m as doubles, the rows' coefficients by lane.
inline __m128d Sse2Pair(const CubicRow& r0, const CubicRow& r1, __m128d m, __m128d e,
                        const PackedK& k) {
  const __m128d lo0 = _mm_loadu_pd(&r0.a0), hi0 = _mm_loadu_pd(&r0.a2);
  const __m128d lo1 = _mm_loadu_pd(&r1.a0), hi1 = _mm_loadu_pd(&r1.a2);
  const __m128d a0 = _mm_unpacklo_pd(lo0, lo1), a1 = _mm_unpackhi_pd(lo0, lo1);
  const __m128d a2 = _mm_unpacklo_pd(hi0, hi1), a3 = _mm_unpackhi_pd(hi0, hi1);
  __m128d p = _mm_mul_pd(a3, m);
  p = _mm_add_pd(p, a2);
  p = _mm_mul_pd(p, m);
  p = _mm_add_pd(p, a1);
  p = _mm_mul_pd(p, m);
  p = _mm_add_pd(p, a0);
  const __m128d ek = _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(k.head)), _mm_mul_pd(e, _mm_set1_pd(k.tail)));
  return _mm_add_pd(p, ek);
}

inline __m128 Sse2Block(const CubicRow* table, const PackedK& k, __m128i b) {
  const __m128i e = _mm_sub_epi32(_mm_srli_epi32(b, 23), _mm_set1_epi32(127));
  const __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(b, _mm_set1_epi32(0x7FFFFF)),
                                                 _mm_set1_epi32(0x3F800000)));
  const __m128i j = _mm_and_si128(_mm_srli_epi32(b, 15), _mm_set1_epi32(255));
  const __m128d r01 = Sse2Pair(table[_mm_cvtsi128_si32(j)], table[_mm_extract_epi16(j, 2)],
                               _mm_cvtps_pd(m), _mm_cvtepi32_pd(e), k);
  const __m128d r23 = Sse2Pair(table[_mm_extract_epi16(j, 4)], table[_mm_extract_epi16(j, 6)],
                               _mm_cvtps_pd(_mm_movehl_ps(m, m)),
                               _mm_cvtepi32_pd(_mm_shuffle_epi32(e, 0xEE)), k);
  return _mm_movelh_ps(_mm_cvtpd_ps(r01), _mm_cvtpd_ps(r23));
}

// Blocks of 4 from element i on: a block of ordinary elements by the
// packed form, any other block, and the last elements, by the x87 form.
void Sse2Walk(const CubicRow* table, const PackedK& pk, long double k, const float* src,
              float* dst, int32_t i, int32_t len, Reporter<float>& rep) {
  for (; len - i >= 4; i += 4) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (__builtin_expect(Sse2OrdinaryLanes(b) == 0xF, 1))
      _mm_storeu_ps(dst + i, Sse2Block(table, pk, b));
    else
      Log32(table, k, src, dst, i + 4, rep, i);
  }
  if (i < len) Log32(table, k, src, dst, len, rep, i);
}

// Four lanes: the rows' halves (a0, a1) and (a2, a3), two lanes per
// 256-bit register, interleaved into the vectors of a0, a1, a2, a3.
__attribute__((target("avx2"))) inline __m256d Avx2Quad(const double* table, __m128i j4,
                                                         __m256d m, __m256d e, __m256d kh,
                                                         __m256d kl) {
  // j4 = 4 j: the rows' offsets in doubles.
  const double* r0 = table + static_cast<uint32_t>(_mm_cvtsi128_si32(j4));
  const double* r1 = table + static_cast<uint32_t>(_mm_extract_epi32(j4, 1));
  const double* r2 = table + static_cast<uint32_t>(_mm_extract_epi32(j4, 2));
  const double* r3 = table + static_cast<uint32_t>(_mm_extract_epi32(j4, 3));
  const __m256d lo02 = _mm256_loadu2_m128d(r2, r0);  // a0 a1 | a0 a1 of lanes 0, 2
  const __m256d lo13 = _mm256_loadu2_m128d(r3, r1);
  const __m256d hi02 = _mm256_loadu2_m128d(r2 + 2, r0 + 2);  // a2 a3 | a2 a3 of lanes 0, 2
  const __m256d hi13 = _mm256_loadu2_m128d(r3 + 2, r1 + 2);
  const __m256d a0 = _mm256_unpacklo_pd(lo02, lo13);
  const __m256d a1 = _mm256_unpackhi_pd(lo02, lo13);
  const __m256d a2 = _mm256_unpacklo_pd(hi02, hi13);
  const __m256d a3 = _mm256_unpackhi_pd(hi02, hi13);
  __m256d p = _mm256_mul_pd(a3, m);
  p = _mm256_add_pd(p, a2);
  p = _mm256_mul_pd(p, m);
  p = _mm256_add_pd(p, a1);
  p = _mm256_mul_pd(p, m);
  p = _mm256_add_pd(p, a0);
  const __m256d ek = _mm256_add_pd(_mm256_mul_pd(e, kh), _mm256_mul_pd(e, kl));
  return _mm256_add_pd(p, ek);
}

__attribute__((target("avx2"))) void Avx2Walk(const CubicRow* table, const PackedK& pk,
                                              long double k, const float* src, float* dst,
                                              int32_t len, Reporter<float>& rep) {
  const __m256d kh = _mm256_set1_pd(pk.head), kl = _mm256_set1_pd(pk.tail);
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i w = _mm256_add_epi32(b, _mm256_set1_epi32(0x7F800000));
    const __m256i ordinary = _mm256_cmpgt_epi32(_mm256_set1_epi32(kOrdinaryBound), w);
    if (__builtin_expect(_mm256_movemask_ps(_mm256_castsi256_ps(ordinary)) != 0xFF, 0)) {
      Log32(table, k, src, dst, i + 8, rep, i);
      continue;
    }
    const __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(b, 23), _mm256_set1_epi32(127));
    const __m256 m = _mm256_castsi256_ps(_mm256_or_si256(
        _mm256_and_si256(b, _mm256_set1_epi32(0x7FFFFF)), _mm256_set1_epi32(0x3F800000)));
    // 4 j = (bits >> 13) & (255 << 2).
    const __m256i j4 = _mm256_and_si256(_mm256_srli_epi32(b, 13), _mm256_set1_epi32(0x3FC));
    const __m256d y0 =
        Avx2Quad(&table->a0, _mm256_castsi256_si128(j4), _mm256_cvtps_pd(_mm256_castps256_ps128(m)),
                 _mm256_cvtepi32_pd(_mm256_castsi256_si128(e)), kh, kl);
    const __m256d y1 =
        Avx2Quad(&table->a0, _mm256_extracti128_si256(j4, 1), _mm256_cvtps_pd(_mm256_extractf128_ps(m, 1)),
                 _mm256_cvtepi32_pd(_mm256_extracti128_si256(e, 1)), kh, kl);
    _mm256_storeu_ps(dst + i, _mm256_set_m128(_mm256_cvtpd_ps(y1), _mm256_cvtpd_ps(y0)));
  }
  Sse2Walk(table, pk, k, src, dst, i, len, rep);
}

// The kernel's walk in the form chosen for it.
inline void Walk(const CubicRow* table, long double k, const float* src, float* dst,
                 int32_t len, Reporter<float>& rep) {
  const exp_log32::Form form = exp_log32::KernelForm();
  SseForX87Scope sse;
  if (form == exp_log32::Form::X87 || !sse.usable()) {
    Log32(table, k, src, dst, len, rep);
    return;
  }
  const exact::PairOf<long double> split = exact::SplitSignificand(k, 46);
  const PackedK pk{static_cast<double>(split.hi), static_cast<double>(split.lo)};
  if (form == exp_log32::Form::Avx2)
    Avx2Walk(table, pk, k, src, dst, len, rep);
  else
    Sse2Walk(table, pk, k, src, dst, 0, len, rep);
}

}  // namespace

// K (ln 2 or lg 2) is loaded inside the guard: the unit rounds its built-in
// constants in the direction of the control word.
Status Ln_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Walk(log_tables::LogCubicTable, x87::Ln2(), src, dst, len, rep);
  });
}

Status Log10_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Walk(log_tables::Log10CubicTable, x87::Lg2(), src, dst, len, rep);
  });
}

}  // namespace qmt::kernels
