// asin x and acos x for double arrays (A50 and A53 share each kernel).
//
// Method, on the x87 unit with a 64-bit significand, one element at a time
// (rounded to double only when stored). With a = |x| and sgn = -1 or +1 by
// the sign bit of x:
//   a < 1/2 (high word below 0x3FE00000):
//     asin a = a + a S(a^2),  S(w) = s1 w + ... + s13 w^13,
//     with w = a^2 and S evaluated as w E(w^2) + w^2 O(w^2) (odd and even
//     coefficients in two Horner chains);
//     Asin: sgn asin a;  Acos: pi/2 - sgn asin a.
//   1/2 <= a <= 1:
//     acos a = sqrt(t) G(t),  t = 1 - a (exact),  G(t) = g0 + ... + g12 t^12,
//     G as E(t^2) + t O(t^2);
//     Asin: sgn (pi/2 - v);  Acos: v (x >= 0) or pi - v = (-(v - pi_lo)) + pi
//     (x < 0), v = acos a.
// The low coefficients are those of the Taylor expansions (1/6, 3/40,
// 15/336, ...; sqrt(2) (1, 1/12, 3/160, 5/896, ...)), the high ones fitted.
// pi/2 and g0 ~ sqrt(2) are 80-bit values; g0's bits are those of the fit.
//
// Finite arguments with a > 1 and infinities give the x87 default NaN of
// the square root of a negative number (stored as 0xFFF8000000000000) and
// are reported as domain errors; NaN arguments give a quiet NaN and no
// report; +-1 give 0 and pi rounded to double (Acos) and +-pi/2 (Asin).
//
// Measured against MPFR (samples over [-1, 1] and around 1/2 and 1): Asin
// 0.65 ulp (x = -0x1.03640b0b1c09ep-1, got -0x1.1001b3733083bp-1), Acos
// 0.64 ulp (x = 0x1.1d86a47a36a76p-1, got 0x1.f55cafdbe7bb1p-1); see
// tests/data/ulp_max.txt.
//
// Where the processor has AVX2 and FMA, ordinary elements are computed on
// packed doubles that reproduce the x87 results (see the lanes below); the
// x87 steps stay for every element the lanes cannot decide.
#pragma GCC diagnostic ignored "-Wpsabi"  // 32-byte lanes never cross a call (forced inline)

#include <immintrin.h>

#include "frame/bits.h"
#include "frame/exact.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "frame/x87.h"
#include "real/inv_trig/inv_trig_common.h"
#include "real/inv_trig/lanes_64f.h"

namespace qmt::kernels {
namespace {

struct AsinAcos64Constants {
  // Inner series S, s1 .. s13 (exact doubles).
  double s[14];
  // Outer series G, g1 .. g12 (g0 is the 80-bit kSqrt2).
  double g[13];
  double one;
  double pi;    // 3.1415926535897931
  double piLo;  // 1.2246467991473525e-16, pi - (double) pi as rounded here
};

const AsinAcos64Constants kC = {
    {0,
     0x1.5555555555579p-3,   // s1  0.16666666666666766
     0x1.333333332dc42p-4,   // s2  0.074999999999691119
     0x1.6db6db724fe19p-5,   // s3  0.044642857176310176
     0x1.f1c71a7cedd43p-6,   // s4  0.030381942622367274
     0x1.6e8be19f6199dp-6,   // s5  0.022372217497400027
     0x1.1c49bd43e63f7p-6,   // s6  0.017351565198257615
     0x1.ca247eb6664e5p-7,   // s7  0.013981401320779028
     0x1.755bdefc292c9p-7,   // s8  0.011394008521457792
     0x1.622cb270118b0p-7,   // s9  0.010808550956550839
     0x1.d768b20a865acp-9,   // s10 0.0035965649924604905
     0x1.6825c16316f03p-6,   // s11 0.021981657843169532
     -0x1.5e9019191be85p-6,  // s12 -0.02139666033730105
     0x1.0d60d1986aec6p-5},  // s13 0.032883080831508191
    {0,
     0x1.e2b7dddfef685p-4,   // g1  0.11785113019774414
     0x1.b27247b05bfc1p-6,   // g2  0.026516504296011826
     0x1.02995b4ada56ep-7,   // g3  0.0078918166888850248
     0x1.5ffb73b0e316fp-9,   // g4  0.0026854113315889975
     0x1.032e82c4c12c0p-10,  // g5  0.00098869965694452222
     0x1.923ea17042897p-12,  // g6  0.00038361039243340597
     0x1.419e6b35c530ep-13,  // g7  0.00015335980577248952
     0x1.1aa10c6c1972dp-14,  // g8  6.7384027433084386e-05
     0x1.291f6e4e3284ap-16,  // g9  1.7709897570474227e-05
     0x1.cb7b004104341p-16,  // g10 2.7387170352058445e-05
     -0x1.826ebf7639956p-17, // g11 -1.1516589193805046e-05
     0x1.752d6d7b6a76ap-17}, // g12 1.112155472678444e-05
    1.0,
    0x1.921fb54442d18p+1,    // 3.1415926535897931
    0x1.1a62633145c04p-53,   // 1.2246467991473525e-16
};

// pi/2 rounded to 64 bits (0x3FFF C90FDAA22168C235) and g0 ~ sqrt(2) as
// fitted (0x3FFF B504F333F9DE6544; sqrt(2) rounded to 64 bits would end in
// 6484), each as the exact sum of a double head and a float tail, rebuilt
// by fldl + fadds (exact with the 64-bit significand) instead of an 80-bit
// load.
const Ext80Split kHalfPi80 = {0x1.921fb54442d18p+0, 0x1.1a8p-54f};
const Ext80Split kSqrt2 = {0x1.6a09e667f3bcdp+0, -0x1.5ep-54f};

// asin a for a < 1/2.
inline long double InnerAsin(long double a) {
  const double* s = kC.s;
  const long double w = a * a;
  const long double w2 = w * w;
  long double e = s[13] * w2 + s[11];
  e = e * w2 + s[9];
  e = e * w2 + s[7];
  e = e * w2 + s[5];
  e = e * w2 + s[3];
  e = e * w2 + s[1];
  long double o = s[12] * w2 + s[10];
  o = o * w2 + s[8];
  o = o * w2 + s[6];
  o = o * w2 + s[4];
  o = o * w2 + s[2];
  return a + (w * e + w2 * o) * a;
}

// acos a for 1/2 <= a (a > 1 gives the default NaN of the square root).
inline long double OuterAcos(long double a) {
  const double* g = kC.g;
  const long double t = kC.one - a;
  const long double t2 = t * t;
  long double e = g[12] * t2 + g[10];
  e = e * t2 + g[8];
  e = e * t2 + g[6];
  e = e * t2 + g[4];
  e = e * t2 + g[2];
  e = e * t2 + LoadEach(kSqrt2);
  long double o = g[11] * t2 + g[9];
  o = o * t2 + g[7];
  o = o * t2 + g[5];
  o = o * t2 + g[3];
  o = o * t2 + g[1];
  return (e + t * o) * x87::Fsqrt(t);
}

// The constants that depend on the sign of x, by its sign bit: sgn, and for
// Acos of a negative x the pi - v of the outer range as (-(v - pi_lo)) + pi.
struct SignRow {
  double sgn, hi, lo;
};
const SignRow kSignRows[2] = {{1.0, 0.0, 0.0}, {-1.0, kC.pi, kC.piLo}};

inline const SignRow& SignOf(double x) { return kSignRows[HighWord(x) >> 31]; }

inline bool Inner(double x) { return (HighWord(x) & 0x7FFFFFFF) < 0x3FE00000; }

template <bool kAcos>
inline double InnerResult(double x) {
  const double sgn = SignOf(x).sgn;
  const long double v = InnerAsin(x87::Fabs(x));
  return kAcos ? static_cast<double>(LoadEach(kHalfPi80) - sgn * v) : static_cast<double>(sgn * v);
}

template <bool kAcos>
inline double OuterResult(double x) {
  const SignRow& s = SignOf(x);
  const long double v = OuterAcos(x87::Fabs(x));
  if (kAcos) return static_cast<double>(s.sgn * (v - s.lo) + s.hi);
  return static_cast<double>(s.sgn * (LoadEach(kHalfPi80) - v));
}

template <bool kAcos>
inline double Evaluate(double x) {
  return Inner(x) ? InnerResult<kAcos>(x) : OuterResult<kAcos>(x);
}

// a > 1 finite, or an infinity (a NaN is not reported, a = 1 is accepted).
inline bool DomainError(double x) {
  const uint64_t a = BitsOf(x) & 0x7FFFFFFFFFFFFFFFull;
  return a > 0x3FF0000000000000ull && a <= 0x7FF0000000000000ull;
}

// ---- ordinary blocks on AVX2 and FMA lanes ---------------------------------
// The steps above in exact arithmetic give v*; the x87 unit stores v, its
// value of the same steps with each result rounded to a 64-bit significand
// (u = 2^-64 relative), rounded once to double. The lanes compute z close
// to v* and store RN53(z) wherever that provably is RN53(v) (the decision
// of lanes_64f.h).
//
// Bound on |v - v*|, with q the series' value (asin a inner, acos a
// outer) and R the result before its sign:
//   inner: w = a^2 u, w^2 3u; E, O 1.1u each (their last sums s1 + ...,
//     s2 + ... dominate: the rest is below 0.017 of them); w E 3.1u, w^2 O
//     5.1u with w^2 O <= 0.115 w E, so S 4.3u and a S 5.3u, |a S| <= 0.0472
//     a: q = a + a S carries 0.25u |a| + u |q| <= 1.25u |q|;
//   outer: t = 1 - a is exact; E's last sum with g0 (an exact 80-bit value,
//     fldl + fadds) u, t O <= 0.042 G with 2u, G = E + t O u: G 2.1u;
//     the square root u, the product u: q 4.2u |q|;
//   then Asin sgn q (exact) or sgn (pi/2 - q), Acos pi/2 - sgn q, q
//     (x >= 0, exact) or -(q - pi_lo) + pi: at most two more roundings,
//     u |q| + u |R|.
// So |v - v*| <= u (5.2 |q| + |R|) outer and u (2.25 |q| + |R|) inner.
//
// The lanes: inner, w = a^2 as a double-double, s4 + s5 w + ... + s13 w^9
// in double by Estrin's scheme (three roundings near s4 of at most 2^-59
// each, with w's error 2^-57), the steps for s3, s2, s1 in double-double
// (each multiplies the error before it by w <= 1/4), then w Q, a w Q and
// a + a S exactly: |z - q*| <= 2^-65 |a| (0.5u |q|); outer, the square root
// of t as a double-double (its residual from one fused multiply-add),
// g4 + g5 t + ... + g12 t^8 in double by Horner's rule (each step halves
// the errors before it: 2^-61.6 on its value), the steps for g3, g2, g1
// and g0 in double-double (each halves it again): G within 2^-65.6, q
// within 0.25u |q|; then R with exact sums. The margin
// m = 2^-64 (10 |q| + 3 |R|) is at least twice the bound plus the lanes'
// error in both ranges. Measured over 2 * 10^5 arguments against MPFR:
// |v - v*| at most 0.79 of the bound (5.6u |R| for Asin near 1/2).
//
// The elements of up to 64 arguments are sorted by range and each range is
// computed four at a time, so that no lane computes both series. Elements
// left (1.8 % for Asin, 1.0 % for Acos, arguments uniform in [-1, 1]) are
// computed by the x87 steps of that element, before any later block goes
// to the x87 steps; a block with an argument outside [2^-250, 1] (NaN,
// domain errors, tiny ones) goes whole, element by element, to the x87
// steps with its reports. The x87 steps use no SSE arithmetic, so MXCSR is
// left as it was; the lanes raise the x87 precision flag that each stored
// element raises there. Callers whose floating-point state differs, and a
// destination that overlaps the source other than by being it, keep the
// x87 steps.
#define QMT_LANES QMT_LANES64
using namespace inv_trig::lanes64;

struct LaneConstants {
  Quad s[14], g[13], sqrt2Hi, sqrt2Lo, halfPiHi, halfPiLo, pi, piLo, one, half, lowest, tiny, qFactor,
      rFactor;
};
LaneConstants MakeLaneConstants() {
  LaneConstants l;
  for (int k = 0; k < 14; ++k) l.s[k] = Q(kC.s[k]);
  for (int k = 0; k < 13; ++k) l.g[k] = Q(kC.g[k]);
  l.sqrt2Hi = Q(kSqrt2.head);
  l.sqrt2Lo = Q(kSqrt2.tail);
  l.halfPiHi = Q(kHalfPi80.head);
  l.halfPiLo = Q(kHalfPi80.tail);
  l.pi = Q(kC.pi);
  l.piLo = Q(kC.piLo);
  l.one = Q(kC.one);
  l.half = Q(0.5);          // the inner range: a < 1/2
  l.lowest = Q(0x1p-250);   // the lanes' range of a: [2^-250, 1]
  l.tiny = Q(0x1p-900);     // the smallest result they store
  l.qFactor = Q(0x1.4p-61);  // the margin: 10 * 2^-64 |q| + 3 * 2^-64 |R|
  l.rFactor = Q(0x1.8p-63);
  return l;
}
const LaneConstants kL = MakeLaneConstants();

// The lanes' result for four arguments of one range (Inner: a < 1/2) as
// the value to store and the mask of the lanes the decision takes.
struct Decided {
  __m256d result, taken;
};

template <bool kAcos>
QMT_LANES Decided InnerLanes(__m256d vx) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d a = _mm256_and_pd(vx, Bits(kAbs)), sign = _mm256_and_pd(vx, Bits(kSign));
  // q = a + a w Q(w), w = a^2.
  const Quad* sc = kL.s;
  const __m256d aa = _mm256_mul_pd(a, a);
  const Lanes w = {aa, _mm256_fmsub_pd(a, a, aa)};
  const __m256d w2 = _mm256_mul_pd(w.hi, w.hi), w4 = _mm256_mul_pd(w2, w2);
  const __m256d p45 = _mm256_fmadd_pd(L(sc[5]), w.hi, L(sc[4]));
  const __m256d p67 = _mm256_fmadd_pd(L(sc[7]), w.hi, L(sc[6]));
  const __m256d p89 = _mm256_fmadd_pd(L(sc[9]), w.hi, L(sc[8]));
  const __m256d p1011 = _mm256_fmadd_pd(L(sc[11]), w.hi, L(sc[10]));
  const __m256d p1213 = _mm256_fmadd_pd(L(sc[13]), w.hi, L(sc[12]));
  const __m256d q4 = _mm256_fmadd_pd(p67, w2, p45);
  const __m256d q8 = _mm256_fmadd_pd(_mm256_fmadd_pd(p1213, w2, p1011), w2, p89);
  Lanes qs = Step(sc[3], w.hi, w.lo, {_mm256_fmadd_pd(q8, w4, q4), zero});
  qs = Step(sc[2], w.hi, w.lo, qs);
  qs = Step(sc[1], w.hi, w.lo, qs);
  const Lanes as = Product(a, Product(w, qs));
  const Lanes q0 = FastTwoSum(a, as.hi);
  const Lanes q = {q0.hi, _mm256_add_pd(q0.lo, as.lo)};
  // R: Asin q (the sign of x ORed in), Acos pi/2 - sgn q.
  Lanes r;
  if (kAcos) {
    const __m256d sq = _mm256_xor_pd(q.hi, sign), sql = _mm256_xor_pd(q.lo, sign);
    const Lanes hp = FastTwoSum(L(kL.halfPiHi), _mm256_xor_pd(sq, Bits(kSign)));
    r = FastTwoSum(hp.hi, _mm256_add_pd(hp.lo, _mm256_sub_pd(L(kL.halfPiLo), sql)));
  } else {
    r = FastTwoSum(q.hi, q.lo);
  }
  const __m256d margin = _mm256_fmadd_pd(q.hi, L(kL.qFactor), _mm256_mul_pd(r.hi, L(kL.rFactor)));
  return {kAcos ? r.hi : _mm256_or_pd(r.hi, sign), Taken(r, margin, L(kL.tiny))};
}

template <bool kAcos>
QMT_LANES Decided OuterLanes(__m256d vx) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d a = _mm256_and_pd(vx, Bits(kAbs)), sign = _mm256_and_pd(vx, Bits(kSign));
  // q = G(t) sqrt(t), t = 1 - a (exact).
  const Quad* gc = kL.g;
  const __m256d t = _mm256_sub_pd(L(kL.one), a);
  const __m256d rh = _mm256_sqrt_pd(t);
  const __m256d rl = _mm256_div_pd(_mm256_fnmadd_pd(rh, rh, t), _mm256_add_pd(rh, rh));
  __m256d g = _mm256_fmadd_pd(L(gc[12]), t, L(gc[11]));
  for (int k = 10; k >= 4; --k) g = _mm256_fmadd_pd(g, t, L(gc[k]));
  Lanes gs = Step(gc[3], t, zero, {g, zero});
  gs = Step(gc[2], t, zero, gs);
  gs = Step(gc[1], t, zero, gs);
  gs = Step(L(kL.sqrt2Hi), L(kL.sqrt2Lo), t, zero, gs);
  const Lanes q = Product(gs, {rh, rl});
  // R: Asin pi/2 - q (the sign of x ORed in); Acos q, or pi - q + pi_lo
  // for negative x.
  Lanes r;
  if (kAcos) {
    const Lanes pq = FastTwoSum(L(kL.pi), _mm256_xor_pd(q.hi, Bits(kSign)));
    const __m256d pql = _mm256_add_pd(pq.lo, _mm256_sub_pd(L(kL.piLo), q.lo));
    r = FastTwoSum(_mm256_blendv_pd(q.hi, pq.hi, vx), _mm256_blendv_pd(q.lo, pql, vx));
  } else {
    const Lanes hp = FastTwoSum(L(kL.halfPiHi), _mm256_xor_pd(q.hi, Bits(kSign)));
    r = FastTwoSum(hp.hi, _mm256_add_pd(hp.lo, _mm256_sub_pd(L(kL.halfPiLo), q.lo)));
  }
  const __m256d margin = _mm256_fmadd_pd(q.hi, L(kL.qFactor), _mm256_mul_pd(r.hi, L(kL.rFactor)));
  return {kAcos ? r.hi : _mm256_or_pd(r.hi, sign), Taken(r, margin, L(kL.tiny))};
}

// The elements of one range, listed by index: in groups of four (the last
// one filled with the list's first argument, its extra lanes neither
// stored nor left), each lane the decision takes stored, the others added
// to left[]. Returns the new count of left[].
template <bool kAcos, bool Inner>
QMT_LANES int RangeLanes(const double* src, double* dst, const int32_t* idx, int n, int32_t* left, int nl) {
  for (int k = 0; k < n; k += 4) {
    const int valid = n - k >= 4 ? 0xF : (1 << (n - k)) - 1;
    int32_t e[4];
    for (int l = 0; l < 4; ++l) e[l] = idx[k + ((valid >> l) & 1 ? l : 0)];
    const __m256d vx = _mm256_set_pd(src[e[3]], src[e[2]], src[e[1]], src[e[0]]);
    const Decided d = Inner ? InnerLanes<kAcos>(vx) : OuterLanes<kAcos>(vx);
    alignas(32) double r[4];
    _mm256_store_pd(r, d.result);
    const int taken = _mm256_movemask_pd(d.taken) & valid;
    for (int l = 0; l < 4; ++l)
      if (taken & (1 << l)) dst[e[l]] = r[l];
    const int rest = valid & ~taken;
    if (__builtin_expect(rest != 0, 0))
      for (int l = 0; l < 4; ++l)
        if (rest & (1 << l)) left[nl++] = e[l];
  }
  return nl;
}

// Up to kChunk elements from i (whole blocks of four), sorted by range and
// computed range by range; the lanes the decision leaves are listed in
// left[] (*count of them). Stops before a block with an argument outside
// the lanes' range [2^-250, 1] (*whole set) or at the last len mod 4
// elements, and returns where it stopped.
constexpr int kChunk = 64;
constexpr int kLeftMax = 4 * kPending;

template <bool kAcos>
__attribute__((target("avx2,fma"), noinline)) int32_t LaneChunks(const double* src, double* dst, int32_t i,
                                                                  int32_t len, int32_t* left, int* count,
                                                                  bool* whole) {
  int nl = 0;
  *whole = false;
  while (len - i >= 4 && nl <= kLeftMax - kChunk) {
    int32_t inner[kChunk], outer[kChunk];
    int ni = 0, no = 0;
    int32_t end = i;
    for (; end - i < kChunk && len - end >= 4; end += 4) {
      const __m256d a = _mm256_and_pd(_mm256_loadu_pd(src + end), Bits(kAbs));
      const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(a, L(kL.lowest), _CMP_GE_OQ),
                                            _mm256_cmp_pd(a, L(kL.one), _CMP_LE_OQ));
      if (__builtin_expect(_mm256_movemask_pd(inRange) != 0xF, 0)) {
        *whole = true;
        break;
      }
      const int in = _mm256_movemask_pd(_mm256_cmp_pd(a, L(kL.half), _CMP_LT_OQ));
      for (int l = 0; l < 4; ++l) {
        inner[ni] = end + l;
        outer[no] = end + l;
        ni += (in >> l) & 1;
        no += 1 - ((in >> l) & 1);
      }
    }
    nl = RangeLanes<kAcos, true>(src, dst, inner, ni, left, nl);
    nl = RangeLanes<kAcos, false>(src, dst, outer, no, left, nl);
    i = end;
    if (*whole) break;
  }
  *count = nl;
  return i;
}

// One element at a time; an element with a > 1 (not NaN) is reported after
// its result is stored. Where the processor has AVX2 and FMA and the
// caller's state allows, runs of blocks on the lanes, the elements they
// leave from the x87 steps, and each block with an argument outside their
// range (and the last elements) element by element as before.
template <bool kAcos>
inline Status AsinAcos64(const double* src, double* dst, int32_t len) {
  return Frame1_1<Guard::X87_64>(src, dst, len, [&](Reporter<double>& rep) {
    auto one = [&](int32_t i) {
      const double x = src[i];
      dst[i] = Evaluate<kAcos>(x);
      if ((HighWord(x) & 0x7FFFFFFF) >= 0x3FF00000 && DomainError(x)) rep.report(StatusDomain, i);
    };
    int32_t i = 0;
    if (inv_trig::UseLanes64() && StateAllows() && Apart(dst, src, len)) {
      while (len - i >= 4) {
        int32_t left[kLeftMax];
        int count;
        bool whole;
        const uint32_t mxcsr = ReadMxcsr();
        const int32_t end = LaneChunks<kAcos>(src, dst, i, len, left, &count, &whole);
        WriteMxcsr(mxcsr);
        if (end > i) x87::RaiseInexact();
        for (int k = 0; k < count; ++k) dst[left[k]] = Evaluate<kAcos>(src[left[k]]);
        i = end;
        if (whole) {
          for (int l = 0; l < 4; ++l) one(i + l);
          i += 4;
        }
      }
    }
    for (; i < len; ++i) one(i);
  });
}

}  // namespace

Status Asin_64f(const double* src, double* dst, int32_t len) { return AsinAcos64<false>(src, dst, len); }
Status Acos_64f(const double* src, double* dst, int32_t len) { return AsinAcos64<true>(src, dst, len); }

}  // namespace qmt::kernels
