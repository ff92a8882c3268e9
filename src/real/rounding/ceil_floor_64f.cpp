// Ceil and Floor for double arrays, by integer operations on the pattern.
//
// Tiny elements (|x| < 1): zeros are copied, any other gives the pair of its
// sign: Ceil +1.0 / -0.0, Floor +0.0 / -1.0.
// Middle elements: t = the pattern with its f = 1075 - e fraction bits
// cleared. When a cleared bit was set and x > 0 (Ceil) or x < 0 (Floor),
// 2^f is added to the pattern of t: the magnitude grows by exactly one, and
// a carry out of the fraction field gives the next power of two (Ceil of
// 2^52 - 0.5 is 2^52). Otherwise t is the result.
// Integral elements: finite ones are copied; infinities and NaNs are
// multiplied by 1.0, which quietens a NaN (a signalling one raises invalid)
// and keeps its sign and payload. Nothing else raises a flag.
#include "frame/kernels.h"
#include "frame/report.h"
#include "real/rounding/rounding_common.h"

namespace qmt::kernels {
namespace {

using namespace rounding;

constexpr uint64_t kCeilTiny64[2] = {kOne64, kSign64};                  // +1.0, -0.0
constexpr uint64_t kFloorTiny64[2] = {0x0000000000000000ull, kMinusOne64};  // +0.0, -1.0

template <bool kCeil>
Status CeilFloor64(const double* src, double* dst, int32_t len) {
  if (Status s = CheckArgs(len, src, dst)) return s;
  const double one = OpaqueOne();
  const uint64_t* tiny = kCeil ? kCeilTiny64 : kFloorTiny64;
  const uint32_t awaySign = kCeil ? 0 : 1;  // the sign whose magnitude grows
  for (int32_t i = 0; i < len; ++i) {
    const double x = src[i];
    const uint64_t b = BitsOf(x);
    const uint32_t e = Exponent64(b);
    if (e < kFirstMiddle64) {
      dst[i] = (b & kAbs64) == 0 ? x : DoubleOf(tiny[SignOf64(b)]);
    } else if (e < kFirstIntegral64) {
      const uint32_t f = FractionBits64(e);
      const uint64_t mask = ~0ull << f;
      const bool away = (b & ~mask) != 0 && SignOf64(b) == awaySign;
      dst[i] = DoubleOf((b & mask) + (static_cast<uint64_t>(away) << f));
    } else {
      dst[i] = e == kMaxExponent64 ? x * one : x;
    }
  }
  return StatusOk;
}

}  // namespace

Status Ceil_64f(const double* src, double* dst, int32_t len) { return CeilFloor64<true>(src, dst, len); }
Status Floor_64f(const double* src, double* dst, int32_t len) { return CeilFloor64<false>(src, dst, len); }

}  // namespace qmt::kernels
