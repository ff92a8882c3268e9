// The accuracy classes, element types and argument shapes of the exports,
// as the binding and the threading layer see them.
#pragma once
#include <cstdint>

namespace qmt {

// The export suffix mapped to the index that selects a cost in the
// parallel-threshold model: full precision 0, reduced 1, A11 2 (never split).
enum class AccuracyClass { A11, A21, A24, A50, A53 };

constexpr int32_t accuracyIndex(AccuracyClass c) {
  switch (c) {
    case AccuracyClass::A24:
    case AccuracyClass::A53: return 0;
    case AccuracyClass::A21:
    case AccuracyClass::A50: return 1;
    case AccuracyClass::A11: return 2;
  }
  return 2;
}

enum class ElemType { F32, F64, C32, C64 };
enum class Shape { S1_1, S2_1, S1_2, S2_1_1, Split };

}  // namespace qmt
