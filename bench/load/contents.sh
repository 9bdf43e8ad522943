#!/usr/bin/env bash
# Downloads beside hostile contents pages: the demo site served by SERVER through
# examples/serve.sh, with the costliest contents pages of tests/load/hostile.mjs (a tar.bz2 of 7 GB
# of zeros in 70 bzip2 streams, a ZIP of a million members whose end record lies, a tar.gz of two
# million members, a solid 7z whose description lies behind 1 GB of zeros) over twelve listed files,
# three copies of each. One client downloads a file one request after another for SECONDS, first
# alone, then beside CLIENTS clients that ask for those contents pages one after another; prints
# the downloads' p50, p99 and slowest time of each run and how the contents pages were answered.
# The goal: a p99 under 50 ms beside the hostile clients. serve.sh runs as many processes as
# there are cores; `taskset -c 0,1 bench/load/contents.sh` measures a machine of two.
#   [SERVER=lighttpd|nginx|apache2] [CLIENTS=4] bench/load/contents.sh [BUILD-DIR] [SECONDS]
#   (defaults: lighttpd, 4, build-bench and 20; `make bench` builds it)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
seconds=${2:-20}
server=${SERVER:-lighttpd}
clients=${CLIENTS:-4}
export PATH=$PATH:/usr/sbin
for program in "$server" node bzip2 7z; do
  command -v "$program" >/dev/null || { echo "$program is needed (tools/setup.sh)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/contents-bench.XXXXXX")
# The server's account (nobody, when this runs as root) reads the site through this folder.
chmod 755 "$work"
site=$work/site
serving=
finish() {
  [ -n "$serving" ] && kill -TERM "$serving" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

bash "$root/examples/demo.sh" "$build" "$site" >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log"; exit 1; }
mkdir "$work/hostile"
node "$root/tests/load/hostile.mjs" "$work/hostile"
files=$site/bbs/c/max/file/dosarc
names=(ARCE41A.ZIP ARCMAN.ZIP ARJFIX11.ZIP AV201.ZIP CMPRSS43.ZIP DIET144.ZIP GZIP124.ZIP
       HA098.ZIP LZEXE91.ZIP SEA-ARC.ZIP SHEZ107.ZIP TAR320G.ZIP)
hostile=(ZEROS.TBZ LYING.ZIP MANY.TGZ SOLID.7Z)
paths=()
for i in "${!names[@]}"; do
  cp "$work/hostile/${hostile[i % 4]}" "$files/${names[i]}"
  paths+=("/download/dosarc/${names[i]}?contents")
done

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",
  () => { console.log(s.address().port); s.close(); })')
SERVER=$server PORT=$port bash "$root/examples/serve.sh" "$build" "$site" >"$work/serve.log" 2>&1 &
serving=$!
until grep -q '^Serving with ' "$work/serve.log"; do
  kill -0 $serving 2>/dev/null || { cat "$work/serve.log"; exit 1; }
  sleep 0.1
done

echo "== $server, $(nproc) cores, /download/dosgame/ADVNTR.ZIP one request after another for" \
     "${seconds} s; $(uptime)"
for run in 0 "$clients"; do
  node "$root/tests/load/contents.mjs" "$port" "$seconds" /download/dosgame/ADVNTR.ZIP \
    "$site/bbs/c/max/file/dosgame/ADVNTR.ZIP" "$run" "${paths[@]}"
done
