#!/bin/sh
# Runs each built fuzz target for a fixed number of seconds, several at once.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS JOBS
set -e
build=$1; seconds=$2; jobs=$3
root=$(cd "$(dirname "$0")/.." && pwd)
targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
[ -n "$targets" ] || { echo "no fuzz targets built"; exit 0; }
out=$build/fuzz-runs
mkdir -p "$out"

# One target over its corpus, its seed directories (fuzz/NAME.seeds: fixture folders, one per
# line, relative to the source root) and its dictionary (fuzz/NAME.dict).
run_one() {
  t=$1
  name=$(basename "$t")
  corpus=$out/$name.corpus
  mkdir -p "$corpus"
  # A fixed seed makes the short runs of `make test` repeat the same inputs.
  set -- -max_total_time="$seconds" -seed=1 -rss_limit_mb=2048 -timeout=30 -print_final_stats=0
  [ -f "$root/fuzz/$name.dict" ] && set -- "$@" -dict="$root/fuzz/$name.dict"
  set -- "$@" "$corpus"
  if [ -f "$root/fuzz/$name.seeds" ]; then
    while IFS= read -r d; do
      [ -n "$d" ] && [ -d "$root/$d" ] && set -- "$@" "$root/$d"
    done < "$root/fuzz/$name.seeds"
  fi
  if "$t" "$@" >"$corpus.log" 2>&1 </dev/null; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED"
    tail -n 40 "$corpus.log"
    return 1
  fi
}

status=0
running=0
pids=""
for t in $targets; do
  run_one "$t" &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    for p in $pids; do wait "$p" || status=1; done
    pids=""; running=0
  fi
done
for p in $pids; do wait "$p" || status=1; done
exit $status
