// The extern "C" exports, one per row of the export table: a front end over
// the kernel for an export with a class, the kernel itself otherwise.
#include "binding/front_ends.h"
#include "frame/kernels.h"
#include "qmtvm.h"

#define QMT_ARGS_1_1 src, dst, len
#define QMT_ARGS_2_1 a, b, dst, len
#define QMT_ARGS_1_2 src, dst1, dst2, len
#define QMT_ARGS_2_1_1 src, exponent, dst, len
#define QMT_ARGS_split src, intPart, fracPart, len

#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel)                          \
  extern "C" QMT_API QMT_PROTO_##shape(qmt##ty, qmts##fn##_##ty##_##cls) {     \
    return qmt::binding::FrontEnd_##fn##_##ty##_##cls::Call(QMT_ARGS_##shape); \
  }
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel)                 \
  extern "C" QMT_API QMT_PROTO_##shape(qmt##ty, qmts##fn##_##ty) { \
    return qmt::kernels::kernel(QMT_ARGS_##shape);                 \
  }
#include "qmtvm_exports.h"
