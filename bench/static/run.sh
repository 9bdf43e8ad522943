#!/usr/bin/env bash
# The static search on a generated base: the bundle's size beside the two index files it is made
# from, the share a rebuild writes after one area changed, and per request the bytes the first
# page of results fetches (script included) and the time to answer in Chromium from Python's
# file server on loopback, beside sorvind's resident answer (FastCGI, through cgi-fcgi) to the
# same request.
#   bench/static/run.sh [BUILD-DIR] [AREAS] [FILES] [BASE-DIR]   (defaults: build-bench 1000 2000)
# Goals: a one-keyword first page at most 300 kB in all, three keywords or a prefix at most 1 MB,
# a later page only what it adds.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
areas=${2:-1000}
files=${3:-2000}
work=${4:-$(mktemp -d "${TMPDIR:-/tmp}/static-bench.XXXXXX")}
mkdir -p "$work"
for tool in node python3 cgi-fcgi spawn-fcgi /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/setup.sh installs it)"; exit 1; }
done

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF \
  -DLISTORA_BENCH=ON >/dev/null
cmake --build "$build" --target listora sorvind mkbbs >/dev/null
build=$(cd "$build" && pwd)
if [ ! -d "$work/node_modules/playwright-core" ]; then
  cp "$source_dir/tests/e2e/package.json" "$source_dir/tests/e2e/package-lock.json" "$work/"
  (cd "$work" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$source_dir/bench/static/browser.mjs" "$work/"

echo "== Base: $areas areas x $files files (mkbbs --seed 1)"
rm -rf "$work/bbs" "$work/www" "$work/other"
"$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$work/bbs" >/dev/null
mkdir -p "$work/www/files"
export LISTORA_DRIVES="C=$work/bbs/c,W=$work"
unset LISTORA_INI
ini=$work/Listora.Ini
sed 's/^;*STATICSEARCH=.*/STATICSEARCH=YES/' "$source_dir/examples/Listora.Ini" >"$ini"
out=$work/www/files
bundle=$out/listora-search

now() { date +%s%N; }
start=$(now)
(cd "$work" && "$build/src/generator/listora" -A -Q -V "-I$ini" >/dev/null 2>"$work/first.log")
echo "   listora -A with STATICSEARCH: $((($(now) - start) / 1000000)) ms"
kw=$(stat -c %s "$out/lrasrch.idx")
dt=$(stat -c %s "$out/lrafind.idx")
apparent=$(du -sb "$bundle" | cut -f1)
disk=$(du -sB1 "$bundle" | cut -f1)
count=$(find "$bundle" -type f | wc -l)
echo "== Size: keyword index $((kw / 1048576)) MB + date index $((dt / 1048576)) MB = $(((kw + dt) / 1048576)) MB"
echo "   bundle: $((apparent / 1048576)) MB in $count files ($((disk / 1048576)) MB on disk in 4 KB blocks);" \
     "records $(( $(du -sb "$bundle/r" | cut -f1) / 1048576 )) MB, keys, postings and dates" \
     "$(( $(du -sb "$bundle/s" | cut -f1) / 1048576 )) MB, script $(stat -c %s "$bundle/search.js") bytes"

echo "== Rebuild after one area's file base changed (another seed's files in its place)"
"$build/tools/mkbbs/mkbbs" --areas 3 --files "$files" --seed 2 "$work/other" >/dev/null
changed=$(ls "$bundle/r" | sort -n | head -1)
area=$(printf 'a%04d' "$changed")
for f in "$work/other/c/max/file/a0000"/files.*; do cp "$f" "$work/bbs/c/max/file/$area/$(basename "$f")"; done
touch "$work/bbs/c/max/file/$area"/files.*
(cd "$work" && "$build/src/generator/listora" -Q -V "-I$ini" >/dev/null 2>"$work/second.log")
sed -n 's/^listora: static search [0-9a-f]*: \([0-9]*\) bytes written, \([0-9]*\) bytes kept.*/\1 \2/p' \
  "$work/second.log" | { read -r new kept; echo "   $((new / 1048576)) MB written, $((kept / 1048576)) MB kept: $((100 * new / (new + kept)))% of the bundle rewritten"; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" >"$work/server.log" 2>&1 &
server=$!
fport=$(free_port)
export LISTORA_INI=$ini
spawn-fcgi -n -a 127.0.0.1 -p "$fport" -- "$build/src/search/sorvind" >/dev/null 2>&1 &
resident=$!
trap 'kill $server $resident 2>/dev/null; wait $server $resident 2>/dev/null || true' EXIT
sleep 1

requests=(
  "Action=Search&SearchStr=dos&MultiPage=0"
  "Action=Search&SearchStr=sound&MultiPage=0"
  "Action=Search&SearchStr=tuulgo&MultiPage=0"
  "Action=Search&SearchStr=%2Bdos+%2Bzip+%2Bfree&MultiPage=0"
  "Action=Search&SearchStr=dos+zip+free&MultiPage=0"
  "Action=Search&SearchStr=zip*&MultiPage=0"
  "Action=Search&SearchStr=pro*&MultiPage=0"
  "Action=Find&DateButton=Month&MultiPage=0"
  "Action=Find&DateButton=DateStr&DateStr=2003-06-01&MultiPage=0"
)
echo "== In Chromium from python3 -m http.server (an empty cache for each request)"
(cd "$work" && node browser.mjs "http://127.0.0.1:$port/files/" "${requests[@]}")
echo "== sorvind resident under FastCGI (cgi-fcgi, fastest of 5, whole request)"
for request in "${requests[@]}"; do
  best=999999
  for _ in 1 2 3 4 5; do
    start=$(now)
    REQUEST_METHOD=GET QUERY_STRING="$request" cgi-fcgi -bind -connect "127.0.0.1:$fport" >/dev/null
    ms=$((($(now) - start) / 1000))
    [ "$ms" -lt "$best" ] && best=$ms
  done
  printf '%-58s %6d us\n' "$request" "$best"
done
