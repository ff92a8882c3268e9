// The front end of an export with an accuracy class.
//
// On its first call the export computes its parallel threshold for the
// core module's current thread count and caches it for the life of the
// process. A call splits when its length exceeds both the threshold and
// 100 T, T the thread count read at the call (both comparisons strict and
// signed): the dispatch routine of its type and shape then runs the kernel
// on T chunks of at least 100 elements. Every other call, including every
// argument error, goes to the kernel unchanged; a length below 1 never
// exceeds 100 T, so the kernel reports it.
#pragma once
#include <atomic>
#include <cstdint>
#include <tuple>

#include "frame/status.h"
#include "frame/types.h"
#include "qmtcore.h"
#include "threading/dispatch.h"
#include "threading/threshold.h"

namespace qmt {

template <class T> struct ElemTypeOf;
template <> struct ElemTypeOf<qmt32f> { static constexpr ElemType value = ElemType::F32; };
template <> struct ElemTypeOf<qmt64f> { static constexpr ElemType value = ElemType::F64; };
template <> struct ElemTypeOf<qmt32fc> { static constexpr ElemType value = ElemType::C32; };
template <> struct ElemTypeOf<qmt64fc> { static constexpr ElemType value = ElemType::C64; };

// One instance per export (its type, shape, FunctionId, accuracy index and
// kernel), each with its own cached threshold.
template <ElemType E, Shape S, int32_t FunctionId, int32_t AccIndex, auto Kernel>
struct FrontEnd {
  static_assert(FunctionId >= 0 && FunctionId < threading::FunctionCount(E),
                "FunctionId outside the cost table of the type");
  static_assert(S != Shape::Split, "the split shape has no front end");

  // -1 until the first call stores the threshold. Two first calls that meet
  // both compute it and store the same value.
  static inline std::atomic<int32_t> cachedThreshold{-1};

  template <class... A>
  static Status Call(A... args) {
    const int32_t len = std::get<sizeof...(A) - 1>(std::tie(args...));
    int32_t threshold = cachedThreshold.load(std::memory_order_relaxed);
    if (threshold == -1) {
      threshold = threading::ParallelThreshold<E>(FunctionId, AccIndex, threading::CoreThreadCount());
      cachedThreshold.store(threshold, std::memory_order_relaxed);
    }
    if (len > threshold) {
      const int32_t threads = threading::CoreThreadCount();
      if (static_cast<int64_t>(len) > 100 * static_cast<int64_t>(threads))
        return Dispatch(Kernel, threads, args...);
    }
    return Kernel(args...);
  }
};

}  // namespace qmt
