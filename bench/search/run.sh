#!/usr/bin/env bash
# Search beside SQLite FTS5: generates a Maximus file base with mkbbs, publishes it with the
# sample templates of examples/Listora.Ini once with searching off and once with both indexes
# (the difference is the index build), exports the same file names and descriptions and loads
# them into an FTS5 table with the sqlite3 shell (one transaction, journal off), then times whole
# sorvind requests (process start to last byte) beside the sqlite3 shell answering the matching
# FTS5 query with LIMIT 200.
#   bench/search/run.sh [BUILD-DIR] [AREAS] [FILES] [RUNS]   (defaults: build-bench 2800 2000 5)
# Goals: both indexes built in at most half the time of the FTS5 load (the index time includes
# the builders' reading of the file bases), the keyword index smaller than the FTS5 file;
# the generator's peak memory at most 64 MB; a first result page under 20 ms and at least as
# fast as FTS5; the worst request bounded.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
areas=${2:-2800}
files=${3:-2000}
runs=${4:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/search-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)"; exit 1; }

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF \
  -DLISTORA_BENCH=ON >/dev/null
cmake --build "$build" --target listora sorvind mkbbs listora-idx export_files >/dev/null
echo "== Build: $build (Release); sqlite $(sqlite3 --version | cut -d' ' -f1)"

echo "== Generating $areas areas x $files files"
"$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$work/bbs" >/dev/null
echo "   $(du -sh "$work/bbs" | cut -f1) of file base"

mkdir -p "$work/out/WWW/FILES"
export LISTORA_DRIVES="C=$work/bbs/c,W=$work/out"
unset LISTORA_INI
sample=$source_dir/examples/Listora.Ini
sed 's/^SEARCHENABLE=.*/SEARCHENABLE=NO/; s/^FINDENABLE=.*/FINDENABLE=NO/' "$sample" >"$work/pages.ini"

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

# listora -A -Q with a configuration; prints "<ms> <peak KB>".
run_listora() {
  local start end
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/peak" "$build/src/generator/listora" -A -Q "-I$1" >/dev/null
  end=$(now)
  echo "$(ms "$start" "$end") $(cat "$work/peak")"
}

echo "== Generator"
read -r pagesMs pagesKb < <(run_listora "$work/pages.ini")
read -r allMs allKb < <(run_listora "$sample")
indexMs=$((allMs - pagesMs))
keywordIdx=$work/out/WWW/FILES/lrasrch.idx
dateIdx=$work/out/WWW/FILES/lrafind.idx
echo "   pages only: $pagesMs ms; pages and both indexes: $allMs ms, peak $((allKb / 1024)) MB"
echo "   index build (steps 19-20): $indexMs ms"
echo "   keyword index: $("$build/tools/listora-idx/listora-idx" check "$keywordIdx" | cut -d: -f2-)"
echo "   date index:    $("$build/tools/listora-idx/listora-idx" check "$dateIdx" | cut -d: -f2-)"
kwBytes=$(stat -c %s "$keywordIdx")

echo "== SQLite FTS5 load of the same texts"
"$build/bench/search/export_files" 'C:\MAX' Extra >"$work/files.tsv"
echo "   $(wc -l <"$work/files.tsv") files exported"
start=$(now)
sqlite3 "$work/fts.db" >/dev/null <<SQL
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
CREATE VIRTUAL TABLE files USING fts5(name, date UNINDEXED, description);
.mode tabs
.import $work/files.tsv files
SQL
end=$(now)
ftsMs=$(ms "$start" "$end")
ftsBytes=$(stat -c %s "$work/fts.db")
echo "   FTS5 load: $ftsMs ms, $((ftsBytes / 1048576)) MB"
echo "   keyword index: $((kwBytes / 1048576)) MB; build/load ratio (index build incl. date" \
     "index / FTS5) $(echo "scale=2; $indexMs / $ftsMs" | bc) (goal 0.5)"

# Average milliseconds of $runs runs of a command line.
average_ms() {
  local start end
  start=$(now)
  for ((i = 0; i < runs; i++)); do "$@" >"$work/answer" 2>/dev/null; done
  end=$(now)
  echo $(( (end - start) / runs / 1000000 ))
}
sorvind_ms() {
  QUERY_STRING=$1 REQUEST_METHOD=GET LISTORA_INI=$sample \
    average_ms "$build/src/search/sorvind"
}
sorvind_hits() { grep -c 'ROLE="cell" CLASS="fn"' "$work/answer" || true; }

lastMonth=$(date -d '30 days ago' +%Y-%m-%d)
worst="SearchStr="
for w in dos free shareware manager support game utility graphics archive editor \
         network modem viewer player driver update source library printer fonts \
         music sound disk memory backup calendar database mouse screen text menu; do
  worst+="%2B$w*+"
done
echo "== Requests (average of $runs, ms)          sorvind  hits  |  sqlite3 FTS5"
while IFS='|' read -r label query fts; do
  ours=$(sorvind_ms "$query")
  hits=$(sorvind_hits)
  theirs=$(average_ms sqlite3 "$work/fts.db" "$fts")
  printf '   %-36s %7s %5s  |  %7s\n' "$label" "$ours" "$hits" "$theirs"
done <<EOF2
common keyword, first page|SearchStr=dos|SELECT name, description FROM files WHERE files MATCH 'dos' LIMIT 200;
common keyword, page 50|SearchStr=dos&MultiPage=50|SELECT name, description FROM files WHERE files MATCH 'dos' LIMIT 200 OFFSET 10000;
three keywords, all required|SearchStr=%2Bfree+%2Bdos+%2Bshareware|SELECT name, description FROM files WHERE files MATCH 'free AND dos AND shareware' LIMIT 200;
prefix keyword|SearchStr=sha*|SELECT name, description FROM files WHERE files MATCH 'sha*' LIMIT 200;
new files, last month|Action=Find&DateButton=Month|SELECT name, description FROM files WHERE date >= '$lastMonth' LIMIT 200;
worst: 31 required prefixes, last page|$worst&MultiPage=32767|SELECT name FROM files WHERE files MATCH 'dos* AND free* AND shareware*' LIMIT 200;
EOF2
