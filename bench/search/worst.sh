#!/usr/bin/env bash
# The most expensive search requests we can construct, timed on a mkbbs base: each request is
# answered RUNS times by sorvind as a CGI program and the fastest run is reported, as wall time
# and as the CPU time of the process (user + system, which a busy machine disturbs less). The
# base is generated into BASE-DIR and published with both indexes the first time, and reused.
#   bench/search/worst.sh [BUILD-DIR] [BASE-DIR] [AREAS] [FILES] [RUNS]
#   (defaults: build-bench, build-bench/worst-base, 2800, 2000, 5)
# SORVIND=path times another build of sorvind on the same base.
# Goal: every request within 100 ms.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
base=${2:-$build/worst-base}
areas=${3:-2800}
files=${4:-2000}
runs=${5:-5}
sample=$source_dir/examples/Listora.Ini

# shellcheck source=base.sh
source "$source_dir/bench/search/base.sh"
build_and_publish "$build" "$base" "$areas" "$files" sorvind
unset LISTORA_INI
sorvind=${SORVIND:-$build/src/search/sorvind}

# "<wall ms> <cpu ms>" of the fastest of $runs answers to the query; the answer is kept.
fastest() {
  local best_wall=999999 best_cpu=999999 start end cpu
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    QUERY_STRING=$1 REQUEST_METHOD=GET LISTORA_INI=$sample \
      /usr/bin/time -f '%U %S' -o "$base/time" "$sorvind" >"$base/answer" \
      2>"$base/errors"
    end=$(date +%s%N)
    cpu=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$base/time")
    wall=$(( (end - start) / 1000000 ))
    (( wall < best_wall )) && best_wall=$wall
    (( cpu < best_cpu )) && best_cpu=$cpu
  done
  echo "$best_wall $best_cpu"
}

words=(dos free shareware manager support game utility graphics archive editor network modem
       viewer player driver update source library printer fonts music sound disk memory backup
       calendar database mouse screen text menu)
# Keywords are at least three characters long: the shortest prefixes reach the most keys.
required="" optional="" short="" excluded="%2Bdos*"
for w in "${words[@]}"; do
  required+="%2B$w*+"
  optional+="$w*+"
  short+="${w:0:3}*+"
done
for w in "${words[@]:1:30}"; do excluded+="+-${w:0:3}*"; done
# The beginnings of the most entries (made-up words and file names among them), each a prefix
# walk of many keys whose every file is tested against an excluded word; as many as the 127
# characters of a search text hold.
many="-dos"
for p in pro tra dig sou arc fre mod sha man sup fid edi gam com vie zip doc pas rex bbs net max \
         int doo; do
  many+="+$p*"
done
# Seven excluded common words, each gathered once the prefixes' keys have moved it back often,
# and as many many-key prefixes as the rest of the text holds.
excludedWords=""
for w in dos free shareware game manager support archive; do excludedWords+="-$w+"; done
excludedWords+="pro*+tra*+dig*+sou*+arc*+fre*+mod*+sha*+man*+sup*+fid*+edi*+gam*+com*"

echo "== Fastest of $runs (ms)                              wall    cpu   hits  stopped at the limit"
while IFS='|' read -r label query; do
  read -r wall cpu < <(fastest "$query")
  hits=$(grep -c 'ROLE="cell" CLASS="fn"' "$base/answer" || true)
  stopped=no
  grep -q 'search stopped at SEARCHWORKLIMIT' "$base/errors" && stopped=yes
  printf '   %-46s %6s %6s %6s  %s\n' "$label" "$wall" "$cpu" "$hits" "$stopped"
done <<EOF2
31 required prefixes, last page|SearchStr=$required&MultiPage=32767
three required words, last page|SearchStr=%2Bfree+%2Bdos+%2Bshareware&MultiPage=32767
31 optional prefixes, last page|SearchStr=$optional&MultiPage=32767
31 three-letter prefixes, last page|SearchStr=$short&MultiPage=32767
one prefix required, 30 excluded, last page|SearchStr=$excluded&MultiPage=32767
three many-key prefixes, one excluded, last page|SearchStr=-dos+pro*+tra*+dig*&MultiPage=32767
24 many-key prefixes, one excluded, last page|SearchStr=$many&MultiPage=32767
14 many-key prefixes, seven excluded, last page|SearchStr=$excludedWords&MultiPage=32767
a many-key prefix and a required word, last page|SearchStr=%2Btra*+%2Bdos&MultiPage=32767
a phrase of two common words, last page|SearchStr=%22shareware+dos%22&MultiPage=32767
three many-key prefixes, one excluded phrase, last page|SearchStr=-%22shareware+dos%22+pro*+tra*+dig*&MultiPage=32767
a phrase of three common words, last page|SearchStr=%22free+dos+shareware%22&MultiPage=32767
four phrases of two common words, last page|SearchStr=%22free+dos%22+%22dos+free%22+%22shareware+dos%22+%22dos+shareware%22&MultiPage=32767
a phrase of a prefix and a common word, last page|SearchStr=%22pro*+dos%22&MultiPage=32767
every file since 1980, last page|Action=Find&DateButton=DateStr&DateStr=1980-01-01&MultiPage=32767
EOF2
