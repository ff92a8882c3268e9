// Compile-time checks of the export table: a dropped, doubled or misplaced
// row fails the build.
//
// Every function with a class is exported in all the classes of each type
// it has: A11, A21 and A24 for 32f and 32fc, A50 and A53 for 64f and 64fc,
// each exactly once; a row's class belongs to its type. The rows without a
// class are the fourteen of the rounding family.
#include <cstdint>
#include <cstring>

#include "frame/function_ids.h"
#include "qmtvm.h"

namespace qmt::binding {
namespace {

struct Row {
  bool complex;
  int32_t id;
  int type;  // 0 32f, 1 64f, 2 32fc, 3 64fc
  int cls;   // 0 A11, 1 A21, 2 A24, 3 A50, 4 A53
};

constexpr int kType_32f = 0, kType_64f = 1, kType_32fc = 2, kType_64fc = 3;
constexpr int kClass_A11 = 0, kClass_A21 = 1, kClass_A24 = 2, kClass_A50 = 3, kClass_A53 = 4;

constexpr Row kRows[] = {
#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel)                               \
  {kType_##ty >= kType_32fc, FunctionIds<qmt##ty>::fn, kType_##ty, kClass_##cls},
#include "qmtvm_exports.h"
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

constexpr int kNoClassRows = 0
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel) +1
#include "qmtvm_exports.h"
    ;

constexpr bool SinglePrecision(int type) { return type == kType_32f || type == kType_32fc; }
constexpr bool ClassFitsType(const Row& r) {
  return SinglePrecision(r.type) ? r.cls <= kClass_A24 : r.cls >= kClass_A50;
}

constexpr int Count(bool complex, int32_t id, int type, int cls) {
  int n = 0;
  for (const Row& r : kRows)
    if (r.complex == complex && r.id == id && r.type == type && (cls < 0 || r.cls == cls)) ++n;
  return n;
}

// Every row: its class fits its type, it is the only row of its function,
// type and class, and its function and type have all their classes.
constexpr bool EveryRowComplete() {
  for (const Row& r : kRows) {
    if (!ClassFitsType(r)) return false;
    if (Count(r.complex, r.id, r.type, r.cls) != 1) return false;
    if (Count(r.complex, r.id, r.type, -1) != (SinglePrecision(r.type) ? 3 : 2)) return false;
  }
  return true;
}

static_assert(EveryRowComplete(),
              "a function is exported in its type's classes (A11 A21 A24, or A50 A53), "
              "each exactly once");
static_assert(kNoClassRows == 14, "the rounding family has fourteen exports");
static_assert(kRowCount % 5 == 0, "each function with a class has five exports");

}  // namespace
}  // namespace qmt::binding
