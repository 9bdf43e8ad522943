#!/usr/bin/env bash
# Load on the served demo site: 200 keyword searches, 20 at a time, through lighttpd while
# `listora -A` rebuilds every page and both search indexes in a loop; beside it the same load on a
# static page, which is what the server alone costs. Every response must be 200 and a whole page.
# Usage: bench/load/run.sh [BUILD-DIR] (default build-bench; `make bench` builds it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
work=$build/load
mkdir -p "$work"
bash "$root/examples/demo.sh" "$build" "$work/site" >"$work/demo.log"
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",
  () => { console.log(s.address().port); s.close(); })')
PORT=$port bash "$root/examples/serve.sh" "$build" "$work/site" >"$work/serve.log" 2>&1 &
server=$!
rebuild=
finish() {
  # The rebuild loop ends after its current run, before the server goes.
  : >"$work/stop"
  [ -n "$rebuild" ] && wait "$rebuild" 2>/dev/null
  kill -TERM "$server" 2>/dev/null
  wait 2>/dev/null
}
trap finish EXIT
rm -f "$work/stop"
until grep -q '^Serving with ' "$work/serve.log"; do
  kill -0 $server 2>/dev/null || { cat "$work/serve.log"; exit 1; }
  sleep 0.1
done

# The rebuilds run as serve.sh published the site: in its folder, with its copy of the
# configuration (which names the port the site is served at).
(cd "$work/site" && export LISTORA_DRIVES="C=$work/site/bbs/c,E=$work/site/bbs/e,W=$work/site" &&
 while [ ! -e "$work/stop" ]; do
   "$build/src/generator/listora" -A -Q -I"$work/site/run/Listora.Ini" >/dev/null
 done) &
rebuild=$!
base=http://127.0.0.1:$port
echo "lighttpd on 127.0.0.1, 200 requests 20 at a time," \
     "listora -A rebuilding site and indexes meanwhile"
node "$root/bench/load/load.mjs" 200 20 \
  "$base/cgi-bin/sorvind?Action=Search&SearchStr=%2Bzip*+-dos&MultiPage=0" \
  "$base/cgi-bin/sorvind?Action=Search&SearchStr=pro*+dig*+tra*+arc*+-rexx&MultiPage=0" \
  "$base/cgi-bin/sorvind?Action=Find&DateButton=Month" \
  "$base/files/Dos.Archive.Html"
