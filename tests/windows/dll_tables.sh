#!/usr/bin/env bash
# The export and import tables of the two DLLs, as objdump -p reads them:
#   - the math DLL is named qmtvma6-5.2.dll and exports the functions of the
#     export table (the linker's symbol list made from it) and the version
#     query, nothing else;
#   - the core DLL is named qmtcore-5.2.dll and exports the thread count and
#     its two functions;
#   - the math DLL imports threads_omp_of_n_qmt from the core DLL and nothing
#     else of it, and otherwise, like the core DLL, only Windows system DLLs
#     (the C, C++ and OpenMP runtimes are linked in).
#   bash dll_tables.sh OBJDUMP MATH_DLL CORE_DLL SYMBOL_LIST
set -euo pipefail
objdump=$1 math=$2 core=$3 symbols=$4
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The names in the export table's name pointer table, one a line, sorted.
# (awk reads objdump's output to its end: an early exit would end objdump
# on a broken pipe.)
exports_of() {
  "$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && /^[ \t]*$/ { on = 0; done = 1 }
    on && !done { sub(/^[ \t]*\[ *[0-9]+\] */, ""); print }' | LC_ALL=C sort
}
# The DLL name that the export directory records.
export_name_of() {
  "$objdump" -p "$1" | awk '/^Name[ \t]+[0-9a-f]+ / && !seen { print $3; seen = 1 }'
}
# "DLL function" for every imported function, sorted.
imports_of() {
  "$objdump" -p "$1" | awk '
    /DLL Name:/ { dll = $3; next }
    dll != "" && /^[ \t]*$/ { dll = ""; next }
    dll != "" && /^[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+/ { print dll, $3 }' | LC_ALL=C sort
}

# Windows' own DLLs (their names are case-insensitive).
system_dll() {
  case "${1,,}" in
    kernel32.dll | msvcrt.dll | ntdll.dll | advapi32.dll | user32.dll | ws2_32.dll) return 0 ;;
  esac
  return 1
}

want_math=$( (echo qmtvmGetLibVersion; grep -oE '^[ \t]*qmts[A-Za-z0-9_]+;' "$symbols" | tr -d ' \t;') |
  LC_ALL=C sort)
[ "$(wc -l <<<"$want_math")" -gt 200 ] || fail "the symbol list $symbols names too few exports"
got_math=$(exports_of "$math")
if [ "$got_math" != "$want_math" ]; then
  fail "the math DLL's exports differ from the export table (< table, > DLL):"
  diff <(echo "$want_math") <(echo "$got_math") >&2 || true
fi
want_core=$(printf '%s\n' qmtcoreGetNumThreads qmtcoreSetNumThreads threads_omp_of_n_qmt)
got_core=$(exports_of "$core")
[ "$got_core" = "$want_core" ] || fail "the core DLL exports: $(echo $got_core)"

[ "$(export_name_of "$math")" = qmtvma6-5.2.dll ] || fail "the math DLL calls itself $(export_name_of "$math")"
[ "$(export_name_of "$core")" = qmtcore-5.2.dll ] || fail "the core DLL calls itself $(export_name_of "$core")"

math_imports=$(imports_of "$math")
core_imports=$(imports_of "$core")
[ -n "$math_imports" ] && [ -n "$core_imports" ] || fail "no import table read"
from_core=$(awk '$1 == "qmtcore-5.2.dll" { print $2 }' <<<"$math_imports")
[ "$from_core" = threads_omp_of_n_qmt ] || fail "the math DLL imports from the core DLL: $(echo $from_core)"
for dll in $(awk '{ print $1 }' <<<"$math_imports" | sort -u); do
  [ "$dll" = qmtcore-5.2.dll ] || system_dll "$dll" || fail "the math DLL imports $dll"
done
for dll in $(awk '{ print $1 }' <<<"$core_imports" | sort -u); do
  system_dll "$dll" || fail "the core DLL imports $dll"
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "DLL tables: $(wc -l <<<"$got_math") exports of the math DLL, imports from" \
  "$(awk '{ print $1 }' <<<"$math_imports" | sort -u | tr '\n' ' ')"
