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
  test-i386)
    ci=0
    [ "${2:-}" = --ci ] && ci=1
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
    if ! install_missing "${PACKAGES[@]}" "${I386_PACKAGES[@]}"; then
      [ "$ci" -eq 1 ] || exit 1
      echo "SKIP i386 build: the i386 packages cannot be installed on this machine"
      exit 0
    fi
    cmake -S . -B "$I386_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DQMTVM_BUILD_BENCH=OFF >/dev/null
    ninja -C "$I386_BUILD_DIR"
    cd "$I386_BUILD_DIR"
    if [ "$ci" -eq 1 ]; then
      ctest --output-on-failure -j "$(nproc)" -LE '^accuracy_test$'
    else
      ctest --output-on-failure -j "$(nproc)"
    fi
    ;;
  *)
    sed -n '2,17p' "$0"
    exit 2
    ;;
esac
