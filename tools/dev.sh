#!/usr/bin/env bash
# Set-up, build and run on a Debian machine.
#
#   bash tools/dev.sh tour    build the qmtvm tool and run its tour
#   bash tools/dev.sh test    build everything and run every test
#
# Both install the Debian packages that are missing first (apt-get; as
# root, or through sudo). BUILD_DIR (default: build) names the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake ninja-build g++ binutils pkgconf libgtest-dev libbenchmark-dev libmpfr-dev libmpc-dev
          libgmp-dev libsleef-dev)
BUILD_DIR=${BUILD_DIR:-build}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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
    install_missing
    configure
    ninja -C "$BUILD_DIR" qmtvm
    "$BUILD_DIR/qmtvm"
    ;;
  test)
    install_missing
    configure
    ninja -C "$BUILD_DIR"
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$(nproc)"
    ;;
  *)
    sed -n '2,9p' "$0"
    exit 2
    ;;
esac
