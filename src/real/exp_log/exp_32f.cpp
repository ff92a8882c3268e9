// e^x for float arrays (all three classes share this kernel).
//
// Method, with a 53-bit significand:
//   s = x log2 e + S32, S32 = 1.5 * 2^17; t = s rounded to float, so that
//   t = S32 + k/64 with k = round(64 x log2 e) in the low bits of t.
//   r = s - t (|r| <= 1/128), j = k & 63, n = floor(k / 64),
//   e^x = 2^n * T32[j] * (r*(r + B1) + B0),   T32[j] = c2 2^(j/64).
// The quadratic's error on |r| <= 1/128 is below 2.7e-8 relative, so the
// result is within 0.72 ulp (measured maximum in tests/data/ulp_max.txt).
//
// Special elements: |x| >= 88.7228394 (0x42B17218) and not NaN. They are
// found per block of 4 by a packed compare and fixed up after the block's
// ordinary results are stored: +inf -> +inf, -inf -> +0, overflow -> +inf
// (status 12), x < -103.972076 -> +0 (status 17); between -103.972076 and
// -88.7228394 the ordinary result (a subnormal or tiny normal) is kept.
//
// Two forms of the same steps. The x87 form runs every step on the x87
// unit. The packed form runs a block whose elements are all zeros or
// normal numbers below 87 in magnitude (results normal, far from both
// bounds) on packed doubles, SSE2 (4 elements) or AVX2 (8), and gives the
// same bits: under the 53-bit precision control an x87 add, subtract,
// multiply or rounding to float of doubles equals the SSE2 operation as
// long as every operand and result is a normal double (or zero), which
// holds for every step of such a block (r is 0 or at least 2^-35, 2^n lies
// in [2^-126, 2^126], the result in [1.6e-38, 6.1e37]). One step is not of
// that kind: u = x log2 e multiplies by the unit's 64-bit log2 e, L64, and
// that product rounded to 53 bits is not the product by L64 rounded to
// double. It is formed exactly instead: L64 = L1 + L2 + L3, L1 the top 29
// bits of its significand, L2 the top 29 bits of the rest and L3 what
// remains (at most 6 bits, below 2^-57). With x of 24 bits (x = X 2^q, X
// an integer), a = x L1, b = x L2 and c = x L3 are exact;
// (h, l) = FastTwoSum(a, b) is exact (|a| > |b|); l and c are multiples of
// 2^(q-63) (the last bit of L64 is 2^-63), |l| <= ulp(h)/2 <= 2^(q-29) and
// |c| < 2^(q-33), so l + c (at most 36 bits) is exact too; h + (l + c),
// rounded once, is x L64 rounded to 53 bits: the x87 product, u. The x87 status word gets
// the precision flag that the packed steps raise in MXCSR, which keeps its
// own (frame/sse_for_x87.h); a block with any other element runs the x87
// form, with its packed compare, so every flag of the call is the x87
// form's.
#include <immintrin.h>

#include <atomic>

#include "frame/bits.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/report.h"
#include "frame/skeleton.h"
#include "frame/sse_for_x87.h"
#include "frame/x87.h"
#include "real/exp_log/exp_log_32f_isa.h"
#include "real/exp_log/exp_tables.h"

namespace qmt::kernels {
namespace {

using namespace exp_tables;

struct Exp32Constants {
  long double log2e = x87::Log2e();
  long double shifter = FloatOf(kShifter32Bits);
  long double b1 = DoubleOf(kB1Bits);
  long double b0 = DoubleOf(kB0Bits);
};

inline float Evaluate(const Exp32Constants& c, const float& x) {
  const long double u = static_cast<long double>(x) * c.log2e;
  const long double s = u + c.shifter;
  const float t = static_cast<float>(s);
  const long double r = s - static_cast<long double>(t);
  const uint32_t tb = BitsOf(t);
  const uint32_t j = tb & 63;
  // n + 1023 in the exponent field: ((k + 1023*64) & (2047 << 6)) << 14.
  const double scale = DoubleFromWords(((tb + 0xFFC0) & 0x1FFC0) << 14, 0);
  long double q = r + c.b1;
  q = r * q;
  q = q + c.b0;
  q = q * static_cast<long double>(kT32[j]);
  q = q * static_cast<long double>(scale);
  return static_cast<float>(q);
}

// The fix-up of an element whose |x| is at least the threshold (not NaN).
// Its ordinary result is already in *out.
inline void FixUp(float x, float* out, int32_t index, Reporter<float>& rep) {
  const uint32_t bits = BitsOf(x);
  const uint32_t mag = bits & kAbsMask32;
  if (bits == 0x7F800000) {
    *out = FloatOf(0x7F800000);
  } else if (bits == 0xFF800000) {
    *out = 0.0f;
  } else if (static_cast<int32_t>(bits) >= static_cast<int32_t>(kThreshold32Bits)) {
    *out = FloatOf(0x7F800000);
    rep.report(StatusOverflow, index);
  } else if (mag > kUnderflow32Bits) {
    *out = 0.0f;
    rep.report(StatusUnderflow, index);
  }
}

// The steps of the block rule: the flagged lanes by one packed ordered
// compare (false for NaN lanes), four evaluations stored together.
struct Steps {
  const Exp32Constants c;
  const float* src;
  float* dst;
  Reporter<float>& rep;

  int flagged(const ArgBlock<float, 4>& x) const {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kAbsMask32)));
    const __m128 threshold = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kThreshold32Bits)));
    return _mm_movemask_ps(_mm_cmpge_ps(_mm_and_ps(x.v, absMask), threshold));
  }
  void block(int32_t i) const {
    const float r0 = Evaluate(c, src[i]);
    const float r1 = Evaluate(c, src[i + 1]);
    const float r2 = Evaluate(c, src[i + 2]);
    const float r3 = Evaluate(c, src[i + 3]);
    dst[i] = r0;
    dst[i + 1] = r1;
    dst[i + 2] = r2;
    dst[i + 3] = r3;
  }
  bool flaggedOne(float x) const {
    const uint32_t mag = BitsOf(x) & kAbsMask32;
    return mag >= kThreshold32Bits && mag <= 0x7F800000;
  }
  void one(int32_t i) const { dst[i] = Evaluate(c, src[i]); }
  void fixUp(int32_t i, float x) const { FixUp(x, dst + i, i, rep); }
};

// ---- the packed form -------------------------------------------------------

// Blocks whose elements are all +-0 or normal with |x| < 87 (bits below
// 0x42AE0000) take the packed form.
constexpr uint32_t kPackedLimitBits = 0x42AE0000;  // 87.0
// With w = |bits| + 0x7F800000 (wrapping), the normal magnitudes below the
// limit are exactly the w below this bound as signed integers.
constexpr int32_t kPackedNormalBound =
    static_cast<int32_t>(0x80000000u + (kPackedLimitBits - 0x00800000u));
constexpr double kShifterD = 196608.0;  // S32

// L64 = L1 + L2 + L3, from the unit's log2 e.
struct PackedConstants {
  double l1, l2, l3;
};

inline PackedConstants SplitLog2e(long double log2e) {
  const exact::PairOf<long double> first = exact::SplitSignificand(log2e, 29);
  const exact::PairOf<long double> rest = exact::SplitSignificand(first.lo, 29);
  return {static_cast<double>(first.hi), static_cast<double>(rest.hi),
          static_cast<double>(rest.lo)};
}

// s = x L64 (rounded to 53 bits) + S32 (rounded), for two lanes of x.
inline __m128d Sse2Shifted(const PackedConstants& c, __m128d x) {
  const __m128d a = _mm_mul_pd(x, _mm_set1_pd(c.l1));
  const __m128d b = _mm_mul_pd(x, _mm_set1_pd(c.l2));
  const __m128d cc = _mm_mul_pd(x, _mm_set1_pd(c.l3));
  const __m128d h = _mm_add_pd(a, b);
  const __m128d l = _mm_sub_pd(b, _mm_sub_pd(h, a));
  const __m128d u = _mm_add_pd(h, _mm_add_pd(l, cc));
  return _mm_add_pd(u, _mm_set1_pd(kShifterD));
}

inline __m128 Sse2Block(const PackedConstants& c, __m128 xv) {
  const __m128d s0 = Sse2Shifted(c, _mm_cvtps_pd(xv));
  const __m128d s1 = Sse2Shifted(c, _mm_cvtps_pd(_mm_movehl_ps(xv, xv)));
  // t = s rounded to float; its bits hold k.
  const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(s0), _mm_cvtpd_ps(s1));
  const __m128i tb = _mm_castps_si128(t);
  const __m128d r0 = _mm_sub_pd(s0, _mm_cvtps_pd(t));
  const __m128d r1 = _mm_sub_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(t, t)));
  const __m128i j = _mm_and_si128(tb, _mm_set1_epi32(63));
  const __m128d t0 = _mm_loadh_pd(_mm_load_sd(&kT32[_mm_cvtsi128_si32(j)]),
                                  &kT32[_mm_extract_epi16(j, 2)]);
  const __m128d t1 = _mm_loadh_pd(_mm_load_sd(&kT32[_mm_extract_epi16(j, 4)]),
                                  &kT32[_mm_extract_epi16(j, 6)]);
  // 2^n: high word ((bits of t + 0xFFC0) & 0x1FFC0) << 14, low word 0.
  const __m128i hw = _mm_slli_epi32(
      _mm_and_si128(_mm_add_epi32(tb, _mm_set1_epi32(0xFFC0)), _mm_set1_epi32(0x1FFC0)), 14);
  const __m128d scale0 = _mm_castsi128_pd(_mm_unpacklo_epi32(_mm_setzero_si128(), hw));
  const __m128d scale1 = _mm_castsi128_pd(_mm_unpackhi_epi32(_mm_setzero_si128(), hw));
  const __m128d b1 = _mm_set1_pd(DoubleOf(kB1Bits));
  const __m128d b0 = _mm_set1_pd(DoubleOf(kB0Bits));
  __m128d q0 = _mm_add_pd(r0, b1);
  __m128d q1 = _mm_add_pd(r1, b1);
  q0 = _mm_mul_pd(r0, q0);
  q1 = _mm_mul_pd(r1, q1);
  q0 = _mm_add_pd(q0, b0);
  q1 = _mm_add_pd(q1, b0);
  q0 = _mm_mul_pd(q0, t0);
  q1 = _mm_mul_pd(q1, t1);
  q0 = _mm_mul_pd(q0, scale0);
  q1 = _mm_mul_pd(q1, scale1);
  return _mm_movelh_ps(_mm_cvtpd_ps(q0), _mm_cvtpd_ps(q1));
}

// The lanes (bit l for element l) that are +-0 or normal below the limit.
inline int Sse2PackedLanes(__m128 xv) {
  const __m128i mag = _mm_and_si128(_mm_castps_si128(xv), _mm_set1_epi32(0x7FFFFFFF));
  const __m128i w = _mm_add_epi32(mag, _mm_set1_epi32(0x7F800000));
  const __m128i normal = _mm_cmplt_epi32(w, _mm_set1_epi32(kPackedNormalBound));
  const __m128i zero = _mm_cmpeq_epi32(mag, _mm_setzero_si128());
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(normal, zero)));
}

// One block of the x87 form from element i (its test, results and
// fix-ups), out of line: the packed loops stay free of x87 code.
[[gnu::noinline]] void X87Blocks(Steps& k, int32_t from, int32_t to) {
  BlocksWithFixUps<4>(k.src, to, k, from);
}

// Blocks of 4 from element i on, then the last elements by the x87 form.
void Sse2Walk(const PackedConstants& c, Steps& k, int32_t i, int32_t len) {
  for (; len - i >= 4; i += 4) {
    const __m128 xv = _mm_loadu_ps(k.src + i);
    if (__builtin_expect(Sse2PackedLanes(xv) == 0xF, 1))
      _mm_storeu_ps(k.dst + i, Sse2Block(c, xv));
    else
      X87Blocks(k, i, i + 4);
  }
  if (i < len) X87Blocks(k, i, len);
}

// The same steps on four lanes of doubles per instruction, for eight
// elements, then the rest by the SSE2 walk. Here t = s rounded to float
// comes from the double grid of [2^46, 2^47), 2^-6 apart like the floats
// of (2^17, 2^18) where s lies: v = s + 1.5 * 2^46 rounded is 1.5 * 2^46 +
// t (ties to even alike) and v - 1.5 * 2^46 = t. The low word of v is
// 0x00C00000 + k where t's bits are 0x48400000 + k; neither offset has a
// bit among the low 22, so j and the scale come from v's bits as from t's.
__attribute__((target("avx2"))) void Avx2Walk(const PackedConstants& c, Steps& k, int32_t len) {
  const __m256d shifter = _mm256_set1_pd(kShifterD);
  const __m256d l1 = _mm256_set1_pd(c.l1), l2 = _mm256_set1_pd(c.l2), l3 = _mm256_set1_pd(c.l3);
  const __m256d b1 = _mm256_set1_pd(DoubleOf(kB1Bits));
  const __m256d b0 = _mm256_set1_pd(DoubleOf(kB0Bits));
  const __m256i magMask = _mm256_set1_epi32(0x7FFFFFFF);
  const __m256d toFloatGrid = _mm256_set1_pd(0x1.8p46);
  const __m256d allLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256i indexMask64 = _mm256_set1_epi64x(63);
  const __m256i biasedN64 = _mm256_set1_epi64x(0xFFC0);
  const __m256i exponentMask64 = _mm256_set1_epi64x(0x1FFC0);
  const float* const src = k.src;
  float* const dst = k.dst;
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    const __m256 xv = _mm256_loadu_ps(src + i);
    const __m256i mag = _mm256_and_si256(_mm256_castps_si256(xv), magMask);
    const __m256i w = _mm256_add_epi32(mag, _mm256_set1_epi32(0x7F800000));
    const __m256i normal = _mm256_cmpgt_epi32(_mm256_set1_epi32(kPackedNormalBound), w);
    const __m256i zero = _mm256_cmpeq_epi32(mag, _mm256_setzero_si256());
    if (__builtin_expect(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(normal, zero))) != 0xFF, 0)) {
      X87Blocks(k, i, i + 8);
      continue;
    }
    const __m256d x0 = _mm256_cvtps_pd(_mm256_castps256_ps128(xv));
    const __m256d x1 = _mm256_cvtps_pd(_mm256_extractf128_ps(xv, 1));
    // s = x L64 (rounded to 53 bits) + S32, as in Sse2Shifted.
    const __m256d a0 = _mm256_mul_pd(x0, l1), a1 = _mm256_mul_pd(x1, l1);
    const __m256d bb0 = _mm256_mul_pd(x0, l2), bb1 = _mm256_mul_pd(x1, l2);
    const __m256d c0 = _mm256_mul_pd(x0, l3), c1 = _mm256_mul_pd(x1, l3);
    const __m256d h0 = _mm256_add_pd(a0, bb0), h1 = _mm256_add_pd(a1, bb1);
    const __m256d lo0 = _mm256_sub_pd(bb0, _mm256_sub_pd(h0, a0));
    const __m256d lo1 = _mm256_sub_pd(bb1, _mm256_sub_pd(h1, a1));
    const __m256d s0 = _mm256_add_pd(_mm256_add_pd(h0, _mm256_add_pd(lo0, c0)), shifter);
    const __m256d s1 = _mm256_add_pd(_mm256_add_pd(h1, _mm256_add_pd(lo1, c1)), shifter);
    // t = v - 1.5 * 2^46, r = s - t.
    const __m256d v0 = _mm256_add_pd(s0, toFloatGrid), v1 = _mm256_add_pd(s1, toFloatGrid);
    const __m256d r0 = _mm256_sub_pd(s0, _mm256_sub_pd(v0, toFloatGrid));
    const __m256d r1 = _mm256_sub_pd(s1, _mm256_sub_pd(v1, toFloatGrid));
    const __m256i vb0 = _mm256_castpd_si256(v0), vb1 = _mm256_castpd_si256(v1);
    const __m256d g0 = _mm256_mask_i64gather_pd(_mm256_setzero_pd(), kT32,
                                                _mm256_and_si256(vb0, indexMask64), allLanes, 8);
    const __m256d g1 = _mm256_mask_i64gather_pd(_mm256_setzero_pd(), kT32,
                                                _mm256_and_si256(vb1, indexMask64), allLanes, 8);
    // 2^n: ((bits + 0xFFC0) & 0x1FFC0) << 14 as the high word, << 46 in 64 bits.
    const __m256d scale0 = _mm256_castsi256_pd(_mm256_slli_epi64(
        _mm256_and_si256(_mm256_add_epi64(vb0, biasedN64), exponentMask64), 46));
    const __m256d scale1 = _mm256_castsi256_pd(_mm256_slli_epi64(
        _mm256_and_si256(_mm256_add_epi64(vb1, biasedN64), exponentMask64), 46));
    __m256d q0 = _mm256_add_pd(r0, b1);
    __m256d q1 = _mm256_add_pd(r1, b1);
    q0 = _mm256_mul_pd(r0, q0);
    q1 = _mm256_mul_pd(r1, q1);
    q0 = _mm256_add_pd(q0, b0);
    q1 = _mm256_add_pd(q1, b0);
    q0 = _mm256_mul_pd(q0, g0);
    q1 = _mm256_mul_pd(q1, g1);
    q0 = _mm256_mul_pd(q0, scale0);
    q1 = _mm256_mul_pd(q1, scale1);
    _mm256_storeu_ps(dst + i, _mm256_set_m128(_mm256_cvtpd_ps(q1), _mm256_cvtpd_ps(q0)));
  }
  Sse2Walk(c, k, i, len);
}

// The form forced by a test, or -1.
std::atomic<int> forcedForm{-1};

}  // namespace

Status Exp_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::X87_53>(src, dst, len, [&](Reporter<float>& rep) {
    Steps k{Exp32Constants{}, src, dst, rep};
    const exp_log32::Form form = exp_log32::KernelForm();
    SseForX87Scope sse;
    if (form == exp_log32::Form::X87 || !sse.usable()) {
      BlocksWithFixUps<4>(src, len, k);
      return;
    }
    // log2 e is loaded inside the guard, like the x87 form's.
    const PackedConstants c = SplitLog2e(x87::Log2e());
    if (form == exp_log32::Form::Avx2)
      Avx2Walk(c, k, len);
    else
      Sse2Walk(c, k, 0, len);
  });
}

}  // namespace qmt::kernels

namespace qmt::exp_log32 {

Form KernelForm() {
  static const Form chosen = __builtin_cpu_supports("avx2") ? Form::Avx2 : Form::Sse2;
  const int forced = kernels::forcedForm.load(std::memory_order_relaxed);
  if (forced < 0) return chosen;
  const Form f = static_cast<Form>(forced);
  return f == Form::Avx2 && chosen != Form::Avx2 ? chosen : f;
}

void ForceFormForTesting(Form form) {
  kernels::forcedForm.store(static_cast<int>(form), std::memory_order_relaxed);
}

void UnforceFormForTesting() { kernels::forcedForm.store(-1, std::memory_order_relaxed); }

}  // namespace qmt::exp_log32
