#!/bin/sh
# Runs every built benchmark, then prints each one's table of cases beside their floor scanners.
# Usage: run-benchmarks.sh BUILD_DIR
# The corpora (mailboxes and unpacked packets of 10k, 100k and 300k letters) are written once
# into $TESSA_BENCH_DIR, by default BUILD_DIR/bench-corpus, and reused by later runs.
# BENCH_REPETITIONS (default 5) sets how many times each case runs; medians are compared, and
# the repetitions of all cases are interleaved at random, so a busy moment of the machine does
# not fall on one case alone.
set -e
build=$1
TESSA_BENCH_DIR=${TESSA_BENCH_DIR:-$build/bench-corpus}
export TESSA_BENCH_DIR
mkdir -p "$TESSA_BENCH_DIR"
out="$build/bench-results"
mkdir -p "$out"
status=0
for b in $(find "$build/bench" -maxdepth 1 -type f -name '*_bench' -perm -u+x | sort); do
  name=$(basename "$b")
  echo "== $name"
  if ! "$b" --benchmark_counters_tabular=true \
      --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
      --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true >"$out/$name.txt" 2>&1; then
    status=1
  fi
  cat "$out/$name.txt"
done
echo
echo "== Summary (times in ms; x floor: median over the floor's median; x of 100k: 300k over 100k)"
for f in "$out"/*_bench.txt; do
  [ -f "$f" ] || continue
  echo "-- $(basename "$f" .txt)"
  sed -n '/^case /,$p' "$f"
done
exit $status
