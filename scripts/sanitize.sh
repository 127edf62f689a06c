#!/usr/bin/env bash
# Builds the test programs of the app (test_app and every test_app_<area>), of the kit, of the platform, of
# shelvara-intents and of shelvara-widgets (with the programs they start) with gcc's address and
# undefined-behaviour sanitizers (in build-sanitize/; a sanitized build links no other allocator), and runs
# them through ctest offscreen on a private session bus. A sanitizer report fails the run: the address
# sanitizer ends the program at the first error, undefined behaviour ends it at once, and leaks found at exit
# fail it (scripts/sanitize-leaks.supp lists what the libraries we use leave behind at exit). Each of them
# ends the program with status 86, which none of our programs uses: a program that a test starts and that
# ends so, or prints a report, fails the test case (tests/support/StartedProgram), even where the test
# expects the program to fail or reads nothing of what it printed. An entry whose every test is skipped here
# (test_kit_transfer_pdf_of_100000: the listing of the larger libraries is too slow under the sanitizers)
# is reported as skipped, never as passed, and one that selects no test fails.
#
#   scripts/sanitize.sh                  everything
#   scripts/sanitize.sh -R test_app_     only the tests whose names match (any ctest arguments; -j 4
#                                        runs fewer at once than one per core)
#
# Not part of ./test.sh: its first build alone would take CI's 2 cores well past 90 minutes. Here (8 cores
# shared with other builds, ninja held to a load of 12) the first build took about 100 minutes (a later one
# builds what changed, with ccache when there is one), and the tests about 21 minutes with -j 4: test_app_shell
# alone, which starts the sanitized program some hundred times, takes nearly all of that, close to ctest's
# default limit of 25 minutes, so each test may take an hour here.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

if [ ! -f build-sanitize/build.ninja ]; then
    launcher=()
    if command -v ccache > /dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    # -O1 inlines less than -O2, so reports name more of our frames, and builds much faster.
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DSHELVARA_SANITIZE=ON "${launcher[@]}"
fi
mapfile -t programs < <(ninja -C build-sanitize -t targets all |
    sed -n 's/^\(test_\(app\|kit\|platform\|intents\|widgets\)[a-z_]*\): phony$/\1/p' | grep -v '_autogen' | sort -u)
cmake --build build-sanitize --target "${programs[@]}"

export QT_QPA_PLATFORM=offscreen
# Every sanitizer ends a program with the same status of its own (tests/support/StartedProgram.h: keep
# them the same); by default it would be 1, which tests expect of our programs when they fail.
status=86
# Whole stacks (slower) so that a report names our frames through Qt's and the suppressions match.
export ASAN_OPTIONS="suppressions=$PWD/scripts/sanitize-address.supp:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:fast_unwind_on_malloc=0:exitcode=$status"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=$status"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize-leaks.supp:print_suppressions=0:exitcode=$status"
jobs=$(nproc 2>/dev/null || echo 2)
exec dbus-run-session -- ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 3600 \
    -R '^test_(app|kit|platform|intents|widgets)' "$@"
