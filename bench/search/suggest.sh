#!/usr/bin/env bash
# Keyword suggestions (Action=Suggest) on a mkbbs base: the answer of a resident search process,
# the count behind it, a count entry by entry, and SQLite grouping the same entries by key, for
# prefixes of one to three letters. The base is generated into BASE-DIR and published with the
# sample configuration (SEARCHSUGGEST on) the first time, and reused, with the SQLite file of its
# keyword index's entries.
#   bench/search/suggest.sh [BUILD-DIR] [BASE-DIR] [AREAS] [FILES]
#   (defaults: build-bench, build-bench/suggest-base, 1000, 2000)
# Goal: a resident answer within a few milliseconds for every prefix.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mkdir -p "${1:-build-bench}" && cd "${1:-build-bench}" && pwd)
base=${2:-$build/suggest-base}
areas=${3:-1000}
files=${4:-2000}
sample=$source_dir/examples/Listora.Ini

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF \
  -DLISTORA_BENCH=ON >/dev/null
cmake --build "$build" --target listora mkbbs suggest_bench >/dev/null
base=$(mkdir -p "$base" && cd "$base" && pwd)
export LISTORA_DRIVES="C=$base/bbs/c,W=$base/out" LISTORA_INI=$sample
if [ ! -f "$base/out/WWW/FILES/lrasrch.idx" ]; then
  echo "== Generating and publishing $areas areas x $files files in $base"
  rm -rf "$base/bbs" "$base/out" "$base/entries.sqlite"
  "$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$base/bbs" >/dev/null
  mkdir -p "$base/out/WWW/FILES"
  "$build/src/generator/listora" -A -Q "-I$sample" >/dev/null
fi
echo "== Keyword index: $(stat -c %s "$base/out/WWW/FILES/lrasrch.idx") bytes;" \
     "SQLite $(sqlite3 --version 2>/dev/null | cut -d' ' -f1)"
cd "$base"
SUGGEST_SQLITE=$base/entries.sqlite "$build/bench/search/suggest_bench" \
  --benchmark_min_time=0.2
