// Contenders of the rounding benchmark built in their own file
// (rounding_bench_inline.cpp, with the compiler's builtins and
// -march=native), with the harness's arguments.
#pragma once
#include <cstdint>

namespace qmtvm::bench::inlined {

void Ceilf(const void*, const void*, void*, void*, int32_t);
void Ceil(const void*, const void*, void*, void*, int32_t);
void Floorf(const void*, const void*, void*, void*, int32_t);
void Floor(const void*, const void*, void*, void*, int32_t);
void Roundf(const void*, const void*, void*, void*, int32_t);
void Round(const void*, const void*, void*, void*, int32_t);
void Truncf(const void*, const void*, void*, void*, int32_t);
void Trunc(const void*, const void*, void*, void*, int32_t);
void Rintf(const void*, const void*, void*, void*, int32_t);
void Rint(const void*, const void*, void*, void*, int32_t);
void NearbyIntf(const void*, const void*, void*, void*, int32_t);
void NearbyInt(const void*, const void*, void*, void*, int32_t);
void Modff(const void*, const void*, void*, void*, int32_t);
void Modf(const void*, const void*, void*, void*, int32_t);
// memcpy of the source into each destination (d2 when not null).
void Memcpy32(const void*, const void*, void*, void*, int32_t);
void Memcpy64(const void*, const void*, void*, void*, int32_t);

}  // namespace qmtvm::bench::inlined
