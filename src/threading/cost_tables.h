// Per-element costs by function and accuracy, one table per element type,
// read by the parallel threshold.
#pragma once
#include <cstdint>

#include "frame/function_ids.h"
#include "frame/status.h"
#include "frame/types.h"

namespace qmt::threading {

// Ten costs per function; the threshold reads slot 0 (accuracyIndex 0: A24,
// A53) and slot 5 (accuracyIndex 1: A21, A50). A row whose slot 0 is zero
// would mark a function that is never split.
struct CostRow {
  double cost[10];
};
constexpr int kCostSlotFull = 0;
constexpr int kCostSlotReduced = 5;

// Rows by FunctionId (frame/function_ids.h): real 0 Inv .. 28 Hypot,
// complex 0 Sqrt .. 17 Atanh.
constexpr int32_t kRealFunctionCount = RealFunctionIds::Count;
constexpr int32_t kComplexFunctionCount = ComplexFunctionIds::Count;

constexpr int32_t FunctionCount(ElemType e) {
  return e == ElemType::F32 || e == ElemType::F64 ? kRealFunctionCount : kComplexFunctionCount;
}

// The table of one element type (FunctionCount(e) rows).
const CostRow* CostTable(ElemType e);

}  // namespace qmt::threading
