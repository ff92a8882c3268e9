/* qmtcore: the core module shared by the qmt libraries.
 *
 * It owns one setting, the number of threads that the libraries' functions
 * may use. The default is the number of processors that the process may run
 * on when the module is loaded. */
#ifndef QMTCORE_H
#define QMTCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  ifdef QMTCORE_BUILDING
#    define QMTCORE_API __declspec(dllexport)
#  else
#    define QMTCORE_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define QMTCORE_API __attribute__((visibility("default")))
#else
#  define QMTCORE_API
#endif

/* The thread count read by the libraries (at least 1). Written only through
 * qmtcoreSetNumThreads. */
extern QMTCORE_API int32_t threads_omp_of_n_qmt;

/* Sets the thread count; values below 1 are taken as 1. Returns the
 * previous count. A call running on another thread meanwhile uses the old
 * count or the new one. */
QMTCORE_API int32_t qmtcoreSetNumThreads(int32_t n);
QMTCORE_API int32_t qmtcoreGetNumThreads(void);

#ifdef __cplusplus
}
#endif

#endif
