// cbrt x for double arrays (both classes share this kernel).
//
// Method (see cbrt_64f_common.h): y = |x|^(-1/3) from a quadratic, one
// Newton step and the exponent divided by 3, then cbrt x = x (y y), all in
// extended precision. Infinities and NaNs take the same computation, which
// gives them +-inf and a quiet NaN. Blocks of four; a block with a zero or
// a subnormal goes element by element through the one-element routine:
// +-0 gives x, a subnormal x' = x 2^996 (exact) gives (x' 2^-332) (y' y')
// with y' = |x'|^(-1/3). Nothing is reported.
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/roots/cbrt_64f_common.h"

namespace qmt::kernels {
namespace {

using cbrt64::Constants;
using cbrt64::InvRoot;

inline double Ordinary(const Constants& c, double x) {
  const long double y = InvRoot<false>(c, x);
  return static_cast<double>(static_cast<long double>(x) * (y * y));
}

inline double OneElement(const Constants& c, double x) {
  const uint32_t h = HighWord(x);
  if (!cbrt64::ZeroOrSubnormal(h)) return Ordinary(c, x);
  if ((BitsOf(x) << 1) == 0) return x;
  const long double xs =
      static_cast<long double>(x) * DoubleOf(cbrt_tables::kPreScale64Bits);
  const double x1 = static_cast<double>(xs);  // exact
  const long double y = InvRoot<false>(c, x1);
  const long double r = xs * DoubleOf(cbrt_tables::kPostScaleCbrt64Bits);
  return static_cast<double>(r * (y * y));
}

struct Steps {
  const Constants& c;
  const double* src;
  double* dst;

  QMT_INLINE bool tryBlock(int32_t i) {
    const double x0 = src[i], x1 = src[i + 1], x2 = src[i + 2], x3 = src[i + 3];
    if (cbrt64::ZeroOrSubnormal(HighWord(x0)) || cbrt64::ZeroOrSubnormal(HighWord(x1)) ||
        cbrt64::ZeroOrSubnormal(HighWord(x2)) || cbrt64::ZeroOrSubnormal(HighWord(x3)))
      return false;
    dst[i] = Ordinary(c, x0);
    dst[i + 1] = Ordinary(c, x1);
    dst[i + 2] = Ordinary(c, x2);
    dst[i + 3] = Ordinary(c, x3);
    return true;
  }
  QMT_INLINE bool tryOne(int32_t) { return false; }
  void special(int32_t i, int32_t n) {
    for (int32_t k = i; k < i + n; ++k) dst[k] = OneElement(c, src[k]);
  }
};

}  // namespace

Status Cbrt_64f(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>&) {
    const Constants c;
    Steps k{c, src, dst};
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
