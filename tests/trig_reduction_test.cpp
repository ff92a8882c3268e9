// The float trigonometric kernels next to the multiples of pi/2, where the
// result is the small remainder r = x - N pi/2 itself and every rounding of
// the reduction shows at full size: a reduction that rounds the product
// N (pi/2 high part) once by 2^-34 puts 2^-34 / |r| relative error into the
// result, thousands of ulps for the floats closest to a multiple.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <string>
#include <vector>

#include "directed.h"
#include "reference.h"
#include "registry.h"
#include "ulp_max.h"

namespace {

using qmtvm::test::BitCase;
using qmtvm::test::LargestUlpLimit;
using qmtvm::test::RunBitCases;

// SinCos A24 on the floats whose cosines were furthest off while the
// reduction rounded (all odd multiples of pi/2 between 5.7e5 and 9.6e5):
// each sine and cosine is the correctly rounded value (MPFR), reached by
// the block path and by the one-element path alike.
TEST(TrigReduction, SinCosA24NearOddMultiplesOfHalfPi) {
  const std::vector<BitCase> cases = {
      // x                 sine                       cosine
      {0x4943998d, 0x3f800000, 0, 0, 0, 0x33dd4a39},  // 801176.812: 8192 ulp off before
      {0x490bf140, 0x3f800000, 0, 0, 0, 0xb49dc7ef},  // 573204: 2048 ulp
      {0x493083c9, 0xbf800000, 0, 0, 0, 0xb55e52ea},  // 723004.562: 1024 ulp
      {0x4956af51, 0xbf800000, 0, 0, 0, 0x3527005c},  // 879349.062
      {0x491d6e05, 0x3f800000, 0, 0, 0, 0x35d07e46},  // 644832.312: 512 ulp
      {0x491f0704, 0xbf800000, 0, 0, 0, 0x3588c6cd},
      {0x49682c16, 0xbf800000, 0, 0, 0, 0xb5a47014},
      {0x4969c515, 0x3f800000, 0, 0, 0, 0xb5b4d4ff},
      {0x49321cc8, 0x3f800000, 0, 0, 0, 0xb5ea1b9e},
      {0x4942008e, 0xbf800000, 0, 0, 0, 0xb6338cdc},  // 794632.875: 256 ulp
      {0x49584850, 0x3f800000, 0, 0, 0, 0xb65662a1},
      {0x492eeaca, 0x3f800000, 0, 0, 0, 0x36643744},
      // The same magnitudes negated: sine negated, cosine unchanged.
      {0xc943998d, 0xbf800000, 0, 0, 0, 0x33dd4a39},
      {0xc90bf140, 0xbf800000, 0, 0, 0, 0xb49dc7ef},
  };
  RunBitCases("qmtsSinCos_32f_A24", cases);
}

// Every multiple k pi/2 of a range: the float nearest to it, through the
// export, against MPFR, within the export's recorded
// limit. The ranges cover the top of each kernel's own path, where k has
// the most bits.
struct Range {
  const char* exportName;
  long kLo, kHi;  // multiples k pi/2, k in [kLo, kHi]
};

double MaxUlpNearMultiples(const Range& r, double* worstX) {
  const qmtvm::ExportInfo* e = qmtvm::FindExport(r.exportName);
  EXPECT_NE(e, nullptr);
  if (!e) return 0;
  std::vector<float> x;
  mpfr_t m;
  mpfr_init2(m, 128);
  for (long k = r.kLo; k <= r.kHi; ++k) {
    mpfr_const_pi(m, MPFR_RNDN);
    mpfr_mul_si(m, m, k, MPFR_RNDN);
    mpfr_div_2ui(m, m, 1, MPFR_RNDN);
    x.push_back(mpfr_get_flt(m, MPFR_RNDN));
  }
  const size_t n = x.size();
  std::vector<float> y1(n), y2(n);
  qmtvm::Call(*e, x.data(), nullptr, y1.data(), y2.data(), nullptr, static_cast<int32_t>(n));
  const qmtvm::Reference* ref = qmtvm::FindReference(e->function);
  EXPECT_NE(ref, nullptr);
  double worst = 0;
  mpfr_t v, r1, r2;
  mpfr_inits2(128, v, r1, r2, static_cast<mpfr_ptr>(nullptr));
  for (size_t i = 0; i < n && ref; ++i) {
    mpfr_set_flt(v, x[i], MPFR_RNDN);
    ref->eval(r1, r2, v, v);
    for (int out = 0; out < e->destinations(); ++out) {
      const double err = qmtvm::UlpError(out ? y2[i] : y1[i], out ? r2 : r1, true);
      if (err > worst) {
        worst = err;
        *worstX = x[i];
      }
    }
  }
  mpfr_clears(m, v, r1, r2, static_cast<mpfr_ptr>(nullptr));
  return worst;
}

TEST(TrigReduction, FloatKernelsNextToTheMultiplesOfHalfPi) {
  const Range ranges[] = {
      // Hand-over above 1000000 (k up to 636619).
      {"qmtsSinCos_32f_A24", 262144, 636619},
      {"qmtsSinCos_32f_A11", 524288, 636619},
      // Hand-over above 500000 (k up to 318309).
      {"qmtsSin_32f_A24", 200000, 318309},
      {"qmtsCos_32f_A24", 200000, 318309},
      // Hand-over above 128000 (k up to 81487).
      {"qmtsTan_32f_A24", 60000, 81487},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.exportName);
    const double limit = LargestUlpLimit(r.exportName);
    ASSERT_GE(limit, 0) << "no line in tests/data/ulp_max.txt";
    double worstX = 0;
    const double worst = MaxUlpNearMultiples(r, &worstX);
    std::printf("%-20s k in [%ld, %ld]: max %.4f ulp at x = %.9g\n", r.exportName, r.kLo, r.kHi,
                worst, worstX);
    EXPECT_LE(worst, limit) << "x = " << worstX;
  }
}

}  // namespace
