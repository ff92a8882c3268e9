// Helpers of the packed-lane forms of the Pow and Powx kernels
// (pow_32f_lanes.cpp, pow_64f_lanes.cpp): bit views of lane values, loads,
// lane masks, and the caller states for which the lanes give the bits of
// the x87 unit.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "frame/fpenv.h"
#include "frame/skeleton.h"

namespace qmt::pow_lanes {

// MXCSR rounding control, flush-to-zero and denormals-are-zero.
constexpr uint32_t kMxcsrLaneMask = 0xE040;

// Rounding to nearest without flushing, and every exception of both units
// masked (an unmasked one would trap on one unit and not on the other).
inline bool LanesApply() { return (ReadMxcsr() & kMxcsrLaneMask) == 0 && AllExceptionsMasked(); }

// The same bits seen as another type of the same width.
template <class To, class From>
QMT_INLINE To As(From v) {
  static_assert(sizeof(To) == sizeof(From), "same width");
  To t;
  __builtin_memcpy(&t, &v, sizeof t);
  return t;
}
template <class T>
QMT_INLINE T Load(const void* p) {
  T t;
  __builtin_memcpy(&t, p, sizeof t);
  return t;
}

// Whether any 32-bit lane of a mask of 16 or 32 bytes is set.
template <class Mask>
QMT_INLINE bool AnyOf(Mask mask) {
  __m128i any = _mm_setzero_si128();
  for (size_t h = 0; h < sizeof mask; h += 16)
    any = _mm_or_si128(any, Load<__m128i>(reinterpret_cast<const char*>(&mask) + h));
  return _mm_movemask_ps(_mm_castsi128_ps(any)) != 0;
}

// Integer views of NL double lanes: 64-bit lanes, and twice as many 32-bit
// lanes.
template <int NL>
struct BitsOfLanes {
  typedef uint64_t U __attribute__((vector_size(8 * NL)));
  typedef int32_t S32 __attribute__((vector_size(8 * NL)));
};

}  // namespace qmt::pow_lanes
