#!/usr/bin/env bash
# The comparisons that decide the program's start, its allocator and the speed of the store's reads, each
# side by side in the same minutes (runs alternating, which goes first changing each round), on Release
# builds (made with ccache when there is one):
#
#   start       the whole program from its start to the first painted page of the book list, on an empty
#               library and on 100,000 books (AppStartBench): this tree's build against the build of
#               BASE_COMMIT (7d1f5bb by default, from before the store work; its worktree is added beside
#               this one when missing; a build from before the empty list's page was marked gets the mark,
#               the one line that only tracing prints), with the processor time until 2 s after the page and
#               the peak resident memory.
#   allocators  this tree built with each allocator (SHELVARA_ALLOCATOR=mimalloc and =system, in
#               build-alloc-*): the import of 10,000 rows, the CSV and PDF exports of 10,000 books, the
#               search over 100,000 books (each in a benchmark process of its own, with its peak resident
#               memory), and the start as above.
#   reads       the store's read paths on 100,000 books, each benchmark in a process of its own: the list's
#               first page (cold and warm) and its next page, the list search's first page ("orchard") and the
#               first page of a search for a common and a rare word, the search of every book, a book fetched
#               by its identifier and the stored copies of search results (StoreBench), the statistics
#               (StatisticsBench), a book's series strip (DetailsBench), the widgets' lookups (WidgetsBench)
#               and the Quotes tab (QuotesBench), with two plain-SQLite yardsticks that both builds run
#               alike: this tree's build against the build of READS_BASE_COMMIT (72fb0b5 by default, from
#               before writes checked the pages they read; its worktree, READS_BASE_TREE, is added beside this
#               one when missing). Min and median of each side, and the ratio of the medians.
#
# Usage: bench/compare.sh [start|allocators|reads|all]   (all by default)
# ROUNDS (5) sets the runs of each side; LOAD (12) the load above which ninja starts no more jobs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
part=${1:-all}
rounds=${ROUNDS:-5}
load=${LOAD:-12}
base_commit=${BASE_COMMIT:-7d1f5bb}
base_tree=${BASE_TREE:-$(dirname "$root")/base-$base_commit}
# Both builds of a tree share compiled files through the cache.
export CCACHE_BASEDIR=$root

build() { # build <source> <dir> <targets...> [-- cmake options...]
    local source=$1 dir=$2
    shift 2
    local targets=() options=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
    [ $# -gt 0 ] && shift && options=("$@")
    if command -v ccache >/dev/null; then
        options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    ninja -C "$dir" -l "$load" "${targets[@]}" >/dev/null
}

# The runs of a part keep their libraries in a folder of their own.
export TMPDIR=${TMPDIR:-/tmp}/shelvara-compare
mkdir -p "$TMPDIR"

start() {
    if [ ! -d "$base_tree" ]; then
        git -C "$root" worktree add "$base_tree" "$base_commit"
    fi
    # The tree's build reads the shared data beside it.
    if [ ! -e "$(dirname "$base_tree")/shared" ] && [ -e "$root/../shared" ]; then
        ln -s "$(readlink -f "$root/../shared")" "$(dirname "$base_tree")/shared"
    fi
    # A build from before the first page of an empty list was marked (its placeholder) gets the mark, which
    # is on standard error only when tracing: the empty library's start is timed to the same moment.
    local list
    list=$(grep -rl 'first-page-painted' "$base_tree/app" --include='*.cpp' | head -1)
    if [ -n "$list" ] && ! grep -q 'm_placeholderContainer, "first-page-painted"' "$list"; then
        sed -i '/m_placeholderContainer->setAttribute(Qt::WA_TransparentForMouseEvents);/a\    platform::StartupTrace::markAfterPaint(m_placeholderContainer, "first-page-painted", [] { return true; });' "$list"
    fi
    echo "== building this tree and $base_commit" >&2
    build "$root" "$root/build" Shelvara AppStartBench
    build "$base_tree" "$base_tree/build" Shelvara
    echo "== start: this tree against $base_commit (cmp_), $rounds rounds" >&2
    SHELVARA_PROGRAM=$root/build/app/shelvara SHELVARA_COMPARE_PROGRAM=$base_tree/build/app/shelvara \
        SHELVARA_START_ROUNDS=$rounds "$root/build/bench/AppStartBench" \
        --benchmark_filter='BM_StartToFirstPaintedPage' --benchmark_counters_tabular=true
}

# The figures of one benchmark run, appended to the results as "variant,benchmark,ms,peak MiB".
record() { # record <variant> <program> <filter>
    "$2" --benchmark_filter="$3" --benchmark_format=csv 2>/dev/null | awk -F, -v variant="$1" '
        /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
        column["name"] && $1 != "" {
            name = $1; gsub(/"/, "", name); sub(/\/iterations:.*/, "", name)
            peak = ("peak_MiB" in column) ? $column["peak_MiB"] : ""
            unit = $column["time_unit"]; scale = unit == "ns" ? 1e-6 : unit == "us" ? 1e-3 : unit == "s" ? 1e3 : 1
            printf "%s,%s,%.4f,%s\n", variant, name, $column["real_time"] * scale, peak
        }' >>"$results"
}

allocators() {
    # The programs no longer link mimalloc; its build for the comparison needs the package.
    "$root/scripts/deps.sh" libmimalloc-dev
    echo "== building this tree with each allocator" >&2
    for variant in mimalloc system; do
        build "$root" "$root/build-alloc-$variant" Shelvara AppStartBench TransferBench StoreBench \
            -- -DSHELVARA_ALLOCATOR=$variant
    done
    results=$(mktemp)
    local filters=('^BM_ImportGoodreads10k/' '^BM_CsvExport10k/' '^BM_PdfExport10k/' '^BM_SearchAllBooks/100000$')
    run() { # run <variant>
        local dir=$root/build-alloc-$1
        for filter in "${filters[@]}"; do
            case $filter in
            *Search*) record "$1" "$dir/bench/StoreBench" "$filter" ;;
            *) record "$1" "$dir/bench/TransferBench" "$filter" ;;
            esac
        done
    }
    echo "== a first run of each, not counted (it makes the libraries and warms the caches)" >&2
    run mimalloc
    run system
    : >"$results"
    for round in $(seq 1 "$rounds"); do
        echo "== round $round of $rounds" >&2
        if [ $((round % 2)) -eq 1 ]; then run mimalloc; run system; else run system; run mimalloc; fi
    done
    echo "== allocators: min / median of $rounds runs (ms; peak resident MiB of the benchmark process)"
    sort -t, -k2,2 -k1,1 -k3,3n "$results" | awk -F, '
        function flush() {
            if (n == 0) return
            printf "%-32s %-9s min %9.1f  median %9.1f  peak (mean) %7.1f\n", key2, key1, values[1],
                (n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2), peaks / n
            n = 0; peaks = 0
        }
        { if ($1 != key1 || $2 != key2) flush(); key1 = $1; key2 = $2; values[++n] = $3; peaks += $4 }
        END { flush() }'
    rm -f "$results"
    echo "== start: mimalloc against system (cmp_), $rounds rounds" >&2
    SHELVARA_PROGRAM=$root/build-alloc-mimalloc/app/shelvara \
        SHELVARA_COMPARE_PROGRAM=$root/build-alloc-system/app/shelvara SHELVARA_START_ROUNDS=$rounds \
        "$root/build-alloc-mimalloc/bench/AppStartBench" --benchmark_filter='BM_StartToFirstPaintedPage' \
        --benchmark_counters_tabular=true
}

reads() {
    local commit=${READS_BASE_COMMIT:-72fb0b5}
    local tree=${READS_BASE_TREE:-$(dirname "$root")/base-$commit}
    if [ ! -d "$tree" ]; then
        git -C "$root" worktree add --detach "$tree" "$commit"
    fi
    local programs=(StoreBench StatisticsBench DetailsBench WidgetsBench QuotesBench)
    echo "== building this tree and $commit" >&2
    build "$root" "$root/build" "${programs[@]}"
    build "$tree" "$tree/build" "${programs[@]}"
    results=$(mktemp)
    local benchmarks=(
        'StoreBench ^BM_ListFirstPageCold/100000'
        'StoreBench ^BM_ListFirstPageWarm/100000$'
        'StoreBench ^BM_ListNextPage/100000$'
        'StoreBench ^BM_ListSearchFirstPage/100000$'
        'StoreBench ^BM_ListSearchWordFirstPage/100000/'
        'StoreBench ^BM_SearchAllBooks/100000$'
        'StoreBench ^BM_FetchBookByIdentifier/100000$'
        'StoreBench ^BM_StoredCopiesOfResults/100000$'
        'StoreBench ^BM_PlainSearchWordFirstPage/100000/'
        'StatisticsBench ^BM_RepositoryStatistics/100000$'
        'StatisticsBench ^BM_PresenterFigures/100000'
        'StatisticsBench ^BM_PlainSqliteStatistics/100000$'
        'DetailsBench ^BM_SeriesStrip$'
        'WidgetsBench ^BM_(ProgressTimeline|QuoteTimeline|LatestBookQuery)'
        'QuotesBench ^BM_OpenQuotesTab/100000/'
    )
    run() { # run <variant> <tree>
        for entry in "${benchmarks[@]}"; do
            record "$1" "$2/build/bench/${entry%% *}" "${entry#* }"
        done
    }
    echo "== a first run of each, not counted (it makes the libraries and warms the caches)" >&2
    run this "$root"
    run base "$tree"
    : >"$results"
    for round in $(seq 1 "$rounds"); do
        echo "== round $round of $rounds" >&2
        if [ $((round % 2)) -eq 1 ]; then run this "$root"; run base "$tree"; else run base "$tree"; run this "$root"; fi
    done
    echo "== reads: this tree against $commit, min / median of $rounds runs (ms) and the ratio of the medians"
    sort -t, -k2,2 -k1,1 -k3,3n "$results" | awk -F, '
        function median(v, n) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        function flush() {
            if (name == "") return
            printf "%-44s this min %9.4f median %9.4f   base min %9.4f median %9.4f   ratio %5.2f\n", name,
                this[1], median(this, nthis), base[1], median(base, nbase),
                (median(base, nbase) > 0 ? median(this, nthis) / median(base, nbase) : 0)
            nthis = 0; nbase = 0
        }
        $2 != name { flush(); name = $2 }
        $1 == "this" { this[++nthis] = $3 }
        $1 == "base" { base[++nbase] = $3 }
        END { flush() }'
    rm -f "$results"
}

case $part in
start) start ;;
allocators) allocators ;;
reads) reads ;;
all) start; allocators; reads ;;
*) echo "usage: $0 [start|allocators|reads|all]" >&2; exit 2 ;;
esac
