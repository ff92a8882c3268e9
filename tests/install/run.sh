#!/usr/bin/env bash
# The library as its users meet it: installed into a temporary prefix, then
# used by the README's example, a CMake project (find_package with a
# version), a pkg-config user and the installed qmtvm tool, each built and
# run without LD_LIBRARY_PATH; then the installed tree moved elsewhere and
# used again. Also: the thread count does not come from OMP_NUM_THREADS.
#
#   bash tests/install/run.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
unset LD_LIBRARY_PATH
work=$(mktemp -d "${TMPDIR:-/tmp}/qmtvm_install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
cc=${CC:-cc}
# The build's own C flags (-m32 for the i386 build), as its users would pass them.
cflags=${QMTVM_USER_CFLAGS:-}
command -v pkg-config >/dev/null || fail "pkg-config is missing (apt-get install pkgconf)"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install failed"

# The README's C example and the output it shows, taken from its text.
awk '/^```c$/ {on = 1; next} on && /^```$/ {exit} on' "$source/README.md" >"$work/example.c"
awk '/^```c$/ {c = 1} c && /^```text$/ {on = 1; next} on && /^```$/ {exit} on' "$source/README.md" \
  >"$work/example.expected"
[ -s "$work/example.c" ] || fail "README.md has no \`\`\`c block"
[ -s "$work/example.expected" ] || fail "README.md shows no \`\`\`text output after its example"

# use PREFIX: every consumer built against the tree at PREFIX and run.
use() {
  local prefix=$1 tag=$2 pc
  pc=$(dirname "$(find "$prefix" -name qmtvm.pc | head -1)")
  [ -d "$pc" ] || fail "no qmtvm.pc installed"
  export PKG_CONFIG_PATH=$pc
  local flags
  flags=$(pkg-config --cflags --libs qmtvm) || fail "pkg-config --cflags --libs qmtvm failed"
  # The README's build line for its example.
  # shellcheck disable=SC2086
  "$cc" $cflags -o "$work/example_$tag" "$work/example.c" $flags || fail "the README example does not build ($tag)"
  "$work/example_$tag" >"$work/example.out" || fail "the README example does not run ($tag)"
  diff -u "$work/example.expected" "$work/example.out" || fail "the README example prints other lines ($tag)"
  # shellcheck disable=SC2086
  "$cc" $cflags -o "$work/pc_user_$tag" "$source/tests/install/user.c" $flags -lm || fail "pkg-config user does not build ($tag)"
  "$work/pc_user_$tag" >/dev/null || fail "pkg-config user fails ($tag)"

  cmake -S "$source/tests/install/cmake_user" -B "$work/cmake_$tag" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" \
    -DQMTVM_WANTED_VERSION=5.2 >"$work/cmake_$tag.log" 2>&1 || { cat "$work/cmake_$tag.log"; fail "find_package(qmtvm 5.2) failed ($tag)"; }
  cmake --build "$work/cmake_$tag" >>"$work/cmake_$tag.log" 2>&1 || { cat "$work/cmake_$tag.log"; fail "CMake user does not build ($tag)"; }
  "$work/cmake_$tag/user" >/dev/null || fail "CMake user fails ($tag)"

  "$prefix/bin/qmtvm" eval exp_64f_a53 710 >"$work/tool.out" || fail "the installed qmtvm does not run ($tag)"
  grep -q "QmtStatusOverflow (12)" "$work/tool.out" || fail "the installed qmtvm printed: $(cat "$work/tool.out")"
}

use "$work/prefix" installed

# A version the package cannot stand for is refused.
for wanted in 6 5.3 4; do
  if cmake -S "$source/tests/install/cmake_user" -B "$work/cmake_v$wanted" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS="$cflags" \
      -DQMTVM_WANTED_VERSION="$wanted" >/dev/null 2>&1; then
    fail "find_package(qmtvm $wanted) accepted version 5.2"
  fi
done

# The thread count is the processors the process may run on, whatever
# OMP_NUM_THREADS says; qmtcoreSetNumThreads is the one control.
threads=$(OMP_NUM_THREADS=1 "$work/cmake_installed/user")
[ "$threads" = "threads $(nproc)" ] || fail "with OMP_NUM_THREADS=1 and $(nproc) processors: $threads"

# The installed tree moved: nothing in it names the prefix it was installed to.
mv "$work/prefix" "$work/moved"
use "$work/moved" moved
echo "install test: every user built and ran"
