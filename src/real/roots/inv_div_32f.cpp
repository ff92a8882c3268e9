// 1/x and a/b for float arrays (the three classes of each function share its
// kernel).
//
// Method: IEEE division, one packed single-precision division per block of
// four (the dividend of Inv is 1.0 in every lane), a scalar division for
// each of the last (length mod 4) elements; every result is the correctly
// rounded quotient. The SSE state is rounding to nearest without flushing
// for the call.
//
// Reports: only a zero divisor (+0 or -0, tested on its bits) is reported,
// code 18 (singularity), after its result is stored: the infinity of the
// product of the signs, or the NaN of 0/0. Div reports it only when the
// dividend is not a NaN. Overflowing and underflowing quotients, infinite
// divisors and NaN operands are not reported. One packed compare of the
// divisors' magnitudes with zero per block decides whether the lanes are
// looked at one by one.
//
// In place: a block's operands stay in registers from before its store, so
// the lane tests read the operands even when the destination is a source.
#include <immintrin.h>

#include "bits.h"
#include "fpenv.h"
#include "kernels.h"
#include "report.h"

namespace qmt::kernels {
namespace {

constexpr uint32_t kAbsMask = 0x7FFFFFFF;
constexpr uint32_t kInfBits = 0x7F800000;  // magnitudes above it are NaNs

inline bool ZeroDivisor(uint32_t divisorBits) { return (divisorBits & kAbsMask) == 0; }

// The reporting rule of one element.
template <bool kDiv>
inline bool Reported(uint32_t dividendBits, uint32_t divisorBits) {
  if (!ZeroDivisor(divisorBits)) return false;
  return !kDiv || (dividendBits & kAbsMask) <= kInfBits;
}

// Division of a by b (a = 1 for Inv) over the arrays; a is unused for Inv.
template <bool kDiv>
Status Quotients(const float* a, const float* b, float* dst, int32_t len, Reporter<float>& rep) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kAbsMask)));
  const __m128 zero = _mm_setzero_ps();
  int32_t i = 0;
  for (; len - i >= 4; i += 4) {
    _mm_prefetch(reinterpret_cast<const char*>(b + i) + 32, _MM_HINT_NTA);
    if (kDiv) _mm_prefetch(reinterpret_cast<const char*>(a + i) + 32, _MM_HINT_NTA);
    const __m128 d = _mm_loadu_ps(b + i);
    const __m128 n = kDiv ? _mm_loadu_ps(a + i) : one;
    _mm_storeu_ps(dst + i, _mm_div_ps(n, d));
    const int zeroLanes = _mm_movemask_ps(_mm_cmpeq_ps(_mm_and_ps(d, absMask), zero));
    if (__builtin_expect(zeroLanes != 0, 0)) {
      alignas(16) uint32_t nb[4], db[4];
      _mm_store_ps(reinterpret_cast<float*>(nb), n);
      _mm_store_ps(reinterpret_cast<float*>(db), d);
      for (int lane = 0; lane < 4; ++lane)
        if (Reported<kDiv>(nb[lane], db[lane])) rep.report(StatusSingularity, i + lane);
    }
  }
  for (; i < len; ++i) {
    const __m128 d = _mm_load_ss(b + i);
    const __m128 n = kDiv ? _mm_load_ss(a + i) : one;
    _mm_store_ss(dst + i, _mm_div_ss(n, d));
    if (Reported<kDiv>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(n))),
                       static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(d)))))
      rep.report(StatusSingularity, i);
  }
  return rep.status();
}

}  // namespace

Status Inv_32f(const float* src, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  SseGuard guard;
  Reporter<float> rep(src, src, dst, dst);
  return Quotients<false>(nullptr, src, dst, len, rep);
}

Status Div_32f(const float* a, const float* b, float* dst, int32_t len) {
  if (Status s = CheckArgs(len, a, b, dst)) return s;
  SseGuard guard;
  Reporter<float> rep(a, b, dst, dst);
  return Quotients<true>(a, b, dst, len, rep);
}

}  // namespace qmt::kernels
