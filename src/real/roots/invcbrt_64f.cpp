// 1/cbrt x for double arrays (both classes share this kernel).
//
// Method (see cbrt_64f_common.h): |x|^(-1/3) with the sign of x from a
// quadratic, one Newton step and the exponent divided by 3, in extended
// precision. Blocks of four; a block with a zero, a subnormal, an infinity
// or a NaN goes element by element through the one-element routine:
//   +-0        +-inf, status 18 (reported);
//   subnormal  x' = x 2^996 (exact), |x'|^(-1/3) with the sign, times 2^332;
//   +-inf      +-0;
//   NaN        x with its quiet bit set (same payload), after an x87
//              addition of x to itself, which raises the invalid-operation
//              flag for a signalling NaN.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/roots/cbrt_64f_common.h"

namespace qmt::kernels {
namespace {

using cbrt64::Constants;
using cbrt64::InvRoot;

inline bool Special(uint32_t h) { return cbrt64::ZeroOrSubnormal(h) || cbrt64::InfOrNaN(h); }

// x + x on the x87 unit, for its flags only.
inline void RaiseIfSignalling(const double& x) {
  long double r;
  asm volatile("fldl %1\n\tfadd %%st(0), %%st" : "=t"(r) : "m"(x));
  (void)r;
}

struct Steps {
  const Constants& c;
  const double* src;
  double* dst;
  Reporter<double>& rep;

  QMT_INLINE bool tryBlock(int32_t i) {
    const double x0 = src[i], x1 = src[i + 1], x2 = src[i + 2], x3 = src[i + 3];
    if (Special(HighWord(x0)) || Special(HighWord(x1)) || Special(HighWord(x2)) ||
        Special(HighWord(x3)))
      return false;
    dst[i] = static_cast<double>(InvRoot<true>(c, x0));
    dst[i + 1] = static_cast<double>(InvRoot<true>(c, x1));
    dst[i + 2] = static_cast<double>(InvRoot<true>(c, x2));
    dst[i + 3] = static_cast<double>(InvRoot<true>(c, x3));
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) OneElement(k);
  }

  void OneElement(int32_t i) {
    const double x = src[i];
    const uint64_t bits = BitsOf(x);
    const uint64_t sign = bits & 0x8000000000000000ull;
    const uint64_t mag = bits ^ sign;
    if (!Special(HighWord(x))) {
      dst[i] = static_cast<double>(InvRoot<true>(c, x));
    } else if (mag == 0) {
      dst[i] = DoubleOf(sign | 0x7FF0000000000000ull);
      rep.report(StatusSingularity, i);
    } else if (mag < 0x0010000000000000ull) {
      const double x1 = static_cast<double>(static_cast<long double>(x) *
                                            DoubleOf(cbrt_tables::kPreScale64Bits));
      const long double y = InvRoot<true>(c, x1);
      dst[i] = static_cast<double>(y * DoubleOf(cbrt_tables::kPostScaleInv64Bits));
    } else if (mag == 0x7FF0000000000000ull) {
      dst[i] = DoubleOf(sign);
    } else {
      RaiseIfSignalling(x);
      dst[i] = DoubleOf(bits | 0x0008000000000000ull);
    }
  }
};

}  // namespace

Status InvCbrt_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    const Constants c;
    Steps k{c, src, dst, rep};
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
