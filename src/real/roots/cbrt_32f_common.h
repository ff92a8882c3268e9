// The computation of the float Cbrt and InvCbrt kernels, in double
// precision.
//
// For a normal x with biased exponent E (1 to 254):
//   m = the significand of x with the exponent of 1.0, j = bits 17..22 of
//   x (the top 6 fraction bits);
//   Q = (c2 m + c1) m + c0 from row j, within 7.25e-9 of m^(1/3) (Cbrt) or
//   2.02e-8 of m^(-1/3) (InvCbrt);
//   Cbrt:    E = 3q + k, x^(1/3) = Q 2^((k+2)/3) 2^(q-43): C[k] 2^(2/3),
//            1, 2^(1/3) and s = 2^(q - 43) times 2 for k = 1, 2, whose
//            exponent field is (E 2796224 + 0x2A600000) AND 0x7F800000
//            (2796224 = 43691 64: E/3 in units of the field, plus 84.75,
//            which carries exactly when k > 0);
//   InvCbrt: E - 2 = 3q + k, x^(-1/3) = Q 2^((2-k)/3) 2^(41-q): C[k]
//            2^(2/3), 2^(1/3), 1 and s = 2^(41 - q);
//   result = (Q C[k]) s, s a float with the sign of x, rounded to float.
// The products are exact but for Q C[k] (s is a power of two), so the
// result carries the table's error plus two roundings: within 0.51 ulp
// (Cbrt) and 0.52 ulp (InvCbrt).
//
// A subnormal x is first scaled: t = x P (P the double nearest 1e39 for
// Cbrt, 1e45 for InvCbrt) is normal; m is the significand of t as a double
// (all its bits), j and E come from t rounded to float, and C'[k] = C[k]
// P^(-1/3) in place of C[k]. Rounding t to float never carries it into the
// next binade (checked over all subnormals), so m and E agree.
//
// The method is double arithmetic (the x87 unit with a 53-bit
// significand). SSE2 doubles give the same bits for every value met here
// (all normal doubles far from the ends of the range) when the MXCSR
// rounds to nearest without flush-to-zero or denormals-are-zero: then the
// kernels run two elements at a time in packed SSE2 operations, otherwise
// every element on the x87 unit.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "frame/bits.h"
#include "frame/x87.h"
#include "real/roots/cbrt_tables.h"

namespace qmt::cbrt32 {

using cbrt_tables::DivideBy3;
using cbrt_tables::QuadRow;

struct CbrtForm {
  static constexpr const QuadRow* Rows() { return cbrt_tables::CbrtQuad32; }
  static constexpr const uint64_t* C() { return cbrt_tables::kCbrtC32Bits; }
  static constexpr const uint64_t* PostC() { return cbrt_tables::kCbrtPostC32Bits; }
  static constexpr uint64_t kPreScaleBits = cbrt_tables::kCbrtPreScale32Bits;
  // k and the pattern of s (without sign) from E.
  static uint32_t K(uint32_t e) { return DivideBy3(e).r; }
  static uint32_t ScaleBits(uint32_t e) { return (e * 2796224u + 0x2A600000u) & 0x7F800000u; }
};

struct InvCbrtForm {
  static constexpr const QuadRow* Rows() { return cbrt_tables::InvCbrtQuad32; }
  static constexpr const uint64_t* C() { return cbrt_tables::kInvCbrtC32Bits; }
  static constexpr const uint64_t* PostC() { return cbrt_tables::kInvCbrtPostC32Bits; }
  static constexpr uint64_t kPreScaleBits = cbrt_tables::kInvCbrtPreScale32Bits;
  // E - 2 = 3q + k from E + 1 = 3(q + 1) + k (E - 2 may be -1);
  // s = 2^(41 - q), exponent field 168 - q.
  static uint32_t K(uint32_t e) { return DivideBy3(e + 1).r; }
  static uint32_t ScaleBits(uint32_t e) { return (169 - DivideBy3(e + 1).q) << 23; }
};

inline bool NormalFinite(uint32_t bits) {
  return (bits & 0x7FFFFFFF) - 0x00800000u < 0x7F000000u;
}

// The quadratic and the two scale factors in the arithmetic T: double
// (SSE2) or long double (the x87 unit with a 53-bit significand).
template <class T, class Form>
inline float Evaluate(double m, uint32_t e, uint32_t j, uint32_t sign, const uint64_t* c) {
  const QuadRow& row = Form::Rows()[j];
  const T mt = m;
  T q = static_cast<T>(row.c2) * mt;
  q = q + row.c1;
  q = q * mt;
  q = q + row.c0;
  q = q * DoubleOf(c[Form::K(e)]);
  q = q * static_cast<double>(FloatOf(Form::ScaleBits(e) | sign));
  return static_cast<float>(q);
}

template <class T, class Form>
inline float Ordinary(float x) {
  const uint32_t bits = BitsOf(x);
  const float m = FloatOf((bits & 0x007FFFFF) | 0x3F800000);
  return Evaluate<T, Form>(m, (bits >> 23) & 0xFF, (bits >> 17) & 63, bits & 0x80000000,
                           Form::C());
}

// t rounded to float in the arithmetic T. On the x87 unit the value is
// pinned to the register stack first: the compiler would otherwise convert
// the double with SSE2, under the MXCSR's rounding direction.
template <class T>
inline float RoundToFloat(double t) {
  if constexpr (std::is_same_v<T, long double>) {
    return static_cast<float>(x87::Opaque(t));
  } else {
    return static_cast<float>(t);
  }
}

// A subnormal x.
template <class T, class Form>
inline float Scaled(float x) {
  const double t = static_cast<double>(static_cast<T>(x) * DoubleOf(Form::kPreScaleBits));
  const uint32_t tb = BitsOf(RoundToFloat<T>(t));
  const double m = DoubleFromWords((HighWord(t) & 0x000FFFFF) | 0x3FF00000, LowWord(t));
  return Evaluate<T, Form>(m, (tb >> 23) & 0xFF, (tb >> 17) & 63, tb & 0x80000000,
                           Form::PostC());
}

// Two normal finite elements in packed SSE2 arithmetic, the operations of
// Evaluate<double> in the same order. Both are read before either result
// is stored.
template <class Form>
inline void OrdinaryPair(const float* src, float* dst) {
  const uint32_t b0 = BitsOf(src[0]), b1 = BitsOf(src[1]);
  const uint32_t e0 = (b0 >> 23) & 0xFF, e1 = (b1 >> 23) & 0xFF;
  const QuadRow& r0 = Form::Rows()[(b0 >> 17) & 63];
  const QuadRow& r1 = Form::Rows()[(b1 >> 17) & 63];
  const __m128i words = _mm_set_epi32(
      static_cast<int>(Form::ScaleBits(e1) | (b1 & 0x80000000)),
      static_cast<int>(Form::ScaleBits(e0) | (b0 & 0x80000000)),
      static_cast<int>((b1 & 0x007FFFFF) | 0x3F800000),
      static_cast<int>((b0 & 0x007FFFFF) | 0x3F800000));
  const __m128 f = _mm_castsi128_ps(words);
  const __m128d m = _mm_cvtps_pd(f);
  const __m128d s = _mm_cvtps_pd(_mm_movehl_ps(f, f));
  const __m128d c = _mm_set_pd(DoubleOf(Form::C()[Form::K(e1)]), DoubleOf(Form::C()[Form::K(e0)]));
  __m128d q = _mm_mul_pd(_mm_set_pd(r1.c2, r0.c2), m);
  q = _mm_add_pd(q, _mm_set_pd(r1.c1, r0.c1));
  q = _mm_mul_pd(q, m);
  q = _mm_add_pd(q, _mm_set_pd(r1.c0, r0.c0));
  q = _mm_mul_pd(q, c);
  q = _mm_mul_pd(q, s);
  _mm_storel_pi(reinterpret_cast<__m64*>(dst), _mm_cvtpd_ps(q));
}

// See the file comment: the packed lanes give the x87 bits only under
// rounding to nearest without FTZ or DAZ (MXCSR bits 13..15 and 6).
inline bool SseMatchesX87(uint32_t mxcsr) { return (mxcsr & 0xE040u) == 0; }

}  // namespace qmt::cbrt32
