#!/bin/bash
# Start to the letter list, and the peak memory there, of tessa beside mutt and neomutt: each
# program in tmux at 200x50 on the same generated mailbox, warm cache, the programs taking turns
# run by run; medians of RUNS runs.
#   tessa: tessa -f MAILBOX, Enter on its one area, until the letter list (sorted by subject,
#          the default) is drawn.
#   mutt, neomutt: -R -f MAILBOX with sort=date, until the index's status line is drawn.
# Peak memory is VmHWM of /proc/PID/status once the list is drawn.
#
# Usage: bench/mutt_compare.sh [BUILD]
#   BUILD holds app/tessa and bench/mbox_open_bench (which writes the corpora); build-bench
#   by default.
# Environment: TESSA_BENCH_DIR where the corpora are (default $TMPDIR/tessa-bench), RUNS (5),
#   SIZES in letters ("100000 300000").
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-bench}" && pwd)
runs=${RUNS:-5}
sizes=${SIZES:-100000 300000}
corpora=${TESSA_BENCH_DIR:-${TMPDIR:-/tmp}/tessa-bench}
mkdir -p "$corpora"
corpora=$(cd "$corpora" && pwd)
tessa=$build/app/tessa
for f in "$tessa" "$build/bench/mbox_open_bench"; do
    [ -x "$f" ] || { echo "mutt_compare: $f is not built" >&2; exit 1; }
done

sh "$here/scripts/install-deps.sh" --mutt

# shellcheck source=bench/tmux_bench.sh
. "$here/bench/tmux_bench.sh"
tmux_bench_start mutt_compare "Bench Reader"
# Mail: the folder directory both mutts ask to make when it is missing.
mkdir -p "$work/home/Mail"
# No header cache, no new-mail checks, nothing written: the time is the mailbox's reading.
cat >"$work/muttrc" <<'EOF'
set sort=date
set read_only=yes
set header_cache=""
set move=no
set mark_old=no
EOF

# Runs PROGRAM (tessa, mutt or neomutt) on MAILBOX of LETTERS letters; prints the seconds to
# the letter list and the peak resident set in MB.
measure() {
    local program=$1 mailbox=$2 letters=$3 command
    case $program in
    tessa) command="$tessa -f $mailbox" ;;
    *) command="$program -n -F $work/muttrc -R -f $mailbox" ;;
    esac
    local start
    start=$(now)
    tmux -L "$socket" respawn-pane -k -t bench "exec $environment $command"
    if [ "$program" = tessa ]; then
        wait_for "Letters addressed to you" || return 1
        tmux -L "$socket" send-keys -t bench Enter
        wait_for "Letters in Letters addressed to you" || return 1
    else
        wait_for "Msgs:$letters" || return 1
    fi
    local end pid hwm
    end=$(now)
    pid=$(tmux -L "$socket" display-message -p -t bench '#{pane_pid}')
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill -9 "$pid" 2>/dev/null || true
    echo "$(((end - start) / 1000000)) $((hwm / 1024))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

programs="tessa mutt neomutt"
printf '%-8s %-8s %10s %8s  %s\n' letters program "median ms" "peak MB" "runs (ms)"
for letters in $sizes; do
    mailbox=$corpora/mbox-$letters/mbox
    if [ ! -f "$mailbox" ]; then
        TESSA_BENCH_DIR=$corpora "$build/bench/mbox_open_bench" \
            --benchmark_filter="^mbox/floor/$letters\$" >/dev/null
    fi
    cat "$mailbox" >/dev/null
    for p in $programs; do : >"$work/$p.times"; : >"$work/$p.peaks"; done
    # A first round untimed: every program's pages and the mailbox's are in memory.
    for p in $programs; do measure "$p" "$mailbox" "$letters" >/dev/null || exit 1; done
    for _ in $(seq "$runs"); do
        for p in $programs; do
            result=$(measure "$p" "$mailbox" "$letters") || exit 1
            echo "${result% *}" >>"$work/$p.times"
            echo "${result#* }" >>"$work/$p.peaks"
        done
    done
    for p in $programs; do
        printf '%-8s %-8s %10s %8s  %s\n' "$letters" "$p" "$(median <"$work/$p.times")" \
            "$(median <"$work/$p.peaks")" "$(tr '\n' ' ' <"$work/$p.times")"
    done
    tessa_ms=$(median <"$work/tessa.times")
    mutt_ms=$(median <"$work/mutt.times")
    tessa_mb=$(median <"$work/tessa.peaks")
    mutt_mb=$(median <"$work/mutt.peaks")
    awk -v t="$tessa_ms" -v m="$mutt_ms" -v tm="$tessa_mb" -v mm="$mutt_mb" -v n="$letters" \
        'BEGIN { printf "%-8s tessa/mutt: time %.3f (1/%.1f), peak memory %.2f\n", n, t / m, m / t, tm / mm }'
done
