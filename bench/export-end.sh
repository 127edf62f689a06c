#!/usr/bin/env bash
# The export's end on a large library, to run before changing how an export or the program ends: the same
# tables as the tests ExportEnd.* of test_app_shell, on a library of BOOKS books (100,000 by default) instead
# of the tests' 6,000 (PDF) and 40,000 (CSV). The real program is asked to end by a signal and a logout as a
# PDF and a CSV export's fetch begins, once its books are fetched, at a third, two thirds and the last of its
# asks whether to stop while it makes the file, and as its writing begins, and by File > Quit at the first
# three of those moments; each must end within two seconds of the request, with status 0, and leave nothing.
#
# Prints how long the library took to make; for each export, how long its phases last (the fetch, the making,
# the writing, with their asks whether to stop and the file's size) and the longest stretch without an ask;
# for each request, where the export heard it and how long the program took to end after it; each table's
# whole time; then the tests' verdict (the status is theirs).
#
# Usage: bench/export-end.sh [BOOKS]
# BUILD (build) names the build folder (configured Release, with ccache when there is one, when missing); the
# test program and the program are brought up to date in it first. LOAD (12) is the load above which ninja
# starts no more jobs. At 100,000 books the library takes some ten seconds to make on an idle machine (two
# minutes on a loaded one) and the tables some minutes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
books=${1:-100000}
build=${BUILD:-$root/build}
load=${LOAD:-12}
export CCACHE_BASEDIR=$(dirname "$root")

if [ ! -f "$build/build.ninja" ]; then
    options=()
    if command -v ccache >/dev/null; then
        options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
fi
nice ninja -C "$build" -l "$load" test_app_shell >/dev/null

# The test program keeps its libraries and runs below the temporary folder and removes them; the log goes
# with the script. (The temporary folder stays the usual one: the program's socket, below it, has a short
# path limit.)
log=$(mktemp "${TMPDIR:-/tmp}/shelvara-export-end.XXXXXX")
trap 'rm -f "$log"' EXIT

echo "== the export's end on $books books" >&2
status=0
QT_QPA_PLATFORM=offscreen SHELVARA_EXPORT_END_BOOKS=$books SHELVARA_EXPORT_END_BOUND_MS=2000 \
    dbus-run-session -- "$build/tests/test_app_shell" --gtest_filter='ExportEnd.*' >"$log" 2>&1 || status=$?
grep -F '[ measured ]' "$log" | sed 's/^\[ measured \] //'
# The verdict, and what failed.
grep -E '^\[  (PASSED|FAILED) |^\[  FAILED  \]|Failure$|^Expected|^  Actual|Which is' "$log" || true
exit "$status"
