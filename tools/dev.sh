#!/usr/bin/env bash
# Set-up, build and run on a Debian machine.
#
#   bash tools/dev.sh tour    build the qmtvm tool and run its tour
#   bash tools/dev.sh test    build everything and run every test
#   bash tools/dev.sh test-i386
#                             the i386 Linux build (build-i386/, without the
#                             benchmarks) and every test on it; with --ci it
#                             leaves out the accuracy sampling against MPFR
#                             (label accuracy_test, the same code as on
#                             x86-64 and the slowest tests by far on i386)
#                             and says in one line why it skips when the
#                             machine cannot (no i386 packages, under 2 GiB
#                             free)
#   bash tools/dev.sh bench-i386
#                             the same build with the benchmarks (Google
#                             Benchmark for i386, no SLEEF): run them as
#                             build-i386/bench/all_bench ...
#   bash tools/dev.sh test-windows [--ci]
#                             the 32-bit Windows DLLs (mingw-w64, build-windows/)
#                             and the tests that need no MPFR, under Wine; with
#                             --ci it says in one line why it skips when the
#                             machine cannot (too little disk, no packages)
#
# All install the Debian packages that are missing first (apt-get; as
# root, or through sudo). BUILD_DIR (default: build) names the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake ninja-build g++ binutils pkgconf libgtest-dev libbenchmark-dev libmpfr-dev libmpc-dev
          libgmp-dev libsleef-dev)
BUILD_DIR=${BUILD_DIR:-build}

# The i386 build: the multilib compiler and the :i386 libraries the tests
# link (dpkg --add-architecture i386 first).
I386_PACKAGES=(g++-multilib libgomp1:i386 libgtest-dev:i386 libmpfr-dev:i386 libmpc-dev:i386
               libgmp-dev:i386)
I386_BUILD_DIR=${I386_BUILD_DIR:-build-i386}
I386_BENCH_PACKAGES=(libbenchmark-dev:i386)

# The Windows build: the i686 mingw-w64 compiler with the posix thread model
# (GCC's OpenMP runtime needs it), Wine with its 32-bit part, and
# GoogleTest's sources (built with the cross compiler).
WINDOWS_PACKAGES=(cmake ninja-build binutils g++-mingw-w64-i686-posix wine wine32:i386 googletest)
WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-build-windows}

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Windows under Wine. Wine keeps its state in a prefix of its own under the
# build tree; the Wine server and the services that wineboot starts run
# with their output on /dev/null (a server started by a test would hold
# ctest's pipes open, and ctest would wait for it for ever), and are ended
# when the tests are done. The test programs that compare with MPFR or MPC
# are left out (the cross compiler has neither), and so are those that need
# POSIX (tests/CMakeLists.txt names both).
test_windows() {
  local ci=0
  [ "${1:-}" = --ci ] && ci=1
  skip() {
    echo "SKIP Windows build: $*"
    [ "$ci" -eq 1 ] && exit 0
    exit 1
  }
  # The packages take about 1.6 GiB with apt's downloads, Wine's prefix and
  # the build about 0.7 GiB.
  local need_mib=1024 p
  for p in "${WINDOWS_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need_mib=2560
  done
  local free_mib
  free_mib=$(($(df -Pk . | awk 'NR == 2 { print $4 }') / 1024))
  if [ "$free_mib" -lt "$need_mib" ]; then
    skip "$free_mib MiB free here, it needs $need_mib MiB"
  fi
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386 || skip "dpkg cannot add the i386 architecture"
  fi
  install_missing "${WINDOWS_PACKAGES[@]}" || skip "mingw-w64 and Wine cannot be installed on this machine"

  local toolchain=$PWD/cmake/i686-w64-mingw32.cmake
  mkdir -p "$WINDOWS_BUILD_DIR"
  local dir
  dir=$(cd "$WINDOWS_BUILD_DIR" && pwd)
  # GoogleTest for the cross compiler, once per build tree.
  local gtest=$dir/googletest
  if [ ! -f "$gtest/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest/prefix" \
          -DBUILD_GMOCK=OFF >/dev/null
    ninja -C "$gtest/build" install >/dev/null
  fi

  export WINEPREFIX=$dir/wine WINEDEBUG=-all WINEARCH=win32
  # No Mono or Gecko installers: nothing here needs .NET or HTML.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  wine wineboot --init </dev/null >/dev/null 2>&1
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQMTVM_WITH_MPFR=OFF -DQMTVM_BUILD_TOOLS=OFF -DQMTVM_BUILD_BENCH=OFF \
        -DGTest_DIR="$gtest/prefix/lib/cmake/GTest" >/dev/null
  ninja -C "$dir"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)")
}

configure() {
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
}

case "${1:-}" in
  tour)
    install_missing "${PACKAGES[@]}"
    configure
    ninja -C "$BUILD_DIR" qmtvm
    "$BUILD_DIR/qmtvm"
    ;;
  test)
    install_missing "${PACKAGES[@]}"
    configure
    ninja -C "$BUILD_DIR"
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$(nproc)"
    ;;
  test-i386 | bench-i386)
    ci=0
    [ "${2:-}" = --ci ] && ci=1
    bench=OFF
    extra=()
    if [ "$1" = bench-i386 ]; then
      bench=ON
      extra=("${I386_BENCH_PACKAGES[@]}")
    fi
    free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
    if [ "$free_kib" -lt $((2 * 1024 * 1024)) ]; then
      echo "SKIP i386 build: $((free_kib / 1024)) MiB free here, it needs 2 GiB"
      exit 0
    fi
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if ! dpkg --print-foreign-architectures | grep -qx i386 &&
       ! "${sudo[@]}" dpkg --add-architecture i386; then
      [ "$ci" -eq 1 ] || exit 1
      echo "SKIP i386 build: dpkg cannot add the i386 architecture on this machine"
      exit 0
    fi
    if ! install_missing "${PACKAGES[@]}" "${I386_PACKAGES[@]}" "${extra[@]}"; then
      [ "$ci" -eq 1 ] || exit 1
      echo "SKIP i386 build: the i386 packages cannot be installed on this machine"
      exit 0
    fi
    cmake -S . -B "$I386_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DQMTVM_BUILD_BENCH=$bench >/dev/null
    ninja -C "$I386_BUILD_DIR"
    [ "$bench" = ON ] && exit 0
    cd "$I386_BUILD_DIR"
    if [ "$ci" -eq 1 ]; then
      ctest --output-on-failure -j "$(nproc)" -LE '^accuracy_test$'
    else
      ctest --output-on-failure -j "$(nproc)"
    fi
    ;;
  test-windows)
    test_windows "${2:-}"
    ;;
  *)
    sed -n '2,26p' "$0"
    exit 2
    ;;
esac
