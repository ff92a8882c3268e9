// erf(x) for double arrays (both classes share this kernel).
//
// The method and its pieces are in erf_tables.h and erf_common.h. The
// ordinary arguments run in SSE double arithmetic with the bits of the x87
// unit under a 53-bit significand; the tiny ones (|x| < 2^-40, zeros and
// subnormals included) on the x87 unit under that precision, so that a
// subnormal result is rounded exactly once (from 2^-1034 on) or as the
// 53-bit product stored to the subnormal format (below). Accuracy: the
// double-double evaluation leaves an error far below half an ulp; the
// measured maximum is in tests/data/ulp_max.txt.
//
// Blocks of four elements (AVX2 processors) or two (SSE2) run as packed
// lanes when every element is ordinary and not tiny (erf_common.h: each
// lane the operations of one element alone, so the same bits and flags);
// any other block, and the last len mod 4 (or 2) elements, go one element
// at a time. No element is reported: the status is StatusOk after the
// checks.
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

inline void OneElement(const double* src, double* dst, int32_t i) {
  const uint64_t bits = BitsOf(src[i]);
  const uint64_t absBits = bits & 0x7FFFFFFFFFFFFFFFull;
  if (__builtin_expect(static_cast<uint32_t>(absBits >> 32) < erf_tables::kTinyHigh, 0)) {
    dst[i] = erf_detail::ErfTiny(static_cast<long double>(src[i]), absBits);
    return;
  }
  dst[i] = erf_detail::ErfOrdinary(DoubleOf(bits), bits);
}

// Blocks of G E elements as G groups of E lanes.
template <int E, int G>
struct Steps {
  const double* src;
  double* dst;

  QMT_ERF_INLINE bool tryBlock(int32_t i) const {
    bool lanes = true;
    for (int l = 0; l < G * E; ++l) lanes &= !erf_detail::NotLaneElement(BitsOf(src[i + l]));
    if (!lanes) return false;
    typedef double Unaligned __attribute__((vector_size(8 * E), aligned(8)));
    erf_detail::V<E> x[G];
    for (int g = 0; g < G; ++g) x[g] = *reinterpret_cast<const Unaligned*>(src + i + g * E);
    erf_detail::V<E> r[G];
    erf_detail::ErfLanes<E, G>(x, r);
    for (int g = 0; g < G; ++g)
      for (int l = 0; l < E; ++l) dst[i + g * E + l] = r[g][l];
    return true;
  }
  QMT_ERF_INLINE bool tryOne(int32_t) const { return false; }
  void special(int32_t i, int32_t n) const {
    for (int32_t k = i; k < i + n; ++k) OneElement(src, dst, k);
  }
};

__attribute__((target("avx2"))) void WalkAvx2(const double* src, double* dst, int32_t len) {
  Steps<4, kGroups> k{src, dst};
  BlocksOrWhole<4 * kGroups>(len, k);
}
void WalkSse2(const double* src, double* dst, int32_t len) {
  Steps<2, kGroups> k{src, dst};
  BlocksOrWhole<2 * kGroups>(len, k);
}

}  // namespace

Status Erf_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<double>&) {
    if (erf_isa::UseAvx2())
      WalkAvx2(src, dst, len);
    else
      WalkSse2(src, dst, len);
  });
}

}  // namespace qmt::kernels
