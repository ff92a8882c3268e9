// Reference values from MPFR and errors in ulps, for the tool and the tests.
#pragma once
#include <mpc.h>
#include <mpfr.h>

#include <cstdint>
#include <functional>
#include <string>

#include "registry.h"

namespace qmtvm {

// A real function's reference: y1 (and y2 for two-result functions) from x1
// (and x2 for two-argument functions), correctly rounded at the precision of
// y1, y2. Returns nothing: special values follow MPFR.
using RealEval = void (*)(mpfr_ptr y1, mpfr_ptr y2, mpfr_srcptr x1, mpfr_srcptr x2);

struct Reference {
  const char* function;
  RealEval eval;
  // Default check ranges for the single and double types.
  double lo32, hi32, lo64, hi64;
};

const Reference* FindReference(const std::string& function);

// A complex function's reference: y from x1 (and x2 for two-argument
// functions), each part correctly rounded at the precision of y. The check
// ranges bound both parts of the inputs: the box [lo, hi] x [lo, hi].
using ComplexEval = void (*)(mpc_ptr y, mpc_srcptr x1, mpc_srcptr x2);

struct ComplexReference {
  const char* function;
  ComplexEval eval;
  double lo32, hi32, lo64, hi64;
  // The accuracy tests' inputs per line where MPC is slow (0: their default).
  uint64_t testCount = 0;
};

const ComplexReference* FindComplexReference(const std::string& function);

// |got - exact| in units of the last place of the exact value in the target
// format (single or double; subnormal ulps below the normal range). A NaN
// where the exact value is NaN, and an infinity where the exact value rounds
// to it, count 0; any other mismatch with a non-finite value counts +inf.
double UlpError(double got, mpfr_srcptr exact, bool single);

// The exact value rounded to the target format.
double RoundTo(mpfr_srcptr exact, bool single);

struct CheckResult {
  uint64_t count = 0;
  uint64_t correctlyRounded = 0;
  double maxUlp = 0;
  double sumUlp = 0;
  double worstX1 = 0, worstX2 = 0;   // the inputs with the largest error
  double worstGot = 0, worstWant = 0;
  int worstOutput = 0;               // which destination (0 or 1)
  double meanUlp() const { return count ? sumUlp / count : 0; }
};

struct CheckOptions {
  uint64_t count = 100000;
  double lo = 0, hi = 0;        // lo == hi: the reference's default range
  uint64_t seed = 0x5EED;
  std::function<void(uint64_t done, uint64_t total)> progress;  // may be empty
  // 32f exports: glibc's double result rounded to float decides wherever it
  // can (float_oracle.h), MPFR elsewhere; false: MPFR for every input.
  bool fastOracle = true;
};

// Random inputs in [lo, hi], half uniform in value and half uniform over the
// floating-point numbers of the interval (which reaches the tiny ones),
// evaluated in calls of up to 1024 elements and compared with MPFR.
// Complex exports take both parts of every input so from [lo, hi] and are
// compared with MPC part by part: each part's error in units of the last
// place of that part (worstOutput 0 for the real part, 1 for the
// imaginary part; worstX1/worstX2 hold the worst input's parts).
// Fails (returns false) if the export has no reference.
bool CheckExport(const ExportInfo& e, const CheckOptions& options, CheckResult* result);

// One random input of the interval by the rule above.
double SampleInput(uint64_t& state, double lo, double hi, bool single);

}  // namespace qmtvm
