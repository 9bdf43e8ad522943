#!/usr/bin/env bash
# Two builds of sorvind answer the same random keyword requests on a mkbbs base, and every answer
# must be byte for byte the same (but for the minute the page names): words common and rare,
# syllables that begin many file names and words, required, excluded and prefix controls in any
# mix, and pages from the first to past the last. A proof that a change of the keyword query
# changed no answer, on real data: run it with the build of main as the first program.
#   bench/search/compare.sh OLD-SORVIND NEW-SORVIND [BUILD-DIR] [AREAS] [FILES] [REQUESTS] [SEED]
#   (defaults: build-bench 300 2000 2000 1; the base is generated into BUILD-DIR/compare-base
#   the first time and reused)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
old=$1
new=$2
build=${3:-$root/build-bench}
areas=${4:-300}
files=${5:-2000}
requests=${6:-2000}
seed=${7:-1}
base=$build/compare-base-$areas-$files
ini=$root/examples/Listora.Ini
work=$(mktemp -d "${TMPDIR:-/tmp}/search-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=base.sh
source "$root/bench/search/base.sh"
build_and_publish "$build" "$base" "$areas" "$files"

# Words of mkbbs's descriptions, common and rare, and syllables that begin its made-up words and
# file names.
words=(dos free shareware support editor game archive zip manager viewer source pascal rexx bbs
       maximus fidonet door graphics vga sound blaster modem terminal ansi mouse memory disk backup
       compression library compiler chess tetris qwk lzh arj installer beta final faster tosser
       nodelist midi wav gif jpeg pcx saver clock calendar database spreadsheet spell hpfs wps
       desktop font printer driver network lan internet mail news reader player)
syllables=(ar be co da ex fi go hy in jo ka lu mo ne ox pa qu ri so tu ul vi wa xe yo ze tra pro
           dig arar bebe coco)
RANDOM=$seed
# One keyword: a word or a prefix of it, or a syllable as a prefix, with its controls.
keyword() {
  local text control=$((RANDOM % 6))
  if ((RANDOM % 4 == 0)); then
    text=${syllables[RANDOM % ${#syllables[@]}]}
    text+=${syllables[RANDOM % ${#syllables[@]}]:0:1}'*'
  else
    text=${words[RANDOM % ${#words[@]}]}
    if ((RANDOM % 3 == 0)) && ((${#text} > 3)); then text=${text:0:$((3 + RANDOM % (${#text} - 3)))}'*'; fi
  fi
  case $control in
    0 | 1 | 2) printf '%%2B%s' "$text" ;;
    3) printf -- '-%s' "$text" ;;
    *) printf '%s' "$text" ;;
  esac
}
page() {
  case $((RANDOM % 8)) in
    0 | 1 | 2) echo 0 ;;
    3) echo 1 ;;
    4) echo $((RANDOM % 10)) ;;
    5) echo $((RANDOM % 200)) ;;
    6) echo $((RANDOM % 5000)) ;;
    *) echo 32767 ;;
  esac
}
answer() {
  QUERY_STRING=$2 REQUEST_METHOD=GET LISTORA_INI=$ini "$1" 2>&1 |
    sed 's/Searched [0-9][0-9-]* [0-9][0-9]:[0-9][0-9]/Searched (minute)/'
}

echo "== $requests random requests (seed $seed) on $areas x $files files"
echo "   $old"
echo "   $new"
different=0
hits=0
for ((i = 0; i < requests; i++)); do
  query="SearchStr="
  for ((k = 0; k < 1 + RANDOM % 5; k++)); do query+="$(keyword)+"; done
  query+="&MultiPage=$(page)"
  answer "$old" "$query" >"$work/old"
  answer "$new" "$query" >"$work/new"
  if ! cmp -s "$work/old" "$work/new"; then
    ((different += 1))
    echo "   DIFFERENT: $query"
  fi
  if grep -q 'CLASS="fn"' "$work/new"; then ((hits += 1)); fi
done
echo "   $different of $requests answers differ; $hits of them list hits"
[ "$different" -eq 0 ]
