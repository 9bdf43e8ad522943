#!/usr/bin/env bash
# Generates a Maximus file base with mkbbs, times `cat` over its bytes, then runs bench_maxbase on
# the same base, so the reader's figures stand beside the plain cost of reading the files.
#   bench/maxbase/run.sh [BUILD-DIR] [AREAS] [FILES]     (defaults: build-bench 2800 2000)
# BUILD-DIR must be configured with -DLISTORA_BENCH=ON and hold mkbbs and bench_maxbase.
set -euo pipefail
build=${1:-build-bench}
areas=${2:-2800}
files=${3:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/maxbase-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target mkbbs bench_maxbase >/dev/null
echo "== Generating $areas areas x $files files in $work"
start=$(date +%s.%N)
"$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$work" >/dev/null
echo "   generated in $(echo "$(date +%s.%N) - $start" | bc) s, $(du -sh "$work" | cut -f1) on disk," \
     "$(find "$work" -type f | wc -l) files"

# Warm the page cache first: the benchmark reads from the cache too.
find "$work" -type f -print0 | xargs -0 cat >/dev/null
start=$(date +%s.%N)
find "$work" -type f -print0 | xargs -0 cat >/dev/null
catTime=$(echo "$(date +%s.%N) - $start" | bc)
bytes=$(find "$work" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
echo "== cat over all files (warm cache): $catTime s for $bytes bytes"

export LISTORA_DRIVES="C=$work/c"
export BENCH_MAXPATH='C:\MAX'
echo "== bench_maxbase (one iteration of ReadAllAreas reads every area once)"
# A base of 2800 areas fills the area table, so every read of it warns; the warning is expected.
"$build/bench/maxbase/bench_maxbase" --benchmark_counters_tabular=true |
  grep -v "Maximum file areas exceeded"
