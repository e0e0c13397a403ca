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
status=0
for t in $targets; do
  name=$(basename "$t")
  corpus=$out/$name.corpus
  mkdir -p "$corpus"
  # fuzz/NAME.seeds lists seed directories (fixture folders), one per line.
  seeds=""
  if [ -f "$root/fuzz/$name.seeds" ]; then
    for d in $(cat "$root/fuzz/$name.seeds"); do
      [ -d "$root/$d" ] && seeds="$seeds $root/$d"
    done
  fi
  dict=""
  [ -f "$root/fuzz/$name.dict" ] && dict="-dict=$root/fuzz/$name.dict"
  echo "$t $corpus $seeds $dict"
done | xargs -P "$jobs" -L 1 sh -c '
  t=$0; corpus=$1; shift 2
  name=$(basename "$t")
  if "$t" -max_total_time='"$seconds"' -rss_limit_mb=2048 -print_final_stats=0 "$@" "$corpus" >"$corpus.log" 2>&1 </dev/null; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$corpus.log"; exit 1
  fi' || status=1
exit $status
