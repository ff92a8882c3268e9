// Every cost that the parallel threshold reads (slot 0 for the full-precision
// class, slot 5 for the reduced one), cell by cell, typed from the published
// cost model of the library. Each cost is the double nearest to the decimal.
// The threshold tests derive their expectations from a few of these costs;
// this table catches a wrong digit in any cell.
#include <gtest/gtest.h>

#include <string>

#include "cost_model.h"
#include "threading/cost_tables.h"

namespace {

using qmt::ElemType;
using qmt::threading::CostTable;
using qmt::threading::FunctionCount;
using qmt::threading::kCostSlotFull;
using qmt::threading::kCostSlotReduced;
using qmtvm::test::ComplexCosts;
using qmtvm::test::kComplexCosts;
using qmtvm::test::kRealCosts;
using qmtvm::test::RealCosts;

void ExpectCell(ElemType type, const char* typeName, int id, const char* function, double full,
                double reduced) {
  const qmt::threading::CostRow& row = CostTable(type)[id];
  SCOPED_TRACE(std::string(typeName) + " row " + std::to_string(id) + " " + function);
  EXPECT_EQ(row.cost[kCostSlotFull], full);
  EXPECT_EQ(row.cost[kCostSlotReduced], reduced);
}

TEST(CostTable, RealTypesEveryCell) {
  ASSERT_EQ(FunctionCount(ElemType::F32), static_cast<int32_t>(std::size(kRealCosts)));
  ASSERT_EQ(FunctionCount(ElemType::F64), static_cast<int32_t>(std::size(kRealCosts)));
  for (int id = 0; id < static_cast<int>(std::size(kRealCosts)); ++id) {
    const RealCosts& c = kRealCosts[id];
    ExpectCell(ElemType::F32, "32f", id, c.function, c.f32Full, c.f32Reduced);
    ExpectCell(ElemType::F64, "64f", id, c.function, c.f64Full, c.f64Reduced);
  }
}

TEST(CostTable, ComplexTypesEveryCell) {
  ASSERT_EQ(FunctionCount(ElemType::C32), static_cast<int32_t>(std::size(kComplexCosts)));
  ASSERT_EQ(FunctionCount(ElemType::C64), static_cast<int32_t>(std::size(kComplexCosts)));
  for (int id = 0; id < static_cast<int>(std::size(kComplexCosts)); ++id) {
    const ComplexCosts& c = kComplexCosts[id];
    ExpectCell(ElemType::C32, "32fc", id, c.function, c.c32Full, c.c32Reduced);
    ExpectCell(ElemType::C64, "64fc", id, c.function, c.c64Full, c.c64Reduced);
  }
}

}  // namespace
