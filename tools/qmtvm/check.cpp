// qmtvm check EXPORT [--n N] [--range LO HI] [--seed S]: ulp error
// against MPFR (MPC for the complex exports) over random inputs.
#include <unistd.h>

#include <chrono>
#include <cmath>

#include "commands.h"
#include "reference.h"
#include "values.h"

namespace qmtvm::tool {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A progress bar on stderr, drawn only when stderr is a terminal and the
// run has taken a noticeable time; erased when the run ends.
class ProgressBar {
 public:
  ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
  ~ProgressBar() { erase(); }
  void erase() {
    if (drawn_) std::fprintf(stderr, "\r%*s\r", kWidth + 32, "");
    drawn_ = false;
    enabled_ = false;
  }
  void update(uint64_t done, uint64_t total) {
    if (!enabled_ || Seconds(start_) < 0.3) return;
    const int percent = static_cast<int>(100 * done / total);
    if (drawn_ && percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = static_cast<int>(kWidth * done / total);
    std::fprintf(stderr, "\r[%s%s] %3d%%  %llu/%llu", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), percent,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    std::fflush(stderr);
    drawn_ = true;
  }

 private:
  static constexpr int kWidth = 40;
  bool enabled_;
  bool drawn_ = false;
  int lastPercent_ = -1;
  Clock::time_point start_;
};

std::string Ulps(double u) {
  if (std::isinf(u)) return "inf (a special value differs)";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", u);
  return buf;
}

std::string Value(double x, bool single) {
  const uint64_t bits = BitsOfValue(x, single);
  return Decimal(bits, single) + "  " + HexBits(bits, single);
}

double ParseBound(const std::string& text, bool single) {
  uint64_t bits;
  std::string why;
  if (!ParseComponent(text, single, &bits, &why))
    UsageError("cannot read range bound '" + text + "': " + why);
  const double x = ValueOfBits(bits, single);
  if (!std::isfinite(x)) UsageError("range bound '" + text + "' is not finite");
  return x;
}

}  // namespace

bool CheckAndPrint(const ExportInfo& e, const CheckRequest& request, const char* indent) {
  const bool single = e.single();
  double defaultLo, defaultHi;
  if (e.complex()) {
    const ComplexReference* ref = FindComplexReference(e.function);
    if (!ref) return false;
    defaultLo = single ? ref->lo32 : ref->lo64;
    defaultHi = single ? ref->hi32 : ref->hi64;
  } else {
    const Reference* ref = FindReference(e.function);
    if (!ref) return false;
    defaultLo = single ? ref->lo32 : ref->lo64;
    defaultHi = single ? ref->hi32 : ref->hi64;
  }
  CheckOptions options;
  options.count = request.count;
  options.lo = request.lo;
  options.hi = request.hi;
  options.seed = request.seed;
  const double lo = options.lo == options.hi ? defaultLo : options.lo;
  const double hi = options.lo == options.hi ? defaultHi : options.hi;

  ProgressBar bar;
  options.progress = [&bar](uint64_t done, uint64_t total) { bar.update(done, total); };
  const Clock::time_point start = Clock::now();
  CheckResult r;
  CheckExport(e, options, &r);
  const double seconds = Seconds(start);
  bar.erase();

  std::printf("%s%s against %s: %llu inputs %sin [%s, %s], seed %#llx, %.2f s\n", indent, e.name,
              e.complex() ? "MPC" : "MPFR",
              static_cast<unsigned long long>(request.count), e.complex() ? "with both parts " : "",
              Decimal(BitsOfValue(lo, single), single).c_str(),
              Decimal(BitsOfValue(hi, single), single).c_str(),
              static_cast<unsigned long long>(request.seed), seconds);
  const std::string inner = std::string(indent) + "  ";
  char share[64];
  std::snprintf(share, sizeof share, "%.3f %% (%llu of %llu results)",
                r.count ? 100.0 * static_cast<double>(r.correctlyRounded) / static_cast<double>(r.count) : 0.0,
                static_cast<unsigned long long>(r.correctlyRounded), static_cast<unsigned long long>(r.count));
  Table t;
  t.add({"max ulp", Ulps(r.maxUlp)});
  t.add({"mean ulp", Ulps(r.meanUlp())});
  t.add({"correctly rounded", share});
  std::string worst;
  if (e.complex()) {
    // The worst input's parts; errors are per part, in that part's ulps.
    worst = "z = " + Value(r.worstX1, single) + ", " + Value(r.worstX2, single);
  } else {
    worst = "x = " + Value(r.worstX1, single);
    if (e.sources() == 2 || e.shape == Shape::S2_1_1)
      worst += (e.shape == Shape::S2_1_1 ? ", exponent = " : ", y = ") + Value(r.worstX2, single);
  }
  t.add({"worst input", worst});
  const std::string which = e.complex() ? (r.worstOutput ? " (imaginary part)" : " (real part)")
                            : e.destinations() == 2 ? (r.worstOutput ? " (dst2)" : " (dst1)")
                                                    : "";
  t.add({"got" + which, Value(r.worstGot, single)});
  t.add({"want", Value(r.worstWant, single)});
  t.print(stdout, inner.c_str());
  return true;
}

int Check(const Args& args) {
  std::string name;
  CheckRequest request;
  std::string loText, hiText;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](const char* what) -> const std::string& {
      if (i + 1 >= args.size()) UsageError(a + " needs " + what);
      return args[++i];
    };
    if (a == "--n") {
      const std::string& v = next("a count");
      if (!ParseUnsigned(v, &request.count) || request.count == 0)
        UsageError("--n needs a positive count, not '" + v + "'");
    } else if (a == "--seed") {
      const std::string& v = next("a seed");
      if (!ParseUnsigned(v, &request.seed)) UsageError("--seed needs an unsigned integer, not '" + v + "'");
    } else if (a == "--range") {
      loText = next("two bounds LO HI");
      hiText = next("two bounds LO HI");
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      UsageError("unknown option '" + a + "' for check (--n, --range, --seed)");
    } else if (name.empty()) {
      name = a;
    } else {
      UsageError("check takes one export, got '" + name + "' and '" + a + "'");
    }
  }
  if (name.empty()) UsageError("check needs an export: qmtvm check EXPORT [--n N] [--range LO HI] [--seed S]");
  const ExportInfo& e = ResolveExport(name);
  if (!loText.empty()) {
    request.lo = ParseBound(loText, e.single());
    request.hi = ParseBound(hiText, e.single());
    if (!(request.lo < request.hi)) UsageError("--range needs LO below HI, got " + loText + " " + hiText);
  }
  if (!CheckAndPrint(e, request, ""))
    Failure(std::string("no reference for ") + e.name + " (its family has no reference row yet)");
  return 0;
}

}  // namespace qmtvm::tool
