#!/bin/sh
# Runs every built benchmark. Usage: run-benchmarks.sh BUILD_DIR
set -e
build=$1
for b in $(find "$build/bench" -maxdepth 1 -type f -name '*_bench' -perm -u+x | sort); do
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
