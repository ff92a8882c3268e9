/*
 * Converts element values between text, raw bits and doubles. Bits in a uint64_t are the common
 * form: ParseComponent produces them from text, Decimal and HexBits print them, and BitsOfValue
 * and ValueOfBits go from and to double, which holds every float exactly. The single flag picks
 * the format at each step, so one value must keep the same flag throughout. Bits of a float sit in
 * the low 32, with the upper half zero when BitsOfValue made them.
 */
#include "values.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qmtvm::tool {
namespace {

// The cast to unsigned char matters: tolower is undefined for a negative char, which bytes above
// 127 can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Expects non-empty, lower-case text, which ParseComponent ensures before calling. One leading
// sign is skipped.
bool IsHex(const std::string& s) {
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  return s.compare(i, 2, "0x") == 0;
}

}  // namespace

uint64_t BitsOfValue(double x, bool single) {
  if (single) {
    // This is where rounding happens: 0.1 becomes the nearest float, with bits 0x3dcccccd.
    const float f = static_cast<float>(x);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  uint64_t b;
  std::memcpy(&b, &x, 8);
  return b;
}

// For a single value the upper 32 bits are ignored, and widening the float to double is exact.
double ValueOfBits(uint64_t bits, bool single) {
  if (single) {
    const uint32_t b = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// After a false return *bits must not be used: the numeric path stores a value before it finds
// trailing text. On success *error is left as it was.
bool ParseComponent(const std::string& text, bool single, uint64_t* bits, std::string* error) {
  const std::string s = Lower(text);
  if (s.empty()) {
    *error = "empty value";
    return false;
  }
  if (s.compare(0, 5, "bits:") == 0) {
    const std::string digits = s.substr(5);
    // The size test refuses a bare "0x", in which the digit search would find nothing wrong.
    if (digits.compare(0, 2, "0x") != 0 || digits.size() == 2 ||
        digits.find_first_not_of("0123456789abcdef", 2) != std::string::npos) {
      *error = "raw bits are written bits:0x<hex digits>";
      return false;
    }
    const std::string hex = digits.substr(2);
    const size_t width = single ? 8 : 16;
    // Leading zeros do not count towards the width, so bits:0x000000003f800000 fits a single: 16
    // digits less 8 zeros. All zeros give npos and are accepted as zero.
    if (hex.find_first_not_of('0') != std::string::npos &&
        hex.size() - hex.find_first_not_of('0') > width) {
      *error = std::string("more than ") + (single ? "32" : "64") + " bits for a " +
               (single ? "single" : "double") + " value";
      return false;
    }
    *bits = std::strtoull(hex.c_str(), nullptr, 16);
    return true;
  }
  // Without this, raw bits typed without the prefix would pass as a number: 0x3f800000 would be
  // read as 1065353216 instead of 1.
  if (IsHex(s) && s.find('p') == std::string::npos) {
    *error = "a hex float needs its exponent (0x1.8p3); raw bits are written bits:0x...";
    return false;
  }
  // strtof/strtod round correctly from decimal and hex text in one step
  // (no double rounding through double for the single format).
  const char* begin = s.c_str();
  char* end = nullptr;
  errno = 0;
  if (single) {
    const float f = std::strtof(begin, &end);
    *bits = BitsOfValue(f, true);
  } else {
    const double d = std::strtod(begin, &end);
    *bits = BitsOfValue(d, false);
  }
  // The whole text must be used up, so "1.5x" is refused.
  if (end == begin || *end != '\0') {
    *error = "not a number (decimal, hex float 0x1.8p3, inf, nan or bits:0x...)";
    return false;
  }
  // ERANGE on overflow (inf) or underflow (0 or subnormal) is not an error:
  // the value is the correctly rounded one, which is what we want to pass.
  return true;
}

std::string Decimal(uint64_t bits, bool single) {
  char buf[64];
  std::to_chars_result r;
  if (single) {
    // Narrowed first to pick the float overload, which prints 0.1f as 0.1; the double overload
    // would give 0.10000000149011612.
    const float f = static_cast<float>(ValueOfBits(bits, true));
    r = std::to_chars(buf, buf + sizeof buf, f);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, ValueOfBits(bits, false));
  }
  // to_chars writes no terminating zero, so the length comes from r.ptr.
  return std::string(buf, r.ptr);
}

std::string HexBits(uint64_t bits, bool single) {
  char buf[32];
  if (single)
    std::snprintf(buf, sizeof buf, "0x%08" PRIx32, static_cast<uint32_t>(bits));
  else
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64, bits);
  return buf;
}

bool ParseUnsigned(const std::string& text, uint64_t* value) {
  // Signs are refused here because strtoull accepts "-1" and wraps it to a huge value.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end == '\0' && errno == 0) {
    *value = v;
    return true;
  }
  // 1e6 and the like: an integral value below 2^53.
  errno = 0;
  // Reached when the integer parse stops early, as at the 'e' of 1e6. 1.5e3 passes as 1500, while
  // 1.5 fails the floor test.
  const double d = std::strtod(text.c_str(), &end);
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  if (*end != '\0' || errno != 0 || !(d >= 0 && d < 0x1p53) || d != std::floor(d)) return false;
  *value = static_cast<uint64_t>(d);
  return true;
}

}  // namespace qmtvm::tool
