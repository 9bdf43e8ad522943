#!/usr/bin/env bash
# The browser test: publishes the sample BBS with the programs of BUILD-DIR into BUILD-DIR/e2e,
# serves it with examples/serve.sh on a free loopback port, and runs site.mjs in the system's
# Chromium. Screenshots land in BUILD-DIR/e2e/screenshots. Exit code 77 (skipped) only when
# Chromium is not installed, and under CI=true not even then; a Chromium that is installed and
# does not start is a failure. Usage: run.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
work=$build/e2e
chromium=/usr/bin/chromium
mkdir -p "$work"
# shellcheck source=../support/skip.sh
source "$root/tests/support/skip.sh"
[ -x "$chromium" ] || skip "Chromium is not installed at $chromium (tools/setup.sh installs it)"

flags=(--headless --disable-gpu --disable-quic --no-first-run
       --disable-background-networking --disable-component-update --disable-sync)
# Chromium's sandbox cannot run as root; for every other account it stays on.
if [ "$(id -u)" -eq 0 ]; then flags+=(--no-sandbox); fi
# A first start on a loaded machine can be slow: the probe waits long, and says why it failed.
if ! probe=$(timeout 300 "$chromium" "${flags[@]}" --dump-dom 'data:text/html,<p>up</p>' 2>&1) ||
   [[ $probe != *"<p>up</p>"* ]]; then
  echo "FAILED: Chromium ($chromium) does not start: ${probe:0:300}"
  exit 1
fi

# playwright-core from the lock file, installed beside the build; it drives the system's Chromium
# and downloads no browser of its own.
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" ||
   [ ! -d "$work/node_modules/playwright-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$here/site.mjs" "$work/"

bash "$root/examples/demo.sh" "$build" "$work/site" >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log"; exit 1; }

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
PORT=$port bash "$root/examples/serve.sh" "$build" "$work/site" >"$work/serve.log" 2>&1 &
server=$!
trap 'kill -TERM $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  grep -q '^Serving ' "$work/serve.log" && break
  kill -0 $server 2>/dev/null || { cat "$work/serve.log"; exit 1; }
  sleep 0.1
done
grep '^Serving ' "$work/serve.log"

rm -rf "$work/screenshots"
node "$work/site.mjs" "http://127.0.0.1:$port/files/" "$work/screenshots"
echo "Screenshots: $work/screenshots"
