// Reading and printing element values for the qmtvm tool.
//
// A value is one component of an element (a real number, or the real or
// imaginary part of a complex one) held as the bits of the export's format:
// 32 bits for the single types, 64 for the double types.
#pragma once
#include <cstdint>
#include <string>

namespace qmtvm::tool {

// Text forms accepted (whole text, case-insensitive):
//   decimal       1, -2.5, 1e-300         correctly rounded to the format
//   hex float     0x1.8p3, -0x1p-1074     the 'p' exponent is required
//   specials      inf, -inf, infinity, nan, -nan
//   raw bits      bits:0x3f800000          the format's bits, unchanged
// Returns false and sets *error to a short reason when the text is none
// of these or does not fit the format.
bool ParseComponent(const std::string& text, bool single, uint64_t* bits, std::string* error);

// Shortest decimal text that reads back as the same value (nan, -inf, ...).
std::string Decimal(uint64_t bits, bool single);
// 0x3f800000 or 0x3ff0000000000000: every bit, fixed width.
std::string HexBits(uint64_t bits, bool single);

uint64_t BitsOfValue(double x, bool single);  // x rounded to the format
double ValueOfBits(uint64_t bits, bool single);

// A positive count or seed: decimal, 0x hex or an integral 1e6 form.
bool ParseUnsigned(const std::string& text, uint64_t* value);

}  // namespace qmtvm::tool
