#!/usr/bin/env bash
# Two builds of sorvind answer the same random keyword requests on a mkbbs base, and every answer
# must be byte for byte the same (but for the minute the page names): words common and rare,
# syllables that begin many file names and words, phrases of words that stand together in a
# description (in their order or two of them swapped), required, excluded and prefix controls in
# any mix, and pages from the first to past the last. A proof that a change of the keyword query
# changed no answer, on real data: run it with the build of main as the first program.
#   bench/search/compare.sh OLD-SORVIND NEW-SORVIND [BUILD-DIR] [AREAS] [FILES] [REQUESTS] [SEED]
#   (defaults: build-bench 300 2000 2000 1; the base is generated into BUILD-DIR/compare-base
#   the first time and reused)
# SEARCHWORKLIMIT=N answers with that limit in both builds (their defaults otherwise): with a
# limit that no request reaches, the answers of a change of the work's units must not differ.
# RESIDENT=1 has each build answer as one resident process behind lighttpd on 127.0.0.1
# (mod_fastcgi), every request in the same order, so that what a process keeps from one request
# to the next is compared too; the page bodies are compared.
set -euo pipefail
export LC_ALL=C  # a description's bytes are encoded one by one
root=$(cd "$(dirname "$0")/../.." && pwd)
old=$1
new=$2
build=$(cd "${3:-$root/build-bench}" && pwd)
areas=${4:-300}
files=${5:-2000}
requests=${6:-2000}
seed=${7:-1}
base=$build/compare-base-$areas-$files
ini=$root/examples/Listora.Ini
work=$(mktemp -d "${TMPDIR:-/tmp}/search-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -n "${SEARCHWORKLIMIT:-}" ]; then
  printf '[LISTORA]\nINCLUDE=%s\nSEARCHWORKLIMIT=%s\n' "$ini" "$SEARCHWORKLIMIT" >"$work/limit.ini"
  ini=$work/limit.ini
fi

# shellcheck source=base.sh
source "$root/bench/search/base.sh"
build_and_publish "$build" "$base" "$areas" "$files" export_files
if [ ! -f "$base/descriptions.txt" ]; then
  "$build/bench/search/export_files" 'C:\MAX' Extra | cut -f3 >"$base/descriptions.tmp"
  mv "$base/descriptions.tmp" "$base/descriptions.txt"
fi

# Words of mkbbs's descriptions, common and rare, and syllables that begin its made-up words and
# file names.
words=(dos free shareware support editor game archive zip manager viewer source pascal rexx bbs
       maximus fidonet door graphics vga sound blaster modem terminal ansi mouse memory disk backup
       compression library compiler chess tetris qwk lzh arj installer beta final faster tosser
       nodelist midi wav gif jpeg pcx saver clock calendar database spreadsheet spell hpfs wps
       desktop font printer driver network lan internet mail news reader player)
syllables=(ar be co da ex fi go hy in jo ka lu mo ne ox pa qu ri so tu ul vi wa xe yo ze tra pro
           dig arar bebe coco)
# The descriptions phrases are taken from: every hundredth file's, drawn with the seed.
mapfile -t descriptions < <(awk -v seed="$seed" 'BEGIN { srand(seed) } rand() < 0.01' \
  "$base/descriptions.txt")
RANDOM=$seed
# The functions below add to `query` and set no variable in a subshell: a subshell draws from a
# RANDOM seeded afresh, and the requests would not be those of the seed.
# A phrase's form in a search text: in double quotes, a space as '+', every byte but letters and
# digits as %XX.
add_quoted() {
  local text=$1 c i hex
  query+="%22"
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9]) query+=$c ;;
      ' ') query+=+ ;;
      *) printf -v hex '%%%02X' "'$c"; query+=$hex ;;
    esac
  done
  query+="%22"
}
# Two to four words that stand together in a description, now and then with the first two
# swapped.
add_phrase() {
  local -a words
  read -r -a words <<<"${descriptions[RANDOM % ${#descriptions[@]}]}"
  local count=$((2 + RANDOM % 3)) at
  ((${#words[@]} < count)) && count=${#words[@]}
  at=$((RANDOM % (${#words[@]} - count + 1)))
  words=("${words[@]:at:count}")
  if ((count > 1 && RANDOM % 4 == 0)); then words=("${words[1]}" "${words[0]}" "${words[@]:2}"); fi
  add_quoted "${words[*]}"
}
# One keyword with its controls: a word or a prefix of it, a syllable as a prefix, or a phrase.
add_keyword() {
  local text control=$((RANDOM % 6)) kind=$((RANDOM % 8))
  case $control in
    0 | 1 | 2) query+=%2B ;;
    3) query+=- ;;
  esac
  if ((kind < 2)); then
    add_phrase
    return
  elif ((kind < 4)); then
    text=${syllables[RANDOM % ${#syllables[@]}]}
    text+=${syllables[RANDOM % ${#syllables[@]}]:0:1}'*'
  else
    text=${words[RANDOM % ${#words[@]}]}
    if ((RANDOM % 3 == 0)) && ((${#text} > 3)); then text=${text:0:$((3 + RANDOM % (${#text} - 3)))}'*'; fi
  fi
  query+=$text
}
add_page() {
  case $((RANDOM % 8)) in
    0 | 1 | 2) query+=0 ;;
    3) query+=1 ;;
    4) query+=$((RANDOM % 10)) ;;
    5) query+=$((RANDOM % 200)) ;;
    6) query+=$((RANDOM % 5000)) ;;
    *) query+=32767 ;;
  esac
}
server=
if [ "${RESIDENT:-}" = 1 ]; then
  export PATH=$PATH:/usr/sbin
  lighttpd_on_free_port "$work" "$work/error.log" >"$work/lighttpd.conf"
  cat >>"$work/lighttpd.conf" <<CONF
fastcgi.server = (
  "/old" => (( "socket" => "$work/old.socket", "bin-path" => "$old", "max-procs" => 1,
    "check-local" => "disable",
    "bin-environment" => ( "LISTORA_INI" => "$ini", "LISTORA_DRIVES" => "$LISTORA_DRIVES" ) )),
  "/new" => (( "socket" => "$work/new.socket", "bin-path" => "$new", "max-procs" => 1,
    "check-local" => "disable",
    "bin-environment" => ( "LISTORA_INI" => "$ini", "LISTORA_DRIVES" => "$LISTORA_DRIVES" ) )),
)
CONF
  lighttpd -D -f "$work/lighttpd.conf" &
  server=$!
  trap 'kill -TERM "$server" 2>/dev/null; wait; rm -rf "$work"' EXIT
  until curl -s -o /dev/null "http://127.0.0.1:$port/new"; do sleep 0.1; done
  old=/old
  new=/new
fi
answer() {
  if [ -n "$server" ]; then
    curl -s "http://127.0.0.1:$port$1?$2"
  else
    QUERY_STRING=$2 REQUEST_METHOD=GET LISTORA_INI=$ini "$1" 2>&1
  fi | sed 's/Searched [0-9][0-9-]* [0-9][0-9]:[0-9][0-9]/Searched (minute)/'
}

echo "== $requests random requests (seed $seed) on $areas x $files files"
echo "   $old"
echo "   $new"
different=0
stopped=0  # of the different answers, those the new build stopped at its limit
hits=0
phraseHits=0
for ((i = 0; i < requests; i++)); do
  query="SearchStr="
  keywords=$((1 + RANDOM % 5))
  for ((k = 0; k < keywords; k++)); do
    add_keyword
    query+=+
  done
  query+="&MultiPage="
  add_page
  answer "$old" "$query" >"$work/old"
  answer "$new" "$query" >"$work/new"
  if ! cmp -s "$work/old" "$work/new"; then
    ((different += 1))
    if grep -q 'search stopped at SEARCHWORKLIMIT' "$work/new"; then
      ((stopped += 1))
      echo "   DIFFERENT (the new build stopped at its limit): $query"
    else
      echo "   DIFFERENT: $query"
    fi
  fi
  if grep -q 'CLASS="fn"' "$work/new"; then
    ((hits += 1))
    if [[ $query == *%22* ]]; then ((phraseHits += 1)); fi
  fi
done
echo "   $different of $requests answers differ ($stopped of them stopped by the new build's" \
     "limit); $hits of them list hits, $phraseHits of those with a phrase"
[ "$different" -eq 0 ]
