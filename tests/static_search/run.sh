#!/usr/bin/env bash
# The static search's exactness and damage tests: publishes three bases with the sample configuration and
# STATICSEARCH on (the sample BBS, a generated base of 40 areas, and two areas of 33000 files,
# whose later files have FileRefs below zero), then runs exactness.mjs on each, which asks
# sorvind and the script under Node.js the same requests, and damage.mjs on damaged copies. Usage: run.sh BUILD-DIR [RANDOM SEED]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
count=${2:-300}
seed=${3:-$(date +%s)}
source "$root/tests/support/skip.sh"
command -v node >/dev/null || skip "Node.js is not installed (tools/setup.sh installs it)"
work=$build/static_search/exactness
rm -rf "$work"
mkdir -p "$work"
script=$root/src/generator/static_search/search.js

# publish NAME REQUESTS MKBBS-ARGUMENTS... : the base in $work/NAME, its site in
# $work/NAME/www/files, and REQUESTS random requests compared; KINDS names the kinds of phrase
# that the base must give cases of.
publish() {
  local name=$1 requests=$2 kinds=${KINDS:-}
  shift 2
  local dir=$work/$name
  mkdir -p "$dir/www/files"
  "$build/tools/mkbbs/mkbbs" "$@" "$dir/bbs" >/dev/null
  sed -e 's/^;*STATICSEARCH=.*/STATICSEARCH=YES/' -e "s/^;MAXAREAFILES=.*/MAXAREAFILES=${MAXAREAFILES:-2000}/" \
    "$root/examples/Listora.Ini" >"$dir/Listora.Ini"
  grep -q '^STATICSEARCH=YES' "$dir/Listora.Ini"
  (cd "$dir" && LISTORA_DRIVES="C=$dir/bbs/c,E=$dir/bbs/e,W=$dir" "$build/src/generator/listora" -Q \
     -I"$dir/Listora.Ini" >"$dir/listora.log" 2>&1) || { cat "$dir/listora.log"; exit 1; }
  echo "== $name: $(wc -l <"$dir/www/files/listora-search/keep-$(cat "$dir/www/files/listora-search/current").lst") shards"
  (cd "$dir" && LISTORA_DRIVES="C=$dir/bbs/c,E=$dir/bbs/e,W=$dir" node "$here/exactness.mjs" "$script" \
     "$build/src/search/sorvind" "$dir/Listora.Ini" "$dir/www/files/listora-search" "$requests" "$seed" "$kinds")
}

# The sample BBS with an area of descriptions of several lines, across whose line breaks
# phrases are compared.
{
  cat "$root/examples/sample-bbs.txt"
  echo 'area|lines|Normal|-|C:\MAX\FILE\LINES||Descriptions of several lines'
  echo 'file|QUEST1.ZIP|1999-03-01|10:00:00|12345|5|-|Shareware episode one of the\x0d\x0aquest for the lost\x0d\x0aarchive, in colour.'
  echo 'file|QUEST2.ZIP|1999-03-02|10:00:00|23456|5|-|The lost archive quest,\x0aepisode two: shareware\x09episode of the year.'
  echo 'file|QUEST3.ZIP|1999-03-03|10:00:00|3456|5|-|Episode three.\x0d\x0aShareware EPISODE. Lost\x0d\x0a\x0d\x0aarchive found.'
} >"$work/sample-bbs.txt"
KINDS="side by side,across a line break,a short word inside,beside an excluded word" \
  publish sample $((count / 3)) "$work/sample-bbs.txt"
publish generated "$count" --areas 40 --files 500 --seed 7
MAXAREAFILES=40000 publish large $((count / 3)) --areas 2 --files 33000 --seed 3
echo "== damaged bundles of the generated base (the sample's shards standing for another run's)"
node "$here/damage.mjs" "$script" "$work/generated/www/files/listora-search" \
  "$work/sample/www/files/listora-search" "$work"
echo "static search: 4 passed, 0 failed"
