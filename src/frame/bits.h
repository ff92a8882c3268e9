// Bit-level access to float, double and the x87 80-bit format.
//
// Words are assembled with memcpy so that the code is the same on i386 and
// x86-64 (no 64-bit register is assumed, and long double may be 12 or 16
// bytes wide: only its first 10 bytes are ever touched).
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__i386__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qmt {

inline uint32_t BitsOf(float x) { uint32_t u; std::memcpy(&u, &x, 4); return u; }
inline float FloatOf(uint32_t u) { float x; std::memcpy(&x, &u, 4); return x; }

inline uint64_t BitsOf(double x) { uint64_t u; std::memcpy(&u, &x, 8); return u; }

#if defined(__i386__) && defined(__SSE2__)
// On i386 a 64-bit word lives in two 32-bit registers, and the memcpy
// becomes two 4-byte stores read back by one 8-byte load (movsd or fldl),
// which store forwarding cannot serve: a stall of a dozen cycles or more on
// every double built from bits. The two words go into an SSE2 register
// instead (movd, movd, punpckldq); a later fldl then reads an 8-byte store.
inline double DoubleFromWords(uint32_t hi, uint32_t lo) {
  return _mm_cvtsd_f64(_mm_castsi128_pd(
      _mm_set_epi32(0, 0, static_cast<int>(hi), static_cast<int>(lo))));
}
inline double DoubleOf(uint64_t u) {
  return DoubleFromWords(static_cast<uint32_t>(u >> 32), static_cast<uint32_t>(u));
}
#else
inline double DoubleOf(uint64_t u) { double x; std::memcpy(&x, &u, 8); return x; }
inline double DoubleFromWords(uint32_t hi, uint32_t lo) {
  uint32_t w[2] = {lo, hi}; double x; std::memcpy(&x, w, 8); return x;
}
#endif

// High (sign, exponent, top of significand) and low words of a double.
inline uint32_t HighWord(double x) {
  uint32_t w[2]; std::memcpy(w, &x, 8); return w[1];
}
inline uint32_t LowWord(double x) {
  uint32_t w[2]; std::memcpy(w, &x, 8); return w[0];
}
// One x87 extended value as it sits in memory: the 64-bit significand with
// its explicit integer bit, then sign and 15-bit biased exponent. Tables keep
// one value per 16-byte slot.
struct alignas(16) Ext80 {
  uint64_t significand;
  uint16_t signExponent;
};

// One fldt from the slot itself (a copy through memory would defeat store
// forwarding on every table read).
inline long double Load(const Ext80& e) {
  long double v;
  asm("fldt %1" : "=t"(v) : "m"(e));
  return v;
}

// One x87 extended value as the exact sum of a double head (the value
// rounded to 53 bits) and a float tail (the remaining at most 11 bits). An
// 80-bit load costs the unit as much as several operations; fldl head with
// fadds tail rebuilds the same value in two cheap ones (the sum is exact
// under either precision control that keeps 64 bits, and raises no flag).
// Aligned to 8 so that an entry fills a 16-byte slot on i386 as well, where
// a double inside a struct is aligned to 4 only.
struct alignas(8) Ext80Split {
  double head;
  float tail;
};

inline long double Load(const Ext80Split& e) {
  long double v;
  asm("fldl %1\n\tfadds %2" : "=&t"(v) : "m"(e.head), "m"(e.tail));
  return v;
}

// The same load, made afresh at every use: for the constants of a loop
// whose live values outnumber the unit's free registers. With the plain
// load the compiler hoists the constant out of the loop and spills it, and
// every use becomes an 80-bit reload.
inline long double LoadEach(const Ext80Split& e) {
  long double v;
  asm volatile("fldl %1\n\tfadds %2" : "=&t"(v) : "m"(e.head), "m"(e.tail));
  return v;
}

inline Ext80 Ext80Of(long double v) {
  Ext80 e{};
  std::memcpy(&e, &v, 10);
  return e;
}

// 2^n as an extended value, exact for every n the format holds
// (-16382 <= n <= 16383): significand 1, exponent field n + 16383.
inline long double Ext80Pow2(uint32_t biasedExponent) {
  const Ext80 e{0x8000000000000000ull, static_cast<uint16_t>(biasedExponent)};
  return Load(e);
}

}  // namespace qmt
