// The front end of an export with an accuracy class.
#pragma once
#include "status.h"

namespace qmt {

template <class T> struct ElemTypeOf;
template <> struct ElemTypeOf<qmt32f> { static constexpr ElemType value = ElemType::F32; };
template <> struct ElemTypeOf<qmt64f> { static constexpr ElemType value = ElemType::F64; };
template <> struct ElemTypeOf<qmt32fc> { static constexpr ElemType value = ElemType::C32; };
template <> struct ElemTypeOf<qmt64fc> { static constexpr ElemType value = ElemType::C64; };

// One instance per export (its type, shape, FunctionId, accuracy index and
// kernel). Runs the kernel on the calling thread with the export's own
// arguments and returns its status unchanged.
template <ElemType E, Shape S, int32_t FunctionId, int32_t AccIndex, auto Kernel>
struct FrontEnd {
  template <class... A>
  static Status Call(A... args) {
    return Kernel(args...);
  }
};

}  // namespace qmt
