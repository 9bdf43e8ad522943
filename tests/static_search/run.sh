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
# $work/NAME/www/files, and REQUESTS random requests compared.
publish() {
  local name=$1 requests=$2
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
     "$build/src/search/sorvind" "$dir/Listora.Ini" "$dir/www/files/listora-search" "$requests" "$seed")
}

publish sample $((count / 3)) "$root/examples/sample-bbs.txt"
publish generated "$count" --areas 40 --files 500 --seed 7
MAXAREAFILES=40000 publish large $((count / 3)) --areas 2 --files 33000 --seed 3
echo "== damaged bundles of the generated base (the sample's shards standing for another run's)"
node "$here/damage.mjs" "$script" "$work/generated/www/files/listora-search" \
  "$work/sample/www/files/listora-search" "$work"
echo "static search: 4 passed, 0 failed"
