// erfc(x) for double arrays (both classes share this kernel).
//
// The method is in erfc_tables.h and erfc_common.h. Blocks of four
// elements run the ordinary steps on lanes, two blocks at a time (each
// lane the same operations as one element alone, so the same bits); the
// elements of a block that are not ordinary (|x| < 2^-70,
// x <= -5.8635847487551676, x >= 26.543258454250982, NaN) and the last
// len mod 4 elements go one at a time through the full routine after the
// block is stored.
// x >= 27.226017111108366 (where erfc falls below half the smallest
// subnormal) stores +0 and is reported with StatusUnderflow; from
// 26.543258454250982 on the result is subnormal and rounded once (from
// 26.699372268345602 on, once from its 53-bit scaled value). x <=
// -5.8635847487551676 gives 2. Accuracy: the double-double evaluation leaves
// an error far below half an ulp outside the subnormal range; the measured
// maximum is in tests/data/ulp_max.txt.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/erf/erf_isa.h"
#include "real/erf/erfc_common.h"

// The lanes never cross a call (erfc_common.h): no calling convention for
// 32-byte values is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qmt::kernels {
namespace {

using erfc_detail::Double;

struct Steps {
  double* dst;
  Reporter<double>& rep;

  using Thresholds = Double;
  int flagged(const double* x) const { return erfc_detail::SpecialLanes<Double, 4>(x); }
  void store(int32_t i, const double* r) const {
    for (int l = 0; l < 4; ++l) dst[i + l] = r[l];
  }
  void fixUp(int32_t i, double x) const {
    bool underflow = false;
    dst[i] = erfc_detail::Erfc<Double>(x, &underflow);
    if (__builtin_expect(underflow, 0)) rep.report(StatusUnderflow, i);
  }
};

__attribute__((target("avx2"))) void WalkAvx2(const double* src, int32_t len, Steps& k) {
  erfc_detail::Walk<true>(src, len, k);
}
__attribute__((target("avx2"))) void WalkAvx2FourBlocks(const double* src, int32_t len, Steps& k) {
  erfc_detail::Walk<true, double, Steps, true>(src, len, k);
}
void WalkSse2(const double* src, int32_t len, Steps& k) { erfc_detail::Walk<false>(src, len, k); }

}  // namespace

Status Erfc_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<double>& rep) {
    Steps k{dst, rep};
    if (erfc_detail::FourBlocksFit(src, dst, len))
      WalkAvx2FourBlocks(src, len, k);
    else if (erf_isa::UseAvx2())
      WalkAvx2(src, len, k);
    else
      WalkSse2(src, len, k);
  });
}

}  // namespace qmt::kernels
