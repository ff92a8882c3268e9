// asin x and acos x for float arrays, class A24.
//
// Method, in packed single precision, four elements per step, then one at a
// time with the same operations on one lane. With a = |x|:
//   a <= 1/2:  asin a = a + a P(a^2);
//   a > 1/2:   y = (1 - a)/2, s = sqrt(y) = sh + sl,
//              asin a = pi/2 - 2 (sh + sl + s P(y)).
// The square root avoids sqrtps: r0 = rsqrtps(y) (relative error at most
// 1.5 * 2^-12), one Newton step s = (r0 y / 2)(3 - r0 (r0 y)), which leaves
// about 2^-23 relative; then sh = s with its low 16 bits cleared (8
// significant bits, so sh^2 is exact and y - sh^2 is exact by Sterbenz) and
// the correction sl = (y - sh^2) q with q ~ 1/(sh + s) from rcpps and one
// Newton step, which gives sh + sl to about 2^-30 relative.
// P(z) = c1 z + ... + c5 z^5 (coefficients below, fitted on [0, 1/4]) in two
// interleaved halves in z^2. pi/2 = 1.57079625 + 7.54978942e-08 and
// pi = 3.1415925 + 2 * 7.54978942e-08 enter as head and tail, the tail added
// before the head:
//   Acos: a <= 1/2:  pi/2 -+ (a + (a P - lo)), by the sign of x;
//         a > 1/2:   2 (sh + (s P + sl)) for x > 0,
//                    pi - 2 (sh + (s P + sl)) for x < 0;
//   Asin: a <= 1/2:  a + a P;   a > 1/2:  pi/2 - 2 (sh + sl + s P),
//         then the sign bit of x ORed in.
// a = 1 gives exactly 0 or 3.14159274 (Acos) and +-1.57079637 (Asin).
//
// Acos of a small argument takes the sign of x from its sign bit for both
// the tail's sign and the factor -+1, so that acos(-0) is pi/2 like
// acos(+0) (mixing a sign-bit tail with a comparison x >= 0 for the factor
// would give -0 the tail of a negative x and the factor of a positive one,
// 1.57079613, two units off).
//
// Arguments with 1 < a (infinities included) get the NaN that rsqrtps gives
// for y < 0, 0xFFC00000, and are reported as domain errors after the block
// is stored, lane by lane in order, with the tag "sAsin_HA" / "sAcos_HA".
// NaN arguments give a quiet NaN and no report.
//
// Measured over all floats against MPFR: Asin 0.933 ulp (x = 0.504746735,
// got 0.529088616, want 0.52908856), Acos 0.796 ulp (x = -0.501013756, got
// 2.09556627, want 2.09556608).
#include <emmintrin.h>

#include "frame/kernels.h"
#include "frame/skeleton.h"
#include "real/inv_trig/inv_trig_common.h"

namespace qmt::kernels {
namespace {

using namespace inv_trig;

constexpr uint32_t kC1 = 0x3E2AAAE4;  // 0.166667521
constexpr uint32_t kC2 = 0x3D9980F2;  // 0.0749529749
constexpr uint32_t kC3 = 0x3D3A3F25;  // 0.0454703756
constexpr uint32_t kC4 = 0x3CC6141F;  // 0.0241795164
constexpr uint32_t kC5 = 0x3D2CB694;  // 0.0421663076

constexpr uint32_t kThree32 = 0x40400000;       // 3.0f
constexpr uint32_t kHighBitsMask = 0xFFFF0000;  // sh: 8 significant bits
constexpr uint32_t kHalfPiHi = 0x3FC90FDA;      // 1.57079625
constexpr uint32_t kHalfPiLo = 0x33A22168;      // 7.54978942e-08
constexpr uint32_t kPiHi = 0x40490FDA;          // 3.1415925
constexpr uint32_t kQuarterPiHi = 0x3F490FDA;   // 0.785398126 (pi/2 head halved)

struct Parts {
  __m128 a, sign, small, one;
  __m128 p, u, uh, ul;
};

inline Parts Common(__m128 x) {
  Parts r;
  r.a = Abs(x);
  r.sign = SignBit(x);
  r.small = _mm_cmple_ps(r.a, Lanes32(kHalf32));
  r.one = _mm_cmpeq_ps(r.a, Lanes32(kOne32));
  const __m128 y = _mm_mul_ps(_mm_sub_ps(Lanes32(kOne32), r.a), Lanes32(kHalf32));
  // s = 0.5 (r0 y) (3 - r0 (r0 y)).
  const __m128 r0 = _mm_rsqrt_ps(y);
  const __m128 ry = _mm_mul_ps(r0, y);
  const __m128 s = _mm_mul_ps(_mm_mul_ps(Lanes32(kHalf32), ry),
                              _mm_sub_ps(Lanes32(kThree32), _mm_mul_ps(r0, ry)));
  const __m128 sh = _mm_and_ps(s, Lanes32(kHighBitsMask));
  // q = q0 (2 - (sh + s) q0), q0 ~ 1/(sh + s).
  const __m128 sum = _mm_add_ps(sh, s);
  const __m128 q0 = _mm_rcp_ps(sum);
  const __m128 q = _mm_mul_ps(q0, _mm_sub_ps(Lanes32(kTwo32), _mm_mul_ps(sum, q0)));
  const __m128 sl = _mm_mul_ps(_mm_sub_ps(y, _mm_mul_ps(sh, sh)), q);
  const __m128 z = Select(r.small, _mm_mul_ps(r.a, r.a), y);
  r.u = Select(r.small, r.a, s);
  r.uh = Select(r.small, r.a, sh);
  r.ul = _mm_andnot_ps(r.small, sl);
  // P = (((c5 z^2 + c3) z^2 + c1) z) + ((c4 z^2 + c2) z^2).
  const __m128 z2 = _mm_mul_ps(z, z);
  __m128 odd = _mm_add_ps(_mm_mul_ps(Lanes32(kC5), z2), Lanes32(kC3));
  odd = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(odd, z2), Lanes32(kC1)), z);
  const __m128 even = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(Lanes32(kC4), z2), Lanes32(kC2)), z2);
  r.p = _mm_add_ps(odd, even);
  return r;
}

inline __m128 EvaluateAcos(__m128 x) {
  const Parts v = Common(x);
  // small:  Chi = pi/2 head, Clo = tail with the sign of x, M = -1 (x >= 0)
  //         or +1 (x < 0);
  // large:  Chi = 0, Clo = 0, M = 2 (x >= 0); Chi = pi head, Clo = tail,
  //         M = -2 (x < 0). The sign of x is its sign bit throughout.
  const __m128 negative = _mm_castsi128_ps(
      _mm_srai_epi32(_mm_castps_si128(x), 31));
  const __m128 chi = Select(v.small, Lanes32(kHalfPiHi), _mm_and_ps(negative, Lanes32(kPiHi)));
  const __m128 clo = Select(v.small, _mm_or_ps(Lanes32(kHalfPiLo), v.sign),
                            _mm_and_ps(negative, Lanes32(kHalfPiLo)));
  const __m128 m = _mm_xor_ps(Select(v.small, Lanes32(kMinusOne32), Lanes32(kTwo32)), v.sign);
  // Chi + M (uh + ((P u + ul) - Clo)).
  const __m128 inner =
      _mm_add_ps(v.uh, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(v.p, v.u), v.ul), clo));
  const __m128 r = _mm_add_ps(chi, _mm_mul_ps(m, inner));
  // a = 1: 0 for x = 1, 3.14159274 for x = -1.
  return Select(v.one, _mm_and_ps(negative, Lanes32(kPi32)), r);
}

inline __m128 EvaluateAsin(__m128 x) {
  const Parts v = Common(x);
  const __m128 two = Lanes32(kTwo32);
  const __m128 m2 = Select(v.small, Lanes32(kOne32), two);
  const __m128 m1 = Select(v.small, Lanes32(kOne32), Lanes32(kMinusOne32));
  const __m128 chi = _mm_andnot_ps(v.small, Lanes32(kQuarterPiHi));
  const __m128 lo = _mm_andnot_ps(v.small, Lanes32(kHalfPiLo));
  // M1 ((M2 P u - (lo - 2 ul)) - (Chi - M2 uh)) + Chi.
  const __m128 t = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(m2, v.p), v.u),
                              _mm_sub_ps(lo, _mm_mul_ps(two, v.ul)));
  const __m128 r = _mm_add_ps(
      _mm_mul_ps(m1, _mm_sub_ps(t, _mm_sub_ps(chi, _mm_mul_ps(m2, v.uh)))), chi);
  return _mm_or_ps(Select(v.one, Lanes32(kHalfPi32), r), v.sign);
}

// Lanes with 1 < a, as bit patterns: above 0x3F800000, at most 0x7F800000.
inline int DomainLanes(__m128 x) {
  const __m128i a = _mm_castps_si128(Abs(x));
  const __m128i above = _mm_cmpgt_epi32(a, _mm_set1_epi32(static_cast<int>(kOne32)));
  const __m128i nan = _mm_cmpgt_epi32(a, _mm_set1_epi32(static_cast<int>(kPlusInf32)));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(nan, above)));
}

const char kAsinTag[] = "sAsin_HA";
const char kAcosTag[] = "sAcos_HA";

// The steps of the block rule: every block is stored as computed; lanes with
// 1 < a are then reported in lane order.
template <__m128 (*Evaluate)(__m128)>
struct Steps {
  const float* src;
  float* dst;
  Reporter<float>& rep;

  int flagged(int32_t i) const { return DomainLanes(_mm_loadu_ps(src + i)); }
  void block(int32_t i) const { _mm_storeu_ps(dst + i, Evaluate(_mm_loadu_ps(src + i))); }
  bool flaggedOne(float x) const { return DomainLanes(_mm_set_ss(x)) & 1; }
  void one(int32_t i) const { _mm_store_ss(dst + i, Evaluate(_mm_load_ss(src + i))); }
  void fixUp(int32_t i, float) const { rep.report(StatusDomain, i); }
};

}  // namespace

Status Asin_32f_A24(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>& rep) {
    Steps<EvaluateAsin> k{src, dst, rep};
    BlocksWithFixUps<4>(src, len, k);
  }, kAsinTag);
}
Status Acos_32f_A24(const float* src, float* dst, int32_t len) {
  return Frame1_1<Guard::SSE>(src, dst, len, [&](Reporter<float>& rep) {
    Steps<EvaluateAcos> k{src, dst, rep};
    BlocksWithFixUps<4>(src, len, k);
  }, kAcosTag);
}

}  // namespace qmt::kernels
