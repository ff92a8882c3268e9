// The Asin, Acos, Atan and Atan2 kernels.
#pragma once
#include <cstdint>

#include "status.h"

namespace qmt::kernels {
Status Asin_32f(const float* src, float* dst, int32_t len);
Status Acos_32f(const float* src, float* dst, int32_t len);
Status Asin_32f_A24(const float* src, float* dst, int32_t len);
Status Acos_32f_A24(const float* src, float* dst, int32_t len);
Status Asin_64f(const double* src, double* dst, int32_t len);
Status Acos_64f(const double* src, double* dst, int32_t len);
Status Atan_32f(const float* src, float* dst, int32_t len);
Status Atan_32f_A24(const float* src, float* dst, int32_t len);
// Each block of four is loaded whole before its results are stored, in either instruction set, so
// with dst equal to src no element is overwritten unread.
Status Atan_64f(const double* src, double* dst, int32_t len);
// y comes first, as in the C library's atan2; both sources have one type, so swapped arguments
// still compile.
Status Atan2_32f(const float* y, const float* x, float* dst, int32_t len);
Status Atan2_32f_A24(const float* y, const float* x, float* dst, int32_t len);
Status Atan2_64f(const double* y, const double* x, double* dst, int32_t len);
}  // namespace qmt::kernels
