// The commands of the qmtvm tool. Each takes the arguments after its name
// and returns the exit status; a usage error ends the process with status 2
// and a one-line message on stderr, any other failure with status 1.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "registry.h"

namespace qmtvm::tool {

using Args = std::vector<std::string>;

[[noreturn]] void UsageError(const std::string& message);
[[noreturn]] void Failure(const std::string& message);

// The export of that name (in any case; the qmts prefix may be left out);
// an unknown name is a usage error that lists the nearest export names.
const ExportInfo& ResolveExport(const std::string& name);

int List(const Args& args);
int Eval(const Args& args);
int Check(const Args& args);
int Plot(const Args& args);
int Info(const Args& args);
int Version(const Args& args);
int Tour();
void PrintUsage(std::FILE* out);

// Pieces shared by the commands and the tour.

// Rows of cells printed in left-aligned columns two blanks apart.
class Table {
 public:
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void print(std::FILE* out, const char* indent) const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

// Calls e once on the parsed values and prints the inputs, the results
// and the returned status; a value that does not parse is a usage error.
// Returns the export's status.
int32_t EvalAndPrint(const ExportInfo& e, const Args& values, const char* indent);

struct CheckRequest {
  uint64_t count = 100000;
  double lo = 0, hi = 0;  // lo == hi: the preset's range
  std::string preset;     // empty: the whole domain
  uint64_t seed = 0x5EED;
  int jobs = 1;           // threads of an exhaustive sweep
  bool tsv = false;       // one tab-separated line instead of the summary
};
// The range of a named check preset (whole, tests, ...); a usage error for
// a name the export does not have.
void PresetRangeOf(const ExportInfo& e, const std::string& preset, double* lo, double* hi);
// Runs the MPFR check and prints its summary; false if e has no reference
// (or the build has no MPFR).
bool CheckAndPrint(const ExportInfo& e, const CheckRequest& request, const char* indent);

}  // namespace qmtvm::tool
