// qmtvm check: ulp error against MPFR (MPC for the complex exports) over
// random inputs of the whole domain, a named range or a given one, or over
// every float input (--exhaustive; exhaustive.cpp); one export or all.
#include <unistd.h>

#ifdef QMTVM_TOOL_WITH_MPFR

#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "commands.h"
#include "exhaustive.h"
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
  // Blanks the line with kWidth + 32 = 72 spaces between two carriage returns. A full sweep's
  // longest bar fits: 49 characters up to the counts, then 21 for 4294967296/4294967296. Clearing
  // enabled_ makes this final, so a later update draws nothing and the destructor's second call
  // prints nothing.
  void erase() {
    if (drawn_) std::fprintf(stderr, "\r%*s\r", kWidth + 32, "");
    drawn_ = false;
    enabled_ = false;
  }
  // Expects done no larger than total and a nonzero total: both divide by total, and a larger done
  // would make the count of dots negative.
  void update(uint64_t done, uint64_t total) {
    if (!enabled_ || Seconds(start_) < 0.3) return;
    const int percent = static_cast<int>(100 * done / total);
    // Redraws only when the whole percentage changes, so frequent calls cost at most about a
    // hundred writes. With done = 1 and total = 3 the percentage is 33 and 40 * 1 / 3 = 13 marks
    // are filled.
    if (drawn_ && percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = static_cast<int>(kWidth * done / total);
    std::fprintf(stderr, "\r[%s%s] %3d%%  %llu/%llu", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), percent,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    // The bar ends without a newline, so it is flushed explicitly.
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

// An infinite error stands for a mismatch that has no ulp distance, so it is put in words instead
// of being printed as a number.
std::string Ulps(double u) {
  if (std::isinf(u)) return "inf (a special value differs)";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", u);
  return buf;
}

// Values travel as doubles even for float exports. Going back to the bits of the export's type
// makes the decimal and the hex text describe the same value of that type.
std::string Value(double x, bool single) {
  const uint64_t bits = BitsOfValue(x, single);
  return Decimal(bits, single) + "  " + HexBits(bits, single);
}

// Reads a bound in the export's own type, so the same text can give different values for a float
// and a double export. Relies on UsageError not returning, since bits is unset when the parse
// fails.
double ParseBound(const std::string& text, bool single) {
  uint64_t bits;
  std::string why;
  if (!ParseComponent(text, single, &bits, &why))
    UsageError("cannot read range bound '" + text + "': " + why);
  const double x = ValueOfBits(bits, single);
  // The later LO below HI test would let an infinite bound through, so it is stopped here.
  if (!std::isfinite(x)) UsageError("range bound '" + text + "' is not finite");
  return x;
}

// The whole domain of a function: every finite value of its type, except
// where the function is defined on part of the line only (elsewhere every
// result is a NaN, which would only count as correct). Complex functions:
// the whole plane. A function not named here takes the whole line.
struct Domain {
  const char* function;
  double lo, hi;  // in units of the type: -1 and 1 for the largest finite value
  bool unit;      // lo, hi as they stand (not scaled by the largest value)
};
const Domain kRealDomains[] = {
    {"Ln", 0, 1, false},     {"Log10", 0, 1, false}, {"Sqrt", 0, 1, false},
    {"InvSqrt", 0, 1, false}, {"Acosh", 1, 1, true},  {"Asin", -1, 1, true},
    {"Acos", -1, 1, true},   {"Atanh", -1, 1, true},  {"ErfInv", -1, 1, true},
};

// Named ranges beside the whole domain: "tests" is the range the accuracy
// tests sample (the reference's row); the others are where a family's
// interesting behaviour lies.
struct Preset {
  const char* name;
  const char* functions;  // space-separated function names, "*" for every function
  // Separate ends for float and double exports, because the types overflow at different places:
  // "large" ends at 1e30 for float, as 1e300 is beyond FLT_MAX (about 3.4e38).
  double lo32, hi32, lo64, hi64;
  const char* what;
};
const Preset kPresets[] = {
    {"period", "Sin Cos SinCos Tan", -3.14159265, 3.14159265, -3.14159265, 3.14159265,
     "one period, [-pi, pi]"},
    {"large", "Sin Cos SinCos Tan", 1e4, 1e30, 1e4, 1e300, "large arguments, beyond 1e4"},
    {"results", "Exp", -103.972, 88.72, -745.13, 709.78,
     "arguments whose results are finite and nonzero"},
    {"unit", "Pow Powx", 0, 2, 0, 2, "bases and exponents in [0, 2]"},
};

// Pads both the list and the name with spaces so that only whole words match. Without this, "Cos"
// would be found inside "SinCos", and "Pow" inside "Powx".
bool Names(const char* list, const std::string& function) {
  if (std::strcmp(list, "*") == 0) return true;
  const std::string padded = std::string(" ") + list + " ";
  return padded.find(" " + function + " ") != std::string::npos;
}

// The reference's row range for the export (the tests' range); false when
// it has no reference.
bool TestsRange(const ExportInfo& e, double* lo, double* hi) {
  const bool single = e.single();
  if (e.complex()) {
    const ComplexReference* ref = FindComplexReference(e.function);
    if (!ref) return false;
    *lo = single ? ref->lo32 : ref->lo64;
    *hi = single ? ref->hi32 : ref->hi64;
    return true;
  }
  const Reference* ref = FindReference(e.function);
  if (!ref) return false;
  *lo = single ? ref->lo32 : ref->lo64;
  *hi = single ? ref->hi32 : ref->hi64;
  return true;
}

// Starts from the full finite line and narrows it if the function has a row in kRealDomains. Ln in
// float gives [0 * FLT_MAX, 1 * FLT_MAX], while Asin has unit set and gives [-1, 1] as written.
void WholeDomain(const ExportInfo& e, double* lo, double* hi) {
  const double largest = e.single() ? static_cast<double>(FLT_MAX) : DBL_MAX;
  *lo = -largest;
  *hi = largest;
  // Complex exports leave before the table is searched, since its limits hold for real arguments
  // only; lo and hi then bound both parts.
  if (e.complex()) return;
  for (const Domain& d : kRealDomains) {
    if (e.function != std::string(d.function)) continue;
    *lo = d.unit ? d.lo : d.lo * largest;
    *hi = d.unit ? d.hi : d.hi * largest;
  }
}

// Lists just the presets this export accepts, for the usage error in PresetRange: Exp gives
// "whole, tests, results".
std::string PresetNames(const ExportInfo& e) {
  std::string s = "whole, tests";
  for (const Preset& p : kPresets)
    if (Names(p.functions, e.function)) s += std::string(", ") + p.name;
  return s;
}

// The range of a named preset for the export; a usage error for a name the
// export does not have.
void PresetRange(const ExportInfo& e, const std::string& name, double* lo, double* hi) {
  // "whole" and "tests" are computed per export and are matched before the table, so a row of
  // kPresets with either name would never be reached.
  if (name == "whole") return WholeDomain(e, lo, hi);
  if (name == "tests") {
    if (!TestsRange(e, lo, hi)) Failure(std::string("no reference for ") + e.name);
    return;
  }
  for (const Preset& p : kPresets) {
    // A preset must match by name and by function, so "period" asked for Exp falls through to the
    // usage error.
    if (name != p.name || !Names(p.functions, e.function)) continue;
    *lo = e.single() ? p.lo32 : p.lo64;
    *hi = e.single() ? p.hi32 : p.hi64;
    return;
  }
  UsageError("no preset '" + name + "' for " + e.name + " (" + PresetNames(e) + ")");
}

std::string Hex(double x, bool single) { return HexBits(BitsOfValue(x, single), single); }

// One tab-separated line per export, for the scripts that build the tables.
void PrintTsvHeader() {
  // The sixteen columns must stay in step with the format string in PrintTsv. The leading # lets
  // scripts tell this line from the data.
  std::printf("# export\tinputs\tlo\thi\tresults\tmax_ulp\tworst_x\tworst_x_bits\tworst_y\t"
              "got_bits\twant_bits\toutput\tcorrectly_rounded\tmean_ulp\tseconds\tmpfr_calls\n");
}
// Shared by the sampled and the exhaustive check. The correctly_rounded column is a fraction, not
// the percentage PrintSummary shows: 999 of 1000 gives 0.999000 here and 99.900 % there. It is 0
// when there are no results.
void PrintTsv(const ExportInfo& e, const std::string& inputs, double lo, double hi, const CheckResult& r,
              double seconds, uint64_t mpfrCalls) {
  const bool single = e.single();
  const char* output = e.complex() ? (r.worstOutput ? "im" : "re")
                       : e.destinations() == 2 ? (r.worstOutput ? "dst2" : "dst1")
                                               : "dst";
  std::printf("%s\t%s\t%s\t%s\t%llu\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%.6f\t%.6g\t%.1f\t%llu\n", e.name,
              inputs.c_str(), Decimal(BitsOfValue(lo, single), single).c_str(),
              Decimal(BitsOfValue(hi, single), single).c_str(), static_cast<unsigned long long>(r.count),
              std::isinf(r.maxUlp) ? "inf" : std::to_string(r.maxUlp).c_str(),
              Decimal(BitsOfValue(r.worstX1, single), single).c_str(), Hex(r.worstX1, single).c_str(),
              Decimal(BitsOfValue(r.worstX2, single), single).c_str(), Hex(r.worstGot, single).c_str(),
              Hex(r.worstWant, single).c_str(), output,
              r.count ? static_cast<double>(r.correctlyRounded) / static_cast<double>(r.count) : 0.0,
              r.meanUlp(), seconds, static_cast<unsigned long long>(mpfrCalls));
  // Flushed per export so that a reader of a pipe gets each row as soon as it is finished, which
  // matters in a long --all run.
  std::fflush(stdout);
}

}  // namespace

// Prints the result as a two-column table, indented two spaces deeper than the caller's own line.
// What worstX1 and worstX2 mean depends on the export: the two parts of z, x and y, or x and an
// exponent.
void PrintSummary(const ExportInfo& e, const CheckResult& r, const char* indent) {
  const bool single = e.single();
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
  // worstOutput selects the part of a complex result or the destination of a two-output export.
  // With a single real output there is nothing to tell apart, so no suffix is added.
  const std::string which = e.complex() ? (r.worstOutput ? " (imaginary part)" : " (real part)")
                            : e.destinations() == 2 ? (r.worstOutput ? " (dst2)" : " (dst1)")
                                                    : "";
  t.add({"got" + which, Value(r.worstGot, single)});
  t.add({"want", Value(r.worstWant, single)});
  t.print(stdout, inner.c_str());
}

// Gives code outside this file access to PresetRange, which has internal linkage.
void PresetRangeOf(const ExportInfo& e, const std::string& preset, double* lo, double* hi) {
  PresetRange(e, preset, lo, hi);
}

// Runs the sampled check and prints either a TSV row or a readable report. Returns false, with
// nothing run or printed, when the export has no reference, and leaves it to the caller whether
// that is an error.
bool CheckAndPrint(const ExportInfo& e, const CheckRequest& request, const char* indent) {
  const bool single = e.single();
  double lo = request.lo, hi = request.hi;
  if (!TestsRange(e, &lo, &hi)) return false;
  // Equal bounds in the request mean that no range was given. A given range wins over a preset,
  // and an empty preset means the whole domain. The values TestsRange stored are overwritten on
  // both paths; its call above matters for its return value.
  if (request.lo != request.hi) {
    lo = request.lo;
    hi = request.hi;
  } else {
    PresetRange(e, request.preset.empty() ? "whole" : request.preset, &lo, &hi);
  }
  // Repeats the choice made above as a label, so the two must change together.
  const std::string inputs = request.lo != request.hi ? "range"
                             : request.preset.empty() ? "whole" : request.preset;
  CheckOptions options;
  options.count = request.count;
  options.lo = lo;
  options.hi = hi;
  options.seed = request.seed;

  ProgressBar bar;
  // The callback holds a reference to bar, which therefore has to outlive the CheckExport call.
  options.progress = [&bar](uint64_t done, uint64_t total) { bar.update(done, total); };
  const Clock::time_point start = Clock::now();
  CheckResult r;
  CheckExport(e, options, &r);
  const double seconds = Seconds(start);
  // Erased before anything goes to stdout, so that the bar and the report do not mix on a
  // terminal.
  bar.erase();
  if (request.tsv) {
    // The mpfr_calls column gets the number of results here, whereas the exhaustive check passes
    // its own, separate tally.
    PrintTsv(e, inputs, lo, hi, r, seconds, r.count);
    return true;
  }

  // This line shows the requested number of inputs; PrintSummary shows the number of results
  // counted by the check.
  std::printf("%s%s against %s: %llu inputs %sin [%s, %s] (%s), seed %#llx, %.2f s\n", indent, e.name,
              e.complex() ? "MPC" : "MPFR",
              static_cast<unsigned long long>(request.count), e.complex() ? "with both parts " : "",
              Decimal(BitsOfValue(lo, single), single).c_str(),
              Decimal(BitsOfValue(hi, single), single).c_str(),
              inputs == "range" ? "given range" : inputs == "whole" ? "whole domain" : ("preset " + inputs).c_str(),
              static_cast<unsigned long long>(request.seed), seconds);
  PrintSummary(e, r, indent);
  return true;
}

namespace {

// --exhaustive: a failure for an export the sweep does not cover.
void ExhaustiveAndPrint(const ExportInfo& e, const CheckRequest& request) {
  std::string why;
  if (!ExhaustiveSupported(e, &why)) Failure(std::string("no exhaustive check for ") + e.name + ": " + why);
  const bool ranged = request.lo != request.hi;
  // A default SweepRange stands for all 2^32 floats; SweepOf limits the sweep to the given bounds.
  // As in CheckAndPrint, equal bounds mean no range.
  const SweepRange range = ranged ? SweepOf(request.lo, request.hi) : SweepRange{};
  ProgressBar bar;
  const Clock::time_point start = Clock::now();
  const ExhaustiveResult x = CheckExhaustive(e, request.jobs, range,
                                             [&bar](uint64_t done, uint64_t total) { bar.update(done, total); });
  const double seconds = Seconds(start);
  bar.erase();
  // Without a range these are only the ends to print in the TSV row. The sweep itself also covers
  // infinities and NaNs, which lie outside them.
  const double lo = ranged ? request.lo : -static_cast<double>(FLT_MAX);
  const double hi = ranged ? request.hi : static_cast<double>(FLT_MAX);
  if (request.tsv) {
    PrintTsv(e, ranged ? "every float in range" : "every float", lo, hi, x.result, seconds, x.mpfrCalls);
    return;
  }
  if (ranged)
    std::printf("%s: every float in [%s, %s] (%llu inputs), %d threads, %.1f s\n", e.name,
                Decimal(BitsOfValue(lo, true), true).c_str(), Decimal(BitsOfValue(hi, true), true).c_str(),
                static_cast<unsigned long long>(range.count), request.jobs, seconds);
  else
    std::printf("%s: every float input (2^32, NaNs, infinities and both zeros included), %d threads, %.1f s\n",
                e.name, request.jobs, seconds);
  std::printf("  oracle: glibc in double rounded to float; MPFR for %llu inputs near a rounding point\n",
              static_cast<unsigned long long>(x.mpfrCalls));
  PrintSummary(e, x.result, "");
}

}  // namespace

// Parses all arguments first, then rejects combinations that conflict, then picks the targets and
// checks them in turn. The count and seed affect only the sampled check, and the thread count only
// the exhaustive one.
int Check(const Args& args) {
  std::string name;
  CheckRequest request;
  request.jobs = DefaultJobs();
  std::string loText, hiText;
  bool all = false, exhaustive = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns the argument after the current option and advances i past it, so the loop does not
    // read the value as an option or an export name. In "--range -1 1" two calls consume both
    // bounds.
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
      // The bounds stay text until a target is known, because parsing them needs the export's
      // type.
      loText = next("two bounds LO HI");
      hiText = next("two bounds LO HI");
    } else if (a == "--preset") {
      request.preset = next("a preset name");
    } else if (a == "--jobs") {
      const std::string& v = next("a thread count");
      uint64_t jobs = 0;
      // The upper limit also keeps the 64-bit value within int for the cast below.
      if (!ParseUnsigned(v, &jobs) || jobs == 0 || jobs > 4096)
        UsageError("--jobs needs a thread count of at least 1, not '" + v + "'");
      request.jobs = static_cast<int>(jobs);
    } else if (a == "--exhaustive") {
      exhaustive = true;
    } else if (a == "--all") {
      all = true;
    } else if (a == "--tsv") {
      request.tsv = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      UsageError("unknown option '" + a + "' for check (--n, --range, --preset, --seed, --exhaustive, "
                 "--jobs, --all, --tsv)");
    } else if (name.empty()) {
      name = a;
    } else {
      UsageError("check takes one export, got '" + name + "' and '" + a + "'");
    }
  }
  if (name.empty() && !all) UsageError("check needs an export: qmtvm check EXPORT [OPTIONS] (qmtvm check --help)");
  if (!name.empty() && all) UsageError("check takes an export or --all, not both");
  if (!loText.empty() && !request.preset.empty()) UsageError("check takes --range or --preset, not both");
  if (exhaustive && !request.preset.empty()) UsageError("--exhaustive takes every float, or those of --range");
  std::vector<const ExportInfo*> targets;
  if (all) {
    for (const ExportInfo& e : Exports()) {
      std::string why;
      // With --all, exports that cannot be checked are skipped silently. One named on the command
      // line is not filtered, so it ends in a Failure with the reason.
      if (exhaustive ? ExhaustiveSupported(e, &why) : (FindReference(e.function) || FindComplexReference(e.function)))
        targets.push_back(&e);
    }
  } else {
    targets.push_back(&ResolveExport(name));
  }
  if (request.tsv) PrintTsvHeader();
  for (const ExportInfo* e : targets) {
    // Each target gets its own copy, since the parsed bounds depend on its type and must not carry
    // over to the next.
    CheckRequest r = request;
    if (!loText.empty()) {
      r.lo = ParseBound(loText, e->single());
      r.hi = ParseBound(hiText, e->single());
      // Equal bounds have to be refused here, because further down lo == hi means no range:
      // "--range 1 1" would otherwise check the whole domain.
      if (!(r.lo < r.hi)) UsageError("--range needs LO below HI, got " + loText + " " + hiText);
    }
    if (exhaustive) {
      ExhaustiveAndPrint(*e, r);
    } else if (!CheckAndPrint(*e, r, "")) {
      Failure(std::string("no reference for ") + e->name + " (its family has no reference row yet)");
    }
    if (!request.tsv && targets.size() > 1) std::printf("\n");
  }
  // The status is 0 however large the errors found are; the check reports accuracy and sets no
  // limit on it.
  return 0;
}

}  // namespace qmtvm::tool

#else  // a build without MPFR

#include "commands.h"

namespace qmtvm::tool {
// Answers as for an export without a reference, so callers need no separate case for this build.
bool CheckAndPrint(const ExportInfo&, const CheckRequest&, const char*) { return false; }
// Has no return statement and so relies on Failure not returning.
int Check(const Args&) { Failure("this build has no MPFR (QMTVM_WITH_MPFR=OFF): check needs it"); }
}  // namespace qmtvm::tool

#endif
