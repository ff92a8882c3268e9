// The vector peers (vector_peers.h). Only plain functions and one constant
// table live here: nothing built for AVX2 runs before the caller's CPU check,
// and no inline function of a shared header is instantiated with AVX2 code.
#include "vector_peers.h"

#include <immintrin.h>
#include <math.h>

#include "vector_loops.h"

#ifdef QMTVM_HAVE_SLEEF
#include <sleef.h>
#endif

// The one-argument functions of both libraries: X(Function, name).
#define QMT_ONE_ARG_LIBMVEC(X)                                                               \
  X(Acos, acos) X(Acosh, acosh) X(Asin, asin) X(Asinh, asinh) X(Atan, atan) X(Atanh, atanh) \
  X(Cbrt, cbrt) X(Cos, cos) X(Cosh, cosh) X(Erf, erf) X(Erfc, erfc) X(Exp, exp) X(Ln, log)  \
  X(Log10, log10) X(Sin, sin) X(Sinh, sinh) X(Tan, tan) X(Tanh, tanh)
// Each list is expanded three times: for the declarations, the contenders and the table rows. An
// entry added here therefore gets all three, provided libmvec has both the float and the double
// routine.
#define QMT_TWO_ARG_LIBMVEC(X) X(Atan2, atan2) X(Hypot, hypot) X(Pow, pow)

// SLEEF's routines with their error bound in the name: X(Function, name, bound).
#define QMT_ONE_ARG_SLEEF(X)                                                                 \
  X(Exp, exp, u10) X(Ln, log, u10) X(Ln, log, u35) X(Log10, log10, u10) X(Sin, sin, u10)     \
  X(Sin, sin, u35) X(Cos, cos, u10) X(Cos, cos, u35) X(Tan, tan, u10) X(Tan, tan, u35)       \
  X(Asin, asin, u10) X(Asin, asin, u35) X(Acos, acos, u10) X(Acos, acos, u35)                \
  X(Atan, atan, u10) X(Atan, atan, u35) X(Sinh, sinh, u10) X(Sinh, sinh, u35)                \
  X(Cosh, cosh, u10) X(Cosh, cosh, u35) X(Tanh, tanh, u10) X(Tanh, tanh, u35)                \
  X(Asinh, asinh, u10) X(Acosh, acosh, u10) X(Atanh, atanh, u10) X(Cbrt, cbrt, u10)          \
  X(Cbrt, cbrt, u35) X(Erf, erf, u10) X(Erfc, erfc, u15) X(Sqrt, sqrt, u05) X(Sqrt, sqrt, u35)
// A function may appear once per bound. The bound becomes part of the contender's name, so Atan2
// yields SleefAtan2F8u10 and SleefAtan2F8u35 without a clash.
#define QMT_TWO_ARG_SLEEF(X) \
  X(Pow, pow, u10) X(Atan2, atan2, u10) X(Atan2, atan2, u35) X(Hypot, hypot, u05) X(Hypot, hypot, u35)
// Only the bound varies here, since the function names are fixed in the macros that expand these
// lists. Each bound gives a float and a double contender.
#define QMT_SINCOS_SLEEF(X) X(u10) X(u35)
// The bounds have to be ones that SLEEF offers for cbrt, because the contender divides 1 by that
// routine's result.
#define QMT_INV_CBRT_SLEEF(X) X(u10) X(u35)
// The rounding family (exact, no bound): X(Function, name).
#define QMT_ROUNDING_SLEEF(X) \
  X(Ceil, ceil) X(Floor, floor) X(Round, round) X(Trunc, trunc) X(Rint, rint) X(NearbyInt, rint)

#ifdef QMTVM_HAVE_LIBMVEC
// glibc's vector ABI names (libmvec.so): 'd' the AVX2 forms, N8 or N4 the
// lanes, v one vector argument; sincos passes vectors of result pointers.
extern "C" {
// For exp this declares _ZGVdN8v_expf and _ZGVdN4v_exp. F is not used, but the lists pass it to
// whatever macro they are given. C linkage keeps the compiler from mangling the names, which must
// match the library's symbols exactly.
#define QMT_DECLARE_ONE(F, fn) __m256 _ZGVdN8v_##fn##f(__m256); __m256d _ZGVdN4v_##fn(__m256d);
// The second v in the name stands for the second vector argument, so pow becomes _ZGVdN8vv_powf
// and _ZGVdN4vv_pow.
#define QMT_DECLARE_TWO(F, fn)                  \
  __m256 _ZGVdN8vv_##fn##f(__m256, __m256); \
  __m256d _ZGVdN4vv_##fn(__m256d, __m256d);
// Expands to one pair of prototypes per list entry. The helper macros are dropped right after, as
// nothing else needs them.
QMT_ONE_ARG_LIBMVEC(QMT_DECLARE_ONE)
QMT_TWO_ARG_LIBMVEC(QMT_DECLARE_TWO)
#undef QMT_DECLARE_ONE
#undef QMT_DECLARE_TWO
void _ZGVdN8vvv_sincosf(__m256 x, __m256i sinLow, __m256i sinHigh, __m256i cosLow,
                        __m256i cosHigh);
// Four 64-bit pointers fill one __m256i, so each result takes a single vector here. The float form
// has eight lanes and needs two vectors per result, a low and a high half.
void _ZGVdN4vvv_sincos(__m256d x, __m256i sinPointers, __m256i cosPointers);
}
#endif

namespace {

#ifdef QMTVM_HAVE_LIBMVEC
// For Exp this defines MvecExpF8 and MvecExpD4. The leftover elements go through glibc's scalar
// function of the same name, expf or exp.
#define QMT_MVEC_ONE(F, fn)                                    \
  QMT_BENCH_AVX2_F1_1(Mvec##F##F8, _ZGVdN8v_##fn##f, fn##f)   \
  QMT_BENCH_AVX2_D1_1(Mvec##F##D4, _ZGVdN4v_##fn, fn)
// As above for two sources: Pow gives MvecPowF8 and MvecPowD4, with powf and pow for the rest.
#define QMT_MVEC_TWO(F, fn)                                    \
  QMT_BENCH_AVX2_F2_1(Mvec##F##F8, _ZGVdN8vv_##fn##f, fn##f)  \
  QMT_BENCH_AVX2_D2_1(Mvec##F##D4, _ZGVdN4vv_##fn, fn)
// The contenders must be defined before kPeers, whose rows take their addresses.
QMT_ONE_ARG_LIBMVEC(QMT_MVEC_ONE)
QMT_TWO_ARG_LIBMVEC(QMT_MVEC_TWO)
QMT_BENCH_AVX2_F2_1_1(MvecPowxF8, _ZGVdN8vv_powf, powf)
QMT_BENCH_AVX2_D2_1_1(MvecPowxD4, _ZGVdN4vv_pow, pow)

__m256 MvecInvCbrtF8(__m256 x) { return _mm256_div_ps(_mm256_set1_ps(1.0f), _ZGVdN8v_cbrtf(x)); }
// The reciprocal is made from the cube root and a division, so the measured time includes both.
// The row's name says so with its leading "1/".
__m256d MvecInvCbrtD4(__m256d x) { return _mm256_div_pd(_mm256_set1_pd(1.0), _ZGVdN4v_cbrt(x)); }
// The same formula for the elements after the last whole vector: 8 gives 1 / 2 = 0.5, and 0 gives
// infinity from the division.
float InvCbrtF(float x) { return 1.0f / cbrtf(x); }
// The double form: -8 gives -0.5, since cbrt keeps the sign of its argument.
double InvCbrtD(double x) { return 1.0 / cbrt(x); }
// The suffix Loop sets the array function apart from the one-vector helper, which already has the
// shorter name.
QMT_BENCH_AVX2_F1_1(MvecInvCbrtF8Loop, MvecInvCbrtF8, InvCbrtF)
QMT_BENCH_AVX2_D1_1(MvecInvCbrtD4Loop, MvecInvCbrtD4, InvCbrtD)

// The lanes' result addresses as vectors of pointers.
__m256i Addresses4(const void* p, int bytes) {
  // The address is handled as an integer, so the steps below count bytes and not elements; the
  // caller must pass the size of its element type.
  const long long base = reinterpret_cast<long long>(p);
  // setr puts its first argument in the lowest lane, so lane k holds base + k * bytes: with 8
  // bytes the offsets are 0, 8, 16 and 24. The reversed order of _mm256_set_epi64x would send each
  // result to the wrong element.
  return _mm256_setr_epi64x(base, base + bytes, base + 2 * bytes, base + 3 * bytes);
}
// libmvec's sincos stores its results itself, through one pointer per lane. This loop therefore
// builds vectors of addresses, where the SLEEF form stores a returned pair.
void MvecSinCosF8(const void* a, const void*, void* s, void* c, int32_t n) {
  const float* x = static_cast<const float*>(a);
  float* sv = static_cast<float*>(s);
  float* cv = static_cast<float*>(c);
  int32_t i = 0;
  // Each destination needs eight addresses in two halves. At i = 8 the low half points to sv[8] to
  // sv[11] and the high half, from sv + i + 4, to sv[12] to sv[15]; cv is split the same way. The
  // step of 4 is the size of a float.
  for (; i + 8 <= n; i += 8)
    _ZGVdN8vvv_sincosf(_mm256_loadu_ps(x + i), Addresses4(sv + i, 4), Addresses4(sv + i + 4, 4),
                       Addresses4(cv + i, 4), Addresses4(cv + i + 4, 4));
  // Fewer than eight elements are left here, and glibc's scalar sincosf writes them straight to
  // their places.
  for (; i < n; ++i) sincosf(x[i], &sv[i], &cv[i]);
}
// The double form: four lanes, so one vector of addresses per result is enough.
void MvecSinCosD4(const void* a, const void*, void* s, void* c, int32_t n) {
  const double* x = static_cast<const double*>(a);
  double* sv = static_cast<double*>(s);
  double* cv = static_cast<double*>(c);
  int32_t i = 0;
  // The step of 8 is the size of a double: at i = 4 the sine addresses are those of sv[4] to
  // sv[7].
  for (; i + 4 <= n; i += 4)
    _ZGVdN4vvv_sincos(_mm256_loadu_pd(x + i), Addresses4(sv + i, 8), Addresses4(cv + i, 8));
  // At most three elements remain for the scalar form.
  for (; i < n; ++i) sincos(x[i], &sv[i], &cv[i]);
}
#endif

#ifdef QMTVM_HAVE_SLEEF
// Pastes SLEEF's naming scheme together. For Exp, exp, u10 it defines SleefExpF8u10 from
// Sleef_expf8_u10avx2 and Sleef_expf_u10, and SleefExpD4u10 from Sleef_expd4_u10avx2 and
// Sleef_exp_u10. Vector and scalar form share the bound, so the whole array keeps it.
#define QMT_SLEEF_ONE(F, fn, u)                                                   \
  QMT_BENCH_AVX2_F1_1(Sleef##F##F8##u, Sleef_##fn##f8_##u##avx2, Sleef_##fn##f_##u) \
  QMT_BENCH_AVX2_D1_1(Sleef##F##D4##u, Sleef_##fn##d4_##u##avx2, Sleef_##fn##_##u)
// The two-source form: Hypot with u05 gives SleefHypotF8u05 and SleefHypotD4u05, and the first
// source stays the first argument.
#define QMT_SLEEF_TWO(F, fn, u)                                                   \
  QMT_BENCH_AVX2_F2_1(Sleef##F##F8##u, Sleef_##fn##f8_##u##avx2, Sleef_##fn##f_##u) \
  QMT_BENCH_AVX2_D2_1(Sleef##F##D4##u, Sleef_##fn##d4_##u##avx2, Sleef_##fn##_##u)
// These routines carry no bound in their names, hence the separate macro: Ceil uses
// Sleef_ceilf8_avx2 and Sleef_ceilf. NearbyInt is listed with rint because the two functions
// return the same values and differ in the C standard only in whether they may raise the inexact
// flag. It still gets a contender of its own, SleefNearbyIntF8.
#define QMT_SLEEF_ROUNDING(F, fn)                                    \
  QMT_BENCH_AVX2_F1_1(Sleef##F##F8, Sleef_##fn##f8_avx2, Sleef_##fn##f) \
  QMT_BENCH_AVX2_D1_1(Sleef##F##D4, Sleef_##fn##d4_avx2, Sleef_##fn)
// Defines the contenders that the rows below name; both expansions come from the same lists, so a
// row cannot refer to a function that was not made.
QMT_ONE_ARG_SLEEF(QMT_SLEEF_ONE)
QMT_TWO_ARG_SLEEF(QMT_SLEEF_TWO)
QMT_ROUNDING_SLEEF(QMT_SLEEF_ROUNDING)
QMT_BENCH_AVX2_F2_1_1(SleefPowxF8u10, Sleef_powf8_u10avx2, Sleef_powf_u10)
QMT_BENCH_AVX2_D2_1_1(SleefPowxD4u10, Sleef_powd4_u10avx2, Sleef_pow_u10)

// 1/cbrt(x) and sincos: the vector form, then its scalar form for the rest.
#define QMT_SLEEF_INV_CBRT(u)                                                              \
  __m256 SleefInvCbrtF8v##u(__m256 x) {                                                   \
    return _mm256_div_ps(_mm256_set1_ps(1.0f), Sleef_cbrtf8_##u##avx2(x));                 \
  }                                                                                        \
  __m256d SleefInvCbrtD4v##u(__m256d x) {                                                 \
    return _mm256_div_pd(_mm256_set1_pd(1.0), Sleef_cbrtd4_##u##avx2(x));                  \
  }                                                                                        \
  float SleefInvCbrtF##u(float x) { return 1.0f / Sleef_cbrtf_##u(x); }                    \
  double SleefInvCbrtD##u(double x) { return 1.0 / Sleef_cbrt_##u(x); }                    \
  QMT_BENCH_AVX2_F1_1(SleefInvCbrtF8##u, SleefInvCbrtF8v##u, SleefInvCbrtF##u)              \
  QMT_BENCH_AVX2_D1_1(SleefInvCbrtD4##u, SleefInvCbrtD4v##u, SleefInvCbrtD##u)
QMT_INV_CBRT_SLEEF(QMT_SLEEF_INV_CBRT)

#define QMT_SLEEF_PAIR(name, T, N, VPair, SPair, load, store, vec, scalar)  \
  void name(const void* a, const void*, void* d1, void* d2, int32_t n) {    \
    const T* x = static_cast<const T*>(a);                                  \
    T* y1 = static_cast<T*>(d1);                                            \
    T* y2 = static_cast<T*>(d2);                                            \
    int32_t i = 0;                                                          \
    for (; i + N <= n; i += N) {                                            \
      const VPair r = vec(load(x + i));                                     \
      store(y1 + i, r.x);                                                   \
      store(y2 + i, r.y);                                                   \
    }                                                                       \
    for (; i < n; ++i) {                                                    \
      const SPair r = scalar(x[i]);                                         \
      y1[i] = r.x;                                                          \
      y2[i] = r.y;                                                          \
    }                                                                       \
  }
#define QMT_SLEEF_SINCOS(u)                                                                   \
  QMT_SLEEF_PAIR(SleefSinCosF8##u, float, 8, Sleef___m256_2, Sleef_float2, _mm256_loadu_ps,   \
                 _mm256_storeu_ps, Sleef_sincosf8_##u##avx2, Sleef_sincosf_##u)               \
  QMT_SLEEF_PAIR(SleefSinCosD4##u, double, 4, Sleef___m256d_2, Sleef_double2, _mm256_loadu_pd, \
                 _mm256_storeu_pd, Sleef_sincosd4_##u##avx2, Sleef_sincos_##u)
QMT_SINCOS_SLEEF(QMT_SLEEF_SINCOS)
// Modf: SLEEF returns the fraction in x and the whole part in y; the
// export's first destination is the whole part.
void SleefModfF8(const void* a, const void* b, void* d1, void* d2, int32_t n);
void SleefModfD4(const void* a, const void* b, void* d1, void* d2, int32_t n);
// The Pairs functions keep SLEEF's order and write the fraction to their first destination. They
// are not in the table; only the wrappers below are.
QMT_SLEEF_PAIR(SleefModfF8Pairs, float, 8, Sleef___m256_2, Sleef_float2, _mm256_loadu_ps,
               _mm256_storeu_ps, Sleef_modff8_avx2, Sleef_modff)
QMT_SLEEF_PAIR(SleefModfD4Pairs, double, 4, Sleef___m256d_2, Sleef_double2, _mm256_loadu_pd,
               _mm256_storeu_pd, Sleef_modfd4_avx2, Sleef_modf)
void SleefModfF8(const void* a, const void* b, void* d1, void* d2, int32_t n) {
  // d2 and d1 are swapped on purpose. For 2.75 SLEEF's pair is x = 0.75 and y = 2; x goes to the
  // first destination of the pair loop, which is d2 here, so the whole part 2 ends up in d1 as in
  // the exports.
  SleefModfF8Pairs(a, b, d2, d1, n);
}
// The double form, with the same exchange of destinations.
void SleefModfD4(const void* a, const void* b, void* d1, void* d2, int32_t n) {
  // Passing d1 and d2 in their own order would still compile and would report the fraction as the
  // whole part.
  SleefModfD4Pairs(a, b, d2, d1, n);
}
#endif

using qmtvm::bench::VectorPeer;
// The rows come from the same lists as the contenders: Ln, log, u10 gives {"Ln", "32f", "SLEEF
// logf8_u10", SleefLnF8u10} and its 64f twin. Each row holds only string literals and function
// addresses, so the table is filled without running code at startup. The type string must agree
// with the contender's element type, as the void pointers hide a mismatch. The null row at the end
// also keeps the array from being empty when neither library is built in.
const VectorPeer kPeers[] = {
#ifdef QMTVM_HAVE_LIBMVEC
#define QMT_ROW_MVEC(F, fn)                                    \
  {#F, "32f", "libmvec _ZGVdN8v_" #fn "f", Mvec##F##F8},       \
  {#F, "64f", "libmvec _ZGVdN4v_" #fn, Mvec##F##D4},
#define QMT_ROW_MVEC_TWO(F, fn)                                \
  {#F, "32f", "libmvec _ZGVdN8vv_" #fn "f", Mvec##F##F8},      \
  {#F, "64f", "libmvec _ZGVdN4vv_" #fn, Mvec##F##D4},
    QMT_ONE_ARG_LIBMVEC(QMT_ROW_MVEC)
    QMT_TWO_ARG_LIBMVEC(QMT_ROW_MVEC_TWO)
    {"Powx", "32f", "libmvec _ZGVdN8vv_powf", MvecPowxF8},
    {"Powx", "64f", "libmvec _ZGVdN4vv_pow", MvecPowxD4},
    {"InvCbrt", "32f", "libmvec 1/_ZGVdN8v_cbrtf", MvecInvCbrtF8Loop},
    {"InvCbrt", "64f", "libmvec 1/_ZGVdN4v_cbrt", MvecInvCbrtD4Loop},
    {"SinCos", "32f", "libmvec _ZGVdN8vvv_sincosf", MvecSinCosF8},
    {"SinCos", "64f", "libmvec _ZGVdN4vvv_sincos", MvecSinCosD4},
#endif
#ifdef QMTVM_HAVE_SLEEF
#define QMT_ROW_SLEEF(F, fn, u)                                \
  {#F, "32f", "SLEEF " #fn "f8_" #u, Sleef##F##F8##u},         \
  {#F, "64f", "SLEEF " #fn "d4_" #u, Sleef##F##D4##u},
#define QMT_ROW_SLEEF_ROUNDING(F, fn)                          \
  {#F, "32f", "SLEEF " #fn "f8", Sleef##F##F8},                \
  {#F, "64f", "SLEEF " #fn "d4", Sleef##F##D4},
#define QMT_ROW_SLEEF_INV_CBRT(u)                              \
  {"InvCbrt", "32f", "SLEEF 1/cbrtf8_" #u, SleefInvCbrtF8##u}, \
  {"InvCbrt", "64f", "SLEEF 1/cbrtd4_" #u, SleefInvCbrtD4##u},
#define QMT_ROW_SLEEF_SINCOS(u)                                \
  {"SinCos", "32f", "SLEEF sincosf8_" #u, SleefSinCosF8##u},   \
  {"SinCos", "64f", "SLEEF sincosd4_" #u, SleefSinCosD4##u},
    QMT_ONE_ARG_SLEEF(QMT_ROW_SLEEF)
    QMT_TWO_ARG_SLEEF(QMT_ROW_SLEEF)
    QMT_ROUNDING_SLEEF(QMT_ROW_SLEEF_ROUNDING)
    QMT_INV_CBRT_SLEEF(QMT_ROW_SLEEF_INV_CBRT)
    QMT_SINCOS_SLEEF(QMT_ROW_SLEEF_SINCOS)
    {"Powx", "32f", "SLEEF powf8_u10", SleefPowxF8u10},
    {"Powx", "64f", "SLEEF powd4_u10", SleefPowxD4u10},
    {"Modf", "32f", "SLEEF modff8", SleefModfF8},
    {"Modf", "64f", "SLEEF modfd4", SleefModfD4},
#endif
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

namespace qmtvm::bench {

// The count leaves out the closing null row, so it is 0 in a build without either library. It is
// written unconditionally, so count must not be null.
const VectorPeer* VectorPeers(size_t* count) {
  *count = sizeof kPeers / sizeof kPeers[0] - 1;
  // The table has static storage: it stays valid for the whole run, and the caller must not free
  // it.
  return kPeers;
}

}  // namespace qmtvm::bench
