#!/usr/bin/env bash
# Rewrites the README's list of functions and types (between its
# "<!-- exports: ... -->" and "<!-- end of exports -->" lines) from the
# export table, through the built tool: bash tools/readme.sh [QMTVM]
# (default build/qmtvm). The tool's test checks that the two agree.
set -euo pipefail
cd "$(dirname "$0")/.."
qmtvm=${1:-build/qmtvm}
list=$(mktemp)
trap 'rm -f "$list"' EXIT
"$qmtvm" list --markdown >"$list"
awk -v list="$list" '
  /^<!-- exports: / { print; while ((getline line < list) > 0) print line; skip = 1; next }
  /^<!-- end of exports -->$/ { skip = 0 }
  !skip' README.md >README.md.new
mv README.md.new README.md
