// 1/x and a/b for float arrays (the three classes of each function share its
// kernel).
//
// Method: IEEE division, one packed single-precision division per block of
// four (the dividend of Inv is 1.0 in every lane), a scalar division for
// each of the last (length mod 4) elements; every result is the correctly
// rounded quotient. The SSE state is rounding to nearest without flushing
// for the call. With AVX2 (inv_div_sqrt_32f_isa.h) one eight-lane division
// takes two blocks and the last (length mod 8) elements go one at a time:
// the same quotients, the same reports in the same order.
//
// Reports: only a zero divisor (+0 or -0, tested on its bits) is reported,
// code 18 (singularity), after its result is stored: the infinity of the
// product of the signs, or the NaN of 0/0. Div reports it only when the
// dividend is not a NaN. Overflowing and underflowing quotients, infinite
// divisors and NaN operands are not reported. One packed compare of the
// divisors' magnitudes with zero per block decides whether the lanes are
// looked at one by one.
//
// In place: a block's lanes are tested before its results are stored, so
// the tests read the operands even when the destination is a source.
#include <immintrin.h>

#include <atomic>

#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/roots/inv_div_sqrt_32f_isa.h"

namespace qmt::kernels {
namespace {

constexpr uint32_t kAbsMask = 0x7FFFFFFF;
constexpr uint32_t kInfBits = 0x7F800000;  // magnitudes above it are NaNs

// The reporting rule of one element: a zero divisor, and for Div a dividend
// that is not a NaN.
template <bool kDiv>
inline bool Reported(uint32_t dividendBits, uint32_t divisorBits) {
  if ((divisorBits & kAbsMask) != 0) return false;
  return !kDiv || (dividendBits & kAbsMask) <= kInfBits;
}

inline uint32_t LaneBits(__m128 v) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(v)));
}

// a / b (a = 1 for Inv, whose a is unused) for the block rule: a block's
// flagged lanes are those that report; the last elements divide and report
// in their own step.
template <bool kDiv>
struct Steps {
  const float* a;
  const float* b;
  float* dst;
  Reporter<float>& rep;
  __m128 unit = _mm_set1_ps(1.0f);
  __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kAbsMask)));

  QMT_INLINE __m128 Dividends(int32_t i) const { return kDiv ? _mm_loadu_ps(a + i) : unit; }

  // The reporting lanes of `lanes` elements from i (4 or 8): one packed
  // compare of the divisors' magnitudes with zero per four, and the lanes
  // looked at one by one only when it finds a zero.
  QMT_INLINE int FlaggedLanes(int32_t i, int lanes) const {
    int zeroLanes = 0;
    for (int h = 0; h < lanes; h += 4)
      zeroLanes |= _mm_movemask_ps(_mm_cmpeq_ps(_mm_and_ps(_mm_loadu_ps(b + i + h), absMask),
                                                _mm_setzero_ps()))
                   << h;
    if (__builtin_expect(zeroLanes == 0, 1)) return 0;
    int mask = 0;
    for (int h = 0; h < lanes; h += 4) {
      alignas(16) uint32_t nb[4], db[4];
      _mm_store_ps(reinterpret_cast<float*>(nb), Dividends(i + h));
      _mm_store_ps(reinterpret_cast<float*>(db), _mm_loadu_ps(b + i + h));
      for (int lane = 0; lane < 4; ++lane)
        if (Reported<kDiv>(nb[lane], db[lane])) mask |= 1 << (h + lane);
    }
    return mask;
  }
  QMT_INLINE int flagged(int32_t i) const { return FlaggedLanes(i, 4); }
  QMT_INLINE void block(int32_t i) const {
    _mm_prefetch(reinterpret_cast<const char*>(b + i) + 32, _MM_HINT_NTA);
    if (kDiv) _mm_prefetch(reinterpret_cast<const char*>(a + i) + 32, _MM_HINT_NTA);
    const __m128 d = _mm_loadu_ps(b + i);
    _mm_storeu_ps(dst + i, _mm_div_ps(Dividends(i), d));
  }
  QMT_INLINE void fixUp(int32_t index, float) const { rep.report(StatusSingularity, index); }

  QMT_INLINE bool flaggedOne(float) const { return false; }
  QMT_INLINE void one(int32_t i) const {
    const __m128 d = _mm_load_ss(b + i);
    const __m128 n = kDiv ? _mm_load_ss(a + i) : unit;
    _mm_store_ss(dst + i, _mm_div_ss(n, d));
    if (Reported<kDiv>(LaneBits(n), LaneBits(d))) rep.report(StatusSingularity, i);
  }
};

// The block rule of BlocksWithFixUps over blocks of eight, one AVX2
// division per two blocks of the SSE form, written out here: the
// skeleton's templates compile for the baseline processor, and AVX2 code
// cannot be inlined into them. The last (length mod 8) elements go one at a
// time.
template <bool kDiv>
__attribute__((target("avx2"))) void QuotientsAvx2(const Steps<kDiv>& k, int32_t len) {
  const __m256 unit = _mm256_set1_ps(1.0f);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kAbsMask)));
  int32_t i = 0;
  for (; len - i >= 8; i += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(k.b + i) + 32, _MM_HINT_NTA);
    if (kDiv) _mm_prefetch(reinterpret_cast<const char*>(k.a + i) + 32, _MM_HINT_NTA);
    const __m256 d = _mm256_loadu_ps(k.b + i);
    const int zeroLanes = _mm256_movemask_ps(
        _mm256_cmp_ps(_mm256_and_ps(d, absMask), _mm256_setzero_ps(), _CMP_EQ_OQ));
    const int flagged = __builtin_expect(zeroLanes != 0, 0) ? k.FlaggedLanes(i, 8) : 0;
    const __m256 n = kDiv ? _mm256_loadu_ps(k.a + i) : unit;
    _mm256_storeu_ps(k.dst + i, _mm256_div_ps(n, d));
    if (__builtin_expect(flagged != 0, 0))
      for (int lane = 0; lane < 8; ++lane)
        if (flagged & (1 << lane)) k.fixUp(i + lane, 0.0f);
  }
  for (; i < len; ++i) k.one(i);
}

template <bool kDiv>
QMT_INLINE void Quotients(const float* a, const float* b, float* dst, int32_t len,
                          Reporter<float>& rep) {
  Steps<kDiv> k{a, b, dst, rep};
  if (div_sqrt32::UseAvx2())
    QuotientsAvx2<kDiv>(k, len);
  else
    BlocksWithFixUps<4>(b, len, k);
}

std::atomic<bool> forceSse{false};

}  // namespace

Status Inv_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>& rep) {
    Quotients<false>(nullptr, src, dst, len, rep);
  });
}

Status Div_32f(const float* a, const float* b, float* dst, int32_t len) {
  return Frame2_1<Guard::SSE>(a, b, dst, len, [&](Reporter<float>& rep) {
    Quotients<true>(a, b, dst, len, rep);
  });
}

}  // namespace qmt::kernels

namespace qmt::div_sqrt32 {

bool UseAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !kernels::forceSse.load(std::memory_order_relaxed);
}

void ForceSseForTesting(bool force) { kernels::forceSse.store(force, std::memory_order_relaxed); }

}  // namespace qmt::div_sqrt32
