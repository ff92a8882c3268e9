// The version query.
#include "qmtvm.h"

namespace {
const QmtLibraryVersion kLibraryVersion = {
    5, 2, 108, 346, {'a', '6', 0, 0}, "qmtvma6-5.2.dll", "5.2", "Apr  4 2007",
};
}  // namespace

// The result points to constant static storage, valid until unload; callers must not free it.
extern "C" QMT_API const QmtLibraryVersion* qmtvmGetLibVersion(void) {
  return &kLibraryVersion;
}
