#!/bin/sh
# Builds the threading tests with ThreadSanitizer (clang and LLVM's OpenMP
# runtime) in a separate build directory and runs them:
#   tests/tsan/run_threading_tsan.sh [build-dir]   (default: build-tsan)
# The executables link the sanitizer runtime statically; the shared library
# (built as a dependency, not used by the test) takes the shared one.
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$src/build-tsan}
rt=$(clang -print-runtime-dir)
CC=clang CXX=clang++ cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread -shared-libsan -Wl,-rpath,$rt" \
  -DQMTVM_BUILD_BENCH=OFF -DQMTVM_BUILD_TOOLS=OFF
ninja -C "$out" threading_test
TSAN_OPTIONS="halt_on_error=1 suppressions=$src/tests/tsan/libomp.supp" "$out/tests/threading_test"
