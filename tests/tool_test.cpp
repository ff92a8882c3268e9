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
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "registry.h"

extern char** environ;

namespace {

struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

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
  char outPath[] = "/tmp/qmtvm_tool_test_outXXXXXX";
  char errPath[] = "/tmp/qmtvm_tool_test_errXXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(QMTVM_TOOL_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, QMTVM_TOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  unlink(outPath);
  unlink(errPath);
#else
  (void)args;
#endif
  return r;
}

std::string Join(const std::vector<std::string>& args) {
  std::string s = "qmtvm";
  for (const std::string& a : args) s += " " + a;
  return s;
}

struct ToolCase {
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> outHas;  // substrings of stdout
  std::vector<std::string> errHas;  // substrings of stderr (failures: one line)
  std::vector<std::string> outLacks = {};
};

const ToolCase kCases[] = {
    // list
    {{"list"}, 0, {"qmtsExp_64f_A53", "qmtsExp_32f_A11", "X87_64", "1_1"}, {}},
    {{"list", "64F"}, 0, {"qmtsExp_64f_A50", "qmtsExp_64f_A53"}, {}, {"qmtsExp_32f"}},
    {{"list", "nosuchexport"}, 1, {}, {"no export matches 'nosuchexport'"}},
    {{"list", "a", "b"}, 2, {}, {"at most one filter"}},
    // eval: decimal, hex float, raw bits, specials, statuses
    {{"eval", "qmtsExp_32f_A24", "0"}, 0, {" 1 ", "0x3f800000", "status: StatusOk (0)"}, {}},
    {{"eval", "qmtsExp_64f_A53", "bits:0x3ff0000000000000"},
     0, {"2.718281828459045", "0x4005bf0a8b145769"}, {}},
    {{"eval", "Exp_64f_A53", "0x1p-1"}, 0, {"0x3fe0000000000000", "1.6487212707001282"}, {}},
    {{"eval", "qmtsExp_32f_A24", "1", "100"}, 0, {"0x7f800000", "status: StatusOverflow (12)"}, {}},
    {{"eval", "qmtsExp_64f_A53", "-1000", "nan"}, 0, {"status: StatusUnderflow (17)"}, {}},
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
    {{"check", "qmtsExp_32f_A24", "--range", "1", "-1"}, 2, {}, {"LO below HI"}},
    {{"check", "qmtsExp_32f_A24", "--range", "1"}, 2, {}, {"--range needs two bounds"}},
    {{"check", "qmtsExp_32f_A24", "--range", "0", "inf"}, 2, {}, {"not finite"}},
    {{"check", "qmtsExp_32f_A24", "--n", "zero"}, 2, {}, {"--n needs a positive count"}},
    {{"check", "qmtsExp_32f_A24", "--bogus"}, 2, {}, {"unknown option '--bogus'"}},
    {{"check"}, 2, {}, {"check needs an export"}},
    {{"check", "qmtsExp_64f_A5"}, 2, {}, {"did you mean qmtsExp_64f_A50"}},
    // info, version, threads, help, tour
    {{"--threads", "3", "info", "qmtsExp_64f_A53"},
     0, {"topology", "baseEstimate", "threads       3", "threshold", "after one call"}, {}},
    {{"--threads", "5", "info"}, 0, {"threads       5"}, {}, {"threshold"}},
    {{"--threads", "0", "list"}, 2, {}, {"--threads needs a count of at least 1"}},
    {{"--threads"}, 2, {}, {"--threads needs a count"}},
    {{"info", "Exp_64f", "x"}, 2, {}, {"at most one export"}},
    {{"version"}, 0, {"\"a6\"", "\"Apr  4 2007\"", "108", "346", "\"qmtvma6-5.2.dll\""}, {}},
    {{"version", "x"}, 2, {}, {"takes no arguments"}},
    {{"help"}, 0, {"usage: qmtvm", "bits:0x3f800000"}, {}},
    {{"--help"}, 0, {"usage: qmtvm"}, {}},
    {{"frobnicate"}, 2, {}, {"unknown command 'frobnicate'"}},
    {{"--bogus"}, 2, {}, {"unknown option '--bogus'"}},
    {{}, 0, {"qmtsExp_64f_A53", "StatusOverflow (12)", "StatusUnderflow (17)", "max ulp"}, {}},
};

TEST(Tool, CommandLines) {
#ifndef QMTVM_TOOL_PATH
  GTEST_SKIP() << "the qmtvm tool is not built";
#endif
  for (const ToolCase& c : kCases) {
    SCOPED_TRACE(Join(c.args));
    const ToolRun r = RunTool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string& s : c.outHas) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    for (const std::string& s : c.outLacks) EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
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

// For every export: the result bits and the status that eval prints are
// those of a direct call on the same inputs (given as raw bits).
TEST(Tool, EvalPrintsTheExportsResults) {
#ifndef QMTVM_TOOL_PATH
  GTEST_SKIP() << "the qmtvm tool is not built";
#endif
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
      uint64_t b = 0;
      if (single) {
        const float f = static_cast<float>(x);
        std::memcpy(&b, &f, 4);
      } else {
        std::memcpy(&b, &x, 8);
      }
      return b;
    };
    auto text = [&](size_t first) {
      std::string s;
      for (int p = 0; p < parts; ++p) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "bits:0x%" PRIx64, bitsOf(inputs[(first + p) % 4]));
        s += (p ? "," : "") + std::string(buf);
      }
      return s;
    };
    std::vector<unsigned char> s1(kN * e.elementSize()), s2(kN * e.elementSize()),
        d1(kN * e.elementSize()), d2(kN * e.elementSize()), scalar(16);
    auto fill = [&](std::vector<unsigned char>& buf, size_t element, size_t first) {
      for (int p = 0; p < parts; ++p) {
        const uint64_t b = bitsOf(inputs[(first + p) % 4]);
        std::memcpy(buf.data() + (element * parts + p) * w, &b, w);
      }
    };
    std::vector<std::string> args = {"eval", e.name};
    if (e.shape == qmtvm::Shape::S2_1_1) {
      args.push_back(text(1));
      fill(scalar, 0, 1);
    }
    for (size_t i = 0; i < kN; ++i) {
      args.push_back(text(i));
      fill(s1, i, i);
      if (e.sources() == 2) {
        args.push_back(text(i + 1));
        fill(s2, i, i + 1);
      }
    }
    const int32_t status = qmtvm::Call(e, s1.data(), s2.data(), d1.data(), d2.data(), scalar.data(), kN);
    const ToolRun r = RunTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int d = 0; d < e.destinations(); ++d) {
      const std::vector<unsigned char>& dst = d ? d2 : d1;
      for (size_t i = 0; i < kN; ++i) {
        std::string hex;
        for (int p = 0; p < parts; ++p) {
          uint64_t b = 0;
          std::memcpy(&b, dst.data() + (i * parts + p) * w, w);
          char buf[40];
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
