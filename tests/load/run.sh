#!/usr/bin/env bash
# Publishes the sample BBS with the programs of BUILD-DIR into a temporary folder, serves it with
# lighttpd through examples/serve.sh on a free loopback port (search, random link and downloads
# resident under FastCGI), and runs load.mjs against it: 500 requests or more, 10 at a time, while
# `listora -A` rebuilds the served site twice with its own configuration. Exit code 77 (skipped)
# only when lighttpd is not installed. Usage: run.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
export PATH=$PATH:/usr/sbin
command -v lighttpd >/dev/null || { echo "SKIPPED: lighttpd is not installed"; exit 77; }

work=$(mktemp -d)
# The server's account (nobody, when the test runs as root) reads the site through this folder.
chmod 755 "$work"
server_pid=
finish() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
site=$work/site
bash "$root/examples/demo.sh" "$build" "$site" >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log"; exit 1; }

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",
  () => { console.log(s.address().port); s.close(); })')
PORT=$port bash "$root/examples/serve.sh" "$build" "$site" >"$work/serve.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  grep -q '^Serving with ' "$work/serve.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/serve.log"; exit 1; }
  sleep 0.1
done
grep '^Serving with ' "$work/serve.log" || { cat "$work/serve.log"; exit 1; }

# The rebuild runs as serve.sh published the site: in the site folder, with the site's copy of
# the configuration and the drives it maps.
status=0
LISTORA_DRIVES="C=$site/bbs/c,E=$site/bbs/e,W=$site" \
  node "$here/load.mjs" "$port" "$site" 500 10 -- \
  "$build/src/generator/listora" -A -Q "-I$site/run/Listora.Ini" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the server's logs:"
  tail -20 "$site/run/error.log" "$site/run/cgi-error.log"
fi
exit $status
