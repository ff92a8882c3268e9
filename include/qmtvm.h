/* qmtvm: element-wise vector math over float, double, complex float and
 * complex double arrays.
 *
 * Every function computes dst[i] = f(src[i]) for 0 <= i < len and returns a
 * status: negative for an argument error (nothing read, nothing written),
 * 0 for success, positive when some element met a special case (every
 * element is still computed; the code is that of the last such element).
 *
 * Names: qmts<Function>_<type>_<class>, for example qmtsExp_64f_A53.
 * Classes: A11, A21, A24 (single precision), A50, A53 (double precision);
 * A24 and A53 are the full-precision classes.
 */
#ifndef QMTVM_H
#define QMTVM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  define QMT_API __declspec(dllimport)
#elif defined(__GNUC__)
#  define QMT_API __attribute__((visibility("default")))
#else
#  define QMT_API
#endif
#ifdef QMT_BUILDING_LIBRARY
#  undef QMT_API
#  if defined(_WIN32)
#    define QMT_API __declspec(dllexport)
#  else
#    define QMT_API __attribute__((visibility("default")))
#  endif
#endif

/* Element types. */
typedef float  qmt32f;
typedef double qmt64f;
typedef struct { float  re, im; } qmt32fc;
typedef struct { double re, im; } qmt64fc;

/* Status codes. */
typedef int32_t QmtStatus;
enum {
    QmtStatusOk            = 0,
    QmtStatusSizeError     = -6,  /* len < 1 */
    QmtStatusNullPointerError = -8, /* a required array pointer is null */
    QmtStatusOverflow      = 12,  /* some result overflowed */
    QmtStatusUnderflow     = 17,  /* some result underflowed */
    QmtStatusSingularity   = 18,  /* some argument hit a pole */
    QmtStatusDomain        = 19   /* some argument was outside the domain */
};

/* The version record returned by qmtvmGetLibVersion (static, read-only). */
typedef struct {
    int32_t     major;
    int32_t     minor;
    int32_t     buildMajor;
    int32_t     buildMinor;
    char        cpuVariant[4];
    const char* libraryName;
    const char* versionText;
    const char* buildDate;
} QmtLibraryVersion;

QMT_API const QmtLibraryVersion* qmtvmGetLibVersion(void);

/* Argument shapes. */
#define QMT_PROTO_1_1(T, name)   QmtStatus name(const T* src, T* dst, int32_t len)
#define QMT_PROTO_2_1(T, name)   QmtStatus name(const T* a, const T* b, T* dst, int32_t len)
#define QMT_PROTO_1_2(T, name)   QmtStatus name(const T* src, T* dst1, T* dst2, int32_t len)
#define QMT_PROTO_2_1_1(T, name) QmtStatus name(const T* src, T exponent, T* dst, int32_t len)
#define QMT_PROTO_split(T, name) QmtStatus name(const T* src, T* intPart, T* fracPart, int32_t len)

#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel) \
    QMT_API QMT_PROTO_##shape(qmt##ty, qmts##fn##_##ty##_##cls);
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel) \
    QMT_API QMT_PROTO_##shape(qmt##ty, qmts##fn##_##ty);
#include "qmtvm_exports.h"

#ifdef __cplusplus
}
#endif

#endif /* QMTVM_H */
