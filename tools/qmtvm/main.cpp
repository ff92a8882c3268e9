// qmtvm: the command-line face of the library. It lists the exports, calls
// one on values given on the command line, checks one against MPFR and
// shows what the parallel dispatch knows. Usage in PrintUsage below.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "qmtcore.h"

namespace qmtvm::tool {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: qmtvm [--threads N] [COMMAND [ARGS]]\n"
      "\n"
      "commands:\n"
      "  list [FILTER]            every export: name, function, type, class, shape,\n"
      "                           FunctionId and guard; FILTER keeps the names that\n"
      "                           contain it (any case)\n"
      "  eval EXPORT VALUE...     call EXPORT once on the values; print each input and\n"
      "                           result in decimal and in hex bits, then the status\n"
      "  check EXPORT [--n N] [--range LO HI] [--seed S]\n"
      "                           ulp error against MPFR over N random inputs\n"
      "                           (default 100000) in [LO, HI] (default: the\n"
      "                           function's whole range): max, mean, worst input,\n"
      "                           share correctly rounded\n"
      "  info [EXPORT]            topology found, thread count, baseEstimate; with\n"
      "                           EXPORT, its cached parallel threshold (computed by\n"
      "                           one call on a tiny array)\n"
      "  version                  the library's version record\n"
      "  help, --help             this text\n"
      "  (none)                   a short tour\n"
      "\n"
      "options:\n"
      "  --threads N              set the core module's thread count (N >= 1) first\n"
      "\n"
      "values:\n"
      "  decimal (1.5, -2e-3), hex float (0x1.8p3; the p exponent is required),\n"
      "  inf, -inf, nan, or the raw bits of the export's format: bits:0x3f800000\n"
      "  for a 32f export, bits:0x3ff0000000000000 for a 64f one. Decimal and hex\n"
      "  text is rounded correctly to the export's format.\n"
      "  Complex exports: re,im per element (1.5,-2; bits:0x...,0).\n"
      "  Two-source exports (shape 2_1: Pow, Div, Atan2, Hypot): values in pairs,\n"
      "  a1 b1 a2 b2 ...\n"
      "  Exponent exports (shape 2_1_1: Powx): the first value is the exponent,\n"
      "  the sources follow: qmtvm eval qmtsPowx_64f_A53 2 1.5 3\n"
      "  EXPORT may leave out the qmts prefix and ignores case: exp_64f_a53.\n"
      "\n"
      "exit status: 0 done, 1 failure, 2 usage error\n",
      out);
}

}  // namespace qmtvm::tool

int main(int argc, char** argv) {
  using namespace qmtvm::tool;
  Args args(argv + 1, argv + argc);
  size_t i = 0;
  // Global options come before the command.
  for (; i < args.size() && args[i].compare(0, 1, "-") == 0; ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (a == "--threads") {
      if (i + 1 >= args.size()) UsageError("--threads needs a count");
      const std::string& v = args[++i];
      char* end = nullptr;
      errno = 0;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || errno != 0 || n < 1 || n > 2147483647)
        UsageError("--threads needs a count of at least 1, not '" + v + "'");
      qmtcoreSetNumThreads(static_cast<int32_t>(n));
      continue;
    }
    UsageError("unknown option '" + a + "'");
  }
  if (i == args.size()) return Tour();
  const std::string command = args[i];
  const Args rest(args.begin() + static_cast<long>(i) + 1, args.end());
  if (command == "list") return List(rest);
  if (command == "eval") return Eval(rest);
  if (command == "check") return Check(rest);
  if (command == "info") return Info(rest);
  if (command == "version") return Version(rest);
  if (command == "help") {
    PrintUsage(stdout);
    return 0;
  }
  UsageError("unknown command '" + command + "' (list, eval, check, info, version, help)");
}
