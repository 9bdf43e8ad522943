#!/usr/bin/env bash
# Rebuilds of the static search: after one area's file base changed, every other area keeps its
# result rows' shards, a small share of the bundle is written anew, and the version before stays
# whole for a visitor in the middle of a query; the run after that removes what neither of the
# last two versions uses; a run without a change writes nothing; and without STATICSEARCH no
# folder is written at all. Usage: rebuild.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
work=$build/static_search/rebuild
rm -rf "$work"
mkdir -p "$work/www/files"
bundle=$work/www/files/listora-search
mkbbs=$build/tools/mkbbs/mkbbs
"$mkbbs" --areas 30 --files 400 --seed 7 "$work/bbs" >/dev/null
"$mkbbs" --areas 30 --files 400 --seed 8 "$work/other" >/dev/null
sed 's/^;*STATICSEARCH=.*/STATICSEARCH=YES/' "$root/examples/Listora.Ini" >"$work/Listora.Ini"
export LISTORA_DRIVES="C=$work/bbs/c,W=$work"
run() { (cd "$work" && "$build/src/generator/listora" -Q -V "$@" -I"$work/Listora.Ini" >/dev/null 2>"$work/stderr") ||
          { cat "$work/stderr"; exit 1; }; }
# The version the pointer names, its keep list saved for after the bundle has dropped it.
version() {
  local v
  v=$(cat "$bundle/current")
  cp "$bundle/keep-$v.lst" "$work/keep-$v.lst"
  echo "$v"
}
shards() { cat "$work/keep-$1.lst"; }
fail() { echo "FAILED: $*"; exit 1; }
# Another area's files in place of an area's own: a changed file base.
change_area() {
  local area=$1
  for f in "$work/other/c/max/file/$area"/files.*; do cp "$f" "$work/bbs/c/max/file/$area/"; done
  touch "$work/bbs/c/max/file/$area"/files.*
}
area_number() { echo $((10#${1#a})); }

run
first=$(version)
# The area to change is one the bundle lists.
changed=$(ls "$bundle/r" | sort -n | sed -n 3p)
area=$(printf 'a%04d' "$changed")
change_area "$area"
run
second=$(version)
[ "$first" != "$second" ] || fail "the changed area gave the same version"
for a in $(ls "$bundle/r"); do
  before=$(shards "$first" | grep "^r/$a/" || true)
  after=$(shards "$second" | grep "^r/$a/" || true)
  if [ "$a" = "$changed" ]; then
    [ "$before" != "$after" ] || fail "area $a changed, its rows did not"
  else
    [ "$before" = "$after" ] || fail "area $a did not change, its rows did"
  fi
done
written=$(sed -n 's/.*: \([0-9]*\) bytes written, \([0-9]*\) bytes kept.*/\1 \2/p' "$work/stderr")
read -r new kept <<<"$written"
share=$((100 * new / (new + kept)))
echo "after one of 30 areas changed: $new bytes written, $kept kept ($share% written)"
[ "$share" -lt 50 ] || fail "a change of one area rewrote $share% of the bundle"
while read -r path; do
  [ -f "$bundle/$path" ] || fail "the version before lost $path"
done < <(shards "$first")

change_area "$(printf 'a%04d' "$(ls "$bundle/r" | sort -n | sed -n 5p)")"
run
third=$(version)
gone=0
while read -r path; do
  if ! shards "$second" | grep -qxF "$path" && ! shards "$third" | grep -qxF "$path"; then
    [ ! -e "$bundle/$path" ] || fail "$path of the first version is still there"
    gone=$((gone + 1))
  fi
done < <(shards "$first")
[ "$gone" -gt 0 ] || fail "the third run found nothing of the first version to remove"
[ ! -e "$bundle/keep-$first.lst" ] || fail "the first version's keep list is still there"
while read -r path; do
  [ -f "$bundle/$path" ] || fail "the version before lost $path"
done < <(shards "$second")

run -A
[ "$(version)" = "$third" ] || fail "a run without a change made a new version"
grep -q ': 0 bytes written' "$work/stderr" || fail "a run without a change wrote: $(cat "$work/stderr")"

rm -rf "$work/www/files"/*
sed -i 's/^STATICSEARCH=.*/STATICSEARCH=NO/' "$work/Listora.Ini"
run -A
[ ! -e "$bundle" ] || fail "STATICSEARCH=NO wrote $bundle"
! grep -rqi 'listora-search\|search\.js' "$work/www/files" || fail "STATICSEARCH=NO pages name the script"
echo "rebuild: 1 passed, 0 failed"
