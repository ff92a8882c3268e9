// The published per-element costs of the parallel threshold, typed from the
// library's cost model: slot 0 (accuracy index 0: A24, A53) and slot 5
// (accuracy index 1: A21, A50) of every row, each the double nearest to the
// decimal. Tests take their expectations from here, never from the
// library's own tables.
#pragma once

namespace qmtvm::test {

struct RealCosts {
  const char* function;
  double f32Full, f32Reduced, f64Full, f64Reduced;
};

// Rows by FunctionId, 0 Inv .. 28 Hypot.
inline const RealCosts kRealCosts[] = {
    {"Inv", 4.61, 1.91, 9.39, 6.54},
    {"Div", 4.34, 2.42, 9.44, 9.45},
    {"Sqrt", 5.34, 2.52, 17.55, 13.85},
    {"InvSqrt", 3.74, 2.2, 13.42, 11.17},
    {"Cbrt", 12.69, 8.52, 27.59, 22.5},
    {"InvCbrt", 14.09, 9.7, 27.8, 27.87},
    {"Pow", 24.74, 24.74, 53.82, 54.84},
    {"Powx", 24.21, 24.26, 50.38, 50.41},
    {"Exp", 7.06, 6.4, 17.94, 11.09},
    {"Ln", 11.3, 9.82, 18.04, 18.53},
    {"Log10", 10.98, 9.85, 18.86, 18.41},
    {"Cos", 11.75, 7.35, 23.74, 24.1},
    {"Sin", 11.42, 6.4, 22.59, 22.66},
    {"SinCos", 18.43, 10.64, 37.34, 29.42},
    {"Tan", 19.67, 10.44, 46.45, 30.35},
    {"Acos", 18.7, 10.43, 47.41, 36.34},
    {"Asin", 10.71, 8.33, 47.0, 33.98},
    {"Atan", 15.82, 7.94, 36.66, 34.7},
    {"Atan2", 32.88, 14.73, 78.26, 44.34},
    {"Cosh", 12.33, 9.54, 24.12, 20.6},
    {"Sinh", 17.62, 10.61, 24.54, 21.98},
    {"Tanh", 15.7, 13.21, 35.25, 29.3},
    {"Acosh", 14.11, 14.14, 94.68, 43.43},
    {"Asinh", 14.46, 13.81, 97.68, 52.32},
    {"Atanh", 19.71, 11.86, 50.22, 41.77},
    {"Erf", 15.66, 14.11, 34.9, 29.29},
    {"Erfc", 30.04, 23.78, 62.18, 45.08},
    {"ErfInv", 27.49, 27.5, 61.83, 60.93},
    {"Hypot", 49.36, 49.36, 32.34, 32.36},
};

struct ComplexCosts {
  const char* function;
  double c32Full, c32Reduced, c64Full, c64Reduced;
};

// Rows by FunctionId, 0 Sqrt .. 17 Atanh.
inline const ComplexCosts kComplexCosts[] = {
    {"Sqrt", 70.62, 70.63, 183.8, 183.3},
    {"Pow", 1630.0, 1534.0, 1506.0, 1506.0},
    {"Powx", 1510.0, 1582.0, 1505.0, 1516.0},
    {"Exp", 74.05, 26.99, 90.26, 89.4},
    {"Ln", 80.45, 52.48, 176.2, 176.1},
    {"Log10", 593.6, 593.2, 577.8, 577.2},
    {"Cos", 579.5, 588.2, 566.6, 553.5},
    {"Sin", 609.4, 599.0, 574.5, 573.9},
    {"Tan", 673.8, 660.0, 654.5, 650.5},
    {"Acos", 1220.0, 1231.0, 1207.0, 1217.0},
    {"Asin", 1355.0, 1339.0, 1323.0, 1333.0},
    {"Atan", 646.0, 642.6, 627.1, 628.7},
    {"Cosh", 510.7, 507.6, 496.5, 496.0},
    {"Sinh", 511.8, 512.5, 499.4, 499.0},
    {"Tanh", 588.5, 581.8, 563.2, 565.4},
    {"Acosh", 1240.0, 1240.0, 1227.0, 1228.0},
    {"Asinh", 1219.0, 1225.0, 1214.0, 1210.0},
    {"Atanh", 565.7, 565.9, 544.0, 545.9},
};

}  // namespace qmtvm::test
