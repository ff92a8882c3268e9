#!/usr/bin/env bash
# bash tools/sameness.sh [--old REV] [--build DIR] [qmtvm_same options] EXPORT-PATTERN...
#
# Proves that the working tree computes what an older revision computed:
# builds the library of REV (default: main) once in a cache directory, builds
# this tree's library and the comparison program in DIR (default: build), and
# compares every export that matches a pattern: all 2^32 inputs of a 32f
# export with one source, the specials crossed plus 10^8 drawn inputs for
# the others (--random N to change), with --jobs threads (default 4; the
# builds take as many).
# Example: bash tools/sameness.sh --old a9cf5bf 'qmtsExp_32f_*' 'qmtsLn_32f_*'
set -euo pipefail
cd "$(dirname "$0")/.."
old=main
build=build
jobs=4
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --old) old=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --jobs) jobs=$2; args+=("$1" "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
[ ${#args[@]} -gt 0 ] || { echo "sameness: name at least one export pattern (--help)" >&2; exit 2; }

rev=$(git rev-parse --verify "$old^{commit}")
cache=${QMTVM_SAMENESS_CACHE:-${TMPDIR:-/tmp}/qmtvm-sameness}/${rev:0:12}
if [ ! -f "$cache/build/libqmtvma6.so.5.2" ]; then
  echo "sameness: building the library of ${rev:0:12} in $cache"
  rm -rf "$cache"
  mkdir -p "$cache/src"
  git archive "$rev" | tar -x -C "$cache/src"
  cmake -S "$cache/src" -B "$cache/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQMTVM_BUILD_TESTS=OFF -DQMTVM_BUILD_TOOLS=OFF -DQMTVM_BUILD_BENCH=OFF > "$cache/configure.log"
  ninja -C "$cache/build" -j "$jobs" qmtvma6 > "$cache/build.log" || { tail -20 "$cache/build.log"; exit 1; }
fi
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
ninja -C "$build" -j "$jobs" qmtvma6 qmtvm_same > /dev/null
echo "sameness: old ${rev:0:12} ($cache/build), new $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src include || echo ' with changes') ($build)"
exec "$build/tools/sameness/qmtvm_same" "$cache/build/libqmtvma6.so.5.2" \
  "$(cd "$build" && pwd)/libqmtvma6.so.5.2" "${args[@]}"
