#!/usr/bin/env bash
# The published accuracy table, measured by the qmtvm tool and written from
# its results, never typed.
#
#   bash tools/accuracy.sh measure [exhaustive|whole] [FILTER]
#       run the measurements whose results are missing from docs/accuracy/
#       (exhaustive.tsv: every float input of each 32f export with one
#       source; whole.tsv: 10^6 random inputs over the whole domain of every
#       other export); FILTER keeps the export names that contain it
#   bash tools/accuracy.sh measure lines [FILTER]
#       for every line of tests/data/ulp_max.txt whose export the sweep does
#       not cover (64f, complex, two sources), LINES_N (default 1e6) random
#       inputs over the line's range, ten times and more the tests' samples
#       and with another seed (lines.tsv)
#   bash tools/accuracy.sh table
#       write docs/accuracy.md from docs/accuracy/*.tsv
#   bash tools/accuracy.sh limits
#       raise the default-range limits in tests/data/ulp_max.txt to the
#       exhaustive maxima whose worst inputs lie in the tests' range, and
#       every other line to its maximum in lines.tsv
#   bash tools/accuracy.sh plots
#       draw docs/accuracy/<export>.png for the exports named in PLOTS below
#       (gnuplot-nox, installed with apt-get when missing)
#
# QMTVM (default: build/qmtvm) names the tool, JOBS (default: every
# processor) the threads of a sweep, WHOLE_N (default 1e6) the inputs of a
# whole-domain check. A measurement already in its file is not run again:
# remove its line (or the file) to measure it anew. ACCURACY_DIR (default
# docs/accuracy) names the folder of the results.
set -euo pipefail
cd "$(dirname "$0")/.."

QMTVM=${QMTVM:-build/qmtvm}
JOBS=${JOBS:-$(nproc)}
WHOLE_N=${WHOLE_N:-1e6}
LINES_N=${LINES_N:-1e6}
DIR=${ACCURACY_DIR:-docs/accuracy}
# The pictures: EXPORT:PRESET (qmtvm check --help lists the presets).
PLOTS=(qmtsSin_32f_A24:period qmtsTan_64f_A53:period qmtsExp_32f_A11:tests qmtsErfc_64f_A53:tests)
DRAWN=$(printf '%s\n' "${PLOTS[@]}" | cut -d: -f1 | tr '\n' ' ')

header() {
  "$QMTVM" check qmtsExp_32f_A24 --n 1 --tsv | head -1
}

# measure KIND FILTER: KIND exhaustive or whole.
measure() {
  local kind=$1 filter=${2:-} out="$DIR/$1.tsv"
  mkdir -p "$DIR"
  [ -s "$out" ] || header >"$out"
  # Where and when: one line per run, kept beside the results.
  printf '%s\t%s\t%s\t%s\n' "$kind" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
    "$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)" \
    "$(git rev-parse --short HEAD 2>/dev/null || echo unknown)" >>"$DIR/runs.tsv"
  local names
  names=$("$QMTVM" list ${filter:+"$filter"} | awk 'NR > 1 && $1 ~ /^qmts/ {print $1}')
  for name in $names; do
    grep -q "^$name	" "$out" && continue
    local line
    if [ "$kind" = exhaustive ]; then
      line=$("$QMTVM" check "$name" --exhaustive --jobs "$JOBS" --tsv 2>/dev/null | tail -1) || continue
    else
      # Every export the sweep does not cover.
      "$QMTVM" check "$name" --exhaustive --range 0 0x1p-149 --jobs 1 --tsv >/dev/null 2>&1 && continue
      line=$("$QMTVM" check "$name" --n "$WHOLE_N" --tsv 2>/dev/null | tail -1) || continue
    fi
    echo "$line" >>"$out"
    echo "$line" | cut -f1,6,15
  done
}

# The lines of ulp_max.txt that the sweep does not cover, each measured
# with LINES_N inputs (seed 7, the tests draw theirs from the line itself)
# on JOBS processes; a line already in lines.tsv is not run again.
measure_lines() {
  local filter=${1:-} out="$DIR/lines.tsv"
  mkdir -p "$DIR"
  [ -s "$out" ] || printf '# line\t%s\n' "$(header | sed 's/^# //')" >"$out"
  printf 'lines\t%s\t%s\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" \
    "$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)" \
    "$(git rev-parse --short HEAD 2>/dev/null || echo unknown)" >>"$DIR/runs.tsv"
  awk '$1 ~ /^qmts/ {print $1, (NF == 4 ? $2 " " $3 : "tests")}' tests/data/ulp_max.txt |
    grep -F -- "${filter}" | sort -u |
    while read -r name lo hi; do
      "$QMTVM" check "$name" --exhaustive --range 0 0x1p-149 --jobs 1 --tsv >/dev/null 2>&1 && continue
      key="$name $lo${hi:+ $hi}"
      grep -q "^$key	" "$out" && continue
      echo "$key"
    done |
    xargs -P "$JOBS" -I{} bash -c '
      tool=$0 key=$1 n=$2
      set -- $key
      if [ "$2" = tests ]; then r=(--preset tests); else r=(--range "$2" "$3"); fi
      line=$("$tool" check "$1" "${r[@]}" --n "$n" --seed 7 --tsv 2>/dev/null | tail -1) || exit 0
      printf "%s\t%s\n" "$key" "$line"' "$QMTVM" {} "$LINES_N" |
    tee -a "$out" | cut -f1,7
}

# The tables, from the result files.
table() {
  local out=docs/accuracy.md
  local missing=() missingWhole=()
  local name
  for name in $("$QMTVM" list | awk 'NR > 1 && $1 ~ /^qmts/ {print $1}'); do
    if "$QMTVM" check "$name" --exhaustive --range 0 0x1p-149 --jobs 1 --tsv >/dev/null 2>&1; then
      grep -q "^$name	" "$DIR/exhaustive.tsv" 2>/dev/null || missing+=("$name")
    else
      grep -q "^$name	" "$DIR/whole.tsv" 2>/dev/null || missingWhole+=("$name")
    fi
  done
  {
    echo "# Accuracy"
    echo
    echo "The error of every export in ulps against MPFR (MPC for the complex"
    echo "exports): the ulp of the exact result in the export's format (subnormal ulps"
    echo "below the normal range); a NaN against a NaN and equal infinities count 0,"
    echo "any other mismatch with a non-finite value is inf. Written by"
    echo "\`bash tools/accuracy.sh table\` from the results in docs/accuracy/, which"
    echo "\`bash tools/accuracy.sh measure\` records with \`qmtvm check\`; never edited by hand."
    echo
    echo "Runs (kind, date, processor, commit):"
    echo
    awk -F'\t' '{printf "- %s: %s, %s, commit %s\n", $1, $2, $3, $4}' "$DIR/runs.tsv"
    echo
    echo "Pictures of the error across a range (\`qmtvm plot EXPORT --preset P\`, drawn by"
    echo "\`bash tools/accuracy.sh plots\`):"
    echo
    local plot
    for plot in "${PLOTS[@]}"; do
      echo "- [${plot%%:*}](accuracy/${plot%%:*}.png), preset ${plot#*:}"
    done
    echo
    echo "## Every float input"
    echo
    echo "\`qmtvm check EXPORT --exhaustive\`: all 2^32 inputs of each 32f export with one"
    echo "source (NaNs, infinities and both zeros included); the oracle is glibc's"
    echo "double result rounded to float, and MPFR where that double lies within"
    echo "1e-3 ulp of a rounding point (\"MPFR inputs\"). \"correct\" is the share of"
    echo "results that are the correctly rounded value; SinCos and Modf count both"
    echo "results. A link on a name shows the error across the range."
    echo
    echo "| export | max ulp | worst input | got | want | correct | mean ulp | MPFR inputs |"
    echo "|---|---:|---|---|---|---:|---:|---:|"
    awk -F'\t' -v plots="$DRAWN" '
      BEGIN { n = split(plots, p, " "); for (i = 1; i <= n; i++) drawn[p[i]] = 1 }
      /^#/ { next }
      {
        name = drawn[$1] ? "[" $1 "](accuracy/" $1 ".png)" : $1
        out = ($12 == "dst") ? "" : " (" $12 ")"
        printf "| %s | %s | %s `%s` | `%s`%s | `%s` | %.4f %% | %.4f | %s |\n", name, $6, $7, $8, $10, out, $11, 100 * $13, $14, $16
      }' "$DIR/exhaustive.tsv"
    echo
    if [ ${#missing[@]} -gt 0 ]; then
      echo "Still to be measured: ${missing[*]}."
    else
      echo "Every export the sweep covers is measured."
    fi
    echo
    echo "## The whole domain, sampled"
    echo
    echo "\`qmtvm check EXPORT --n $WHOLE_N --tsv\`: random inputs (half uniform in value,"
    echo "half uniform over the floating-point numbers) over the whole domain of each"
    echo "export the sweep does not cover: every finite value of the type, or the part"
    echo "of the line where the function is defined; complex exports both parts over"
    echo "the whole line, in each part's ulps. The sampled maximum is a lower bound"
    echo "of the true one."
    echo
    echo "| export | inputs | range | max ulp | worst input | got | want | correct | mean ulp |"
    echo "|---|---:|---|---:|---|---|---|---:|---:|"
    awk -F'\t' -v plots="$DRAWN" '
      BEGIN { n = split(plots, p, " "); for (i = 1; i <= n; i++) drawn[p[i]] = 1 }
      /^#/ { next }
      {
        name = drawn[$1] ? "[" $1 "](accuracy/" $1 ".png)" : $1
        worst = ($9 == "0" || $9 == "") ? $7 : $7 ", " $9
        out = ($12 == "dst") ? "" : " (" $12 ")"
        printf "| %s | %s | [%s, %s] | %s | %s | `%s`%s | `%s` | %.4f %% | %.4f |\n", name, $5, $3, $4, $6, worst, $10, out, $11, 100 * $13, $14
      }' "$DIR/whole.tsv"
    echo
    if [ ${#missingWhole[@]} -gt 0 ]; then
      echo "Still to be measured: ${missingWhole[*]}."
    else
      echo "Every other export is measured."
    fi
  } >"$out"
  echo "wrote $out"
}

# Raises the default-range lines of tests/data/ulp_max.txt to the
# exhaustive maximum (rounded up to 1e-3) where that maximum is larger and
# its worst input lies in the range the tests sample: the limits then hold
# what every input shows, not what the tests' own samples reach.
limits() {
  local file=tests/data/ulp_max.txt name max worst lo hi
  while IFS=$'\t' read -r name _ _ _ _ max worst _; do
    case "$name" in "#"* | "") continue ;; esac
    read -r lo hi < <("$QMTVM" check "$name" --preset tests --n 1 --tsv | awk -F'\t' 'NR == 2 {print $3, $4}')
    awk -v w="$worst" -v lo="$lo" -v hi="$hi" 'BEGIN {exit !(w + 0 >= lo + 0 && w + 0 <= hi + 0)}' || continue
    awk -v n="$name" -v m="$max" '
      $1 == n && NF == 2 && m + 0 > $2 + 0 {
        v = int(m * 1000 + 0.999999) / 1000
        printf "%s %.3f\n", n, v
        next
      }
      {print}' "$file" >"$file.new"
    if ! cmp -s "$file" "$file.new"; then echo "$name: limit raised to the exhaustive $max"; fi
    mv "$file.new" "$file"
  done <"$DIR/exhaustive.tsv"
  # The other lines, from their large runs.
  [ -s "$DIR/lines.tsv" ] || return 0
  local key
  while IFS=$'\t' read -r key _ _ _ _ _ max _; do
    case "$key" in "#"* | "") continue ;; esac
    case "$max" in inf | nan) echo "$key: measured $max, limit left alone"; continue ;; esac
    awk -v k="$key" -v m="$max" '
      BEGIN { n = split(k, f, " ") }
      $1 == f[1] && ((f[2] == "tests" && NF == 2) || (NF == 4 && $2 == f[2] && $3 == f[3])) &&
      m + 0 > $NF + 0 {
        v = int(m * 1000 + 0.999999) / 1000
        $NF = sprintf("%.3f", v)
      }
      {print}' "$file" >"$file.new"
    if ! cmp -s "$file" "$file.new"; then echo "$key: limit raised to $max"; fi
    mv "$file.new" "$file"
  done <"$DIR/lines.tsv"
}

# The pictures, drawn by gnuplot (installed if missing).
plots() {
  if ! command -v gnuplot >/dev/null; then
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends gnuplot-nox
  fi
  local plot
  for plot in "${PLOTS[@]}"; do
    "$QMTVM" plot "${plot%%:*}" --preset "${plot#*:}" --out "$DIR/${plot%%:*}.png"
  done
}

case "${1:-}" in
  measure)
    case "${2:-both}" in
      exhaustive | whole) measure "$2" "${3:-}" ;;
      lines) measure_lines "${3:-}" ;;
      both) measure exhaustive "${3:-}"; measure whole "${3:-}" ;;
      *) sed -n '2,23p' "$0"; exit 2 ;;
    esac
    ;;
  table) table ;;
  limits) limits ;;
  plots) plots ;;
  *)
    sed -n '2,23p' "$0"
    exit 2
    ;;
esac
