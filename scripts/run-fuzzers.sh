#!/bin/sh
# Runs each built fuzz target for a fixed number of seconds, several at once, the whole-service
# targets (fuzz_open_*) first.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS JOBS
# Each target's corpus is fuzz/corpus/NAME in the source tree: what a run finds stays there for
# the next run (git ignores the generated files, whose names are their SHA-1; seed files of
# other names are committed). The seed folders of fuzz/NAME.seeds (fixture folders, one per
# line, relative to the source root) and the dictionary fuzz/NAME.dict are read too. Logs and
# any crashing input go to BUILD_DIR/fuzz-runs. Short runs (up to a minute, as in `make test`)
# use a fixed seed so that they repeat the same inputs.
set -e
build=$1; seconds=$2; jobs=$3
root=$(cd "$(dirname "$0")/.." && pwd)
all=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
[ -n "$all" ] || { echo "no fuzz targets built"; exit 0; }
targets="$(echo "$all" | grep '/fuzz_open_' || true) $(echo "$all" | grep -v '/fuzz_open_' || true)"
out=$build/fuzz-runs
mkdir -p "$out"

# One target over its corpus, its seed folders and its dictionary.
run_one() {
  t=$1
  name=$(basename "$t")
  corpus=$root/fuzz/corpus/$name
  log=$out/$name.log
  mkdir -p "$corpus"
  set -- -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$out/$name-"
  [ "$seconds" -le 60 ] && set -- "$@" -seed=1
  [ -f "$root/fuzz/$name.dict" ] && set -- "$@" -dict="$root/fuzz/$name.dict"
  set -- "$@" "$corpus"
  if [ -f "$root/fuzz/$name.seeds" ]; then
    while IFS= read -r d; do
      [ -n "$d" ] && [ -d "$root/$d" ] && set -- "$@" "$root/$d"
    done < "$root/fuzz/$name.seeds"
  fi
  if "$t" "$@" >"$log" 2>&1 </dev/null; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz $name: ok, ${runs:-?} runs in ${seconds} s, $(ls "$corpus" | wc -l) inputs in its corpus"
  else
    echo "fuzz $name: FAILED (log $log)"
    tail -n 40 "$log"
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
