// Helpers for the table generators: MPFR evaluation at high precision and
// the printing of doubles and x87 extended values with their bit patterns.
#pragma once
#include <mpfr.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace gen {

constexpr mpfr_prec_t kWorkPrecision = 256;

inline uint64_t Bits(double x) { uint64_t u; std::memcpy(&u, &x, 8); return u; }
inline double FromBits(uint64_t u) { double x; std::memcpy(&x, &u, 8); return x; }

struct Ext {
  uint64_t significand;
  uint16_t signExponent;
};
inline Ext ExtOf(long double v) {
  Ext e{};
  std::memcpy(&e.significand, &v, 8);
  std::memcpy(&e.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return e;
}
inline long double LdOf(uint16_t se, uint64_t sig) {
  long double v = 0;
  std::memcpy(&v, &sig, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &se, 2);
  return v;
}

// "{0x<significand>, 0x<sign+exponent>},  // <decimal>"
inline std::string ExtRow(long double v) {
  const Ext e = ExtOf(v);
  char buf[160];
  std::snprintf(buf, sizeof buf, "{0x%016" PRIX64 "ull, 0x%04X},  // %.20Lg", e.significand,
                e.signExponent, v);
  return buf;
}

// "<hex float>,  // <decimal> 0x<bits>"
inline std::string DoubleRow(double v) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%a,  // %.17g 0x%016" PRIX64, v, v, Bits(v));
  return buf;
}

// A scoped MPFR number at the working precision.
struct Mp {
  mpfr_t v;
  Mp() { mpfr_init2(v, kWorkPrecision); }
  ~Mp() { mpfr_clear(v); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
  operator mpfr_ptr() { return v; }
};

}  // namespace gen
