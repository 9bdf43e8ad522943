#!/usr/bin/env bash
# Serves the site that demo.sh wrote on 127.0.0.1, in the foreground: the pages, the downloads
# (through gangway) and the search and random link programs as CGI programs. Ctrl-C or SIGTERM
# stops it. Usage: [PORT=8080] [SERVER=lighttpd|nginx|apache2] serve.sh [BUILD-DIR [SITE-DIR]].
# The configuration is written from examples/SERVER.conf.in into SITE-DIR/run/, beside the
# server's logs and a copy of the programs and of examples/Listora.Ini. Started as root, the
# server (and nginx's fcgiwrap) runs the programs as nobody, when nobody can read the site.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
site=${2:-$root/demo-site}
port=${PORT:-8080}
server=${SERVER:-lighttpd}

if [ ! -f "$site/www/files/Index.Html" ]; then
  echo "serve: no site in $site; run \`make demo\` first." >&2
  exit 1
fi
site=$(cd "$site" && pwd)
case $server in
  lighttpd) needed=(lighttpd) ;;
  nginx) needed=(nginx fcgiwrap) ;;
  apache2) needed=(apache2) ;;
  *) echo "serve: SERVER must be lighttpd, nginx or apache2" >&2; exit 1 ;;
esac
for program in "${needed[@]}"; do
  if ! command -v "$program" >/dev/null && [ ! -x "/usr/sbin/$program" ]; then
    echo "serve: $program is not installed; \`make setup\` installs it." >&2
    exit 1
  fi
done
export PATH=$PATH:/usr/sbin

# The programs and the configuration, copied beside the logs, so that the server's account
# needs to read nothing outside the site folder.
run=$site/run
bin=$run/bin
rm -rf "$run"
mkdir -p "$bin" "$run/tmp"
cp "$build/src/download/gangway" "$build/src/search/sorvind" "$build/src/randomlink/dicecast" \
   "$bin/"
cp "$root/examples/Listora.Ini" "$run/Listora.Ini"
: >"$run/error.log"

account=()
user_line=
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod -R a+rX "$site"
  account=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if "${account[@]}" test -r "$site/www/files/Index.Html" -a -x "$bin/gangway"; then
    chown -R nobody:nogroup "$run"
    case $server in
      lighttpd) user_line='server.username = "nobody"
server.groupname = "nogroup"' ;;
      nginx) user_line='user nobody nogroup;' ;;
      apache2) user_line='User nobody
Group nogroup' ;;
    esac
  else
    echo "serve: nobody cannot read $site; the programs run as root." >&2
    account=()
    # nginx would run its worker as nobody all the same.
    [ "$server" = nginx ] && user_line='user root root;'
  fi
fi

# Every @NAME@ of the template, replaced by its value ("|" cannot occur in these paths).
conf=$run/$server.conf
sed -e "s|@PORT@|$port|g" -e "s|@SITE@|$site|g" -e "s|@RUN@|$run|g" -e "s|@BIN@|$bin|g" \
    -e "s|@DOWNLOADS@|$site/bbs/c/max/file|g" -e "s|@INI@|$run/Listora.Ini|g" \
    -e "s|@DRIVES@|C=$site/bbs/c,E=$site/bbs/e,W=$site|g" \
    "$root/examples/$server.conf.in" | awk -v user="$user_line" '{ sub(/@USER_LINE@/, user) } 1' \
    >"$conf"

# The server ends with this script, even when the script itself is killed outright.
pdeath=()
command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig TERM)
helper=
case $server in
  lighttpd)
    lighttpd -tt -f "$conf" >/dev/null
    "${pdeath[@]}" lighttpd -D -f "$conf" 2>>"$run/error.log" &
    ;;
  nginx)
    "${pdeath[@]}" "${account[@]}" fcgiwrap -s "unix:$run/fcgiwrap.sock" \
      2>>"$run/error.log" &
    helper=$!
    nginx -t -q -e "$run/error.log" -c "$conf"
    "${pdeath[@]}" nginx -e "$run/error.log" -c "$conf" 2>>"$run/error.log" &
    ;;
  apache2)
    apache2 -t -f "$conf" >/dev/null 2>&1 || apache2 -t -f "$conf"
    # Apache stops by signalling its whole process group: it gets one of its own.
    "${pdeath[@]}" setsid apache2 -DFOREGROUND -f "$conf" 2>>"$run/error.log" &
    ;;
esac
pid=$!
stop() {
  trap - INT TERM
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -n "$helper" ]; then
    kill -TERM "$helper" 2>/dev/null || true
    wait "$helper" 2>/dev/null || true
  fi
  echo
  echo "Stopped."
  exit 0
}
trap stop INT TERM

url=http://127.0.0.1:$port/files/
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "serve: $server did not start:" >&2
    cat "$run/error.log" >&2
    wait "$pid" || true
    exit 1
  fi
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$url" || true)" = 200 ] && break
  sleep 0.1
done
echo "Serving with $server on ${url}Index.Html (main index; Ctrl-C stops the server)"
echo "  search:    http://127.0.0.1:$port/cgi-bin/sorvind?Action=Search&SearchStr=zip"
echo "  logs:      $run"
wait "$pid" || true
