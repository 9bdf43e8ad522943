#!/usr/bin/env bash
# Downloads beside hostile contents pages: the demo site served by SERVER through
# examples/serve.sh, with the costliest contents pages of tests/servers/hostile.mjs (a tar.bz2 of
# 7 GB of zeros in 70 bzip2 streams, a ZIP of a million members whose end record lies, a tar.gz of
# two million members, a solid 7z whose description lies behind 1 GB of zeros) over twelve listed
# files, three copies of each. One client downloads a file one request after another for SECONDS,
# first alone, then beside CLIENTS clients that ask for those contents pages one after another;
# prints the downloads' p50, p99 and slowest time of each run and how the contents pages were
# answered (tests/servers/contents_load.mjs). The goal: a p99 under 50 ms beside the hostile
# clients. serve.sh runs as many processes as there are cores; `taskset -c 0,1
# bench/load/contents.sh` measures a machine of two.
#   [SERVER=lighttpd|nginx|apache2] [CLIENTS=4] bench/load/contents.sh [BUILD-DIR] [SECONDS]
#   (defaults: lighttpd, 4, build-bench and 20; `make bench` builds it)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
seconds=${2:-20}
server=${SERVER:-lighttpd}
clients=${CLIENTS:-4}
export PATH=$PATH:/usr/sbin
skip() { echo "$*"; exit 1; }
# shellcheck source-path=SCRIPTDIR source=../../tests/support/served_demo.sh
source "$root/tests/support/served_demo.sh"
require_server "$server" node bzip2 7z
site=$work/site
publish_demo "$site"
mapfile -t paths < <(node "$root/tests/servers/hostile.mjs" "$site")
serve_demo "$server" "$site" >/dev/null

echo "== $server, $(nproc) cores, /download/dosgame/ADVNTR.ZIP one request after another for" \
     "${seconds} s; $(uptime)"
for run in 0 "$clients"; do
  node "$root/tests/servers/contents_load.mjs" "$port" "$seconds" /download/dosgame/ADVNTR.ZIP \
    "$site/bbs/c/max/file/dosgame/ADVNTR.ZIP" "$run" "${paths[@]}"
done
