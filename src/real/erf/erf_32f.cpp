// erf(x) for float arrays (all three classes share this kernel).
//
// Each element is widened exactly to double and goes through the double
// method (erf_tables.h, erf_common.h); the double result is rounded to
// float when stored. A float argument below 2^-40 (subnormals included)
// is normal as a double and takes the scaled double-double product on the
// x87 unit: (2/sqrt(pi)) x rounded to double, then to float. +-0 is stored
// as it came, a NaN as its quiet form. No element is reported.
//
// Blocks of four elements (AVX2 processors) or two (SSE2) run as packed
// lanes when every element is ordinary and not tiny (erf_common.h: each
// lane the operations of one element alone, so the same bits and flags);
// any other block, and the last len mod 4 (or 2) elements, go one element
// at a time.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erf_common.h"
#include "real/erf/erf_isa.h"

// The lanes never cross a call (every lane routine is forced inline): no
// calling convention for 32-byte values is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qmt::kernels {
namespace {

constexpr int kGroups = 2;

inline void OneElement(const float* src, float* dst, int32_t i) {
  const uint32_t fbits = BitsOf(src[i]);
  if (__builtin_expect((fbits & 0x7FFFFFFF) < 0x2B800000, 0)) {  // 2^-40
    if ((fbits & 0x7FFFFFFF) == 0) {
      dst[i] = src[i];
      return;
    }
    const long double x = src[i];  // flds: exact, subnormals included
    const double wide = static_cast<double>(x);
    dst[i] = static_cast<float>(erf_detail::ErfTiny(x, BitsOf(wide) & 0x7FFFFFFFFFFFFFFFull));
    return;
  }
  const double x = static_cast<double>(src[i]);
  dst[i] = static_cast<float>(erf_detail::ErfOrdinary(x, BitsOf(x)));
}

// Blocks of G E elements as G groups of E lanes.
template <int E, int G>
struct Steps {
  const float* src;
  float* dst;

  QMT_ERF_INLINE bool tryBlock(int32_t i) const {
    bool lanes = true;
    for (int l = 0; l < G * E; ++l) {
      // A tiny float is told by its own bits (not widened here: no flag).
      lanes &= (BitsOf(src[i + l]) & 0x7FFFFFFF) >= 0x2B800000 &&
               !erf_detail::NotLaneElement(BitsOf(static_cast<double>(src[i + l])));
    }
    if (!lanes) return false;
    typedef float Unaligned __attribute__((vector_size(4 * E), aligned(4)));
    erf_detail::V<E> x[G];
    for (int g = 0; g < G; ++g)
      x[g] = __builtin_convertvector(*reinterpret_cast<const Unaligned*>(src + i + g * E), erf_detail::V<E>);
    erf_detail::V<E> r[G];
    erf_detail::ErfLanes<E, G>(x, r);
    for (int g = 0; g < G; ++g)
      for (int l = 0; l < E; ++l) dst[i + g * E + l] = static_cast<float>(r[g][l]);
    return true;
  }
  QMT_ERF_INLINE bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int32_t n) const {
    for (int32_t k = i; k < i + n; ++k) OneElement(src, dst, k);
  }
};

__attribute__((target("avx2"))) void WalkAvx2(const float* src, float* dst, int32_t len) {
  Steps<4, kGroups> k{src, dst};
  BlocksOrWhole<4 * kGroups>(len, k);
}
void WalkSse2(const float* src, float* dst, int32_t len) {
  Steps<2, kGroups> k{src, dst};
  BlocksOrWhole<2 * kGroups>(len, k);
}

}  // namespace

Status Erf_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>&) {
    if (erf_isa::UseAvx2())
      WalkAvx2(src, dst, len);
    else
      WalkSse2(src, dst, len);
  });
}

}  // namespace qmt::kernels
