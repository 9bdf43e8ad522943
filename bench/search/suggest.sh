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

base=$(mkdir -p "$base" && cd "$base" && pwd)
# shellcheck source=base.sh
source "$source_dir/bench/search/base.sh"
build_and_publish "$build" "$base" "$areas" "$files" suggest_bench
export LISTORA_INI=$sample
echo "== Keyword index: $(stat -c %s "$base/out/WWW/FILES/lrasrch.idx") bytes;" \
     "SQLite $(sqlite3 --version 2>/dev/null | cut -d' ' -f1)"
cd "$base"
SUGGEST_SQLITE=$base/entries.sqlite "$build/bench/search/suggest_bench" \
  --benchmark_min_time=0.2
