// The extern "C" exports, one per row of the export table.
#include "front_end.h"
#include "kernels.h"
#include "qmtvm.h"

// Forwarded by name, so each list must match the parameter names in the QMT_PROTO_ macro of its
// shape.
#define QMT_ARGS_1_1 src, dst, len
#define QMT_ARGS_2_1 a, b, dst, len
#define QMT_ARGS_1_2 src, dst1, dst2, len
#define QMT_ARGS_2_1_1 src, exponent, dst, len
#define QMT_ARGS_split src, intPart, fracPart, len

// Shape 1_1 pastes into QMT_PROTO_1_1, Shape::S1_1 and QMT_ARGS_1_1, so a new shape needs all
// three. The kernel's address is a template argument, bound at compile time.
#define QMT_EXPORT(fn, ty, cls, shape, fid, guard, kernel)                                 \
  extern "C" QMT_API QMT_PROTO_##shape(qmt##ty, qmts##fn##_##ty##_##cls) {                  \
    return qmt::FrontEnd<qmt::ElemTypeOf<qmt##ty>::value, qmt::Shape::S##shape, fid,        \
                         qmt::accuracyIndex(qmt::AccuracyClass::cls),                       \
                         &qmt::kernels::kernel>::Call(QMT_ARGS_##shape);                    \
  }
// Calls the kernel directly, bypassing FrontEnd.
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel)                 \
  extern "C" QMT_API QMT_PROTO_##shape(qmt##ty, qmts##fn##_##ty) { \
    return qmt::kernels::kernel(QMT_ARGS_##shape);                 \
  }
#include "qmtvm_exports.h"
