#!/usr/bin/env bash
# The static search in Chromium: publishes the sample BBS (and an area of hostile texts) with the
# sample configuration, serves the pages with Python's http.server on a free loopback port (a
# host that serves files only), and runs browser.mjs, which searches through the pages' forms and
# compares what they show with sorvind's answers. Screenshots land in
# BUILD-DIR/static_search/browser/screenshots. Usage: browser.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
work=$build/static_search/browser
chromium=/usr/bin/chromium
source "$root/tests/support/skip.sh"
[ -x "$chromium" ] || skip "Chromium is not installed at $chromium (tools/setup.sh installs it)"
command -v node >/dev/null || skip "Node.js is not installed (tools/setup.sh installs it)"
command -v python3 >/dev/null || skip "python3 is not installed"
mkdir -p "$work"

# playwright-core from the browser test's lock file; it drives the system's Chromium.
if ! cmp -s "$root/tests/e2e/package-lock.json" "$work/package-lock.json" ||
   [ ! -d "$work/node_modules/playwright-core" ]; then
  cp "$root/tests/e2e/package.json" "$root/tests/e2e/package-lock.json" "$work/"
  (cd "$work" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$here/browser.mjs" "$here/bundle_reader.mjs" "$work/"

site=$work/site
rm -rf "$site"
mkdir -p "$site/www/files"
{
  cat "$root/examples/sample-bbs.txt"
  echo 'area|hostile|Normal|-|C:\MAX\FILE\HOSTILE||Texts that must stay text'
  echo 'file|XSSFIX.ZIP|2001-01-01|00:00:00|100|0|-|zipfix <img src=x onerror="window.hacked=1"> <b>bold</b> & "quoted" </div>'
  echo 'file|A&B<C>.ZIP|2001-01-02|00:00:00|2048|0|-|zipfix a name with markup'
} >"$site/bbs.txt"
"$build/tools/mkbbs/mkbbs" --placeholders "$site/bbs.txt" "$site/bbs" >/dev/null
sed 's/^;*STATICSEARCH=.*/STATICSEARCH=YES/' "$root/examples/Listora.Ini" >"$site/Listora.Ini"
export LISTORA_DRIVES="C=$site/bbs/c,E=$site/bbs/e,W=$site"
(cd "$site" && "$build/src/generator/listora" -Q -I"$site/Listora.Ini" >"$site/listora.log" 2>&1) ||
  { cat "$site/listora.log"; exit 1; }
# A result page of the search program among the files, as a site that has both serves it: the
# static search answers its forms too, and its notice gives way to the static answer.
QUERY_STRING='Action=Search&SearchStr=ab&MultiPage=0' REQUEST_METHOD=GET LISTORA_INI=$site/Listora.Ini \
  "$build/src/search/sorvind" | sed '1,/^\r*$/d' >"$site/www/files/sorvind-answer.html"
grep -q 'Nothing to search for' "$site/www/files/sorvind-answer.html"
# A copy with a damaged shard, on a server of its own: the page must say that search is
# unavailable.
mkdir -p "$site/damaged"
cp -r "$site/www/files" "$site/damaged/files"
bundle=$site/damaged/files/listora-search
manifest=$(cat "$bundle/current")
truncate -s 100 "$bundle/s/${manifest:0:2}/$manifest.bin"

free_port() {
  node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'
}
servers=()
trap 'for p in "${servers[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done' EXIT
# serve FOLDER: Python's file server for the folder on a free port; prints the port.
serve() {
  local port
  port=$(free_port)
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$1" >>"$work/server.log" 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/files/Index.Html" && break
    sleep 0.1
  done
  port_served=$port
}
serve "$site/www"
port=$port_served
serve "$site/damaged"
damaged_port=$port_served

rm -rf "$work/screenshots"
(cd "$work" && node browser.mjs "http://127.0.0.1:$port/files/" "http://127.0.0.1:$damaged_port/files/" \
   "$work/screenshots" "$build/src/search/sorvind" "$site/Listora.Ini")
echo "browser: 1 passed, 0 failed"
