#!/usr/bin/env bash
# Searches per second with wrk: sorvind as a CGI program beside the same binary resident under
# FastCGI, both behind one lighttpd on 127.0.0.1, 20 connections each, on a mkbbs base while
# `listora -A` rebuilds every page and both indexes in a loop; a static page shows what the
# server alone costs. Prints wrk's requests/s, p50, p99 and its error counts for each.
#   bench/load/wrk.sh [BUILD-DIR] [AREAS] [FILES] [SECONDS]   (defaults: build-bench 1000 2000 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
areas=${2:-1000}
files=${3:-2000}
seconds=${4:-30}
export PATH=$PATH:/usr/sbin
for program in wrk lighttpd; do
  command -v $program >/dev/null || { echo "$program is needed (tools/setup.sh)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/wrk-bench.XXXXXX")
server= rebuild=
finish() {
  # The rebuild loop ends after its current run, before the folder goes.
  : >"$work/stop"
  [ -n "$rebuild" ] && wait "$rebuild" 2>/dev/null
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

cmake --build "$build" --target listora sorvind mkbbs >/dev/null
"$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$work/bbs" >/dev/null
mkdir -p "$work/out/WWW/FILES"
ini=$root/examples/Listora.Ini
drives="C=$work/bbs/c,W=$work/out"
LISTORA_DRIVES=$drives "$build/src/generator/listora" -A -Q "-I$ini" >/dev/null

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",
  () => { console.log(s.address().port); s.close(); })')
cat >"$work/lighttpd.conf" <<CONF
server.modules += ( "mod_alias", "mod_cgi", "mod_fastcgi", "mod_setenv" )
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$work/out/WWW"
server.errorlog = "$work/error.log"
alias.url = ( "/cgi/sorvind" => "$build/src/search/sorvind" )
\$HTTP["url"] =~ "^/cgi/" { cgi.assign = ( "" => "" ) }
setenv.add-environment = ( "LISTORA_INI" => "$ini", "LISTORA_DRIVES" => "$drives" )
fastcgi.server = ( "/fcgi/sorvind" => ((
  "socket" => "$work/sorvind.socket", "bin-path" => "$build/src/search/sorvind",
  "max-procs" => $(nproc), "check-local" => "disable",
  "bin-environment" => ( "LISTORA_INI" => "$ini", "LISTORA_DRIVES" => "$drives" ),
)) )
CONF
lighttpd -D -f "$work/lighttpd.conf" &
server=$!
base=http://127.0.0.1:$port
until curl -sf -o /dev/null "$base/FILES/Index.Html"; do sleep 0.1; done

(export LISTORA_DRIVES=$drives
 while [ ! -e "$work/stop" ]; do "$build/src/generator/listora" -A -Q "-I$ini" >/dev/null; done) &
rebuild=$!
echo "== $areas x $files files, wrk 20 connections x $seconds s each, listora -A in a loop;" \
     "$(uptime)"
for query in "SearchStr=zip" "SearchStr=%2Bfree+%2Bdos+%2Bshareware" \
             "Action=Find&DateButton=Month"; do
  for mode in cgi fcgi; do
    echo "-- $mode $query"
    wrk -t2 -c20 -d"${seconds}s" --latency "$base/$mode/sorvind?$query" |
      grep -E 'Requests/sec|^ +(50|99)%|Non-2xx|Socket errors'
  done
done
echo "-- static page"
wrk -t2 -c20 -d"${seconds}s" --latency "$base/FILES/Index.Html" |
  grep -E 'Requests/sec|^ +(50|99)%|Non-2xx|Socket errors'
