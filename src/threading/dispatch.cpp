// The dispatch routines (see dispatch.h): one template per shape,
// instantiated per element type, over one chunk loop.
#include "threading/dispatch.h"

#include <omp.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <atomic>

#include "frame/fpenv.h"
#include "qmtcore.h"

namespace qmt {
namespace {

std::atomic<uint64_t> gForked{0};
std::atomic<uint64_t> gSerialized{0};

// A child process forked after this library ran a team: GCC's OpenMP
// runtime keeps the parent's team threads in its pool, they do not exist in
// the child, and the child's next team waits for them for ever. Such a child
// runs every call's chunks serialized on the calling thread. (A team the
// caller's own code ran before fork() leaves the child's runtime as stuck
// for any region; that is the caller's to avoid.) Windows has no fork.
std::atomic<bool> gChildOfTeam{false};
#if !defined(_WIN32)
void AtForkChild() {
  if (gForked.load(std::memory_order_relaxed) > 0) gChildOfTeam.store(true, std::memory_order_relaxed);
}
const int gAtForkRegistered = pthread_atfork(nullptr, nullptr, AtForkChild);
#endif

// The runtime forks a new team only below its limit of nested active
// parallel regions; beyond it a region runs serialized on the caller.
bool RuntimeWillFork() {
  return !gChildOfTeam.load(std::memory_order_relaxed) &&
         omp_get_active_level() < omp_get_max_active_levels();
}

// On Windows the OpenMP runtime is linked into the DLL: the threads of its
// pool wait in the DLL's code after a team's region, and an unloaded DLL
// would leave them to run in unmapped memory the next time they woke
// (FreeLibrary after a long call crashed the host process). Before its first
// team the DLL pins itself, so that it stays loaded for the life of the
// process; unloading releases nothing either way.
#if defined(_WIN32)
std::atomic<bool> gPinned{false};
void StayLoadedForTheTeams() {
  if (gPinned.load(std::memory_order_acquire)) return;
  HMODULE self;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCSTR>(&gPinned), &self))
    gPinned.store(true, std::memory_order_release);
}
#else
void StayLoadedForTheTeams() {}
#endif

// The team size requested at the fork: the core module's count, read again
// here (a runtime needs at least one thread).
int TeamSize() {
  const int32_t n = threading::CoreThreadCount();
  return n > 1 ? n : 1;
}

// Runs chunkCall(offset, count) over the n chunks of len elements, in a
// parallel loop over the chunk indices with a static schedule, or in a
// serialized region on this thread. The chunks are numbered by the loop
// index, so a team smaller than n still covers every chunk exactly once.
//
// A thread of the team has its own x87 control word and MXCSR, not the
// caller's: each chunk runs under the caller's (precision, rounding,
// flush-to-zero, denormals-are-zero and masks, which the kernels' guards
// read like any caller's), and the thread's own come back after it. The
// exception flags raised in a chunk stay on the thread that ran it.
class CallerControlScope {
 public:
  CallerControlScope(uint16_t cw, uint32_t mxcsrControl)
      : cw_(ReadX87ControlWord()), mxcsr_(ReadMxcsr()) {
    if (cw != cw_) WriteX87ControlWord(cw);
    const uint32_t m = (mxcsr_ & kMxcsrFlags) | mxcsrControl;
    if (m != mxcsr_) WriteMxcsr(m);
    cwChanged_ = cw != cw_;
    mxcsrChanged_ = m != mxcsr_;
  }
  ~CallerControlScope() {
    if (mxcsrChanged_) WriteMxcsr((ReadMxcsr() & kMxcsrFlags) | (mxcsr_ & ~kMxcsrFlags));
    if (cwChanged_) WriteX87ControlWord(cw_);
  }
  CallerControlScope(const CallerControlScope&) = delete;
  CallerControlScope& operator=(const CallerControlScope&) = delete;

 private:
  static constexpr uint32_t kMxcsrFlags = 0x3F;  // IE DE ZE OE UE PE
  uint16_t cw_;
  uint32_t mxcsr_;
  bool cwChanged_ = false;
  bool mxcsrChanged_ = false;
};

template <class ChunkCall>
Status RunChunks(int32_t n, int32_t len, const ChunkCall& chunkCall) {
  // A chunk count below 1 has nothing to divide by: the whole array is one
  // chunk.
  if (n < 1) n = 1;
  const int32_t chunk = threading::ChunkLength(len, n);
  std::atomic<int32_t> status{StatusOk};
  const bool fork = RuntimeWillFork();
  if (fork) StayLoadedForTheTeams();
  (fork ? gForked : gSerialized).fetch_add(1, std::memory_order_relaxed);
  const uint16_t callerCw = ReadX87ControlWord();
  const uint32_t callerMxcsr = ReadMxcsr() & ~uint32_t{0x3F};
#pragma omp parallel for schedule(static) num_threads(TeamSize()) if (fork)
  for (int32_t i = 0; i < n; ++i) {
    const threading::ChunkSpan span = threading::ChunkOf(len, n, chunk, i);
    const CallerControlScope control(callerCw, callerMxcsr);
    const Status s = chunkCall(span.offset, span.count);
    if (s != StatusOk) status.store(s, std::memory_order_relaxed);
  }
  return status.load(std::memory_order_relaxed);
}

template <class T>
Status Threading1_1(Kernel1_1<T> kernel, int32_t n, const T* src, T* dst, int32_t len) {
  if (src == nullptr || dst == nullptr) return StatusNullPointerError;
  return RunChunks(n, len, [=](int32_t offset, int32_t count) {
    return kernel(src + offset, dst + offset, count);
  });
}

template <class T>
Status Threading2_1(Kernel2_1<T> kernel, int32_t n, const T* a, const T* b, T* dst, int32_t len) {
  if (a == nullptr || b == nullptr || dst == nullptr) return StatusNullPointerError;
  return RunChunks(n, len, [=](int32_t offset, int32_t count) {
    return kernel(a + offset, b + offset, dst + offset, count);
  });
}

template <class T>
Status Threading1_2(Kernel1_2<T> kernel, int32_t n, const T* src, T* dst1, T* dst2, int32_t len) {
  if (src == nullptr || dst1 == nullptr || dst2 == nullptr) return StatusNullPointerError;
  return RunChunks(n, len, [=](int32_t offset, int32_t count) {
    return kernel(src + offset, dst1 + offset, dst2 + offset, count);
  });
}

// The exponent is a value, the same for every chunk; it is not tested.
template <class T>
Status Threading2_1_1(Kernel2_1_1<T> kernel, int32_t n, const T* src, T exponent, T* dst,
                      int32_t len) {
  if (src == nullptr || dst == nullptr) return StatusNullPointerError;
  return RunChunks(n, len, [=](int32_t offset, int32_t count) {
    return kernel(src + offset, exponent, dst + offset, count);
  });
}

}  // namespace

#define QMT_DISPATCH_ROUTINES(T, L)                                                          \
  Status _kor##L##Threading_1_1(Kernel1_1<T> k, int32_t n, const T* s, T* d, int32_t len) {  \
    return Threading1_1<T>(k, n, s, d, len);                                                 \
  }                                                                                          \
  Status _kor##L##Threading_2_1(Kernel2_1<T> k, int32_t n, const T* a, const T* b, T* d,     \
                                int32_t len) {                                               \
    return Threading2_1<T>(k, n, a, b, d, len);                                              \
  }                                                                                          \
  Status _kor##L##Threading_2_1_1(Kernel2_1_1<T> k, int32_t n, const T* s, T e, T* d,        \
                                  int32_t len) {                                             \
    return Threading2_1_1<T>(k, n, s, e, d, len);                                            \
  }
QMT_DISPATCH_ROUTINES(qmt32f, s)
QMT_DISPATCH_ROUTINES(qmt64f, d)
QMT_DISPATCH_ROUTINES(qmt32fc, c)
QMT_DISPATCH_ROUTINES(qmt64fc, z)
#undef QMT_DISPATCH_ROUTINES

Status _korsThreading_1_2(Kernel1_2<qmt32f> k, int32_t n, const qmt32f* s, qmt32f* d1, qmt32f* d2,
                          int32_t len) {
  return Threading1_2<qmt32f>(k, n, s, d1, d2, len);
}
Status _kordThreading_1_2(Kernel1_2<qmt64f> k, int32_t n, const qmt64f* s, qmt64f* d1, qmt64f* d2,
                          int32_t len) {
  return Threading1_2<qmt64f>(k, n, s, d1, d2, len);
}

namespace threading {
DispatchCounts ReadDispatchCounts() {
  return {gForked.load(std::memory_order_relaxed), gSerialized.load(std::memory_order_relaxed)};
}
}  // namespace threading

}  // namespace qmt
