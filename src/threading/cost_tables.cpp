// The cost tables: the per-element cost of each function in the two classes
// that may split, one table per element type. The threshold of an export is
// the topology's element-count scale divided by its cost, so a function
// twice as dear splits at half the length. Each value is the double nearest
// to the decimal written.
#include "threading/cost_tables.h"

#include <cstddef>

#include "frame/function_ids.h"

namespace qmt::threading {
namespace {

using R = RealFunctionIds;
using C = ComplexFunctionIds;

// Slots 0 and 5 are those the threshold reads; the other slots hold zero.
// Each row names its function id, so that the order of the rows is checked
// against the ids at compile time.
struct IdRow {
  int32_t id;
  CostRow row;
};
constexpr IdRow Row(int32_t id, double full, double reduced) {
  return {id, {{full, 0, 0, 0, 0, reduced, 0, 0, 0, 0}}};
}
template <size_t N>
constexpr bool InIdOrder(const IdRow (&rows)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (rows[i].id != static_cast<int32_t>(i)) return false;
  return true;
}
template <size_t N>
struct Table {
  CostRow rows[N];
};
template <size_t N>
constexpr Table<N> RowsOf(const IdRow (&rows)[N]) {
  Table<N> t{};
  for (size_t i = 0; i < N; ++i) t.rows[i] = rows[i].row;
  return t;
}

// 32f (float): Row(id, accuracyIndex 0, accuracyIndex 1)
constexpr IdRow kCosts32f[] = {
    Row(R::Inv, 4.61, 1.91),
    Row(R::Div, 4.34, 2.42),
    Row(R::Sqrt, 5.34, 2.52),
    Row(R::InvSqrt, 3.74, 2.2),
    Row(R::Cbrt, 12.69, 8.52),
    Row(R::InvCbrt, 14.09, 9.7),
    Row(R::Pow, 24.74, 24.74),
    Row(R::Powx, 24.21, 24.26),
    Row(R::Exp, 7.06, 6.4),
    Row(R::Ln, 11.3, 9.82),
    Row(R::Log10, 10.98, 9.85),
    Row(R::Cos, 11.75, 7.35),
    Row(R::Sin, 11.42, 6.4),
    Row(R::SinCos, 18.43, 10.64),
    Row(R::Tan, 19.67, 10.44),
    Row(R::Acos, 18.7, 10.43),
    Row(R::Asin, 10.71, 8.33),
    Row(R::Atan, 15.82, 7.94),
    Row(R::Atan2, 32.88, 14.73),
    Row(R::Cosh, 12.33, 9.54),
    Row(R::Sinh, 17.62, 10.61),
    Row(R::Tanh, 15.7, 13.21),
    Row(R::Acosh, 14.11, 14.14),
    Row(R::Asinh, 14.46, 13.81),
    Row(R::Atanh, 19.71, 11.86),
    Row(R::Erf, 15.66, 14.11),
    Row(R::Erfc, 30.04, 23.78),
    Row(R::ErfInv, 27.49, 27.5),
    Row(R::Hypot, 49.36, 49.36),
};

// 64f (double): Row(id, accuracyIndex 0, accuracyIndex 1)
constexpr IdRow kCosts64f[] = {
    Row(R::Inv, 9.39, 6.54),
    Row(R::Div, 9.44, 9.45),
    Row(R::Sqrt, 17.55, 13.85),
    Row(R::InvSqrt, 13.42, 11.17),
    Row(R::Cbrt, 27.59, 22.5),
    Row(R::InvCbrt, 27.8, 27.87),
    Row(R::Pow, 53.82, 54.84),
    Row(R::Powx, 50.38, 50.41),
    Row(R::Exp, 17.94, 11.09),
    Row(R::Ln, 18.04, 18.53),
    Row(R::Log10, 18.86, 18.41),
    Row(R::Cos, 23.74, 24.1),
    Row(R::Sin, 22.59, 22.66),
    Row(R::SinCos, 37.34, 29.42),
    Row(R::Tan, 46.45, 30.35),
    Row(R::Acos, 47.41, 36.34),
    Row(R::Asin, 47.0, 33.98),
    Row(R::Atan, 36.66, 34.7),
    Row(R::Atan2, 78.26, 44.34),
    Row(R::Cosh, 24.12, 20.6),
    Row(R::Sinh, 24.54, 21.98),
    Row(R::Tanh, 35.25, 29.3),
    Row(R::Acosh, 94.68, 43.43),
    Row(R::Asinh, 97.68, 52.32),
    Row(R::Atanh, 50.22, 41.77),
    Row(R::Erf, 34.9, 29.29),
    Row(R::Erfc, 62.18, 45.08),
    Row(R::ErfInv, 61.83, 60.93),
    Row(R::Hypot, 32.34, 32.36),
};

// 32fc (complex float): Row(id, accuracyIndex 0, accuracyIndex 1)
constexpr IdRow kCosts32fc[] = {
    Row(C::Sqrt, 70.62, 70.63),
    Row(C::Pow, 1630.0, 1534.0),
    Row(C::Powx, 1510.0, 1582.0),
    Row(C::Exp, 74.05, 26.99),
    Row(C::Ln, 80.45, 52.48),
    Row(C::Log10, 593.6, 593.2),
    Row(C::Cos, 579.5, 588.2),
    Row(C::Sin, 609.4, 599.0),
    Row(C::Tan, 673.8, 660.0),
    Row(C::Acos, 1220.0, 1231.0),
    Row(C::Asin, 1355.0, 1339.0),
    Row(C::Atan, 646.0, 642.6),
    Row(C::Cosh, 510.7, 507.6),
    Row(C::Sinh, 511.8, 512.5),
    Row(C::Tanh, 588.5, 581.8),
    Row(C::Acosh, 1240.0, 1240.0),
    Row(C::Asinh, 1219.0, 1225.0),
    Row(C::Atanh, 565.7, 565.9),
};

// 64fc (complex double): Row(id, accuracyIndex 0, accuracyIndex 1)
constexpr IdRow kCosts64fc[] = {
    Row(C::Sqrt, 183.8, 183.3),
    Row(C::Pow, 1506.0, 1506.0),
    Row(C::Powx, 1505.0, 1516.0),
    Row(C::Exp, 90.26, 89.4),
    Row(C::Ln, 176.2, 176.1),
    Row(C::Log10, 577.8, 577.2),
    Row(C::Cos, 566.6, 553.5),
    Row(C::Sin, 574.5, 573.9),
    Row(C::Tan, 654.5, 650.5),
    Row(C::Acos, 1207.0, 1217.0),
    Row(C::Asin, 1323.0, 1333.0),
    Row(C::Atan, 627.1, 628.7),
    Row(C::Cosh, 496.5, 496.0),
    Row(C::Sinh, 499.4, 499.0),
    Row(C::Tanh, 563.2, 565.4),
    Row(C::Acosh, 1227.0, 1228.0),
    Row(C::Asinh, 1214.0, 1210.0),
    Row(C::Atanh, 544.0, 545.9),
};

static_assert(sizeof kCosts32f / sizeof kCosts32f[0] == kRealFunctionCount);
static_assert(sizeof kCosts64f / sizeof kCosts64f[0] == kRealFunctionCount);
static_assert(sizeof kCosts32fc / sizeof kCosts32fc[0] == kComplexFunctionCount);
static_assert(sizeof kCosts64fc / sizeof kCosts64fc[0] == kComplexFunctionCount);
static_assert(InIdOrder(kCosts32f) && InIdOrder(kCosts64f), "real rows out of id order");
static_assert(InIdOrder(kCosts32fc) && InIdOrder(kCosts64fc), "complex rows out of id order");

constexpr Table<kRealFunctionCount> kTable32f = RowsOf(kCosts32f);
constexpr Table<kRealFunctionCount> kTable64f = RowsOf(kCosts64f);
constexpr Table<kComplexFunctionCount> kTable32fc = RowsOf(kCosts32fc);
constexpr Table<kComplexFunctionCount> kTable64fc = RowsOf(kCosts64fc);

}  // namespace

const CostRow* CostTable(ElemType e) {
  switch (e) {
    case ElemType::F32: return kTable32f.rows;
    case ElemType::F64: return kTable64f.rows;
    case ElemType::C32: return kTable32fc.rows;
    case ElemType::C64: return kTable64fc.rows;
  }
  return kTable32f.rows;
}

}  // namespace qmt::threading
