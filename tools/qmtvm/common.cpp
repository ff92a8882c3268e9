// Errors, export names and column output shared by the commands.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>

#include "commands.h"

namespace qmtvm::tool {

// Ends the process through std::exit, so stdio buffers are flushed but the destructors of the
// callers' locals do not run.
void UsageError(const std::string& message) {
  std::fprintf(stderr, "qmtvm: %s (qmtvm help for usage)\n", message.c_str());
  std::exit(2);
}

void Failure(const std::string& message) {
  std::fprintf(stderr, "qmtvm: %s\n", message.c_str());
  std::exit(1);
}

namespace {
bool SameIgnoringCase(const std::string& a, const char* b) {
  // Equal lengths are settled first, so the loop can index b by a's size without passing its
  // terminator.
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

const ExportInfo& ResolveExport(const std::string& name) {
  // An exact match wins. The scan below then takes the first export in table order that equals the
  // name, with or without the prefix, ignoring case.
  if (const ExportInfo* e = FindExport(name)) return *e;
  for (const ExportInfo& e : Exports())
    if (SameIgnoringCase(name, e.name) || SameIgnoringCase("qmts" + name, e.name)) return e;
  std::string message = "unknown export '" + name + "'";
  const std::vector<std::string> nearest = NearestExports(name);
  for (size_t i = 0; i < nearest.size(); ++i)
    message += (i == 0 ? "; did you mean " : ", ") + nearest[i];
  if (!nearest.empty()) message += "?";
  // Does not return, which is why no return statement follows for the unknown name.
  UsageError(message);
}

void Table::print(std::FILE* out, const char* indent) const {
  std::vector<size_t> width;
  for (const auto& row : rows_) {
    // Rows may differ in length; the widths grow to the longest one.
    if (width.size() < row.size()) width.resize(row.size());
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  for (const auto& row : rows_) {
    std::string line = indent;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // In a column of width 6, a 3-byte cell gets 6 - 3 + 2 = 5 blanks.
      if (c + 1 < row.size()) line += std::string(width[c] - row[c].size() + 2, ' ');
    }
    // Drops the padding left by empty last cells. For a line of blanks only, npos + 1 wraps to 0
    // and the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    std::fprintf(out, "%s\n", line.c_str());
  }
}

}  // namespace qmtvm::tool
