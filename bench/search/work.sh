#!/usr/bin/env bash
# The work each request of bench/search/run.sh uses, in SEARCHWORKLIMIT's units (index entries
# visited): for each request, the least SEARCHWORKLIMIT under which sorvind answers it in full,
# found by bisection over real requests (a stopped request names itself on standard error). On
# the sample site and on a generated base, so that the default can be set far above every
# ordinary request; last the requests of bench/search/worst.sh, built to cost the most.
#   bench/search/work.sh [BUILD-DIR] [AREAS] [FILES]   (defaults: build-bench 2800 2000)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
areas=${2:-2800}
files=${3:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/search-work.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ ! -x $build/src/search/sorvind ]]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF \
    -DLISTORA_BENCH=ON >/dev/null
  cmake --build "$build" --target listora sorvind mkbbs >/dev/null
fi
sample=$source_dir/examples/Listora.Ini
least=1000
most=1000000000

# Whether `query` runs to its end under the limit: no line of a stopped search.
within() {
  printf '[LISTORA]\nINCLUDE=%s\nSEARCHWORKLIMIT=%s\n' "$sample" "$2" >"$work/limit.ini"
  QUERY_STRING=$1 REQUEST_METHOD=GET LISTORA_INI=$work/limit.ini \
    "$build/src/search/sorvind" 2>&1 >/dev/null | grep -q 'search stopped' && return 1
  return 0
}

# Milliseconds of one whole request under the default limit.
request_ms() {
  local start end
  start=$(date +%s%N)
  QUERY_STRING=$1 REQUEST_METHOD=GET LISTORA_INI=$sample "$build/src/search/sorvind" \
    >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The least limit that answers `query` in full ("<1000" below the least that can be set).
work_used() {
  local low=$least high=$most middle
  within "$1" "$low" && { echo "<$least"; return; }
  within "$1" "$high" || { echo ">$most"; return; }
  while ((high - low > 1)); do
    middle=$(((low + high) / 2))
    if within "$1" "$middle"; then high=$middle; else low=$middle; fi
  done
  echo "$high"
}

words=(dos free shareware manager support game utility graphics archive editor network modem
       viewer player driver update source library printer fonts music sound disk memory backup
       calendar database mouse screen text menu)
worst="SearchStr=" optional="SearchStr=" excluded="SearchStr=%2Bd*"
for w in "${words[@]}"; do worst+="%2B$w*+"; optional+="$w*+"; done
for l in a b c e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3; do excluded+="+-$l*"; done
report() {
  echo "== $1: units used, and ms of one request"
  while IFS='|' read -r label query; do
    printf '   %-44s %12s %7s\n' "$label" "$(work_used "$query")" "$(request_ms "$query")"
  done <<EOF2
common keyword, first page|SearchStr=dos
common keyword, page 50|SearchStr=dos&MultiPage=50
common keyword, last page|SearchStr=dos&MultiPage=32767
three keywords, all required|SearchStr=%2Bfree+%2Bdos+%2Bshareware
three required, last page|SearchStr=%2Bfree+%2Bdos+%2Bshareware&MultiPage=32767
prefix keyword|SearchStr=sha*
prefix keyword, last page|SearchStr=sha*&MultiPage=32767
new files, last month|Action=Find&DateButton=Month
new files since 1980, last page|Action=Find&DateStr=1980&MultiPage=32767
worst: 31 required prefixes, last page|$worst&MultiPage=32767
31 optional prefixes, last page|$optional&MultiPage=32767
one letter required, 30 excluded, last page|$excluded&MultiPage=32767
phrase of two common words|SearchStr=%22shareware+dos%22
phrase of two common words, page 2|SearchStr=%22shareware+dos%22&MultiPage=1
EOF2
}

mkdir -p "$work/sample/WWW/FILES"
"$build/tools/mkbbs/mkbbs" --placeholders "$source_dir/examples/sample-bbs.txt" \
  "$work/sample/bbs" >/dev/null
export LISTORA_DRIVES="C=$work/sample/bbs/c,E=$work/sample/bbs/e,W=$work/sample"
unset LISTORA_INI
"$build/src/generator/listora" -A -Q "-I$sample" >/dev/null
report "The sample site"

mkdir -p "$work/out/WWW/FILES"
"$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$work/bbs" >/dev/null
export LISTORA_DRIVES="C=$work/bbs/c,W=$work/out"
"$build/src/generator/listora" -A -Q "-I$sample" >/dev/null
report "A generated base of $areas areas x $files files"
