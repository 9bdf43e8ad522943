#!/usr/bin/env bash
# Serves the site that demo.sh wrote with lighttpd on 127.0.0.1, in the foreground: the pages, the
# downloads, and the search and random link programs as CGI programs. Ctrl-C or SIGTERM stops it.
# Usage: [PORT=8080] serve.sh [BUILD-DIR [SITE-DIR]]. The configuration is written from
# examples/lighttpd.conf.in into SITE-DIR/run/, beside the server's logs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
site=${2:-$root/demo-site}
port=${PORT:-8080}

if [ ! -f "$site/www/files/Index.Html" ]; then
  echo "serve: no site in $site; run \`make demo\` first." >&2
  exit 1
fi
site=$(cd "$site" && pwd)
lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
if [ ! -x "$lighttpd" ]; then
  echo "serve: lighttpd is not installed; \`make setup\` installs it." >&2
  exit 1
fi

run=$site/run
mkdir -p "$run"
: >"$run/error.log"
: >"$run/cgi-error.log"

# The site's own copy of the sample configuration, with the address it is served at: listora
# writes the feed and the search description again for this port (and checks the pages).
ini=$run/Listora.Ini
sed -e "s|^FEEDBASEURL=.*|FEEDBASEURL=http://127.0.0.1:$port/files/|" \
    "$root/examples/Listora.Ini" >"$ini"
(cd "$site" && unset LISTORA_INI && LISTORA_DRIVES="C=$site/bbs/c,E=$site/bbs/e,W=$site" \
   "$build/src/generator/listora" -Q -I"$ini" >"$run/listora.log" 2>&1) ||
  { echo "serve: listora could not publish the site for port $port:" >&2
    cat "$run/listora.log" >&2; exit 1; }
# Every @NAME@ of the template, replaced by its value ("|" cannot occur in these paths).
sed -e "s|@PORT@|$port|g" -e "s|@SITE@|$site|g" -e "s|@RUN@|$run|g" -e "s|@BUILD@|$build|g" \
    -e "s|@DOWNLOADS@|$site/bbs/c/max/file|g" -e "s|@INI@|$ini|g" \
    -e "s|@DRIVES@|C=$site/bbs/c,E=$site/bbs/e,W=$site|g" \
    "$root/examples/lighttpd.conf.in" >"$run/lighttpd.conf"
"$lighttpd" -tt -f "$run/lighttpd.conf" >/dev/null

# The server ends with this script, even when the script itself is killed outright.
pdeath=()
command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig TERM)
"${pdeath[@]}" "$lighttpd" -D -f "$run/lighttpd.conf" &
server=$!
stop() {
  trap - INT TERM
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  echo
  echo "Stopped."
  exit 0
}
trap stop INT TERM

url=http://127.0.0.1:$port/files/
for _ in $(seq 100); do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "serve: lighttpd did not start:" >&2
    cat "$run/error.log" >&2
    wait "$server" || true
    exit 1
  fi
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$url" || true)" = 200 ] && break
  sleep 0.1
done
echo "Serving on ${url}Index.Html (main index; Ctrl-C stops the server)"
echo "  search:    http://127.0.0.1:$port/cgi-bin/sorvind?Action=Search&SearchStr=zip"
echo "  logs:      $run"
wait "$server" || true
