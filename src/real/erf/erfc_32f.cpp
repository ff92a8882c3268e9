// erfc(x) for float arrays (all three classes share this kernel).
//
// Each element is widened exactly to double and goes through the double
// method (erfc_tables.h, erfc_common.h) with the float thresholds: x <=
// -3.832506856900711 gives 2, x >= 10.054194928818097 (erfc below 2^-150)
// stores +0 and is reported with StatusUnderflow; below it the result may
// be a float subnormal, rounded once from the normal double result. Only
// rows 0..13 are reached. A NaN is stored as its quiet form. Blocks of four
// elements run on lanes as in the double kernel (erfc_common.h: two blocks
// at a time); the elements that are not ordinary (|x| < 2^-70, the two
// thresholds, NaN) and the last len mod 4 go one at a time through the
// full routine.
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

using erfc_detail::Single;

struct Steps {
  float* dst;
  Reporter<float>& rep;

  using Thresholds = Single;
  int flagged(const double* x) const { return erfc_detail::SpecialLanes<Single, 4>(x); }
  void store(int32_t i, const double* r) const {
    for (int l = 0; l < 4; ++l) dst[i + l] = static_cast<float>(r[l]);
  }
  void fixUp(int32_t i, float xf) const {
    bool underflow = false;
    // A float subnormal widens to a normal double below 2^-70, whose
    // result is 1 whatever it reads as: exact widening is all that counts.
    dst[i] = static_cast<float>(erfc_detail::Erfc<Single>(static_cast<double>(xf), &underflow));
    if (__builtin_expect(underflow, 0)) rep.report(StatusUnderflow, i);
  }
};

__attribute__((target("avx2"))) void WalkAvx2(const float* src, int32_t len, Steps& k) {
  erfc_detail::Walk<true>(src, len, k);
}
__attribute__((target("avx2"))) void WalkAvx2FourBlocks(const float* src, int32_t len, Steps& k) {
  erfc_detail::Walk<true, float, Steps, true>(src, len, k);
}
void WalkSse2(const float* src, int32_t len, Steps& k) { erfc_detail::Walk<false>(src, len, k); }

}  // namespace

Status Erfc_32f(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE_X87_53>(src, dst, len, [&](Reporter<float>& rep) {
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
