#!/bin/sh
# Builds the threading tests and the hostile-caller tests with
# ThreadSanitizer (clang and LLVM's OpenMP runtime) in a separate build
# directory and runs them:
#   tests/tsan/run_threading_tsan.sh [build-dir]   (default: build-tsan)
# The executables link the sanitizer runtime statically; the shared library
# (built as a dependency, not used by the tests) takes the shared one. A
# race report fails the run (halt_on_error). Compiler warnings are the
# normal build's (GCC) to show: here they are silenced (-w).
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$src/build-tsan}
rt=$(clang -print-runtime-dir)
CC=clang CXX=clang++ cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=thread -w" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -w" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread -shared-libsan -Wl,-rpath,$rt" \
  -DQMTVM_BUILD_BENCH=OFF -DQMTVM_BUILD_TOOLS=OFF >/dev/null
ninja -C "$out" --quiet threading_test hostile_callers_test
for t in threading_test hostile_callers_test; do
  TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1 suppressions=$src/tests/tsan/libomp.supp" \
    "$out/tests/$t" --gtest_brief=1
done
