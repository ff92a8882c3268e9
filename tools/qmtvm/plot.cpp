// qmtvm plot EXPORT: the ulp error of a real export with one source across
// a range, drawn by gnuplot as a PNG (or printed as points).
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "commands.h"
#include "values.h"

#ifdef QMTVM_TOOL_WITH_MPFR
#include "reference.h"

namespace qmtvm::tool {
namespace {

// Draws the points in `data` (x, then one error column per result).
void Draw(const ExportInfo& e, const std::string& data, const std::string& png, double lo, double hi) {
  // Built on the data file's unique name, so two plots running at once do not share a script.
  const std::string script = data + ".gp";
  std::FILE* f = std::fopen(script.c_str(), "w");
  if (!f) Failure("cannot write " + script);
  // The noenhanced terminal keeps underscores in export names from being drawn as subscripts. The
  // y range starts at 0, which leaves out the points Plot writes as -1 for an infinite error.
  std::fprintf(f,
               "set terminal pngcairo size 1100,520 font ',10' noenhanced\n"
               "set output '%s'\n"
               "set title \"%s: error against MPFR in ulps, %s to %s\"\n"
               "set xlabel 'x'\nset ylabel 'ulp'\nset grid\nset key top right\n"
               "set yrange [0:*]\n",
               png.c_str(), e.name, Decimal(BitsOfValue(lo, e.single()), e.single()).c_str(),
               Decimal(BitsOfValue(hi, e.single()), e.single()).c_str());
  // The empty file name in the second plot clause makes gnuplot read the same data file again,
  // this time with column 3 as y.
  if (e.destinations() == 2)
    std::fprintf(f, "plot '%s' using 1:2 with dots lc rgb '#1f5fbf' title 'dst1', "
                    "'' using 1:3 with dots lc rgb '#bf3f1f' title 'dst2'\n", data.c_str());
  else
    std::fprintf(f, "plot '%s' using 1:2 with dots lc rgb '#1f5fbf' title '%s'\n", data.c_str(), e.function);
  // Closing flushes the script, which must be on disk before gnuplot opens it.
  std::fclose(f);
  const std::string command = "gnuplot '" + script + "'";
  // Waits for gnuplot to finish, so the script can be deleted right after.
  const int status = std::system(command.c_str());
  // Comes before the status test so that a failed run leaves no script behind.
  std::remove(script.c_str());
  if (status != 0)
    Failure("gnuplot failed or is missing (apt-get install gnuplot-nox; tools/accuracy.sh plots installs it)");
}

}  // namespace

// Works in stages: read the options, settle the range, fill the inputs, run the library over all
// of them, then walk the points again to compare each result with MPFR. Points go to stdout with
// --data, otherwise to a temporary file that Draw hands to gnuplot.
int Plot(const Args& args) {
  // An empty loText means no --range was given. When both are given, --range wins over --preset in
  // either order.
  std::string name, loText, hiText, preset = "tests", out;
  uint64_t count = 20000;
  bool data = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Captures i by reference, so taking a value also moves the loop past it. The returned
    // reference points into args and stays valid.
    auto next = [&](const char* what) -> const std::string& {
      if (i + 1 >= args.size()) UsageError(a + " needs " + what);
      return args[++i];
    };
    if (a == "--n") {
      const std::string& v = next("a count");
      // At least 2, because the spacing below divides by n - 1.
      if (!ParseUnsigned(v, &count) || count < 2) UsageError("--n needs a count of at least 2, not '" + v + "'");
    } else if (a == "--range") {
      // Two separate statements fix the order: LO is taken first, then HI.
      loText = next("two bounds LO HI");
      hiText = next("two bounds LO HI");
    } else if (a == "--preset") {
      preset = next("a preset name");
    } else if (a == "--out") {
      out = next("a file name");
    } else if (a == "--data") {
      data = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // Two dashes are needed to count as an option here; a word with one dash is taken as the
      // export name.
      UsageError("unknown option '" + a + "' for plot (--n, --range, --preset, --out, --data)");
    } else if (name.empty()) {
      name = a;
    } else {
      UsageError("plot takes one export, got '" + name + "' and '" + a + "'");
    }
  }
  if (name.empty()) UsageError("plot needs an export: qmtvm plot EXPORT [OPTIONS] (qmtvm plot --help)");
  const ExportInfo& e = ResolveExport(name);
  // S2_1_1 is excluded by name because it also takes an exponent, which a plot over x alone has no
  // place for.
  if (e.complex() || e.sources() != 1 || e.shape == Shape::S2_1_1)
    UsageError(std::string("plot draws real exports with one source; ") + e.name + " is not one");
  // Looked up by function, so exports of one function that differ in type or class use the same
  // reference.
  const Reference* ref = FindReference(e.function);
  if (!ref) Failure(std::string("no reference for ") + e.name);
  const bool single = e.single();
  double lo, hi;
  if (!loText.empty()) {
    uint64_t bits;
    std::string why;
    // Checks both bounds first so the message can name the bad one. An infinity or NaN parses well
    // and leaves why empty, hence the optional reason.
    for (const std::string* t : {&loText, &hiText})
      if (!ParseComponent(*t, single, &bits, &why) || !std::isfinite(ValueOfBits(bits, single)))
        UsageError("cannot read range bound '" + *t + "'" + (why.empty() ? "" : ": " + why));
    ParseComponent(loText, single, &bits, &why);
    lo = ValueOfBits(bits, single);
    ParseComponent(hiText, single, &bits, &why);
    hi = ValueOfBits(bits, single);
    // Compares the bounds after rounding to the format: for a 32f export, 1 and 1.00000001 both
    // become 1 and are refused.
    if (!(lo < hi)) UsageError("--range needs LO below HI, got " + loText + " " + hiText);
  } else {
    PresetRangeOf(e, preset, &lo, &hi);
  }

  // Inputs evenly spaced in value, each rounded to the format.
  const size_t n = static_cast<size_t>(count);
  std::vector<double> x(n), y1(n), y2(n);
  std::vector<float> xf(n), g1(n), g2(n);
  for (size_t i = 0; i < n; ++i) {
    // Runs from exactly 0 to exactly 1, so both ends of the range are sampled. Five points over
    // [-1, 1] give -1, -0.5, 0, 0.5 and 1.
    const double u = static_cast<double>(i) / static_cast<double>(n - 1);
    // Weighting the two ends avoids hi - lo, which would overflow to infinity over the full range
    // of doubles.
    x[i] = lo * (1 - u) + hi * u;
    // Stores the rounded float back in x, so MPFR is later given exactly the input the library
    // saw.
    if (single) x[i] = xf[i] = static_cast<float>(x[i]);
  }
  // Pieces of at most 2^20 elements keep each length within int32_t, however large --n is.
  for (size_t i = 0; i < n; i += 1 << 20) {
    const int32_t len = static_cast<int32_t>(std::min<size_t>(n - i, 1 << 20));
    if (single)
      Call(e, &xf[i], nullptr, &g1[i], &g2[i], nullptr, len);
    else
      Call(e, &x[i], nullptr, &y1[i], &y2[i], nullptr, len);
  }
  // A writable array, because mkstemp replaces the X's in place; path then holds the real name for
  // Draw and remove.
  char path[] = "/tmp/qmtvm_plot_XXXXXX";
  const int fd = data ? -1 : mkstemp(path);
  // If mkstemp fails, fd is -1 and fdopen returns null, so the single test below covers both
  // failures.
  std::FILE* f = data ? stdout : fdopen(fd, "w");
  if (!f) Failure("cannot open a temporary file");
  mpfr_t m, r1, r2;
  // 256 bits hold any double exactly, so loading x[i] adds no rounding. The null pointer ends the
  // variable argument list and needs the cast to have pointer type.
  mpfr_inits2(256, m, r1, r2, static_cast<mpfr_ptr>(nullptr));
  for (size_t i = 0; i < n; ++i) {
    mpfr_set_d(m, x[i], MPFR_RNDN);
    // The one source fills both input arguments.
    ref->eval(r1, r2, m, m);
    const double e1 = UlpError(single ? g1[i] : y1[i], r1, single);
    // 17 significant digits let x read back as the same double. An infinite error is written as
    // -1, a value no real error can have.
    std::fprintf(f, "%.17g %.6g", x[i], std::isinf(e1) ? -1.0 : e1);
    if (e.destinations() == 2) {
      const double e2 = UlpError(single ? g2[i] : y2[i], r2, single);
      std::fprintf(f, " %.6g", std::isinf(e2) ? -1.0 : e2);
    }
    std::fputc('\n', f);
  }
  mpfr_clears(m, r1, r2, static_cast<mpfr_ptr>(nullptr));
  if (data) return 0;
  // Flushes the points before gnuplot reads them.
  std::fclose(f);
  const std::string png = out.empty() ? std::string(e.name) + ".png" : out;
  Draw(e, path, png, lo, hi);
  std::remove(path);
  std::printf("%s: %zu points in [%s, %s] -> %s\n", e.name, n, Decimal(BitsOfValue(lo, single), single).c_str(),
              Decimal(BitsOfValue(hi, single), single).c_str(), png.c_str());
  return 0;
}

}  // namespace qmtvm::tool

#else  // a build without MPFR

namespace qmtvm::tool {
// Same signature as the full version, so main needs no condition of its own. It has no return
// statement and relies on Failure not returning.
int Plot(const Args&) { Failure("this build has no MPFR (QMTVM_WITH_MPFR=OFF): plot needs it"); }
}  // namespace qmtvm::tool

#endif
