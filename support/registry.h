// The export table as data, for the tool, the tests and the benchmarks:
// every export with its function, type, class, shape, FunctionId, guard and
// address, and one uniform way to call any of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qmtvm.h"

namespace qmtvm {

enum class Type { F32, F64, C32, C64 };
enum class Shape { S1_1, S2_1, S1_2, S2_1_1, Split, Ssplit = Split };  // Ssplit: the table's spelling

struct ExportInfo {
  const char* name;      // qmtsExp_32f_A24
  const char* function;  // Exp
  Type type;
  const char* typeName;  // 32f
  const char* cls;       // A24, or "" for the rounding family
  Shape shape;
  int functionId;        // row of the cost table, -1 for none
  const char* guard;     // X87_53, X87_64, SSE, SSE_X87_53, SSE_X87_64, NONE
  void (*address)();     // the export itself

  bool single() const { return type == Type::F32 || type == Type::C32; }
  bool complex() const { return type == Type::C32 || type == Type::C64; }
  // Bytes of one element.
  size_t elementSize() const;
  int sources() const { return shape == Shape::S2_1 ? 2 : 1; }
  int destinations() const { return shape == Shape::S1_2 || shape == Shape::Split ? 2 : 1; }
};

const std::vector<ExportInfo>& Exports();
const ExportInfo* FindExport(const std::string& name);
// Export names closest to a misspelt one (edit distance), best first.
std::vector<std::string> NearestExports(const std::string& name, size_t count = 3);
const char* ShapeName(Shape s);
// The header's name of a status code (QmtStatusOverflow).
const char* StatusName(int32_t status);

// Calls an export through its shape. Unused pointers may be null; scalar is
// the exponent of shape 2_1_1 (one element of the export's type).
int32_t Call(const ExportInfo& e, const void* src1, const void* src2, void* dst1, void* dst2,
             const void* scalar, int32_t len);

}  // namespace qmtvm
