#!/bin/bash
# Start to the letter list of the largest area of an unpacked QWK packet and an unpacked SOUP
# collection, in the real tessa in tmux at 200x50, with the peak memory there: the formats
# taking turns run by run, warm cache, medians of RUNS runs.
#   qwk:  tessa DIR; on the area list Down (the personal area comes first) and Enter, until
#         "Letters in Conference 0" is drawn.
#   soup: tessa DIR; on the area list Enter, until "Letters in bench.group0" is drawn.
# Peak memory is VmHWM of /proc/PID/status once the list is drawn. The area list's own time
# is printed beside it.
#
# Usage: bench/packet_tmux_times.sh [BUILD]
#   BUILD holds app/tessa, bench/qwk_open_bench and bench/soup_open_bench (which write the
#   corpora); build-bench by default.
# Environment: TESSA_BENCH_DIR where the corpora are (default $TMPDIR/tessa-bench), RUNS (5),
#   SIZES in letters ("100000").
# Output: one line per format and size, "FORMAT LETTERS MEDIAN_MS PEAK_MB AREAS_MS RUNS...",
#   which scripts/bench-targets.sh reads from bench-results/packet_tmux.txt.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-bench}" && pwd)
runs=${RUNS:-5}
sizes=${SIZES:-100000}
corpora=${TESSA_BENCH_DIR:-${TMPDIR:-/tmp}/tessa-bench}
mkdir -p "$corpora"
corpora=$(cd "$corpora" && pwd)
tessa=$build/app/tessa
for f in "$tessa" "$build/bench/qwk_open_bench" "$build/bench/soup_open_bench"; do
    [ -x "$f" ] || { echo "packet_tmux_times: $f is not built" >&2; exit 1; }
done

# shellcheck source=bench/tmux_bench.sh
. "$here/bench/tmux_bench.sh"
tmux_bench_start packet_tmux_times "Test User"

# Opens the corpus DIR of FORMAT; prints the ms to the letter list, the peak resident set in
# MB and the ms to the area list.
measure() {
    local format=$1 dir=$2 keys title
    case $format in
    qwk) keys="Down Enter" title="Letters in Conference 0" ;;
    soup) keys="Enter" title="Letters in bench.group0" ;;
    esac
    local start areas
    start=$(now)
    tmux -L "$socket" respawn-pane -k -t bench "exec $environment $tessa $dir"
    wait_for "Message Areas" || return 1
    areas=$(now)
    # shellcheck disable=SC2086
    tmux -L "$socket" send-keys -t bench $keys
    wait_for "$title" || return 1
    local end pid hwm
    end=$(now)
    pid=$(tmux -L "$socket" display-message -p -t bench '#{pane_pid}')
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill -9 "$pid" 2>/dev/null || true
    rm -rf "${work:?}/tmp/"*
    echo "$(((end - start) / 1000000)) $((hwm / 1024)) $(((areas - start) / 1000000))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

formats="qwk soup"
printf '%-6s %-8s %10s %8s %9s  %s\n' format letters "median ms" "peak MB" "areas ms" "runs (ms)"
for letters in $sizes; do
    for f in $formats; do
        dir=$corpora/$f-$letters
        if [ ! -f "$dir/.complete-$letters" ]; then
            TESSA_BENCH_DIR=$corpora "$build/bench/${f}_open_bench" \
                --benchmark_filter="^$f/floor/$letters\$" >/dev/null
        fi
        [ -f "$dir/.complete-$letters" ] || { echo "packet_tmux_times: no corpus $dir" >&2; exit 1; }
        cat "$dir"/* >/dev/null
        : >"$work/$f.times"
        : >"$work/$f.peaks"
        : >"$work/$f.areas"
    done
    # A first round untimed: the program's pages and the corpora's are in memory.
    for f in $formats; do measure "$f" "$corpora/$f-$letters" >/dev/null || exit 1; done
    for _ in $(seq "$runs"); do
        for f in $formats; do
            result=$(measure "$f" "$corpora/$f-$letters") || exit 1
            read -r ms mb areas <<<"$result"
            echo "$ms" >>"$work/$f.times"
            echo "$mb" >>"$work/$f.peaks"
            echo "$areas" >>"$work/$f.areas"
        done
    done
    for f in $formats; do
        printf '%-6s %-8s %10s %8s %9s  %s\n' "$f" "$letters" "$(median <"$work/$f.times")" \
            "$(median <"$work/$f.peaks")" "$(median <"$work/$f.areas")" \
            "$(tr '\n' ' ' <"$work/$f.times")"
    done
done
