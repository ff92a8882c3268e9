// qmtvm: the command-line face of the library. It lists the exports, calls
// one on values given on the command line, checks one against MPFR and
// shows what the parallel dispatch knows. Usage in PrintUsage below.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "qmtcore.h"

namespace qmtvm::tool {

namespace {

// One row per command: its synopsis and what it does. "qmtvm help" lists
// them all; "qmtvm COMMAND --help" (or "qmtvm help COMMAND") prints one.
struct CommandHelp {
  // FindCommand compares it exactly, case included. The dispatch at the end of main spells the
  // same names again, so renaming a command means changing both.
  const char* name;
  // Printed straight after "usage: qmtvm [--threads N] ", so it starts with the command's own
  // name. Continuation lines carry their own indentation, because neither printer adds any.
  const char* synopsis;
  // Must end with a newline: PrintCommandHelp adds none after it.
  const char* text;
};

// Row order is the order of the usage text and of the names in error messages. A new row also
// needs its own branch in main, since a known command that no branch takes ends up in Version.
const CommandHelp kCommands[] = {
    {"list", "list [FILTER | --markdown]",
     "every export: name, function, type, class, shape, FunctionId and guard;\n"
     "FILTER keeps the names that contain it (any case); --markdown prints one\n"
     "row per function with its classes for each type (the README's list)\n"},
    {"eval", "eval EXPORT VALUE...",
     "call EXPORT once on the values; print each input and result in decimal\n"
     "and in hex bits, then the status (the header's name and its value)\n"},
    {"check", "check EXPORT|--all [--n N] [--range LO HI | --preset NAME] [--seed S]\n"
              "      check EXPORT|--all --exhaustive [--range LO HI] [--jobs J]\n"
              "      (either form: --tsv for one tab-separated line per export)",
     "ulp error against MPFR (MPC for complex exports): max, mean, worst input,\n"
     "share correctly rounded.\n"
     "  --n N          random inputs (default 100000)\n"
     "  --range LO HI  inputs in [LO, HI] (complex: both parts)\n"
     "  --preset NAME  a named range; the default is whole: every finite value\n"
     "                 of the type, or the part of the line where the function\n"
     "                 is defined (Ln, Sqrt: from 0; Asin, Atanh: [-1, 1]...);\n"
     "                 tests: the range the accuracy tests sample; an unknown\n"
     "                 name lists the export's presets\n"
     "  --exhaustive   every one of the 2^32 float inputs (NaNs, infinities and\n"
     "                 zeros included) of a 32f export with one source (one or\n"
     "                 two results), or every float of --range; the oracle is\n"
     "                 glibc in double rounded to float, MPFR where that double\n"
     "                 lies within 1e-3 ulp of a rounding point; a few minutes\n"
     "  --jobs J       threads of the sweep (default: every processor the\n"
     "                 process may use)\n"
     "  --all          every export that has a reference (with --exhaustive:\n"
     "                 every export the sweep covers)\n"
     "needs MPFR: a build with QMTVM_WITH_MPFR=OFF has no check\n"},
    {"plot", "plot EXPORT [--range LO HI | --preset NAME] [--n N] [--out FILE.png | --data]",
     "the ulp error of a real export with one source across a range, as a PNG\n"
     "drawn by gnuplot (apt-get install gnuplot-nox); --data prints the points\n"
     "(x, then the error of each result) instead. N inputs (default 20000)\n"
     "evenly spaced in value over the preset's range (default: tests, the\n"
     "range the accuracy tests sample); FILE defaults to EXPORT.png.\n"
     "needs MPFR: a build with QMTVM_WITH_MPFR=OFF has no plot\n"},
    {"info", "info [EXPORT]",
     "topology found, thread count, baseEstimate; with EXPORT, its cached\n"
     "parallel threshold (computed by one call on a tiny array)\n"},
    {"version", "version", "the library's version record\n"},
    {"help", "help [COMMAND]", "this text, or one command's\n"},
};

// The result points into the static table, so it stays valid for the whole run. An unknown name
// gives null, which callers must test before use.
const CommandHelp* FindCommand(const std::string& name) {
  for (const CommandHelp& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// The synopsis and text are passed as %s arguments, so a percent sign in the table prints as
// itself.
void PrintCommandHelp(const CommandHelp& c, std::FILE* out) {
  std::fprintf(out, "usage: qmtvm [--threads N] %s\n\n%s", c.synopsis, c.text);
}

// The separator depends on whether anything has been written yet, which gives "list, eval, check,
// ..." with no comma at either end.
std::string CommandNames() {
  std::string s;
  for (const CommandHelp& c : kCommands) s += std::string(s.empty() ? "" : ", ") + c.name;
  return s;
}

}  // namespace

// Builds the command list from kCommands, so a new row appears here by itself. The value and
// option notes below the list are plain text and have to be kept in step by hand.
void PrintUsage(std::FILE* out) {
  std::fputs("usage: qmtvm [--threads N] [COMMAND [ARGS]]\n\ncommands:\n", out);
  for (const CommandHelp& c : kCommands) std::fprintf(out, "  %s\n", c.synopsis);
  std::fputs(
      "  (none)                   a short tour\n"
      "qmtvm COMMAND --help says more about one command.\n"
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
  // Drops the program name, so args[0] is the first word the user typed.
  Args args(argv + 1, argv + argc);
  // After the loop, i is the index of the command, or args.size() when there is none. An empty
  // argument does not start with '-', so it ends the loop and is then refused as an unknown
  // command.
  size_t i = 0;
  // Global options come before the command.
  for (; i < args.size() && args[i].compare(0, 1, "-") == 0; ++i) {
    const std::string& a = args[i];
    // Acts as soon as it is met: options to its left have already taken effect and whatever
    // follows is not looked at.
    if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    // Applied on the spot, so when the option is repeated the last count holds.
    if (a == "--threads") {
      if (i + 1 >= args.size()) UsageError("--threads needs a count");
      // Steps onto the value, and the loop's own increment then moves past it. A value such as -3
      // is therefore read as a count and refused by the range test, not taken for an option.
      const std::string& v = args[++i];
      char* end = nullptr;
      // strtol sets errno on overflow but does not clear it on success, so a stale value would
      // reject a good count.
      errno = 0;
      // Base 10 stops at the first character that is not a digit: "4k" leaves end at 'k' and "0x8"
      // leaves it at 'x', and both fail the test for the end of the text.
      const long n = std::strtol(v.c_str(), &end, 10);
      // The upper bound is the largest int32_t, which keeps the cast below exact. With a 64-bit
      // long, 3000000000 parses without error and only this bound stops it.
      if (v.empty() || *end != '\0' || errno != 0 || n < 1 || n > 2147483647)
        UsageError("--threads needs a count of at least 1, not '" + v + "'");
      qmtcoreSetNumThreads(static_cast<int32_t>(n));
      continue;
    }
    UsageError("unknown option '" + a + "'");
  }
  // Also reached with options alone: "qmtvm --threads 4" runs the tour on four threads.
  if (i == args.size()) return Tour();
  const std::string command = args[i];
  // May be empty. The cast matches the signed offset that iterator arithmetic takes.
  const Args rest(args.begin() + static_cast<long>(i) + 1, args.end());
  // Handled ahead of the --help scan below, which would otherwise answer "help list --help" with
  // the help row instead of a usage error.
  if (command == "help") {
    if (rest.empty()) {
      PrintUsage(stdout);
      return 0;
    }
    if (rest.size() > 1) UsageError("help takes at most one command");
    // "help --help" is turned into a lookup of the help row, so it prints that row's text instead
    // of an unknown command.
    const CommandHelp* c = FindCommand(rest[0] == "--help" || rest[0] == "-h" ? "help" : rest[0]);
    // The next line dereferences c, so this relies on UsageError not returning.
    if (!c) UsageError("unknown command '" + rest[0] + "' (" + CommandNames() + ")");
    PrintCommandHelp(*c, stdout);
    return 0;
  }
  // Looked up before the --help scan, so an unknown command followed by --help is still a usage
  // error.
  const CommandHelp* c = FindCommand(command);
  if (!c) UsageError("unknown command '" + command + "' (" + CommandNames() + ")");
  // --help anywhere among a command's arguments prints its help (a value
  // never reads as --help).
  for (const std::string& a : rest)
    if (a == "--help" || a == "-h") {
      // Done before the command parses anything, so help prints even when the other arguments are
      // malformed.
      PrintCommandHelp(*c, stdout);
      return 0;
    }
  // From here the name is known to be in kCommands and is not "help", so "version" is the one left
  // for the final return.
  if (command == "list") return List(rest);
  if (command == "eval") return Eval(rest);
  if (command == "check") return Check(rest);
  if (command == "plot") return Plot(rest);
  if (command == "info") return Info(rest);
  return Version(rest);
}
