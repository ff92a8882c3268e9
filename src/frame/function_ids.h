// The function ids: the row of each function in the cost table of its type
// group, real (32f, 64f) and complex (32fc, 64fc). The export table names a
// function; its id is the enumerator of that name in the group of the
// export's type.
#pragma once
#include <cstdint>

#include "qmtvm.h"

namespace qmt {

struct RealFunctionIds {
  enum : int32_t {
    Inv, Div, Sqrt, InvSqrt, Cbrt, InvCbrt, Pow, Powx, Exp, Ln,
    Log10, Cos, Sin, SinCos, Tan, Acos, Asin, Atan, Atan2, Cosh,
    Sinh, Tanh, Acosh, Asinh, Atanh, Erf, Erfc, ErfInv, Hypot,
    Count
  };
};

struct ComplexFunctionIds {
  enum : int32_t {
    Sqrt, Pow, Powx, Exp, Ln, Log10, Cos, Sin, Tan, Acos,
    Asin, Atan, Cosh, Sinh, Tanh, Acosh, Asinh, Atanh,
    Count
  };
};

template <class T> struct FunctionIdsOf { using type = RealFunctionIds; };
template <> struct FunctionIdsOf<qmt32fc> { using type = ComplexFunctionIds; };
template <> struct FunctionIdsOf<qmt64fc> { using type = ComplexFunctionIds; };
template <class T> using FunctionIds = typename FunctionIdsOf<T>::type;

static_assert(RealFunctionIds::Inv == 0 && RealFunctionIds::Exp == 8 &&
              RealFunctionIds::Hypot == 28 && RealFunctionIds::Count == 29);
static_assert(ComplexFunctionIds::Sqrt == 0 && ComplexFunctionIds::Exp == 3 &&
              ComplexFunctionIds::Atanh == 17 && ComplexFunctionIds::Count == 18);

}  // namespace qmt
