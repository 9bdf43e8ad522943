#!/usr/bin/env bash
# Serves the site that demo.sh wrote on 127.0.0.1, in the foreground: the pages, the downloads
# (through gangway) and the search and random link programs, all three resident under FastCGI:
# lighttpd starts them itself; for nginx and Apache this script starts them with spawn-fcgi, each
# on a socket of its own beside the logs (as many sorvind processes as cores, one gangway more,
# which one contents page may take while the others answer downloads, and one dicecast). Ctrl-C
# or SIGTERM stops the server and the programs, and so does this script's end however it comes.
# Usage: [PORT=8080] [SERVER=lighttpd|nginx|apache2] [PROCS=cores] serve.sh [BUILD-DIR [SITE-DIR]].
# The configuration is written from examples/SERVER.conf.in into SITE-DIR/run/, beside the
# server's logs and a copy of the programs and of examples/Listora.Ini. What the programs report
# about a request goes with it to the server, which writes it to run/error.log. Started as root,
# the server and the programs run as nobody, when nobody can read the site.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
site=${2:-$root/demo-site}
port=${PORT:-8080}
server=${SERVER:-lighttpd}
procs=${PROCS:-$(nproc)}
# CONTENTSREADERS (1) of them may be reading archives for contents pages at any time.
gangway_procs=$((procs + 1))

if [ ! -f "$site/www/files/Index.Html" ]; then
  echo "serve: no site in $site; run \`make demo\` first." >&2
  exit 1
fi
site=$(cd "$site" && pwd)
case $server in
  lighttpd) needed=(lighttpd) ;;
  nginx | apache2) needed=("$server" spawn-fcgi) ;;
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
: >"$run/error.log"
: >"$run/cgi-error.log"

# The site's own copy of the sample configuration, with the address it is served at: listora
# writes the feed and the search description again for this port (and checks the pages).
sed -e "s|^FEEDBASEURL=.*|FEEDBASEURL=http://127.0.0.1:$port/files/|" \
    "$root/examples/Listora.Ini" >"$run/Listora.Ini"
(cd "$site" && unset LISTORA_INI && LISTORA_DRIVES="C=$site/bbs/c,E=$site/bbs/e,W=$site" \
   "$build/src/generator/listora" -Q -I"$run/Listora.Ini" >"$run/listora.log" 2>&1) ||
  { echo "serve: listora could not publish the site for port $port:" >&2
    cat "$run/listora.log" >&2; exit 1; }

account=()
user_line=
socket_mode=0600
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
    # Apache's workers still give up root: they must reach the programs' sockets all the same.
    socket_mode=0666
    # nginx would run its worker as nobody all the same.
    [ "$server" = nginx ] && user_line='user root root;'
  fi
fi

# Every @NAME@ of the template, replaced by its value ("|" cannot occur in these paths).
conf=$run/$server.conf
sed -e "s|@PORT@|$port|g" -e "s|@SITE@|$site|g" -e "s|@RUN@|$run|g" -e "s|@BIN@|$bin|g" \
    -e "s|@PROCS@|$procs|g" -e "s|@GANGWAYPROCS@|$gangway_procs|g" \
    -e "s|@DOWNLOADS@|$site/bbs/c/max/file|g" -e "s|@INI@|$run/Listora.Ini|g" \
    -e "s|@DRIVES@|C=$site/bbs/c,E=$site/bbs/e,W=$site|g" \
    "$root/examples/$server.conf.in" | awk -v user="$user_line" '{ sub(/@USER_LINE@/, user) } 1' \
    >"$conf"

# The server and the programs end with this script, even when the script is killed outright.
pdeath=()
command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig TERM)
# The programs' account and that signal in one setpriv: a change of account clears the signal.
as_account=("${pdeath[@]}")
[ ${#account[@]} -gt 0 ] && as_account=("${account[@]}" --pdeathsig TERM)
helpers=()
sockets=()
# start_resident PROGRAM COUNT [NAME=VALUE...]: COUNT processes of PROGRAM answering FastCGI on
# run/PROGRAM.socket, with the variables given in their environment. spawn-fcgi makes the socket
# and becomes a shell that starts the processes with the socket on their standard input; each
# process ends with that shell, and the shell with this script. spawn-fcgi's own forking would put
# the processes' standard error on /dev/null and let them outlive the script.
start_resident() {
  local program=$1 count=$2
  shift 2
  local socket=$run/$program.socket
  # shellcheck disable=SC2016 # expanded by the shell that spawn-fcgi starts
  local children='n=$1; shift; exec 3<&0
    while [ "$n" -gt 0 ]; do "$@" <&3 3<&- & n=$((n - 1)); done
    exec 3<&-; wait'
  "${as_account[@]}" spawn-fcgi -n -s "$socket" -M "$socket_mode" -d "$run" -- \
    /bin/sh -c "$children" resident "$count" "${pdeath[@]}" /usr/bin/env "$@" \
    "$bin/$program" 2>>"$run/error.log" &
  helpers+=($!)
  sockets+=("$socket")
}
locate=(LISTORA_INI="$run/Listora.Ini" LISTORA_DRIVES="C=$site/bbs/c,E=$site/bbs/e,W=$site")
case $server in
  lighttpd)
    lighttpd -tt -f "$conf" >/dev/null
    # lighttpd giving up root by itself would clear that signal: it starts as its account
    # already, unless its port needs root.
    launch=("${as_account[@]}")
    [ "$port" -lt 1024 ] && launch=("${pdeath[@]}")
    "${launch[@]}" lighttpd -D -f "$conf" 2>>"$run/error.log" &
    ;;
  nginx)
    # gangway hands a listed file over to nginx (X-Accel-Redirect), which sends it.
    start_resident gangway "$gangway_procs" "${locate[@]}" \
      LISTORA_HANDOFF=X-Accel-Redirect:/.bbs-files
    start_resident sorvind "$procs" "${locate[@]}"
    start_resident dicecast 1
    nginx -t -q -e "$run/error.log" -c "$conf"
    "${pdeath[@]}" nginx -e "$run/error.log" -c "$conf" 2>>"$run/error.log" &
    ;;
  apache2)
    # Stock Apache has no hand-off: gangway streams the file itself.
    start_resident gangway "$gangway_procs" "${locate[@]}"
    start_resident sorvind "$procs" "${locate[@]}"
    start_resident dicecast 1
    apache2 -t -f "$conf" >/dev/null 2>&1 || apache2 -t -f "$conf"
    # Apache stops by signalling its whole process group: it gets one of its own.
    "${pdeath[@]}" setsid apache2 -DFOREGROUND -f "$conf" 2>>"$run/error.log" &
    ;;
esac
pid=$!
stop() {
  trap - INT TERM
  for process in "$pid" "${helpers[@]}"; do
    kill -TERM "$process" 2>/dev/null || true
    wait "$process" 2>/dev/null || true
  done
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
  ready=yes
  for socket in "${sockets[@]}"; do [ -S "$socket" ] || ready=no; done
  [ $ready = yes ] && [ "$(curl -s -o /dev/null -w '%{http_code}' "$url" || true)" = 200 ] && break
  sleep 0.1
done
echo "Serving with $server on ${url}Index.Html (main index; Ctrl-C stops the server)"
echo "  search:    http://127.0.0.1:$port/cgi-bin/sorvind?Action=Search&SearchStr=zip"
echo "  logs:      $run"
wait "$pid" || true
