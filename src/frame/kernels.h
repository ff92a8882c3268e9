// Declarations of every kernel named in the export table. A kernel has the
// arguments of its export and returns its status; classes that share an
// algorithm share a kernel.
#pragma once
#include "frame/status.h"
#include "qmtvm.h"

namespace qmt::kernels {
#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel) QMT_PROTO_##shape(qmt##ty, kernel);
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel) QMT_PROTO_##shape(qmt##ty, kernel);
#include "qmtvm_exports.h"
}  // namespace qmt::kernels
