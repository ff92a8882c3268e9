#!/usr/bin/env bash
# The sanitizer builds and the differential fuzzer, each in its own build
# directory beside build/:
#
#   bash tools/reliability.sh asan    AddressSanitizer + UndefinedBehaviorSanitizer (GCC):
#                                     the library and the fast tests (every export
#                                     through short calls, the frame, the threading,
#                                     the hostile callers, the fuzzer's replay) in build-asan/
#   bash tools/reliability.sh tsan    ThreadSanitizer (clang, LLVM's OpenMP runtime):
#                                     the threading and hostile-caller tests in build-tsan/
#   bash tools/reliability.sh fuzz [seconds]
#                                     the export fuzzer (clang's libFuzzer, with ASan and
#                                     UBSan) in build-fuzz/, for 90 s unless told; new
#                                     inputs go to build-fuzz/corpus, not to the repo
#   bash tools/reliability.sh ci      all three (CI, after the test suite)
#
# A finding of a sanitizer, or a failed check of the fuzzer, makes the step
# fail. A step whose compiler or runtime is missing prints one line and is
# skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
jobs=$(nproc)

# Whether the compiler $1 links a program with the flags that follow.
links() {
  local cc=$1
  shift
  command -v "$cc" >/dev/null 2>&1 || return 1
  local dir
  dir=$(mktemp -d)
  printf 'int main(void) { return 0; }\n' >"$dir/t.c"
  "$cc" "$@" "$dir/t.c" -o "$dir/t" >/dev/null 2>&1 && "$dir/t" >/dev/null 2>&1
  local ok=$?
  rm -rf "$dir"
  return $ok
}

ASAN_TESTS=(exports_test frame_test threading_test dispatch_team_test hostile_callers_test
            fuzz_replay_test)

# Callers may pass arrays aligned to their element's parts only (a double
# array on a 4-byte boundary): UBSan's alignment check would flag every
# kernel's element access. Whether such arrays work (no aligned vector
# instruction on them) is what the tests and the fuzzer check by running.
SAN_COMMON="-fno-sanitize=alignment -fno-sanitize-recover=all -fno-omit-frame-pointer"

step_asan() {
  # -w: warnings are the normal build's to show.
  local san="-fsanitize=address,undefined $SAN_COMMON -w"
  if ! links gcc $san; then
    echo "reliability: asan skipped (gcc cannot link with -fsanitize=address,undefined)"
    return 0
  fi
  local out=$src/build-asan
  CC=gcc CXX=g++ cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
    -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" \
    -DQMTVM_BUILD_BENCH=OFF -DQMTVM_BUILD_TOOLS=OFF >/dev/null
  ninja -C "$out" --quiet "${ASAN_TESTS[@]}"
  # Each program alone (all its tests in one process), as many at once as
  # there are processors; the first failure is reported with its output.
  local logs=$out/reliability-logs
  rm -rf "$logs" && mkdir -p "$logs"
  local failed=0
  printf '%s\n' "${ASAN_TESTS[@]}" |
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      xargs -P "$jobs" -I{} sh -c "'$out/tests/{}' --gtest_brief=1 >'$logs/{}.log' 2>&1 || echo {} >>'$logs/FAILED'"
  if [ -s "$logs/FAILED" ]; then
    for t in $(cat "$logs/FAILED"); do
      echo "reliability: asan: $t failed"
      tail -n 60 "$logs/$t.log"
    done
    return 1
  fi
  echo "reliability: asan: ${#ASAN_TESTS[@]} test programs clean"
}

step_tsan() {
  if ! links clang -fsanitize=thread -fopenmp; then
    echo "reliability: tsan skipped (clang with -fsanitize=thread and libomp not available)"
    return 0
  fi
  sh "$src/tests/tsan/run_threading_tsan.sh" "$src/build-tsan"
}

step_fuzz() {
  local seconds=${1:-90}
  if ! links clang -fsanitize=fuzzer-no-link,address,undefined -fopenmp ||
     ! ls "$(clang -print-runtime-dir)"/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "reliability: fuzz skipped (clang's libFuzzer with ASan, UBSan and libomp not available)"
    return 0
  fi
  local out=$src/build-fuzz
  local san="-fsanitize=fuzzer-no-link,address,undefined $SAN_COMMON"
  # Quiet: the normal build (GCC, -Wall -Wextra) is where warnings are read;
  # clang has no -fsignaling-nans and says so for every file.
  local quiet="-w"
  # One ASan runtime for the program and the shared objects it loads.
  local link="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$(clang -print-runtime-dir)"
  CC=clang CXX=clang++ cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$san $quiet" -DCMAKE_CXX_FLAGS="$san $quiet" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DQMTVM_BUILD_BENCH=OFF -DQMTVM_BUILD_TOOLS=OFF -DQMTVM_BUILD_FUZZER=ON >/dev/null
  ninja -C "$out" --quiet export_fuzzer
  mkdir -p "$out/corpus" "$out/artifacts"
  # One process; the corpus of the repo read, new inputs kept in the build.
  # The runtime is the shared one (so that the shared objects share it);
  # libFuzzer's link puts it after its own archive, which is harmless.
  ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "$out/tests/fuzz/export_fuzzer" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$out/corpus" "$src/tests/fuzz/corpus" \
    2>"$out/fuzz.log" || {
    tail -n 40 "$out/fuzz.log"
    echo "reliability: fuzz: failed; the input is in $out/artifacts/ (add it to tests/fuzz/crashes/)"
    return 1
  }
  grep -E "stat::number_of_executed_units|exports called" "$out/fuzz.log" | sed 's/^/reliability: fuzz: /'
}

case "${1:-}" in
  asan) step_asan ;;
  tsan) step_tsan ;;
  fuzz) step_fuzz "${2:-}" ;;
  ci)
    step_asan
    step_tsan
    step_fuzz "${QMTVM_FUZZ_SECONDS:-90}"
    ;;
  *)
    sed -n '2,21p' "$0"
    exit 2
    ;;
esac
