// qmtvm with no arguments: a short tour of the library.
#include "commands.h"
#include "qmtcore.h"

namespace qmtvm::tool {

// Each section looks up its export first and is left out when the lookup gives null, so the tour
// still runs without it.
int Tour() {
  const QmtLibraryVersion* v = qmtvmGetLibVersion();
  std::printf("qmtvm: element-wise vector math over float, double and complex arrays\n");
  std::printf("library %s %s (build %d.%d, %s), %zu exports, %d threads\n\n", v->libraryName,
              v->versionText, v->buildMajor, v->buildMinor, v->buildDate, Exports().size(),
              qmtcoreGetNumThreads());

  if (const ExportInfo* e = FindExport("qmtsExp_64f_A53")) {
    std::printf("One call computes every element and returns one status. Here e^710\n"
                "overflows: its element is +inf and the call returns the overflow code.\n");
    // The largest double is about e^709.78, so of these inputs only 710 overflows.
    EvalAndPrint(*e, {"0", "1", "-2.5", "0x1p-30", "710"}, "  ");
    std::printf("\n");
  }
  if (const ExportInfo* e = FindExport("qmtsExp_32f_A24")) {
    std::printf("In single precision, e^-104 is below the smallest subnormal: +0 and\n"
                "the underflow code. A NaN stays a NaN and is not reported; the fourth\n"
                "value is given as raw bits, the largest float below the overflow bound.\n");
    // The smallest subnormal float, 2^-149, is about e^-103.28, and half of it about e^-103.97.
    // e^-104 lies below that half, so it rounds to zero and not up to the subnormal.
    EvalAndPrint(*e, {"1", "-1", "nan", "bits:0x42b17217", "-104"}, "  ");
    std::printf("\n");
  }
  // Looked up again because the earlier e ended with its own if statement.
  if (const ExportInfo* e = FindExport("qmtsExp_64f_A53")) {
    CheckRequest request;
    request.count = 20000;
    request.preset = "results";
    std::printf("Accuracy against MPFR on random inputs whose results are finite and nonzero:\n");
    // A false result is taken to mean a build without MPFR: it prints a note and the tour still
    // returns 0.
    if (!CheckAndPrint(*e, request, "  ")) std::printf("  (not in this build: it has no MPFR)\n");
    std::printf("\n");
  }
  std::printf("More: qmtvm list [FILTER] | eval EXPORT VALUE... | check EXPORT | plot EXPORT\n"
              "      | info [EXPORT] | version | help [COMMAND]\n");
  return 0;
}

}  // namespace qmtvm::tool
