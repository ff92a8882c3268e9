// The cost tables: the per-element cost of each function in the two classes
// that may split, one table per element type. The threshold of an export is
// the topology's element-count scale divided by its cost, so a function
// twice as dear splits at half the length. Each value is the double nearest
// to the decimal written.
#include "threading/cost_tables.h"

namespace qmt::threading {
namespace {

// Slots 0 and 5 are those the threshold reads; the other slots hold zero.
constexpr CostRow Row(double full, double reduced) {
  return {{full, 0, 0, 0, 0, reduced, 0, 0, 0, 0}};
}

// 32f (float): Row(accuracyIndex 0, accuracyIndex 1)
constexpr CostRow kCosts32f[] = {
    Row(4.61, 1.91),      //  0 Inv
    Row(4.34, 2.42),      //  1 Div
    Row(5.34, 2.52),      //  2 Sqrt
    Row(3.74, 2.2),       //  3 InvSqrt
    Row(12.69, 8.52),     //  4 Cbrt
    Row(14.09, 9.7),      //  5 InvCbrt
    Row(24.74, 24.74),    //  6 Pow
    Row(24.21, 24.26),    //  7 Powx
    Row(7.06, 6.4),       //  8 Exp
    Row(11.3, 9.82),      //  9 Ln
    Row(10.98, 9.85),     // 10 Log10
    Row(11.75, 7.35),     // 11 Cos
    Row(11.42, 6.4),      // 12 Sin
    Row(18.43, 10.64),    // 13 SinCos
    Row(19.67, 10.44),    // 14 Tan
    Row(18.7, 10.43),     // 15 Acos
    Row(10.71, 8.33),     // 16 Asin
    Row(15.82, 7.94),     // 17 Atan
    Row(32.88, 14.73),    // 18 Atan2
    Row(12.33, 9.54),     // 19 Cosh
    Row(17.62, 10.61),    // 20 Sinh
    Row(15.7, 13.21),     // 21 Tanh
    Row(14.11, 14.14),    // 22 Acosh
    Row(14.46, 13.81),    // 23 Asinh
    Row(19.71, 11.86),    // 24 Atanh
    Row(15.66, 14.11),    // 25 Erf
    Row(30.04, 23.78),    // 26 Erfc
    Row(27.49, 27.5),     // 27 ErfInv
    Row(49.36, 49.36),    // 28 Hypot
};

// 64f (double): Row(accuracyIndex 0, accuracyIndex 1)
constexpr CostRow kCosts64f[] = {
    Row(9.39, 6.54),      //  0 Inv
    Row(9.44, 9.45),      //  1 Div
    Row(17.55, 13.85),    //  2 Sqrt
    Row(13.42, 11.17),    //  3 InvSqrt
    Row(27.59, 22.5),     //  4 Cbrt
    Row(27.8, 27.87),     //  5 InvCbrt
    Row(53.82, 54.84),    //  6 Pow
    Row(50.38, 50.41),    //  7 Powx
    Row(17.94, 11.09),    //  8 Exp
    Row(18.04, 18.53),    //  9 Ln
    Row(18.86, 18.41),    // 10 Log10
    Row(23.74, 24.1),     // 11 Cos
    Row(22.59, 22.66),    // 12 Sin
    Row(37.34, 29.42),    // 13 SinCos
    Row(46.45, 30.35),    // 14 Tan
    Row(47.41, 36.34),    // 15 Acos
    Row(47.0, 33.98),     // 16 Asin
    Row(36.66, 34.7),     // 17 Atan
    Row(78.26, 44.34),    // 18 Atan2
    Row(24.12, 20.6),     // 19 Cosh
    Row(24.54, 21.98),    // 20 Sinh
    Row(35.25, 29.3),     // 21 Tanh
    Row(94.68, 43.43),    // 22 Acosh
    Row(97.68, 52.32),    // 23 Asinh
    Row(50.22, 41.77),    // 24 Atanh
    Row(34.9, 29.29),     // 25 Erf
    Row(62.18, 45.08),    // 26 Erfc
    Row(61.83, 60.93),    // 27 ErfInv
    Row(32.34, 32.36),    // 28 Hypot
};

// 32fc (complex float): Row(accuracyIndex 0, accuracyIndex 1)
constexpr CostRow kCosts32fc[] = {
    Row(70.62, 70.63),    //  0 Sqrt
    Row(1630.0, 1534.0),  //  1 Pow
    Row(1510.0, 1582.0),  //  2 Powx
    Row(74.05, 26.99),    //  3 Exp
    Row(80.45, 52.48),    //  4 Ln
    Row(593.6, 593.2),    //  5 Log10
    Row(579.5, 588.2),    //  6 Cos
    Row(609.4, 599.0),    //  7 Sin
    Row(673.8, 660.0),    //  8 Tan
    Row(1220.0, 1231.0),  //  9 Acos
    Row(1355.0, 1339.0),  // 10 Asin
    Row(646.0, 642.6),    // 11 Atan
    Row(510.7, 507.6),    // 12 Cosh
    Row(511.8, 512.5),    // 13 Sinh
    Row(588.5, 581.8),    // 14 Tanh
    Row(1240.0, 1240.0),  // 15 Acosh
    Row(1219.0, 1225.0),  // 16 Asinh
    Row(565.7, 565.9),    // 17 Atanh
};

// 64fc (complex double): Row(accuracyIndex 0, accuracyIndex 1)
constexpr CostRow kCosts64fc[] = {
    Row(183.8, 183.3),    //  0 Sqrt
    Row(1506.0, 1506.0),  //  1 Pow
    Row(1505.0, 1516.0),  //  2 Powx
    Row(90.26, 89.4),     //  3 Exp
    Row(176.2, 176.1),    //  4 Ln
    Row(577.8, 577.2),    //  5 Log10
    Row(566.6, 553.5),    //  6 Cos
    Row(574.5, 573.9),    //  7 Sin
    Row(654.5, 650.5),    //  8 Tan
    Row(1207.0, 1217.0),  //  9 Acos
    Row(1323.0, 1333.0),  // 10 Asin
    Row(627.1, 628.7),    // 11 Atan
    Row(496.5, 496.0),    // 12 Cosh
    Row(499.4, 499.0),    // 13 Sinh
    Row(563.2, 565.4),    // 14 Tanh
    Row(1227.0, 1228.0),  // 15 Acosh
    Row(1214.0, 1210.0),  // 16 Asinh
    Row(544.0, 545.9),    // 17 Atanh
};

static_assert(sizeof kCosts32f / sizeof kCosts32f[0] == kRealFunctionCount);
static_assert(sizeof kCosts64f / sizeof kCosts64f[0] == kRealFunctionCount);
static_assert(sizeof kCosts32fc / sizeof kCosts32fc[0] == kComplexFunctionCount);
static_assert(sizeof kCosts64fc / sizeof kCosts64fc[0] == kComplexFunctionCount);

}  // namespace

const CostRow* CostTable(ElemType e) {
  switch (e) {
    case ElemType::F32: return kCosts32f;
    case ElemType::F64: return kCosts64f;
    case ElemType::C32: return kCosts32fc;
    case ElemType::C64: return kCosts64fc;
  }
  return kCosts32f;
}

}  // namespace qmt::threading
