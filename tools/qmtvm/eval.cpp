// qmtvm eval EXPORT VALUE...: one call of an export on the given values.
#include <cstring>

#include "commands.h"
#include "values.h"

namespace qmtvm::tool {
namespace {

// Elements of the export's type in one contiguous array, addressed by
// component (1 for a real type, 2 for a complex one: re, im).
class Elements {
 public:
  // The storage starts zeroed, and a count of 0 gives an empty array for an operand the shape
  // lacks. The indexing relies on elementSize() being parts_ times the component width.
  Elements(const ExportInfo& e, size_t count)
      : single_(e.single()), parts_(e.complex() ? 2 : 1), bytes_(count * e.elementSize()) {}
  void* data() { return bytes_.data(); }
  // For a single-precision type only the first 4 bytes of bits are copied, which on a
  // little-endian machine are its low half, where a float's pattern sits.
  void set(size_t i, int part, uint64_t bits) { std::memcpy(at(i, part), &bits, width()); }
  uint64_t get(size_t i, int part) const {
    // Cleared first because a 4-byte copy fills only half of it; the upper half has to be zero for
    // the formatters.
    uint64_t bits = 0;
    std::memcpy(&bits, at(i, part), width());
    return bits;
  }
  // "1,2" for a complex element, "1" for a real one.
  std::string decimal(size_t i) const { return join(i, Decimal); }
  std::string hex(size_t i) const { return join(i, HexBits); }

 private:
  size_t width() const { return single_ ? 4 : 8; }
  // Components are interleaved. Part 1 of element 3 in a double complex array lies at byte (3 * 2
  // + 1) * 8 = 56, in a real float array part 0 of the same element at 3 * 4 = 12.
  unsigned char* at(size_t i, int part) { return bytes_.data() + (i * parts_ + part) * width(); }
  const unsigned char* at(size_t i, int part) const {
    return bytes_.data() + (i * parts_ + part) * width();
  }
  // The formatter gets the raw bits together with the precision, since the bits alone do not tell
  // a float from a double.
  std::string join(size_t i, std::string (*f)(uint64_t, bool)) const {
    std::string s = f(get(i, 0), single_);
    if (parts_ == 2) s += "," + f(get(i, 1), single_);
    return s;
  }

  bool single_;
  int parts_;
  std::vector<unsigned char> bytes_;
};

// Parses one element ("x", or "re,im" for a complex export) into slot i.
void ParseElement(const ExportInfo& e, const std::string& text, Elements& out, size_t i) {
  std::vector<std::string> parts;
  if (e.complex()) {
    const size_t comma = text.find(',');
    // Exactly one comma is accepted: "1.5" and "1,2,3" both fail here, while "1," passes and
    // leaves its empty second part to ParseComponent.
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
      UsageError("'" + text + "': a complex value is written re,im (for example 1.5,-2)");
    parts = {text.substr(0, comma), text.substr(comma + 1)};
  } else {
    if (text.find(',') != std::string::npos)
      UsageError("'" + text + "': " + e.name + " takes real values, not re,im");
    parts = {text};
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    uint64_t bits;
    std::string why;
    if (!ParseComponent(parts[p], e.single(), &bits, &why))
      UsageError("cannot read value '" + parts[p] + "': " + why);
    out.set(i, static_cast<int>(p), bits);
  }
}

}  // namespace

// Checks the count of values, parses them into contiguous arrays, makes a single call over all
// elements and prints inputs beside results. All parsing precedes the call, so a bad value ends
// the process before the export runs.
int32_t EvalAndPrint(const ExportInfo& e, const Args& values, const char* indent) {
  // Inputs per element and the values' layout by shape.
  size_t first = 0;  // index of the first source value
  // This shape takes one exponent for the whole call, ahead of the sources. With first = 1 the
  // later indexing skips it.
  if (e.shape == Shape::S2_1_1) {
    if (values.size() < 2) UsageError(std::string(e.name) + " takes an exponent and at least one value");
    first = 1;
  }
  const size_t perElement = e.sources();
  const size_t given = values.size() - first;
  if (given == 0) UsageError(std::string(e.name) + " needs at least one value");
  // Can fail only with two sources per element, as any count divides by 1; hence the message
  // speaks of pairs.
  if (given % perElement != 0)
    UsageError(std::string(e.name) + " takes values in pairs (a b), got " + std::to_string(given));
  const size_t n = given / perElement;
  // The length is passed as int32_t below, and this is the largest value that type holds.
  if (n > 0x7FFFFFFF) UsageError("too many values");

  // Every array has the export's element type. The second source and second destination stay empty
  // when the shape has none, and the call then gets a null pointer in their place.
  Elements src1(e, n), src2(e, perElement == 2 ? n : 0), exponent(e, 1);
  Elements dst1(e, n), dst2(e, e.destinations() == 2 ? n : 0);
  if (first) ParseElement(e, values[0], exponent, 0);
  // Sources are interleaved on the command line: with pairs, a0 b0 a1 b1 puts values[0] and
  // values[2] in src1, values[1] and values[3] in src2.
  for (size_t i = 0; i < n; ++i) {
    ParseElement(e, values[first + i * perElement], src1, i);
    if (perElement == 2) ParseElement(e, values[first + i * perElement + 1], src2, i);
  }

  const int32_t status = Call(e, src1.data(), perElement == 2 ? src2.data() : nullptr,
                              dst1.data(), e.destinations() == 2 ? dst2.data() : nullptr,
                              first ? exponent.data() : nullptr, static_cast<int32_t>(n));

  std::printf("%s%s (%s, shape %s), %zu element%s:\n", indent, e.name, e.typeName,
              ShapeName(e.shape), n, n == 1 ? "" : "s");
  const std::string inner = std::string(indent) + "  ";
  if (first)
    std::printf("%sexponent  %s  %s\n", inner.c_str(), exponent.decimal(0).c_str(),
                exponent.hex(0).c_str());
  Table table;
  std::vector<std::string> header = {"#"};
  // The column names follow the shape: x for a lone source, a and b for a pair, int and frac for
  // the split shape, dst1 and dst2 for other exports with two results.
  const char* inNames[2] = {perElement == 2 ? "a" : "x", "b"};
  const char* outNames[2] = {e.destinations() == 2 ? (e.shape == Shape::Split ? "int" : "dst1") : "result",
                             e.shape == Shape::Split ? "frac" : "dst2"};
  // Each value fills two columns, decimal and hex, so each name is followed by an empty cell. The
  // single empty cell after the inputs stands over the arrow. Rows below must add their cells in
  // this same order.
  for (size_t s = 0; s < perElement; ++s) header.insert(header.end(), {inNames[s], ""});
  header.push_back("");
  for (int d = 0; d < e.destinations(); ++d) header.insert(header.end(), {outNames[d], ""});
  table.add(header);
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::string> row = {std::to_string(i), src1.decimal(i), src1.hex(i)};
    if (perElement == 2) row.insert(row.end(), {src2.decimal(i), src2.hex(i)});
    row.push_back("->");
    row.insert(row.end(), {dst1.decimal(i), dst1.hex(i)});
    if (e.destinations() == 2) row.insert(row.end(), {dst2.decimal(i), dst2.hex(i)});
    table.add(row);
  }
  table.print(stdout, inner.c_str());
  // The table is printed whatever the status is. The destinations began as zeros, so an element
  // the export did not write shows as zero.
  std::printf("%sstatus: %s (%d)\n", indent, StatusName(status), status);
  return status;
}

int Eval(const Args& args) {
  if (args.empty()) UsageError("eval needs an export and values: qmtvm eval EXPORT VALUE...");
  const ExportInfo& e = ResolveExport(args[0]);
  // The export's own status is printed but does not become the exit status; eval returns 0 once
  // the call has been made.
  EvalAndPrint(e, Args(args.begin() + 1, args.end()), "");
  return 0;
}

}  // namespace qmtvm::tool
