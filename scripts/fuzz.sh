#!/usr/bin/env bash
# Builds a fuzz target with clang-16, libFuzzer and the address and undefined-behaviour sanitizers (in
# build-fuzz/) and runs it for a while over its checked-in seeds. Installs clang-16 and its runtime when
# missing (as root). Inputs the fuzzer finds are kept in build-fuzz/corpus/TARGET, crashing ones in
# build-fuzz/artifacts/TARGET; copy a crashing input into tests/fuzz/corpus/TARGET once it is mended, so
# that the replay test keeps checking it.
#
#   scripts/fuzz.sh TARGET|all [SECONDS]     (default 60 seconds per target)
#   scripts/fuzz.sh --list
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
for corpus in tests/fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
done

usage() {
    echo "usage: scripts/fuzz.sh TARGET|all [SECONDS]" >&2
    echo "targets: ${targets[*]}" >&2
    exit 2
}

[ $# -ge 1 ] || usage
if [ "$1" = "--list" ]; then
    printf '%s\n' "${targets[@]}"
    exit 0
fi
chosen=()
if [ "$1" = "all" ]; then
    chosen=("${targets[@]}")
else
    for target in "${targets[@]}"; do
        [ "$target" = "$1" ] && chosen=("$1")
    done
    [ ${#chosen[@]} -eq 1 ] || usage
fi
seconds="${2:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

# The build's own packages and the compiler: clang 16 is the first Debian clang that compiles
# std::expected; its runtime package holds libFuzzer and the sanitizers, llvm-16 the symbolizer.
./scripts/deps.sh clang-16 libclang-rt-16-dev llvm-16

if [ ! -f build-fuzz/build.ninja ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-16 -DSHELVARA_FUZZ=ON -DSHELVARA_NO_PCH=ON
fi
programs=()
for target in "${chosen[@]}"; do
    programs+=("fuzz_${target//-/_}")
done
cmake --build build-fuzz --target "${programs[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
if [ -x /usr/lib/llvm-16/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
fi
status=0
for target in "${chosen[@]}"; do
    work="build-fuzz/corpus/$target"
    artifacts="build-fuzz/artifacts/$target"
    mkdir -p "$work" "$artifacts"
    echo "== $target: $seconds seconds"
    # New inputs go to the working corpus (the first folder); the checked-in seeds are only read.
    if ! "build-fuzz/tests/fuzz_${target//-/_}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "tests/fuzz/corpus/$target"; then
        echo "== $target: found a failing input, see $artifacts/" >&2
        status=1
    fi
done
exit $status
