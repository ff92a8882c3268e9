/*
 * Parses the limits file into one record per non-blank line and answers two lookups from it. Both
 * lookups read the file again on every call and return -1 when nothing matches, which is also the
 * result when the file cannot be opened, since reading then yields no lines.
 */
#include "ulp_max.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qmtvm::test {

void PrintTo(const UlpLimit& l, std::ostream* os) {
  *os << l.exportName << " (ulp_max.txt line " << l.lineNumber << ")";
}

std::vector<UlpLimit> ReadUlpLimits(const std::string& path) {
  std::vector<UlpLimit> lines;
  std::ifstream in(path);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const size_t hash = text.find('#');
    // Cutting the comment before splitting keeps its words from counting as fields, on which the
    // choice of line shape depends.
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream fields(text);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.empty()) continue;
    UlpLimit l;
    l.lineNumber = number;
    l.exportName = f[0];
    // A field that is not a whole number leaves the line malformed.
    auto numberOf = [](const std::string& s, double* v) {
      size_t used = 0;
      try {
        *v = std::stod(s, &used);
      } catch (...) {
        return false;
      }
      // stod stops at the first character it cannot use, so "1.5x" parses as 1.5 with used at 3
      // and is rejected here.
      return used == s.size();
    };
    double a = 0, b = 0, c = 0;
    if (f.size() == 2 && numberOf(f[1], &a) && a >= 0) {
      l.maxUlp = a;
    } else if (f.size() == 4 && numberOf(f[1], &a) && numberOf(f[2], &b) &&
               numberOf(f[3], &c) && a < b && c >= 0) {
      l.defaultRange = false;
      l.lo = a;
      l.hi = b;
      l.maxUlp = c;
    }
    lines.push_back(l);
  }
  return lines;
}

double DefaultUlpLimit(const std::string& exportName, const std::string& path) {
  for (const UlpLimit& l : ReadUlpLimits(path))
    if (l.exportName == exportName && l.defaultRange) return l.maxUlp;
  return -1;
}

double LargestUlpLimit(const std::string& exportName, const std::string& path) {
  double largest = -1;
  for (const UlpLimit& l : ReadUlpLimits(path))
    if (l.exportName == exportName) largest = std::max(largest, l.maxUlp);
  return largest;
}

}  // namespace qmtvm::test
