// sin, cos and tan of any finite double: the path of the trigonometric
// kernels for the elements they do not reduce themselves.
//
// Reduction by pi/2 (ReduceHalfPi, |x| >= 12800; sin and cos call it from
// 2^17 on): x = (4k + q) pi/2 + rHi + rLo, |rHi + rLo| <= ~pi/4.
//   |x| < 2^23: m = the even integer next to floor(x 4/pi), x - m pi/4 with
//               pi/4 in four parts P1..P4 (P1 has 27 bits: m P1 is exact
//               for m < 2^24);
//   |x| < 2^30: the same with five parts Q1..Q5 (Q1 has 20 bits, m < 2^31);
//   above:      Payne-Hanek. x 2^-200 is split into halves Xh (26 bits) and
//               Xl (27 bits); 4/pi is kept in groups of 25 bits times 2^200,
//               so every product Xh T, Xl T is exact. Only nine groups are
//               read: the ones before contribute multiples of 8 (of pi/4,
//               that is of 2 pi), the ones after less than 2^-80.
// Both sums of partial products are formed with fast two-sums, so that the
// reduced argument F (in units of pi/4) carries about 2 x 53 bits; F is then
// multiplied by pi/4 = R1 + R2 with R1 of 23 bits against the 27-bit head
// of F.
//
// sin and cos: x = N pi/32 + h + hlo (|h| <= pi/64, three-part pi/32 whose
// first part has 31 bits: N pi/32 part 1 exact for N < 2^21), then
//   sin(a_j + h) = sin a_j cos h + cos a_j sin h, a_j = j pi/32,
// with degree-9 and degree-8 Taylor polynomials for sin h - h and cos h - 1
// and cos a_j = cosShort + cosRest, cosShort a power of two (so cosShort h
// is exact) and sin a_j = sinHi + sinLo; the two leading sums are formed
// with their rounding errors and hlo enters to first order.
// Measured against MPFR (3 million samples per range, the doubles nearest
// to multiples of pi/2 in every binade): sin 0.528 ulp (at
// 122374.50777178523), cos 0.524 ulp (at 123607.58356892939); the largest
// errors sit just below 2^17, where N pi/32 is subtracted unreduced.
//
// tan: x = N pi/32 + h + hlo about a_j for the expansion of the table, and
// x = M pi/32 + y with M a multiple of 16 (the nearest multiple of pi/2).
// Far from the poles (tangent entries) tan(a_j + h) is its degree-15 Taylor
// expansion with the constant and the linear term kept in two parts. Near a
// pole (cotangent entries) tan = -1/y + g(h), g analytic there; -1/y is
// formed as -R - Q with R = 1/y cut to 18 bits (so y R is exact) and Q the
// correction. Measured: 0.590 ulp (at 16354.39407993695, where the
// unreduced argument meets the longest expansion).
//
// Every path works on |x| and applies the sign last, N is rounded to nearest
// even and the tables are symmetric, so sin(-x) = -sin x, cos(-x) = cos x and
// tan(-x) = -tan x hold bit for bit.
#include "real/trig/large_arg.h"

#include "frame/bits.h"
#include "frame/fpenv.h"
#include "frame/report.h"
#include "real/trig/large_arg_tables.h"

namespace qmt::trig {
namespace {

// Exponent fields (biased by 1023) that switch between the paths.
constexpr int32_t kTinyExponent = 771;        // |x| < 2^-252: sin x = x, cos x = 1
constexpr int32_t kSinReduceExponent = 1040;  // |x| >= 2^17: ReduceHalfPi for sin and cos
constexpr int32_t kFivePartExponent = 1046;   // |x| >= 2^23: five-part pi/4
constexpr int32_t kPayneHanekExponent = 1053; // |x| >= 2^30: reduction on FourOverPiBits

constexpr uint64_t kSignMask64 = 0x8000000000000000ull;
constexpr uint32_t kAbsMask32 = 0x7FFFFFFF;
constexpr uint32_t kInfHigh = 0x7FF00000;
constexpr uint32_t kInf32 = 0x7F800000;
constexpr uint32_t kDefaultNaN32 = 0xFFC00000;
constexpr uint64_t kDefaultNaN64 = 0xFFF8000000000000ull;

inline int32_t ExponentField(double x) { return static_cast<int32_t>((HighWord(x) >> 20) & 0x7FF); }

// floor(v) for |v| < 2^51, as a double and as the low 32 bits of the
// integer (two's complement): v + 1.5 2^52 rounds v to an integer, one less
// if that rounded up.
struct Floored {
  double value;
  uint32_t low;
};
inline Floored Floor(double v) {
  const double t = v + kShifter52;
  double f = t - kShifter52;
  uint32_t low = LowWord(t);
  if (f > v) {
    f = f - 1.0;
    --low;
  }
  return {f, low};
}

// The tiny-argument sine: x itself, with the inexact flag raised unless x
// is a zero (x 2^55 - x rounds back to x 2^55).
inline double TinySin(double x) {
  if (x == 0) return x;
  return (x * 0x1p55 - x) * 0x1p-55;
}

// |x| as a double.
inline double Abs(double x) { return DoubleOf(BitsOf(x) & ~kSignMask64); }

// x = (16 q + N) pi/32 + h + hlo.
struct SinCosReduced {
  double h, hlo;
  int32_t base;  // 16 q + N
};

inline SinCosReduced ReduceSinCos(double x) {
  double rHi = x, rLo = 0;
  int32_t q = 0;
  if (ExponentField(x) >= kSinReduceExponent) {
    double r[2];
    q = ReduceHalfPi(x, r);
    rHi = r[0];
    rLo = r[1];
  }
  const double t = rHi * kThirtyTwoOverPi + kShifter52;
  const int32_t n = static_cast<int32_t>(LowWord(t));
  const double nf = t - kShifter52;
  const double a = rHi - nf * kPi32Part1;  // exact
  const double h = a - nf * kPi32Part2;
  const double hlo = (((a - h) - nf * kPi32Part2) - nf * kPi32Part3) + rLo;
  return {h, hlo, 16 * q + n};
}

// The parts of sin h and cos h beyond h and 1.
struct HPolys {
  double ps, pc;
};

inline HPolys Polys(double h) {
  const double u = h * h;
  const double ps = ((((kS4 * u + kS3) * u + kS2) * u + kS1) * u) * h;
  const double pc = (((kC4 * u + kC3) * u + kC2) * u + kC1) * u;
  return {ps, pc};
}

// sin(a_j + h + hlo) from the entry of a_j.
inline double Reconstruct(const SinCosPi32Entry& e, double h, double hlo, const HPolys& p) {
  const double cj = e.cosRest + e.cosShort;
  const double A = cj * p.ps;
  const double B = p.pc * e.sinHi;
  const double ch = e.cosShort * h;  // exact
  const double rh = e.cosRest * h;
  const double s1 = e.sinHi + ch;
  const double s2 = s1 + rh;
  const double e1 = ch + (e.sinHi - s1);
  const double e2 = (s1 - s2) + rh;
  const double kc = hlo * (cj - h * e.sinHi);
  return s2 + ((((kc + e.sinLo) + (A + B)) + e1) + e2);
}

inline bool IsNaN(double x) { return (BitsOf(x) & ~kSignMask64) > 0x7FF0000000000000ull; }

// x * x for a NaN (quiet, payload kept); the invalid NaN for an infinity,
// which the element routines never pass on.
inline double NonFinite(double x) { return IsNaN(x) ? x * x : x - x; }

}  // namespace

// --- ReduceHalfPi --------------------------------------------------------------

int32_t ReduceHalfPi(double x, double r[2]) {
  const uint32_t negative = HighWord(x) >> 31;
  const double sgn = kSign[negative];
  const double a = Abs(x);
  const int32_t e = ExponentField(x);

  if (e < kPayneHanekExponent) {
    const double y = a * kFourOverPi;
    const int32_t k = static_cast<int32_t>(y);  // floor: y > 0, y < 2^31
    const int32_t mi = k + (k & 1);             // m pi/4 is a multiple of pi/2
    const double m = mi;
    const int32_t half = mi >> 1;
    const int32_t q = (negative ? -half : half) & 3;
    double hi, lo;
    if (e < kFivePartExponent) {
      const double u = a - m * kP1;  // exact
      const double s1 = u - m * kP2;
      const double e1 = (u - s1) - m * kP2;
      const double s2 = s1 - m * kP3;
      const double e2 = (s1 - s2) - m * kP3;
      hi = s2;
      lo = (e1 + e2) - m * kP4;
    } else {
      const double u = a - m * kQ1;  // exact
      const double s1 = u - m * kQ2;
      const double e1 = (u - s1) - m * kQ2;
      const double s2 = s1 - m * kQ3;
      const double e2 = (s1 - s2) - m * kQ3;
      const double f = e1 + e2;
      const double s3 = s2 + f;
      const double g = f + (s2 - s3);
      const double s4 = s3 - m * kQ4;
      const double e4 = (s3 - s4) - m * kQ4;
      hi = s4;
      lo = (g + e4) - m * kQ5;
    }
    const double H = sgn * hi;
    const double L = sgn * lo;
    const double rHi = H + L;
    r[0] = rHi;
    r[1] = L + (H - rHi);
    return q;
  }

  // Payne-Hanek. X = a 2^-200 keeps every product with a table element in
  // the double range; X = Xh + Xl with 26 and 27 significant bits.
  const double X = DoubleOf(BitsOf(a) - (static_cast<uint64_t>(200) << 52));
  const double Xh = DoubleOf(BitsOf(X) & ~((static_cast<uint64_t>(1) << 27) - 1));
  const double Xl = X - Xh;  // exact
  // j0 = floor((e - 1053) / 25), r = (e - 1053) mod 25.
  const int32_t j0 = ((e - 1052) * 83886) >> 21;
  const int32_t rem = e - kPayneHanekExponent - 25 * j0;
  const double* T = FourOverPiBits + j0;

  // Head of X 4/pi: the products of weight above 2^15 or so, whose high part
  // (a multiple of 8) is dropped.
  const double p0 = Xl * T[0];
  const double xh1 = Xh * T[1];
  double s = p0 + xh1;
  const double e0 = xh1 + (p0 - s);
  const double P = e0 + s;
  const double Pm = DoubleOf(BitsOf(P) & (~static_cast<uint64_t>(0) << (37 - rem)));
  s = s - Pm;

  double old = s;
  const double xl1 = Xl * T[1];
  s = old + xl1;
  const double ea = xl1 + (old - s);
  old = s;
  const double xh2 = Xh * T[2];
  s = old + xh2;
  const double eb = xh2 + (old - s);
  const double E1 = (e0 + ea) + eb;

  // The integer part n of X 4/pi (mod 8); m = n or n + 1, the even one.
  const double xl2 = Xl * T[2];
  const double xh3 = Xh * T[3];
  const double S = ((E1 + s) + xl2) + xh3;
  // S reaches 2^33 for the largest r; only n mod 8 matters.
  const Floored nf = Floor(S);
  const double Fl = nf.value;
  const uint32_t n = nf.low;
  const uint32_t half = (n + 1) >> 1;
  const int32_t q = static_cast<int32_t>((negative ? 0u - half : half) & 3);

  // The fraction, in units of pi/4, in [-1, 1): f + tail.
  double f = s - Fl;
  old = f;
  f = old + E1;
  double tail = E1 + (old - f);
  f = f + kOddCorrection[n & 1];
  const double addends[8] = {xl2,         xh3,        Xl * T[3], Xh * T[4], Xl * T[4],
                             Xh * T[5],   Xl * T[5] + Xh * T[6], Xl * T[6] + Xh * T[7]};
  for (double add : addends) {
    old = f;
    f = old + add;
    tail = tail + (add + (old - f));
  }
  const double last = Xl * T[7] + Xh * T[8];
  const double F = f + last;

  // F = Fh + Ft with Fh of about 27 bits, times pi/4 = R1 + R2.
  const double Fc = F * kSplitter26;
  const double Fh = (F + Fc) - Fc;
  const double Ft = tail + ((f - Fh) + last);
  const double m1 = Fh * kR1;  // exact
  const double m2 = Ft * kR1 + (Fh + Ft) * kR2;
  const double rHi0 = m1 + m2;
  const double rLo0 = m2 + (m1 - rHi0);
  r[0] = sgn * rHi0;
  r[1] = sgn * rLo0;
  return q;
}

// --- evaluators ----------------------------------------------------------------

double LargeSin(double x) {
  const int32_t e = ExponentField(x);
  if (e == 0x7FF) return NonFinite(x);
  if (e < kTinyExponent) return TinySin(x);
  const SinCosReduced red = ReduceSinCos(x);
  return Reconstruct(SinCosPi32Table[red.base & 63], red.h, red.hlo, Polys(red.h));
}

double LargeCos(double x) {
  const int32_t e = ExponentField(x);
  if (e == 0x7FF) return NonFinite(x);
  if (e < kTinyExponent) return 1.0 - Abs(x);
  // cos x = sin(x + pi/2).
  const SinCosReduced red = ReduceSinCos(x);
  return Reconstruct(SinCosPi32Table[(red.base + 16) & 63], red.h, red.hlo, Polys(red.h));
}

void LargeSinCos(double x, double* sinOut, double* cosOut) {
  const int32_t e = ExponentField(x);
  if (e == 0x7FF) {
    *sinOut = *cosOut = NonFinite(x);
    return;
  }
  if (e < kTinyExponent) {
    *sinOut = TinySin(x);
    *cosOut = 1.0 - Abs(x);
    return;
  }
  const SinCosReduced red = ReduceSinCos(x);
  const HPolys p = Polys(red.h);
  *sinOut = Reconstruct(SinCosPi32Table[red.base & 63], red.h, red.hlo, p);
  *cosOut = Reconstruct(SinCosPi32Table[(red.base + 16) & 63], red.h, red.hlo, p);
}

double LargeTan(double x) {
  const int32_t ex = ExponentField(x);
  if (ex == 0x7FF) return NonFinite(x);
  if (ex < kTinyExponent) return TinySin(x);
  double rLo = 0;
  int32_t q = 0;
  if (((HighWord(x) & kAbsMask32) >> 16) >= kTanReduceHigh16) {
    double r[2];
    q = ReduceHalfPi(x, r);
    x = r[0];
    rLo = r[1];
  }

  const double v = x * kThirtyTwoOverPi;
  const double t = v + kShifter52;
  const int32_t n = static_cast<int32_t>(LowWord(t));
  const double nf = t - kShifter52;
  const double M = (v + kShifter56) - kShifter56;  // v rounded to a multiple of 16
  const TanPi32Entry& c = TanPi32Table[(16 * q + n) & 31];

  // About a_j: x = N pi/32 + h + hlo.
  const double a = x - nf * kA1;  // exact
  const double h = a - nf * kA2;
  const double hlo = (((a - h) - nf * kA2) - nf * kA3) + rLo;

  // About the nearest multiple of pi/2: y = ym + d, ym of 34 bits.
  const double b = x - M * kB1;
  const double y1 = b - M * kB2;
  const double w = (((b - y1) - M * kB2) - M * kB3) + rLo;
  const double y0 = b + M * kB23;
  const double ym = DoubleFromWords(HighWord(y0), LowWord(y0) & kYmMaskLo);
  const double d = w + (y1 - ym);

  // 1/ym, and R = 1/ym cut to 18 bits for a cotangent entry (0 otherwise).
  const double r = 1.0 / ym;
  const double R = DoubleFromWords(HighWord(r) & c.recipMaskHi, LowWord(r) & c.recipMaskLo);
  const double dr = d * r;

  const double h2 = h * h;
  const double h4 = h2 * h2;
  const double h5 = h * h4;
  const double h8 = h4 * h4;
  const double pLow = ((c.coef2 + c.coef3 * h) * h2 + c.coef4 * h4) +
                      ((c.coef5 + c.coef6 * h) + c.coef7 * h2) * h5;
  const double pHigh = (((c.coef8 + c.coef9 * h) + (c.coef10 + c.coef11 * h) * h2) +
                        c.coef12 * h4) +
                       ((c.coef13 + c.coef14 * h) + c.coef15 * h2) * h5;
  const double P = pLow + h8 * pHigh;

  const double l1 = c.slopeShort * h;  // exact
  const double l2 = h * c.slopeRest;
  const double s = l1 + l2;
  const double e = l2 + (l1 - s);
  const double L = (e + c.constLo) + (c.slopeShort + c.slopeRest) * hlo;
  const double T = P + L;

  // -R - Q = -1/(ym + d) to second order in d.
  const double Q = (c.recipWeight * r) * ((1.0 - ym * R) - dr);

  const double z = R - c.constHi;
  const double tt = s - z;
  const double e3 = s - (z + tt);
  return ((T + e3) - Q) + tt;
}

// --- element routines ------------------------------------------------------------

namespace {

template <class Eval>
inline void Single32f(int32_t index, const float* src, float* dst, Status* status,
                      const char* name, Eval eval) {
  const float x = src[index];
  if ((BitsOf(x) & kAbsMask32) == kInf32) {
    dst[index] = FloatOf(kDefaultNaN32);
    ReportError(StatusDomain, index, src, src, dst, dst, name);
    *status = StatusDomain;
    return;
  }
  X87Guard53 guard;
  dst[index] = static_cast<float>(eval(static_cast<double>(x)));
}

template <class Eval>
inline void Single64f(int32_t index, const double* src, double* dst, Status* status,
                      const char* name, Eval eval) {
  const double x = src[index];
  const uint32_t hw = HighWord(x) & kAbsMask32;
  if (hw < kInfHigh) {
    X87Guard53 guard;
    dst[index] = eval(x);
    return;
  }
  dst[index] = DoubleOf(kDefaultNaN64);
  if (hw == kInfHigh) {
    ReportError(StatusDomain, index, src, src, dst, dst, name);
    *status = StatusDomain;
  }
}

}  // namespace

void HandleLargeCos32f(int32_t index, const float* src, float* dst, Status* status,
                       const char* name) {
  Single32f(index, src, dst, status, name, LargeCos);
}

void HandleLargeSin32f(int32_t index, const float* src, float* dst, Status* status,
                       const char* name) {
  Single32f(index, src, dst, status, name, LargeSin);
}

void HandleLargeTan32f(int32_t index, const float* src, float* dst, Status* status,
                       const char* name) {
  Single32f(index, src, dst, status, name, LargeTan);
}

void HandleLargeSinCos32f(int32_t index, const float* src, float* sinDst, float* cosDst,
                          Status* status, const char* name) {
  const float x = src[index];
  if ((BitsOf(x) & kAbsMask32) == kInf32) {
    sinDst[index] = FloatOf(kDefaultNaN32);
    cosDst[index] = FloatOf(kDefaultNaN32);
    ReportError(StatusDomain, index, src, src, sinDst, cosDst, name);
    *status = StatusDomain;
    return;
  }
  X87Guard53 guard;
  double s, c;
  LargeSinCos(static_cast<double>(x), &s, &c);
  sinDst[index] = static_cast<float>(s);
  cosDst[index] = static_cast<float>(c);
}

void HandleLargeCos64f(int32_t index, const double* src, double* dst, Status* status,
                       const char* name) {
  Single64f(index, src, dst, status, name, LargeCos);
}

void HandleLargeSin64f(int32_t index, const double* src, double* dst, Status* status,
                       const char* name) {
  Single64f(index, src, dst, status, name, LargeSin);
}

void HandleLargeSinCos64f(int32_t index, const double* src, double* sinDst, double* cosDst,
                          Status* status, const char* name) {
  const double x = src[index];
  const uint32_t hw = HighWord(x) & kAbsMask32;
  if (hw < kInfHigh) {
    X87Guard53 guard;
    LargeSinCos(x, &sinDst[index], &cosDst[index]);
    return;
  }
  sinDst[index] = DoubleOf(kDefaultNaN64);
  cosDst[index] = DoubleOf(kDefaultNaN64);
  if (hw == kInfHigh) {
    ReportError(StatusDomain, index, src, src, sinDst, cosDst, name);
    *status = StatusDomain;
  }
}

void HandleLargeTan64f(int32_t index, const double* src, double* dst, Status* status,
                       const char* name) {
  const double x = src[index];
  const uint32_t hw = HighWord(x) & kAbsMask32;
  if (hw == 0) {  // a zero or a subnormal below 2^-1042: tan x = x
    dst[index] = x;
    return;
  }
  if (hw < kInfHigh) {
    X87Guard53 guard;
    dst[index] = LargeTan(x);
    return;
  }
  // Every non-finite argument sets the status; only an infinity is reported.
  dst[index] = DoubleOf(kDefaultNaN64);
  if (hw == kInfHigh) ReportError(StatusDomain, index, src, src, dst, dst, name);
  *status = StatusDomain;
}

// --- named entry points ---------------------------------------------------------

void sCos_HA(int32_t i, const float* s, float* d, Status* st) { HandleLargeCos32f(i, s, d, st, "sCos_HA"); }
void sCos_LA(int32_t i, const float* s, float* d, Status* st) { HandleLargeCos32f(i, s, d, st, "sCos_LA"); }
void dCos_HA(int32_t i, const double* s, double* d, Status* st) { HandleLargeCos64f(i, s, d, st, "dCos_HA"); }
void sSin_HA(int32_t i, const float* s, float* d, Status* st) { HandleLargeSin32f(i, s, d, st, "sSin_HA"); }
void sSin_LA(int32_t i, const float* s, float* d, Status* st) { HandleLargeSin32f(i, s, d, st, "sSin_LA"); }
void dSin_HA(int32_t i, const double* s, double* d, Status* st) { HandleLargeSin64f(i, s, d, st, "dSin_HA"); }
void sSinCos_HA(int32_t i, const float* s, float* ds, float* dc, Status* st) {
  HandleLargeSinCos32f(i, s, ds, dc, st, "sSinCos_HA");
}
void sSinCos_LA(int32_t i, const float* s, float* ds, float* dc, Status* st) {
  HandleLargeSinCos32f(i, s, ds, dc, st, "sSinCos_LA");
}
void dSinCos_HA(int32_t i, const double* s, double* ds, double* dc, Status* st) {
  HandleLargeSinCos64f(i, s, ds, dc, st, "dSinCos_HA");
}
void sTan_HA(int32_t i, const float* s, float* d, Status* st) { HandleLargeTan32f(i, s, d, st, "sTan_HA"); }
void sTan_LA(int32_t i, const float* s, float* d, Status* st) { HandleLargeTan32f(i, s, d, st, "sTan_LA"); }
void dTan_HA(int32_t i, const double* s, double* d, Status* st) { HandleLargeTan64f(i, s, d, st, "dTan_HA"); }
void dTan_LA(int32_t i, const double* s, double* d, Status* st) { HandleLargeTan64f(i, s, d, st, "dTan_LA"); }

}  // namespace qmt::trig
