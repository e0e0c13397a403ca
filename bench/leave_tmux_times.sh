#!/bin/bash
# Leaving tessa at once from the letter list of a generated mailbox, in the real program in tmux
# at 200x50, warm cache; medians of RUNS runs.
#   tessa -f MAILBOX, Enter on its one area, until the letter list is drawn; then Alt-X (nothing
#   changed, so no closing question), timed from the key until the process is gone.
# The process is polled through /proc, so the figure includes the terminal's restoring, the
# work directory's removal and the kernel's teardown of the address space.
#
# Usage: bench/leave_tmux_times.sh [BUILD...]
#   Each BUILD holds app/tessa (build-bench by default); several builds take turns run by run,
#   the first also needs bench/mbox_open_bench, which writes the corpora.
# Environment: TESSA_BENCH_DIR where the corpora are (default $TMPDIR/tessa-bench), RUNS (9),
#   SIZES in letters ("300000").
# Output: one line per build and size, "BUILD LETTERS MEDIAN_MS MIN_MS MAX_MS RUNS...".
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$here/build-bench"
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
runs=${RUNS:-9}
sizes=${SIZES:-300000}
corpora=${TESSA_BENCH_DIR:-${TMPDIR:-/tmp}/tessa-bench}
mkdir -p "$corpora"
corpora=$(cd "$corpora" && pwd)
for b in "${builds[@]}"; do
    [ -x "$b/app/tessa" ] || { echo "leave_tmux_times: $b/app/tessa is not built" >&2; exit 1; }
done
opener=${builds[0]}/bench/mbox_open_bench

# shellcheck source=bench/tmux_bench.sh
. "$here/bench/tmux_bench.sh"
tmux_bench_start leave_tmux_times "Bench Reader"

# Opens MAILBOX with TESSA, leaves with Alt-X; prints the microseconds from the key until the
# process is gone.
measure() {
    local tessa=$1 mailbox=$2
    tmux -L "$socket" respawn-pane -k -t bench "exec $environment $tessa -f $mailbox"
    wait_for "Letters addressed to you" || return 1
    tmux -L "$socket" send-keys -t bench Enter
    wait_for "Letters in Letters addressed to you" || return 1
    local pid start end deadline
    pid=$(tmux -L "$socket" display-message -p -t bench '#{pane_pid}')
    start=$(now)
    tmux -L "$socket" send-keys -t bench M-x
    deadline=$((start + 60000000000))
    # A zombie has no exe link: the test fails once the process has ended.
    while [ -e "/proc/$pid/exe" ]; do
        [ "$(now)" -lt "$deadline" ] || { echo "leave_tmux_times: tessa did not end" >&2; return 1; }
    done
    end=$(now)
    if [ -n "$(ls -A "$work/tmp")" ]; then
        echo "leave_tmux_times: the work directory was left behind" >&2
        return 1
    fi
    echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk '{ printf "%.1f", $1 / 1000 }'; }

printf '%-40s %-8s %10s %8s %8s  %s\n' build letters "median ms" "min ms" "max ms" "runs (ms)"
for letters in $sizes; do
    mailbox=$corpora/mbox-$letters/mbox
    if [ ! -f "$mailbox" ]; then
        [ -x "$opener" ] || { echo "leave_tmux_times: $opener is not built" >&2; exit 1; }
        TESSA_BENCH_DIR=$corpora "$opener" --benchmark_filter="^mbox/floor/$letters\$" >/dev/null
    fi
    [ -f "$mailbox" ] || { echo "leave_tmux_times: no corpus $mailbox" >&2; exit 1; }
    cat "$mailbox" >/dev/null
    for i in "${!builds[@]}"; do : >"$work/$i.times"; done
    # A first round untimed: the program's pages and the mailbox's are in memory.
    for b in "${builds[@]}"; do measure "$b/app/tessa" "$mailbox" >/dev/null || exit 1; done
    for _ in $(seq "$runs"); do
        for i in "${!builds[@]}"; do
            measure "${builds[$i]}/app/tessa" "$mailbox" >>"$work/$i.times" || exit 1
        done
    done
    for i in "${!builds[@]}"; do
        f=$work/$i.times
        printf '%-40s %-8s %10s %8s %8s  %s\n' "${builds[$i]}" "$letters" \
            "$(median <"$f" | ms)" "$(sort -n "$f" | head -1 | ms)" "$(sort -n "$f" | tail -1 | ms)" \
            "$(while read -r t; do echo "$t" | ms; echo -n ' '; done <"$f")"
    done
done
