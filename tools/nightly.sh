#!/usr/bin/env bash
# bash tools/nightly.sh [--old REV] [--jobs N]
#
# The long proofs that do not fit in CI, for a machine that runs them once a
# day: every export of this tree against the library of REV (default: main
# as it was a day ago) with tools/sameness.sh: all 2^32 inputs of each 32f
# export with one source, the specials crossed plus 10^8 drawn inputs for
# the others. Exits non-zero if any export differs; the log names them.
set -euo pipefail
cd "$(dirname "$0")/.."
old=$(git rev-list -1 --before="1 day ago" main 2>/dev/null || true)
jobs=4
while [ $# -gt 0 ]; do
  case "$1" in
    --old) old=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "nightly: unknown argument '$1' (--help)" >&2; exit 2 ;;
  esac
done
[ -n "$old" ] || { echo "nightly: no revision of main a day old; name one with --old" >&2; exit 2; }
exec bash tools/sameness.sh --old "$old" --jobs "$jobs" 'qmts*'
