#!/bin/sh
# Runs every built benchmark, then prints each one's table of cases beside their floor scanners.
# Usage: run-benchmarks.sh BUILD_DIR
# The corpora (mailboxes and unpacked packets of 10k, 100k and 300k letters, about 4 GB in all,
# and a mailbox of 1M letters, 2.2 GB, written only while 6 GB are free)
# are written once into $TESSA_BENCH_DIR, by default BUILD_DIR/bench-corpus, and reused by later
# runs; a corpus is written only when the disk keeps 2 GB free after it, else its cases are
# skipped with a message.
# BENCH_REPETITIONS (default 5) sets how many times each case runs; medians are compared, and
# the repetitions of all cases are interleaved at random, so a busy moment of the machine does
# not fall on one case alone.
# BENCH_FILTER (a Google Benchmark filter, default all) picks the cases, and with them the
# sizes whose corpora are written: BENCH_FILTER='/10000$' runs the 10k cases only.
# Each benchmark's results go to BUILD_DIR/bench-results/NAME.txt and NAME.json; the run ends
# with the table of targets that scripts/bench-targets.sh reads from the JSON files (see there
# for MUTT_RESULTS, BENCH_BASELINE and the tmux figures).
set -e
build=$1
TESSA_BENCH_DIR=${TESSA_BENCH_DIR:-$build/bench-corpus}
mkdir -p "$TESSA_BENCH_DIR"
# The cases change their working directory, so the benchmarks get an absolute path.
TESSA_BENCH_DIR=$(cd "$TESSA_BENCH_DIR" && pwd)
export TESSA_BENCH_DIR
echo "corpora in $TESSA_BENCH_DIR ($(df -Pm "$TESSA_BENCH_DIR" | awk 'NR == 2 { print $4 }') MB free)"
out="$build/bench-results"
mkdir -p "$out"
status=0
for b in $(find "$build/bench" -maxdepth 1 -type f -name '*_bench' -perm -u+x | sort); do
  name=$(basename "$b")
  echo "== $name"
  if ! "$b" --benchmark_counters_tabular=true \
      --benchmark_filter="${BENCH_FILTER:-.}" \
      --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
      --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true \
      --benchmark_out="$out/$name.json" --benchmark_out_format=json >"$out/$name.txt" 2>&1; then
    status=1
  fi
  cat "$out/$name.txt"
done
echo
echo "== Summary (times in ms; x floor: median over the floor's median; growth: 300k over 100k, 1M over 300k; linear is 3.0 and 3.33)"
for f in "$out"/*_bench.txt; do
  [ -f "$f" ] || continue
  echo "-- $(basename "$f" .txt)"
  sed -n '/^case /,$p' "$f"
done
echo
sh "$(dirname "$0")/bench-targets.sh" "$out"
exit $status
