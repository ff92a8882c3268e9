#!/usr/bin/env bash
# Runs a Windows program under Wine: the Windows build's emulator for ctest
# and for GoogleTest's test discovery (CMAKE_CROSSCOMPILING_EMULATOR, see
# cmake/i686-w64-mingw32.cmake).
#
# A fault of the program itself ends it with its Windows exception code (an
# access violation exits with 5), never with a signal. Wine's own process
# now and then dies of SIGSEGV as a test program ends, after the program has
# printed its results: about once in a hundred runs of a test program with
# six at a time on a machine loaded well beyond its processors, with the
# output going to a file or a pipe (never with it on /dev/null, and never
# for a program that links only GoogleTest or only the OpenMP runtime). Such
# a run, and only such a run, is run again, up to three runs in all; a line
# on stderr says so, and the output of the run that died is dropped.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/qmtvm_wine.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/qmtvm_wine.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  wine "$@" >"$out" 2>"$err"
  rc=$?
  if [ "$rc" -lt 128 ] || [ "$attempt" -eq 3 ]; then
    cat "$out"
    cat "$err" >&2
    exit "$rc"
  fi
  echo "wine_run: wine died of signal $((rc - 128)) running $*; running it again" >&2
done
