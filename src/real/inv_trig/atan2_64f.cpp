// atan2(y, x) for double arrays (A50 and A53 share the kernel).
//
// Method, on the x87 unit with a 64-bit significand (rounded to double when
// stored), four elements per step, then one at a time. A block with an
// element whose |x| or |y| has its high word below 0x00200000 (below
// 2^-1021, zeros included) or above 0x7FB00000 (above about 2^1020,
// infinities and NaNs included) is computed whole by the partial-arctangent
// instruction fpatan, which gives every special value of atan2 (the C99
// table: atan2(+-0, -0) = +-pi, atan2(+-inf, -inf) = +-3pi/4, NaNs quiet).
//
// Otherwise, with ax = |x|, ay = |y|, the ratio ay/ax is reduced around the
// points of the double Atan kernel without dividing: j = 4 when the high
// word of ay exceeds that of 2.4375 ax, otherwise j = the number of the
// multiples 0.4375 ax, 0.6875 ax, 1.1875 ax whose high word that of ay
// exceeds;
//   j = 4:  r = -ax/ay;   j < 4:  r = (ay - c_j ax) / (ax + c_j ay),
// then with the series s1, s2 of the double Atan kernel
//   theta = atanhi_j - (((s1 + s2) r - atanlo_j) - r)   (atan(ay/ax)),
//   result = (atanhi_j - ((((s1 + s2) r - atanlo_j) - r) - sx pi_lo)) sx + pi_hi,
// where sx = -1, pi_hi + pi_lo = pi for x with its sign bit set (sx = 1 and
// zeros otherwise), which is pi - theta or theta; the sign bit of y is ORed
// into the stored result.
//
// Measured against MPFR (samples): 0.56 ulp (y = 0x1.b63d0428fd164p-2, got
// 0x1.a3890365a662ap-2, want ...629p-2).
#include "frame/bits.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

struct Atan2Constants {
  double c[5];
  double hi[5], lo[5];
  double bound[4];  // multiples of ax: 0.4375, 0.6875, 1.1875, 2.4375
  double aT[11];
  double pi, piLo;
};
const Atan2Constants kC = {
    {0.0, 0.5, 1.0, 1.5, 0.0},
    {0.0, 0x1.dac670561bb4fp-2, 0x1.921fb54442d18p-1, 0x1.f730bd281f69bp-1, 0x1.921fb54442d18p+0},
    {0.0, 0x1.a2b7f222f65e2p-56, 0x1.1a62633145c07p-55, 0x1.007887af0cbbdp-56,
     0x1.1a62633145c07p-54},
    {0.4375, 0.6875, 1.1875, 2.4375},
    {0x1.5555555555509p-2,   // aT0  0.3333333333333291
     -0x1.999999998e492p-3,  // aT1  -0.19999999999871371
     0x1.2492491fdfc9cp-3,   // aT2  0.1428571427204347
     -0x1.c71c6fd40e520p-4,  // aT3  -0.11111110384890255
     0x1.745cdae905490p-4,   // aT4  0.090908866041291114
     -0x1.3b0f1459b9fd4p-4,  // aT5  -0.076918677801244784
     0x1.10d58403897a0p-4,   // aT6  0.066609874419184312
     -0x1.ddd7216b6a1b8p-5,  // aT7  -0.058330121300346816
     0x1.9785816ac714dp-5,   // aT8  0.049746277587675004
     -0x1.2ad8f0c29b3cbp-5,  // aT9  -0.03648039840195557
     0x1.0a0140b247b6ep-6},  // aT10 0.016235650234303227
    0x1.921fb54442d18p+1,    // pi 3.1415926535897931
    0x1.1a62633145c06p-53,   // 1.224646799147353e-16
};

// sx, pi_hi, pi_lo by the sign bit of x (a load instead of a branch on a
// sign that is as often set as not).
struct Quadrant {
  double sx, hi, lo;
};
const Quadrant kQuadrants[2] = {{1.0, 0.0, 0.0}, {-1.0, kC.pi, kC.piLo}};

// Zeros, tiny, huge, infinite and NaN elements go to fpatan.
inline bool Special(double y, double x) {
  const uint32_t hx = HighWord(x) & 0x7FFFFFFF, hy = HighWord(y) & 0x7FFFFFFF;
  return hx - 0x00200000u > 0x7FB00000u - 0x00200000u || hy - 0x00200000u > 0x7FB00000u - 0x00200000u;
}

inline double Evaluate(double y, double x) {
  const double axd = DoubleOf(BitsOf(x) & 0x7FFFFFFFFFFFFFFFull);
  const uint32_t hy = HighWord(y) & 0x7FFFFFFF;
  const long double ax = x87::Fabs(x), ay = x87::Fabs(y);
  long double r;
  int j;
  if (hy > HighWord(kC.bound[3] * axd)) {
    j = 4;
    r = -(ax / ay);
  } else {
    j = (hy > HighWord(kC.bound[0] * axd)) + (hy > HighWord(kC.bound[1] * axd)) +
        (hy > HighWord(kC.bound[2] * axd));
    r = (ay - kC.c[j] * ax) / (ax + kC.c[j] * ay);
  }
  const double* aT = kC.aT;
  const long double z = r * r;
  const long double w = z * z;
  long double e = aT[10] * w + aT[8];
  e = e * w + aT[6];
  e = e * w + aT[4];
  e = e * w + aT[2];
  e = e * w + aT[0];
  const long double s1 = z * e;
  long double o = aT[9] * w + aT[7];
  o = o * w + aT[5];
  o = o * w + aT[3];
  o = o * w + aT[1];
  const long double s2 = w * o;
  const Quadrant& q = kQuadrants[HighWord(x) >> 31];
  const long double t = (((s1 + s2) * r - kC.lo[j]) - r) - q.sx * q.lo;
  const double v = static_cast<double>((kC.hi[j] - t) * q.sx + q.hi);
  return DoubleFromWords(HighWord(v) | (HighWord(y) & 0x80000000u), LowWord(v));
}

inline double Partial(double y, double x) { return static_cast<double>(x87::Fpatan(y, x)); }

}  // namespace

Status Atan2_64f(const double* y, const double* x, double* dst, int32_t len) {
  return Frame2_1<Guard::X87_64>(y, x, dst, len, [&](Reporter<double>&) {
    auto tryBlock = [&](int32_t i) {
      if (Special(y[i], x[i]) | Special(y[i + 1], x[i + 1]) | Special(y[i + 2], x[i + 2]) |
          Special(y[i + 3], x[i + 3]))
        return false;
      const double r0 = Evaluate(y[i], x[i]);
      const double r1 = Evaluate(y[i + 1], x[i + 1]);
      const double r2 = Evaluate(y[i + 2], x[i + 2]);
      const double r3 = Evaluate(y[i + 3], x[i + 3]);
      dst[i] = r0;
      dst[i + 1] = r1;
      dst[i + 2] = r2;
      dst[i + 3] = r3;
      return true;
    };
    auto tryOne = [&](int32_t i) {
      if (Special(y[i], x[i])) return false;
      dst[i] = Evaluate(y[i], x[i]);
      return true;
    };
    auto special = [&](int32_t i, int n) {
      for (int l = 0; l < n; ++l) dst[i + l] = Partial(y[i + l], x[i + l]);
    };
    auto k = WholeBlockSteps(tryBlock, tryOne, special);
    BlocksOrWhole<4>(len, k);
  });
}

}  // namespace qmt::kernels
