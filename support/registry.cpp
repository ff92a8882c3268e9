/*
 * Builds a constant table with a row per export and answers lookups, near-miss suggestions and
 * calls from it. Two macros turn the included export list into rows, each holding the export's
 * address as a plain function pointer. A call takes a row, picks the element type first and the
 * shape second, then casts the address back to its real signature. Name lookup is exact, while
 * suggestions rank the table by edit distance. The table is the only shared state and is not
 * modified once built.
 */
#include "registry.h"

#include <algorithm>
#include <cstring>

#include "frame/function_ids.h"

namespace qmtvm {
namespace {

// Left undefined on purpose: a table row whose element type has no specialization below fails to
// compile.
template <class T>
struct TypeOf;
template <> struct TypeOf<qmt32f> { static constexpr Type value = Type::F32; };
template <> struct TypeOf<qmt64f> { static constexpr Type value = Type::F64; };
template <> struct TypeOf<qmt32fc> { static constexpr Type value = Type::C32; };
template <> struct TypeOf<qmt64fc> { static constexpr Type value = Type::C64; };

// The macros must be defined before the include that expands them into rows. Shape::S##shape
// pastes the list's spelling, so 1_1 becomes S1_1 and split becomes Ssplit. Rows without a class
// get an empty cls, functionId -1 and guard NONE.
const std::vector<ExportInfo> kExports = {
#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel)                                    \
  {"qmts" #fn "_" #ty "_" #cls, #fn, TypeOf<qmt##ty>::value, #ty, #cls, Shape::S##shape,   \
   qmt::FunctionIds<qmt##ty>::fn, #guard,                                                 \
   reinterpret_cast<void (*)()>(&qmts##fn##_##ty##_##cls)},
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel)                                           \
  {"qmts" #fn "_" #ty, #fn, TypeOf<qmt##ty>::value, #ty, "", Shape::S##shape, -1, "NONE",   \
   reinterpret_cast<void (*)()>(&qmts##fn##_##ty)},
#include "qmtvm_exports.h"
};

// Levenshtein distance ignoring case, kept in one row: after pass i, row[j] is the cost of turning
// the first i characters of a into the first j of b. "Exp" against "expp" gives 1; against an
// empty string the result is the other's length.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      const bool same = std::tolower(a[i - 1]) == std::tolower(b[j - 1]);
      // Here row[j] still holds the previous pass, row[j - 1] already holds this one, and diag is
      // the previous pass's row[j - 1], saved before it was overwritten. Hence up must be read
      // before this assignment.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The casts must match the export's true signature, because calling through any other function
// type is undefined. So T has to agree with e.type, which Call ensures.
template <class T>
int32_t CallTyped(const ExportInfo& e, const void* s1, const void* s2, void* d1, void* d2,
                  const void* scalar, int32_t len) {
  const T* a = static_cast<const T*>(s1);
  const T* b = static_cast<const T*>(s2);
  T* x = static_cast<T*>(d1);
  T* y = static_cast<T*>(d2);
  switch (e.shape) {
    case Shape::S1_1:
      return reinterpret_cast<QmtStatus (*)(const T*, T*, int32_t)>(e.address)(a, x, len);
    case Shape::S2_1:
      return reinterpret_cast<QmtStatus (*)(const T*, const T*, T*, int32_t)>(e.address)(a, b, x, len);
    case Shape::S1_2:
    // Split shares the call form of 1_2: one source, then two destinations, then the length.
    case Shape::Split:
      return reinterpret_cast<QmtStatus (*)(const T*, T*, T*, int32_t)>(e.address)(a, x, y, len);
    case Shape::S2_1_1: {
      T exponent{};
      // Copying bytes puts no alignment demand on scalar; a null scalar leaves the exponent zero.
      if (scalar) std::memcpy(&exponent, scalar, sizeof(T));
      return reinterpret_cast<QmtStatus (*)(const T*, T, T*, int32_t)>(e.address)(a, exponent, x, len);
    }
  }
  return 0;
}

}  // namespace

size_t ExportInfo::elementSize() const {
  switch (type) {
    case Type::F32: return 4;
    case Type::F64: return 8;
    case Type::C32: return 8;
    case Type::C64: return 16;
  }
  return 0;
}

const std::vector<ExportInfo>& Exports() { return kExports; }

// Matches the full name, case included. The result points into the table, so the caller must not
// free it.
const ExportInfo* FindExport(const std::string& name) {
  for (const ExportInfo& e : kExports)
    if (name == e.name) return &e;
  return nullptr;
}

// The function part of a name as typed: without a qmts prefix (any case),
// up to the first '_'.
static std::string FunctionPart(const std::string& name) {
  std::string s = name;
  // Distance 0 serves as a case-insensitive comparison, so "QMTSExp_32f" yields "Exp". A bare
  // "qmts" is kept whole, since stripping it would leave nothing to compare.
  if (s.size() > 4 && EditDistance(s.substr(0, 4), "qmts") == 0) s = s.substr(4);
  return s.substr(0, s.find('_'));
}

std::vector<std::string> NearestExports(const std::string& name, size_t count) {
  // Nearest function name first (so that "exp" or "expp_64f" offers the
  // Exp exports), then the nearest whole name, then the table's order.
  const std::string function = FunctionPart(name);
  struct Scored {
    size_t functionDistance, nameDistance;
    std::string name;
  };
  std::vector<Scored> scored;
  // Whole names alone would rank short input poorly: "exp" is 12 edits from "qmtsExp_32f_A24" but
  // 0 from its function "Exp".
  for (const ExportInfo& e : kExports)
    scored.push_back({EditDistance(function, e.function), EditDistance(name, e.name), e.name});
  // Stability is what keeps table order among rows equal in both distances.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& x, const Scored& y) {
    return x.functionDistance != y.functionDistance ? x.functionDistance < y.functionDistance
                                                    : x.nameDistance < y.nameDistance;
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && i < count; ++i) out.push_back(scored[i].name);
  return out;
}

const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::S1_1: return "1_1";
    case Shape::S2_1: return "2_1";
    case Shape::S1_2: return "1_2";
    case Shape::S2_1_1: return "2_1_1";
    case Shape::Split: return "split";
  }
  return "?";
}

const char* StatusName(int32_t status) {
  switch (status) {
    case QmtStatusOk: return "QmtStatusOk";
    case QmtStatusSizeError: return "QmtStatusSizeError";
    case QmtStatusNullPointerError: return "QmtStatusNullPointerError";
    case QmtStatusOverflow: return "QmtStatusOverflow";
    case QmtStatusUnderflow: return "QmtStatusUnderflow";
    case QmtStatusSingularity: return "QmtStatusSingularity";
    case QmtStatusDomain: return "QmtStatusDomain";
  }
  return "unknown status";
}

// The void pointers carry no type, so the buffers must hold elements of e.type; a mismatch is not
// detected here.
int32_t Call(const ExportInfo& e, const void* s1, const void* s2, void* d1, void* d2,
             const void* scalar, int32_t len) {
  switch (e.type) {
    case Type::F32: return CallTyped<qmt32f>(e, s1, s2, d1, d2, scalar, len);
    case Type::F64: return CallTyped<qmt64f>(e, s1, s2, d1, d2, scalar, len);
    case Type::C32: return CallTyped<qmt32fc>(e, s1, s2, d1, d2, scalar, len);
    case Type::C64: return CallTyped<qmt64fc>(e, s1, s2, d1, d2, scalar, len);
  }
  return 0;
}

}  // namespace qmtvm
