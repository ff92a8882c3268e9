// The qmtvm tool, run as a program: exit codes and key output of a table
// of command lines, and the bits that eval prints against direct calls.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "registry.h"

// Runs the qmtvm program as a child process and checks its exit code, stdout and stderr, then
// calls the tool's own parsing, formatting and evaluation code in-process. For the command-line
// tests, arguments are spawned without a shell, output is collected through temporary files, and
// expected substrings are looked up in it. One test also calls the registered exports directly and
// looks for the same result bits and status in what eval prints. Without QMTVM_TOOL_PATH the tests
// that spawn the program skip themselves, and the in-process half is not compiled.
extern char** environ;

namespace {

// The -1 stays when the child could not be spawned or no tool path is compiled in. No row of the
// table expects it, so such a run cannot pass for a real exit code.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// Reads the whole file in one go. A file that cannot be opened gives the same empty string as an
// empty one, so callers that care must check the content, as the README test does by requiring its
// markers.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the tool with the arguments, stdout and stderr into temporary files.
ToolRun RunTool(const std::vector<std::string>& args) {
  ToolRun r;
#ifdef QMTVM_TOOL_PATH
  // mkstemp replaces the XXXXXX in place, so these must be writable arrays, not pointers to
  // literals. The completed names are used again below to read and unlink the files.
  char outPath[] = "/tmp/qmtvm_tool_test_outXXXXXX";
  char errPath[] = "/tmp/qmtvm_tool_test_errXXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  // argv borrows the characters of args, which outlive the spawn, and must end with a null
  // pointer. No shell is involved, so an argument holding a comma, a blank or nothing at all
  // reaches the tool unchanged.
  std::vector<char*> argv = {const_cast<char*>(QMTVM_TOOL_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, QMTVM_TOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // The child must have ended before its files are read, or the output could be incomplete.
    // Since it writes to files, not pipes, it cannot block on a full pipe while this process
    // waits.
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported the way shells do it: signal 11 gives 128 + 11 = 139,
    // which cannot be confused with the 0, 1 and 2 that the table expects.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  // The files are reopened by name, so reading starts at the beginning whatever offset the child
  // left on the shared descriptors. Unlinking comes last because it removes those names.
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  unlink(outPath);
  unlink(errPath);
#else
  (void)args;
#endif
  return r;
}

// Columns are padded to their widest cell: outputs are compared with runs
// of blanks squeezed to one.
std::string Squeeze(std::string s) {
  // Only neighbouring blanks are merged: newlines and tabs stay, so line structure survives. "a
  // b" becomes "a b", and blanks before a newline shrink to one but do not vanish.
  s.erase(std::unique(s.begin(), s.end(), [](char a, char b) { return a == ' ' && b == ' '; }), s.end());
  return s;
}

// Builds a label for the failure trace only. Arguments are not quoted, so the text can be
// ambiguous, and an empty list gives plain "qmtvm".
std::string Join(const std::vector<std::string>& args) {
  std::string s = "qmtvm";
  for (const std::string& a : args) s += " " + a;
  return s;
}

// One command line and what it must produce. A nonzero exitCode also demands an empty stdout and
// exactly one line on stderr, and a zero one demands an empty stderr, so a failing row should
// leave outHas empty and a succeeding row errHas. outLacks has a default so that rows can omit it.
struct ToolCase {
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> outHas;  // substrings of stdout
  std::vector<std::string> errHas;  // substrings of stderr (failures: one line)
  std::vector<std::string> outLacks = {};
};

// Exit code 1 is expected when a list filter matches nothing and when --exhaustive is asked of an
// export that cannot be swept; the other failing rows expect 2. The exhaustive counts can be
// derived: [0.5, 4] spans three binades of 2^23 floats each, plus the end point 4, so 3 * 8388608
// + 1 = 25165825. From 1 to 1.001 there are 8389 steps of 2^-23, hence 8390 floats with both ends
// counted.
const ToolCase kCases[] = {
    // list
    {{"list"}, 0, {"qmtsExp_64f_A53", "qmtsExp_32f_A11", "X87_64", "1_1"}, {}},
    {{"list", "64F"}, 0, {"qmtsExp_64f_A50", "qmtsExp_64f_A53"}, {}, {"qmtsExp_32f"}},
    {{"list", "nosuchexport"}, 1, {}, {"no export matches 'nosuchexport'"}},
    {{"list", "a", "b"}, 2, {}, {"at most one filter"}},
    // eval: decimal, hex float, raw bits, specials, statuses
    {{"eval", "qmtsExp_32f_A24", "0"}, 0, {"0 0x00000000 -> 1 0x3f800000", "status: QmtStatusOk (0)"}, {}},
    {{"eval", "qmtsExp_64f_A53", "bits:0x3ff0000000000000"},
     0, {"2.718281828459045", "0x4005bf0a8b145769"}, {}},
    {{"eval", "exp_64F_a53", "0x1p-1"}, 0, {"0x3fe0000000000000", "1.6487212707001282"}, {}},
    {{"eval", "qmtsExp_32f_A24", "1", "100"}, 0, {"100 0x42c80000 -> inf 0x7f800000", "status: QmtStatusOverflow (12)"}, {}},
    {{"eval", "qmtsExp_64f_A53", "-1000", "nan"}, 0, {"status: QmtStatusUnderflow (17)"}, {}},
    {{"eval", "qmtsExp_64f_A53", "-inf"}, 0, {"0x0000000000000000", "StatusOk"}, {}},
    // eval: bad input
    {{"eval", "qmtsExpp_64f_A53", "1"}, 2, {}, {"unknown export 'qmtsExpp_64f_A53'", "did you mean qmtsExp_64f_A53"}},
    {{"eval", "qmtsExp_64f_A53", "1x"}, 2, {}, {"cannot read value '1x'"}},
    {{"eval", "qmtsExp_64f_A53", "0x3ff0000000000000"}, 2, {}, {"bits:0x"}},
    {{"eval", "qmtsExp_32f_A24", "bits:0x3ff0000000000000"}, 2, {}, {"more than 32 bits"}},
    {{"eval", "qmtsExp_32f_A24", "bits:12"}, 2, {}, {"bits:0x<hex digits>"}},
    {{"eval", "qmtsExp_32f_A24", "1,2"}, 2, {}, {"takes real values"}},
    {{"eval", "qmtsExp_32f_A24"}, 2, {}, {"at least one value"}},
    {{"eval"}, 2, {}, {"eval needs an export"}},
    // check
    {{"check", "qmtsExp_64f_A53", "--n", "3000"},
     0, {"max ulp", "mean ulp", "correctly rounded", "worst input", "got", "want", "3000 inputs"}, {}},
    {{"check", "Exp_32f_A24", "--n", "2e3", "--range", "-1", "0x1p0", "--seed", "0x11"},
     0, {"2000 inputs in [-1, 1]", "seed 0x11", "max ulp"}, {}},
    {{"check", "qmtsLn_64fc_A53", "--n", "2000", "--range", "-2", "2"},
     0, {"against MPC", "2000 inputs with both parts in [-2, 2]", "worst input        z = ", "part)"}, {}},
    {{"eval", "qmtsLn_64fc_A53", "-1,0", "0,-0"},
     0, {"3.141592653589793", "0x400921fb54442d18", "-inf,-0", "status: QmtStatusOk (0)"}, {}},
    {{"check", "qmtsExp_32f_A24", "--range", "1", "-1"}, 2, {}, {"LO below HI"}},
    {{"check", "qmtsExp_32f_A24", "--range", "1"}, 2, {}, {"--range needs two bounds"}},
    {{"check", "qmtsExp_32f_A24", "--range", "0", "inf"}, 2, {}, {"not finite"}},
    {{"check", "qmtsExp_32f_A24", "--n", "zero"}, 2, {}, {"--n needs a positive count"}},
    {{"check", "qmtsExp_32f_A24", "--bogus"}, 2, {}, {"unknown option '--bogus'"}},
    {{"check"}, 2, {}, {"check needs an export"}},
    {{"check", "qmtsExp_64f_A5"}, 2, {}, {"did you mean qmtsExp_64f_A50"}},
    // check: the whole domain by default, named presets
    {{"check", "qmtsSin_64f_A53", "--n", "500"},
     0, {"in [-1.7976931348623157e+308, 1.7976931348623157e+308] (whole domain)"}, {}},
    {{"check", "qmtsLn_32f_A24", "--n", "500"}, 0, {"in [0, 3.4028235e+38] (whole domain)"}, {}},
    {{"check", "qmtsAsin_64f_A53", "--n", "500"}, 0, {"in [-1, 1] (whole domain)"}, {}},
    {{"check", "qmtsSin_64f_A53", "--n", "500", "--preset", "tests"}, 0, {"in [-10000, 10000] (preset tests)"}, {}},
    {{"check", "qmtsTan_32f_A24", "--n", "500", "--preset", "period"}, 0, {"(preset period)"}, {}},
    {{"check", "qmtsExp_64f_A53", "--preset", "period"}, 2, {}, {"no preset 'period'", "whole, tests, results"}},
    {{"check", "qmtsExp_64f_A53", "--preset", "tests", "--range", "0", "1"}, 2, {}, {"--range or --preset"}},
    // check --exhaustive: every float of a range (the whole 2^32 sweep takes minutes)
    {{"check", "qmtsCeil_32f", "--exhaustive", "--range", "0.5", "4", "--jobs", "2"},
     0, {"every float in [0.5, 4] (25165825 inputs)", "max ulp 0.0000", "correctly rounded 100.000 %"}, {}},
    {{"check", "qmtsSqrt_32f_A24", "--exhaustive", "--range", "1", "1.001", "--tsv"},
     0, {"# export\tinputs", "qmtsSqrt_32f_A24\tevery float in range\t1\t1.001\t8390\t"}, {}},
    {{"check", "qmtsPow_32f_A24", "--exhaustive"}, 1, {}, {"32f exports with one source"}},
    {{"check", "qmtsExp_64f_A53", "--exhaustive"}, 1, {}, {"32f exports with one source"}},
    {{"check", "qmtsExp_32f_A24", "--exhaustive", "--preset", "tests"}, 2, {}, {"--exhaustive takes every float"}},
    {{"check", "qmtsExp_32f_A24", "--exhaustive", "--jobs", "0"}, 2, {}, {"--jobs needs a thread count"}},
    // suggestions: the nearest function first
    {{"eval", "exp", "1"}, 2, {}, {"did you mean qmtsExp_32f_A11, qmtsExp_32f_A21, qmtsExp_32f_A24?"}},
    {{"eval", "sincoss_64f_a53", "1"}, 2, {}, {"did you mean qmtsSinCos_64f_A53"}},
    {{"check", "lnn_64f_a53"}, 2, {}, {"did you mean qmtsLn_64f_A53"}},
    // plot: the points, and what it does not draw
    {{"plot", "qmtsSqrt_64f_A53", "--range", "1", "4", "--n", "3", "--data"},
     0, {"1 0\n2.5 ", "\n4 0\n"}, {}},
    {{"plot", "qmtsSinCos_32f_A24", "--range", "0", "1", "--n", "2", "--data"}, 0, {"0 0 0\n1 "}, {}},
    {{"plot", "qmtsLn_64fc_A53"}, 2, {}, {"real exports with one source"}},
    {{"plot", "qmtsPow_64f_A53"}, 2, {}, {"real exports with one source"}},
    {{"plot"}, 2, {}, {"plot needs an export"}},
    // info, version, threads, help, tour
    {{"--threads", "3", "info", "qmtsExp_64f_A53"},
     0, {"topology", "baseEstimate", "threads 3", "threshold", "after one call"}, {}},
    {{"--threads", "5", "info"}, 0, {"threads 5"}, {}, {"threshold"}},
    {{"--threads", "0", "list"}, 2, {}, {"--threads needs a count of at least 1"}},
    {{"--threads"}, 2, {}, {"--threads needs a count"}},
    {{"info", "Exp_64f", "x"}, 2, {}, {"at most one export"}},
    {{"version"}, 0, {"\"a6\"", "\"Apr  4 2007\"", "108", "346", "\"qmtvma6-5.2.dll\""}, {}},
    {{"version", "x"}, 2, {}, {"takes no arguments"}},
    {{"help"}, 0, {"usage: qmtvm", "bits:0x3f800000", "qmtvm COMMAND --help"}, {}},
    {{"help", "check"}, 0, {"usage: qmtvm [--threads N] check EXPORT", "--exhaustive"}, {}},
    {{"help", "frobnicate"}, 2, {}, {"unknown command 'frobnicate'"}},
    {{"eval", "qmtsExp_64f_A53", "1", "--help"}, 0, {"usage: qmtvm [--threads N] eval EXPORT VALUE..."}, {}},
    {{"--help"}, 0, {"usage: qmtvm"}, {}},
    {{"frobnicate"}, 2, {}, {"unknown command 'frobnicate'"}},
    {{"--bogus"}, 2, {}, {"unknown option '--bogus'"}},
    {{}, 0, {"qmtsExp_64f_A53", "QmtStatusOverflow (12)", "QmtStatusUnderflow (17)", "max ulp"}, {}},
};

// The checks are EXPECT, not ASSERT, so one failing row does not hide the later ones. The skip
// returns at run time only: the rest of the body is still compiled without a tool path, which is
// why RunTool has a variant for that build.
TEST(Tool, CommandLines) {
#ifndef QMTVM_TOOL_PATH
  GTEST_SKIP() << "the qmtvm tool is not built";
#endif
  for (const ToolCase& c : kCases) {
    SCOPED_TRACE(Join(c.args));
    const ToolRun r = RunTool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string out = Squeeze(r.out);
    // Both forms are needed. "0 0x00000000 -> 1 0x3f800000" should match whatever the column
    // padding, while the expected text with several blanks after "worst input" can only be found
    // in the raw output.
    for (const std::string& s : c.outHas)  // as printed, or with blanks squeezed
      EXPECT_TRUE(r.out.find(s) != std::string::npos || out.find(s) != std::string::npos) << s << "\n" << r.out;
    // The search is in the squeezed text alone, so a string given here must not contain two blanks
    // in a row: it could never be found and the check would pass without testing anything.
    for (const std::string& s : c.outLacks) EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << r.out;
    for (const std::string& s : c.errHas) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    if (c.exitCode != 0) {
      // A failure is one line on stderr and nothing on stdout.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// valgrind runs x87 code in double precision: no in-process x87 call there.
bool UnderValgrind() {
  // valgrind loads its helper libraries into the process through LD_PRELOAD, so their names show
  // up there. An unset variable gives a null pointer, which must be tested before strstr and means
  // no valgrind.
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && (std::strstr(preload, "vgpreload") || std::strstr(preload, "valgrind"));
}

// For every export: the result bits and the status that eval prints are
// those of a direct call on the same inputs (given as raw bits).
// Every command answers --help (and -h) with its own usage, never by
// taking it for an argument.
TEST(Tool, EveryCommandHasHelp) {
#ifndef QMTVM_TOOL_PATH
  GTEST_SKIP() << "the qmtvm tool is not built";
#endif
  for (const char* command : {"list", "eval", "check", "plot", "info", "version", "help"}) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(command) + " " + flag);
      const ToolRun r = RunTool({command, flag});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      // rfind with position 0 can match only at the very start, so a result of 0 means that stdout
      // begins with this usage line and not merely that it contains it.
      EXPECT_EQ(r.out.rfind(std::string("usage: qmtvm [--threads N] ") + command, 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
}

// The README's list of functions and types is the export table's.
TEST(Tool, ReadmeListsTheExportTable) {
#ifndef QMTVM_TOOL_PATH
  GTEST_SKIP() << "the qmtvm tool is not built";
#endif
  const ToolRun r = RunTool({"list", "--markdown"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string readme = ReadFile(std::string(QMTVM_SOURCE_DIR) + "/README.md");
  // The opening marker includes its newline and the closing one starts a line of its own, so the
  // text between them is the list with its final newline, byte for byte what the command prints.
  const std::string begin = "<!-- exports: qmtvm list --markdown -->\n", end = "<!-- end of exports -->";
  const size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), r.out)
      << "README.md lists other exports than the table: run bash tools/readme.sh";
}

// Feeds the same bit patterns to a direct call and to the eval command, then searches the printed
// output for the direct call's result bits and status. Passing raw bits keeps decimal parsing and
// rounding out of the comparison. A new shape or element type has to be handled both in the
// argument list and in the buffers.
TEST(Tool, EvalPrintsTheExportsResults) {
#ifndef QMTVM_TOOL_PATH
  GTEST_SKIP() << "the qmtvm tool is not built";
#endif
  if (UnderValgrind()) GTEST_SKIP() << "x87 results differ under valgrind";
  const double inputs[] = {0.5, -1.75, 3.0, 1e-3};
  constexpr int kN = 4;
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    SCOPED_TRACE(e.name);
    const bool single = e.single();
    const int parts = e.complex() ? 2 : 1;
    const size_t w = single ? 4 : 8;
    // Component k of the sources is inputs[k % 4] (the second source and
    // the exponent shifted by one), as bits of the format.
    auto bitsOf = [&](double x) -> uint64_t {
      // Starting from zero matters because a float fills only four of the eight bytes. On a
      // little-endian machine these are the low ones, so 0.5 as a float gives 0x3f000000 with
      // nothing above it.
      uint64_t b = 0;
      if (single) {
        const float f = static_cast<float>(x);
        std::memcpy(&b, &f, 4);
      } else {
        std::memcpy(&b, &x, 8);
      }
      return b;
    };
    // Builds one command-line value, with the two parts of a complex one joined by a comma. For a
    // 32-bit complex export, text(0) is "bits:0x3f000000,bits:0xbfe00000", that is 0.5 and -1.75.
    // The index wraps, so text(3) pairs 1e-3 with 0.5.
    auto text = [&](size_t first) {
      std::string s;
      for (int p = 0; p < parts; ++p) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "bits:0x%" PRIx64, bitsOf(inputs[(first + p) % 4]));
        s += (p ? "," : "") + std::string(buf);
      }
      return s;
    };
    // scalar has room for the largest element, two doubles or 16 bytes. The other buffers are
    // allocated and zeroed for each export, whether or not its shape uses them.
    std::vector<unsigned char> s1(kN * e.elementSize()), s2(kN * e.elementSize()),
        d1(kN * e.elementSize()), d2(kN * e.elementSize()), scalar(16);
    // Writes the value that text() spells for the same first index, and the two must stay in step
    // or the tool and the direct call would see different inputs. Part 1 of element 2 of a 64-bit
    // complex array lands at byte (2 * 2 + 1) * 8 = 40.
    auto fill = [&](std::vector<unsigned char>& buf, size_t element, size_t first) {
      for (int p = 0; p < parts; ++p) {
        const uint64_t b = bitsOf(inputs[(first + p) % 4]);
        std::memcpy(buf.data() + (element * parts + p) * w, &b, w);
      }
    };
    std::vector<std::string> args = {"eval", e.name};
    // The shared exponent is the first value after the export's name, so it has to be pushed
    // before the loop adds the elements.
    if (e.shape == qmtvm::Shape::S2_1_1) {
      args.push_back(text(1));
      fill(scalar, 0, 1);
    }
    for (size_t i = 0; i < kN; ++i) {
      args.push_back(text(i));
      fill(s1, i, i);
      // Two-source values alternate on the command line, a0 b0 a1 b1, while the direct call takes
      // them as two separate arrays.
      if (e.sources() == 2) {
        args.push_back(text(i + 1));
        fill(s2, i, i + 1);
      }
    }
    const int32_t status = qmtvm::Call(e, s1.data(), s2.data(), d1.data(), d2.data(), scalar.data(), kN);
    const ToolRun r = RunTool(args);
    // Zero is expected even when the export reports an error status: eval prints that status and
    // still succeeds, as the overflow and underflow rows of the table show.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int d = 0; d < e.destinations(); ++d) {
      const std::vector<unsigned char>& dst = d ? d2 : d1;
      for (size_t i = 0; i < kN; ++i) {
        std::string hex;
        for (int p = 0; p < parts; ++p) {
          uint64_t b = 0;
          std::memcpy(&b, dst.data() + (i * parts + p) * w, w);
          char buf[40];
          // The fixed width keeps leading zeros, so a float +0 is searched as 0x00000000 and not
          // as 0x0, which would also match the start of many other values.
          std::snprintf(buf, sizeof buf, single ? "0x%08" PRIx64 : "0x%016" PRIx64, b);
          hex += (p ? "," : "") + std::string(buf);
        }
        EXPECT_NE(r.out.find(hex), std::string::npos) << "element " << i << " dst" << d + 1 << ": "
                                                       << hex << "\n" << r.out;
      }
    }
    const std::string statusLine =
        "status: " + std::string(qmtvm::StatusName(status)) + " (" + std::to_string(status) + ")";
    EXPECT_NE(r.out.find(statusLine), std::string::npos) << statusLine << "\n" << r.out;
  }
}

}  // namespace

// ---- the tool's own pieces, in-process -------------------------------------
#ifdef QMTVM_TOOL_PATH
#include "commands.h"
#include "values.h"

namespace {

using qmtvm::tool::ParseComponent;

// single selects 32-bit or 64-bit parsing. For a 32-bit case the expected pattern sits in the low
// half of bits, and for a rejected text bits is not compared.
struct ParseCase {
  const char* text;
  bool single;
  bool ok;
  uint64_t bits;  // when ok
};

// The ties are exact halves. 16777217 is 2^24 + 1, midway between the floats 2^24 and 2^24 + 2,
// and goes to the even 0x4b800000; 16777219 lies midway between 0x4b800001 and 0x4b800002 and goes
// up to the even one. The width of a bits: value is judged by magnitude, not digit count: sixteen
// digits with leading zeros fit a float, but 0x1ffffffff needs 33 bits and is refused.
const ParseCase kParseCases[] = {
    {"1", true, true, 0x3f800000},
    {"-2.5", false, true, 0xc004000000000000},
    {"0.1", true, true, 0x3dcccccd},               // rounded once, to float
    {"0.1", false, true, 0x3fb999999999999a},
    {"16777217", true, true, 0x4b800000},          // tie: to even
    {"16777219", true, true, 0x4b800002},
    {"0x1.8p3", false, true, 0x4028000000000000},  // 12
    {"-0x1p-1074", false, true, 0x8000000000000001},
    {"0x1.000001p0", true, true, 0x3f800000},      // tie below: to even
    {"0x1.0000011p0", true, true, 0x3f800001},
    {"1e-50", true, true, 0x00000000},             // underflows to +0
    {"1e39", true, true, 0x7f800000},              // overflows to +inf
    {"-0", true, true, 0x80000000},
    {"inf", true, true, 0x7f800000},
    {"-Infinity", false, true, 0xfff0000000000000},
    {"NaN", true, true, 0x7fc00000},
    {"bits:0x7f800001", true, true, 0x7f800001},   // a signaling NaN, unchanged
    {"BITS:0X3FF0000000000000", false, true, 0x3ff0000000000000},
    {"bits:0x000000003f800000", true, true, 0x3f800000},  // leading zeros are fine
    {"bits:0x1ffffffff", true, false, 0},
    {"bits:3f800000", true, false, 0},
    {"bits:0x", true, false, 0},
    {"bits:0x12g", false, false, 0},
    {"0x3f800000", true, false, 0},                // hex without exponent: not bits
    {"1x", false, false, 0},
    {"", false, false, 0},
    {"1,5", false, false, 0},
    {"--1", false, false, 0},
};

TEST(ToolValues, Parse) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(std::string(c.text) + (c.single ? " as 32f" : " as 64f"));
    uint64_t bits = 0;
    std::string why;
    EXPECT_EQ(ParseComponent(c.text, c.single, &bits, &why), c.ok) << why;
    if (c.ok) {
      // Comparing integers tells -0 from +0 and lets NaN patterns be checked, which floating-point
      // equality cannot do.
      EXPECT_EQ(bits, c.bits);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// Decimal text is the shortest that reads back to the same bits.
TEST(ToolValues, DecimalRoundTrips) {
  // These include the ends of the range, where formatting is most delicate: the smallest
  // subnormal, the smallest normal and the largest finite value, besides neighbours of 1 and the
  // inexact 0.1.
  const uint64_t singles[] = {0x3dcccccd, 0x00000001, 0x7f7fffff, 0x3f800001, 0xbf000000, 0x00800000};
  const uint64_t doubles[] = {0x3fb999999999999a, 0x0000000000000001, 0x7fefffffffffffff,
                              0x3ff0000000000001, 0x4005bf0a8b145769};
  for (uint64_t b : singles) {
    uint64_t back = 0;
    std::string why;
    ASSERT_TRUE(ParseComponent(qmtvm::tool::Decimal(b, true), true, &back, &why));
    EXPECT_EQ(back, b) << qmtvm::tool::Decimal(b, true);
  }
  for (uint64_t b : doubles) {
    uint64_t back = 0;
    std::string why;
    ASSERT_TRUE(ParseComponent(qmtvm::tool::Decimal(b, false), false, &back, &why));
    EXPECT_EQ(back, b) << qmtvm::tool::Decimal(b, false);
  }
  // The round trips alone would also accept longer text such as 0.100000001; this line is what
  // pins the shortest form.
  EXPECT_EQ(qmtvm::tool::Decimal(0x3dcccccd, true), "0.1");
  EXPECT_EQ(qmtvm::tool::Decimal(0x7f800000, true), "inf");
  EXPECT_EQ(qmtvm::tool::HexBits(0x1, true), "0x00000001");
  EXPECT_EQ(qmtvm::tool::HexBits(0x1, false), "0x0000000000000001");
}

// Stand-ins for the shapes that have no export yet: eval must lay out and
// print every shape and element type.
QmtStatus Add64(const double* a, const double* b, double* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = a[i] + b[i];
  return QmtStatusOk;
}
QmtStatus Scale32(const float* s, float e, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = s[i] * e;
  // The results are written even when the status is an error, so eval must show both. With
  // exponent -2 the inputs 1.5 and 3 give -3 and -6 along with the domain status.
  return e < 0 ? QmtStatusDomain : QmtStatusOk;
}
QmtStatus Twice64(const double* s, double* d1, double* d2, int32_t n) {
  // The two outputs differ in sign and size, so swapping or repeating a destination shows up: 1.5
  // gives 1.5 and -3. The same function serves the two-output shape and the split shape.
  for (int32_t i = 0; i < n; ++i) d1[i] = s[i], d2[i] = -2 * s[i];
  return QmtStatusOk;
}
QmtStatus Swap64fc(const qmt64fc* s, qmt64fc* d, int32_t n) {
  // Exchanging the parts reveals a wrong order of re and im on input or output: 1,2 must come back
  // as 2,1.
  for (int32_t i = 0; i < n; ++i) d[i] = {s[i].im, s[i].re};
  return QmtStatusOk;
}
// A true complex product, so both parts of the exponent have to arrive. With the exponent 0,1,
// which is i, the input 1,2 gives -2,1 and 3,-4 gives 4,3. The overflow status is returned
// regardless of the values.
QmtStatus Times32fc(const qmt32fc* s, qmt32fc e, qmt32fc* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    d[i] = {s[i].re * e.re - s[i].im * e.im, s[i].re * e.im + s[i].im * e.re};
  return QmtStatusOverflow;
}

// Wraps a function as an export record without registering it. The cast drops the signature, so
// the compiler no longer checks that type and shape describe f; a mismatch would lead to a call
// through the wrong function type, which is undefined behaviour.
template <class F>
qmtvm::ExportInfo Fake(const char* name, qmtvm::Type type, const char* typeName, qmtvm::Shape shape, F f) {
  return {name, "Fake", type, typeName, "A53", shape, 0, "NONE", reinterpret_cast<void (*)()>(f)};
}

struct ShapeCase {
  qmtvm::ExportInfo e;
  std::vector<std::string> values;
  std::vector<std::string> outHas;
};

// Calls EvalAndPrint in-process because these records are not in the export table, so no command
// line could name them.
TEST(ToolEval, EveryShapeAndType) {
  using qmtvm::Shape;
  using qmtvm::Type;
  const ShapeCase cases[] = {
      {Fake("add64", Type::F64, "64f", Shape::S2_1, Add64), {"1", "2", "0x1p-2", "bits:0x3ff0000000000000"},
       {"2 elements", "3 0x4008000000000000", "1.25 0x3ff4000000000000", "StatusOk (0)"}},
      {Fake("scale32", Type::F32, "32f", Shape::S2_1_1, Scale32), {"-2", "1.5", "3"},
       {"exponent -2 0xc0000000", "-3 0xc0400000", "-6 0xc0c00000", "StatusDomain (19)"}},
      {Fake("twice64", Type::F64, "64f", Shape::S1_2, Twice64), {"1.5"},
       {"dst1", "dst2", "1.5 0x3ff8000000000000 -> 1.5 0x3ff8000000000000 -3 0xc008000000000000"}},
      {Fake("split64", Type::F64, "64f", Shape::Split, Twice64), {"2"}, {"int", "frac", "-4"}},
      {Fake("swap64fc", Type::C64, "64fc", Shape::S1_1, Swap64fc), {"1,bits:0x4000000000000000"},
       {"1,2 0x3ff0000000000000,0x4000000000000000 -> 2,1 0x4000000000000000,0x3ff0000000000000"}},
      {Fake("times32fc", Type::C32, "32fc", Shape::S2_1_1, Times32fc), {"0,1", "1,2", "3,-4"},
       {"exponent 0,1 0x00000000,0x3f800000", "-> -2,1 0xc0000000,0x3f800000", "-> 4,3 0x40800000,0x40400000", "StatusOverflow (12)"}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.e.name);
    // Each capture must be closed by GetCapturedStdout before the next one starts, so nothing
    // between the two may leave the loop early.
    testing::internal::CaptureStdout();
    qmtvm::tool::EvalAndPrint(c.e, c.values, "");
    const std::string out = Squeeze(testing::internal::GetCapturedStdout());
    for (const std::string& s : c.outHas) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
  }
}

// EXPECT_EXIT runs each statement in a child process, since EvalAndPrint ends the process with
// code 2 on these inputs, and matches the last argument against the child's stderr. Three values
// cannot form pairs, a lone value leaves an exponent with no elements, and a complex value needs
// exactly two parts. In "1,x" only the unreadable part is quoted.
TEST(ToolEvalDeathTest, ValuesThatDoNotFitTheShape) {
  using qmtvm::Shape;
  using qmtvm::Type;
  const qmtvm::ExportInfo add = Fake("add64", Type::F64, "64f", Shape::S2_1, Add64);
  const qmtvm::ExportInfo scale = Fake("scale32", Type::F32, "32f", Shape::S2_1_1, Scale32);
  const qmtvm::ExportInfo swap = Fake("swap64fc", Type::C64, "64fc", Shape::S1_1, Swap64fc);
  EXPECT_EXIT(qmtvm::tool::EvalAndPrint(add, {"1", "2", "3"}, ""), testing::ExitedWithCode(2), "in pairs");
  EXPECT_EXIT(qmtvm::tool::EvalAndPrint(scale, {"2"}, ""), testing::ExitedWithCode(2), "an exponent and");
  EXPECT_EXIT(qmtvm::tool::EvalAndPrint(swap, {"1"}, ""), testing::ExitedWithCode(2), "re,im");
  EXPECT_EXIT(qmtvm::tool::EvalAndPrint(swap, {"1,2,3"}, ""), testing::ExitedWithCode(2), "re,im");
  EXPECT_EXIT(qmtvm::tool::EvalAndPrint(swap, {"1,x"}, ""), testing::ExitedWithCode(2), "cannot read value 'x'");
}

}  // namespace
#endif
