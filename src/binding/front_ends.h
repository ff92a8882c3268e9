// The binding of the export table to the kernels and the threading layer:
// one front-end type per export with an accuracy class, named
// FrontEnd_<Function>_<type>_<class>. The extern "C" exports call it, and
// the threshold caches that the tool and the tests read are its members,
// so both name one and the same type.
#pragma once
#include "frame/function_ids.h"
#include "frame/kernels.h"
#include "frame/status.h"
#include "frame/types.h"
#include "threading/front_end.h"

namespace qmt::binding {

#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel)                                   \
  using FrontEnd_##fn##_##ty##_##cls =                                                  \
      FrontEnd<ElemTypeOf<qmt##ty>::value, Shape::S##shape, FunctionIds<qmt##ty>::fn,   \
               accuracyIndex(AccuracyClass::cls), &kernels::kernel>;
#include "qmtvm_exports.h"

}  // namespace qmt::binding
