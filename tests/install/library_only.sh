#!/usr/bin/env bash
# The library-only configuration (README: Build options) looks for none of
# GoogleTest, Google Benchmark, SLEEF, MPFR or MPC, and still makes the
# library, the core module, the public header and the tool:
#   bash tests/install/library_only.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qmtvm_library_only.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "library-only test: $*" >&2
  exit 1
}
cmake -S "$source" -B "$work" -G Ninja -DQMTVM_BUILD_TESTS=OFF -DQMTVM_BUILD_BENCH=OFF \
  -DQMTVM_WITH_MPFR=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure failed"; }
for entry in MPFR_LIB GMP_LIB MPC_LIB GTest_DIR benchmark_DIR SLEEF_LIBRARY SLEEF_INCLUDE_DIR; do
  grep -q "^$entry:" "$work/CMakeCache.txt" && fail "the library-only build looks for $entry"
done
targets=$(ninja -C "$work" -t targets all)
for target in libqmtvma6.so libqmtcore.so qmtvm public/qmtvm.h; do
  grep -q "^$target:" <<<"$targets" || fail "the library-only build makes no $target"
done
for target in tests/tool_test bench/exp_bench; do
  grep -q "^$target:" <<<"$targets" && fail "the library-only build makes $target"
done
echo "library-only test: configured without the test and benchmark dependencies"
