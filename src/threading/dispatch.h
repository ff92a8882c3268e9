// The fourteen dispatch routines: a long call cut into one chunk per
// thread, the unchanged kernel run on every chunk in one OpenMP parallel
// region.
//
// Each takes the kernel, the chunk count n (the thread count the front end
// compared with), the export's arguments in their order and the length.
// Chunks: chunk = floor(len / n) rounded down to a multiple of 4; chunk i
// starts at element i * chunk and has chunk elements, except the last,
// which takes the rest (len - (n - 1) * chunk). Every chunk but the last
// thus starts and ends on a 4-element boundary, so each element meets the
// kernel in the same block lane as in an undivided call.
//
// A null array pointer returns StatusNullPointerError before any thread
// starts. The chunks' warnings meet in one status by plain 32-bit stores:
// the call returns StatusOk when no chunk reports, otherwise the value
// stored last. When the runtime will not fork (a call from inside a
// parallel region beyond the active-level limit, or in a child process
// forked after the library ran a team) the chunks run in order on the
// calling thread, and the status is the last non-zero chunk status. Every
// chunk runs under the caller's x87 control word and MXCSR control bits.
#pragma once
#include <cstdint>

#include "frame/status.h"
#include "qmtcore.h"
#include "qmtvm.h"

namespace qmt {

template <class T> using Kernel1_1 = Status (*)(const T*, T*, int32_t);
template <class T> using Kernel2_1 = Status (*)(const T*, const T*, T*, int32_t);
template <class T> using Kernel1_2 = Status (*)(const T*, T*, T*, int32_t);
template <class T> using Kernel2_1_1 = Status (*)(const T*, T, T*, int32_t);

Status _korsThreading_1_1(Kernel1_1<qmt32f>, int32_t n, const qmt32f* src, qmt32f* dst, int32_t len);
Status _korsThreading_2_1(Kernel2_1<qmt32f>, int32_t n, const qmt32f* a, const qmt32f* b,
                          qmt32f* dst, int32_t len);
Status _korsThreading_1_2(Kernel1_2<qmt32f>, int32_t n, const qmt32f* src, qmt32f* dst1,
                          qmt32f* dst2, int32_t len);
Status _korsThreading_2_1_1(Kernel2_1_1<qmt32f>, int32_t n, const qmt32f* src, qmt32f exponent,
                            qmt32f* dst, int32_t len);

Status _kordThreading_1_1(Kernel1_1<qmt64f>, int32_t n, const qmt64f* src, qmt64f* dst, int32_t len);
Status _kordThreading_2_1(Kernel2_1<qmt64f>, int32_t n, const qmt64f* a, const qmt64f* b,
                          qmt64f* dst, int32_t len);
Status _kordThreading_1_2(Kernel1_2<qmt64f>, int32_t n, const qmt64f* src, qmt64f* dst1,
                          qmt64f* dst2, int32_t len);
Status _kordThreading_2_1_1(Kernel2_1_1<qmt64f>, int32_t n, const qmt64f* src, qmt64f exponent,
                            qmt64f* dst, int32_t len);

Status _korcThreading_1_1(Kernel1_1<qmt32fc>, int32_t n, const qmt32fc* src, qmt32fc* dst,
                          int32_t len);
Status _korcThreading_2_1(Kernel2_1<qmt32fc>, int32_t n, const qmt32fc* a, const qmt32fc* b,
                          qmt32fc* dst, int32_t len);
Status _korcThreading_2_1_1(Kernel2_1_1<qmt32fc>, int32_t n, const qmt32fc* src,
                            qmt32fc exponent, qmt32fc* dst, int32_t len);

Status _korzThreading_1_1(Kernel1_1<qmt64fc>, int32_t n, const qmt64fc* src, qmt64fc* dst,
                          int32_t len);
Status _korzThreading_2_1(Kernel2_1<qmt64fc>, int32_t n, const qmt64fc* a, const qmt64fc* b,
                          qmt64fc* dst, int32_t len);
Status _korzThreading_2_1_1(Kernel2_1_1<qmt64fc>, int32_t n, const qmt64fc* src,
                            qmt64fc exponent, qmt64fc* dst, int32_t len);

// The routine of a kernel's type and shape, chosen by the kernel's
// signature (there is no complex 1_2 routine: no complex function has two
// destinations).
#define QMT_DISPATCH_OVERLOADS(T, L)                                                          \
  inline Status Dispatch(Kernel1_1<T> k, int32_t n, const T* s, T* d, int32_t len) {          \
    return _kor##L##Threading_1_1(k, n, s, d, len);                                           \
  }                                                                                           \
  inline Status Dispatch(Kernel2_1<T> k, int32_t n, const T* a, const T* b, T* d, int32_t len) { \
    return _kor##L##Threading_2_1(k, n, a, b, d, len);                                        \
  }                                                                                           \
  inline Status Dispatch(Kernel2_1_1<T> k, int32_t n, const T* s, T e, T* d, int32_t len) {   \
    return _kor##L##Threading_2_1_1(k, n, s, e, d, len);                                      \
  }
QMT_DISPATCH_OVERLOADS(qmt32f, s)
QMT_DISPATCH_OVERLOADS(qmt64f, d)
QMT_DISPATCH_OVERLOADS(qmt32fc, c)
QMT_DISPATCH_OVERLOADS(qmt64fc, z)
#undef QMT_DISPATCH_OVERLOADS
inline Status Dispatch(Kernel1_2<qmt32f> k, int32_t n, const qmt32f* s, qmt32f* d1, qmt32f* d2,
                       int32_t len) {
  return _korsThreading_1_2(k, n, s, d1, d2, len);
}
inline Status Dispatch(Kernel1_2<qmt64f> k, int32_t n, const qmt64f* s, qmt64f* d1, qmt64f* d2,
                       int32_t len) {
  return _kordThreading_1_2(k, n, s, d1, d2, len);
}

namespace threading {

// The core module's thread count, as one relaxed atomic load (the count
// may be set on another thread while a call runs; the load is a plain mov).
inline int32_t CoreThreadCount() { return __atomic_load_n(&threads_omp_of_n_qmt, __ATOMIC_RELAXED); }

// The chunk length for len elements over n chunks (all but the last).
constexpr int32_t ChunkLength(int32_t len, int32_t n) {
  const int32_t chunk = len / n;
  return chunk - (chunk & 3);
}

// Chunk i of len elements over n chunks of chunk = ChunkLength(len, n):
// i * chunk <= (n - 1) * len / n, so neither the offset nor the count
// leaves int32 for any len and n >= 1.
struct ChunkSpan {
  int32_t offset;
  int32_t count;
};
constexpr ChunkSpan ChunkOf(int32_t len, int32_t n, int32_t chunk, int32_t i) {
  const int32_t offset = i * chunk;
  return {offset, i + 1 < n ? chunk : len - offset};
}

// Test seam: how many dispatches forked a parallel region and how many ran
// serialized on the calling thread, since the process started.
struct DispatchCounts {
  uint64_t forked;
  uint64_t serialized;
};
DispatchCounts ReadDispatchCounts();

}  // namespace threading
}  // namespace qmt
