#!/usr/bin/env bash
# Follows the README's guide for one web server as written: installs BUILD-DIR as the package
# does (prefix /usr) into a DESTDIR that stands for the machine's /, runs the maintainer script
# that makes the account and the sockets' folder, then the guide's commands, the sample's and the
# web server's, word for word, with every system path they and the installed files name moved
# into the DESTDIR and the web server on a free loopback port. sudo runs its command; apt finds
# the package installed; systemctl starts a unit as systemd would (a socket unit's service on its
# socket as standard input, as its account, with its environment file and folder);
# lighty-enable-mod, a2enmod and a2enconf enable in the DESTDIR's copy of the server's
# configuration, and reloading the server starts it with that configuration. The account listora
# is nobody when the test runs as root (so that the guide's owners and modes are put to the
# test), else the test's own. Then the site must answer a page, a search, a download, a contents
# page, a refusal and a random link.
# Usage: guide.sh BUILD-DIR lighttpd|nginx|apache2 [SCREENSHOT-DIR]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
server=$2
shots=${3:-}
# shellcheck source=../support/skip.sh
source "$source_dir/tests/support/skip.sh"
# shellcheck source=statuses.sh
source "$source_dir/tests/install/statuses.sh"
case $server in
  lighttpd) daemon=$(command -v lighttpd || echo /usr/sbin/lighttpd) ;;
  nginx) daemon=$(command -v nginx || echo /usr/sbin/nginx) ;;
  apache2) daemon=$(command -v apache2 || echo /usr/sbin/apache2) ;;
  *) echo "usage: guide.sh BUILD-DIR lighttpd|nginx|apache2 [SCREENSHOT-DIR]" >&2; exit 2 ;;
esac
[ -x "$daemon" ] || skip "$server is not installed"
command -v spawn-fcgi >/dev/null || skip "spawn-fcgi is not installed"
command -v node >/dev/null || skip "node is not installed"

# Everything the web server's workers and the account listora reach lies in a folder every
# account may enter; removed when every check passed, kept and named when one failed.
work=$(mktemp -d /tmp/listora-guide.XXXXXX)
chmod 755 "$work"
root=$work/root
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
if [ "$(id -u)" -eq 0 ]; then
  account=nobody group=nogroup
else
  account=$(id -un) group=$(id -gn)
fi

# The system paths of the guides and of the installed files, each moved below $root: the
# package's own files, the configuration, the BBS and the pages, the sockets, the servers' logs.
moved_paths=(/etc /srv /run /var/log /var/cache/lighttpd /var/lib/nginx /var/lock
             /usr/share/doc/listora /usr/libexec/listora /usr/lib/systemd/system
             /usr/lib/tmpfiles.d /usr/bin/listora /usr/bin/mkbbs)
move_expression=()
for path in "${moved_paths[@]}"; do
  move_expression+=(-e "s#(^|[^A-Za-z0-9_.-])$path\\b#\\1$root$path#g")
done
# nginx's internal location names a host path after its own prefix.
move_expression+=(-e "s#/\\.bbs-files/srv/#/.bbs-files$root/srv/#g")
move() { sed -E "${move_expression[@]}" "$@"; }
move_files() {  # move_files FILE...: the paths in each text file, in place
  local file
  for file in "$@"; do
    if [ -f "$file" ] && ! [ -L "$file" ] && grep -Iq . "$file"; then
      move "$file" >"$file.moved" && cat "$file.moved" >"$file" && rm "$file.moved"
    fi
  done
}

echo "== apt install ./listora_*.deb: the package's files, and its postinst"
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log"
mkdir -p "$root/run" "$root/var/log/$server" "$root/var/lock" "$root/var/cache/lighttpd/uploads" \
  "$root/var/lib/nginx" "$root/var/lib/apache2"
# lighttpd writes its log and uploads as its own account, in folders its package gives it.
if [ "$server" = lighttpd ] && [ "$(id -u)" -eq 0 ]; then
  chown www-data:www-data "$root/var/log/lighttpd" "$root/var/cache/lighttpd/uploads"
fi
mapfile -t installed_text < <(find "$root/etc" "$root/usr/lib/systemd" "$root/usr/lib/tmpfiles.d" \
                                   "$root/usr/share/doc/listora/examples" -maxdepth 2 -type f)
move_files "${installed_text[@]}"
# The postinst, with the commands it calls noting their arguments: the account and the sockets'
# folder are made, and systemd learns of every unit the package ships, enabling none.
stubs=$work/stubs
mkdir -p "$stubs"
for command in adduser systemd-tmpfiles deb-systemd-helper systemctl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$command" "$work" >"$stubs/$command"
  chmod 755 "$stubs/$command"
done
PATH=$stubs:$PATH sh "$source_dir/doc/debian/postinst" configure ||
  fail "postinst configure ended with $?"
grep -qx "adduser --system --group --quiet --home /nonexistent --no-create-home listora" \
  "$work/calls" || fail "postinst makes no system account listora: $(cat "$work/calls")"
grep -qx "systemd-tmpfiles --create listora.conf" "$work/calls" ||
  fail "postinst does not create what listora.conf names"
units=$(cd "$root/usr/lib/systemd/system" && ls)
for unit in $units; do
  grep -q "^deb-systemd-helper update-state .*\\b$unit\\b" "$work/calls" ||
    fail "postinst does not tell deb-systemd-helper of $unit"
  for script in prerm postrm; do
    case $unit in *.service | *.socket | *.timer) ;; *) continue ;; esac
    grep -q "\\b$unit\\b" "$source_dir/doc/debian/$script" || fail "$script does not name $unit"
  done
done
if grep -q enable "$work/calls"; then fail "postinst enables a unit: $(cat "$work/calls")"; fi
# What the tmpfiles entry makes at every boot.
[ "$(cat "$root/usr/lib/tmpfiles.d/listora.conf" | grep -v '^#')" = \
  "d $root/run/listora 0755 root root -" ] || fail "listora.conf does not make /run/listora"
install -d -m 0755 "$root/run/listora"

# The running parts, started in the guide's shell: their process ids are noted in a file, and
# they all end with the test.
running=$work/running
: >"$running"
stop_all() {
  local pid
  while read -r pid; do kill -TERM "$pid" 2>/dev/null || true; done <"$running"
  while read -r pid; do
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  done <"$running"
}
trap stop_all EXIT

free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1",
             () => { console.log(s.address().port); s.close(); })'
}
port=$(free_port)

# A key's values in a unit file.
unit_value() { sed -n "s/^$2=//p" "$root/usr/lib/systemd/system/$1"; }
# What a unit's service runs with: its folder (unit_dir) and its environment (unit_environment:
# the environment file's values, and nothing of the test's own but PATH).
unit_setting() {  # unit_setting UNIT
  local unit=$1
  [ "$(unit_value "$unit" User)" = listora ] || fail "$unit runs as $(unit_value "$unit" User)"
  unit_dir=$(unit_value "$unit" WorkingDirectory)
  mapfile -t unit_environment < <(grep '^[A-Z_]*=' "$(unit_value "$unit" EnvironmentFile)"
                                    unit_value "$unit" Environment)
  unit_environment=(PATH=/usr/bin:/bin "${unit_environment[@]}" ASAN_OPTIONS=detect_leaks=0)
}
if [ "$(id -u)" -eq 0 ]; then
  as_account=(setpriv --reuid="$account" --regid="$group" --clear-groups --)
else
  as_account=()
fi

start_socket() {  # start_socket NAME.socket: listens, and runs its service on the socket
  local socket=$1 service=${1%.socket}.service listen mode owner=()
  listen=$(unit_value "$socket" ListenStream)
  mode=$(unit_value "$socket" SocketMode)
  install -d -m "$(unit_value "$socket" DirectoryMode)" "$(dirname "$listen")"
  [ "$(unit_value "$service" StandardInput)" = socket ] ||
    fail "$service does not take its socket on standard input"
  # The socket's owner and group, as systemd sets them, where this account may set them.
  if [ "$(id -u)" -eq 0 ]; then
    # (spawn-fcgi makes its sockets root's, and refuses to be told so)
    [ "$(unit_value "$socket" SocketUser)" = root ] || fail "$socket is not root's"
    owner=(-G "$(unit_value "$socket" SocketGroup)" -u "$account" -g "$group")
  else
    mode=0666
  fi
  # spawn-fcgi binds the socket first, as systemd does, then becomes the account itself.
  unit_setting "$service"
  # shellcheck disable=SC2046
  (cd "$unit_dir" && exec env -i "${unit_environment[@]}" spawn-fcgi -n -s "$listen" -M "$mode" \
     "${owner[@]}" -- $(unit_value "$service" ExecStart) 2>"$work/$service.log") &
  echo $! | tee -a "$work/programs" >>"$running"
}

start_server() {
  local pid
  if [ -s "$work/server.pid" ]; then
    pid=$(cat "$work/server.pid")
    kill -TERM "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  fi
  case $server in
    lighttpd)
      "$daemon" -tt -f "$root/etc/lighttpd/lighttpd.conf" || fail "lighttpd refuses the configuration"
      "$daemon" -D -f "$root/etc/lighttpd/lighttpd.conf" 2>"$work/server.log" & ;;
    nginx)
      "$daemon" -t -q -c "$root/etc/nginx/nginx.conf" || fail "nginx refuses the configuration"
      "$daemon" -c "$root/etc/nginx/nginx.conf" -g 'daemon off;' 2>"$work/server.log" & ;;
    apache2)
      local user=$account
      if [ "$(id -u)" -eq 0 ]; then user=www-data; fi
      APACHE_RUN_USER=$user APACHE_RUN_GROUP=$user APACHE_PID_FILE=$root/run/apache2.pid \
      APACHE_RUN_DIR=$root/run APACHE_LOCK_DIR=$root/var/lock APACHE_LOG_DIR=$root/var/log/apache2 \
        setsid "$daemon" -d "$root/etc/apache2" -f "$root/etc/apache2/apache2.conf" \
          -DFOREGROUND 2>"$work/server.log" & ;;
  esac
  echo $! | tee "$work/server.pid" >>"$running"
}

# The commands the guides use, acting in $root.
sudo() { "$@"; }
apt() {
  [ "$1" = install ] || { fail "the guide runs apt $*"; return 1; }
  shift
  local package
  for package; do
    case $package in
      "$server") ;;  # installed: checked above
      *) fail "the guide installs $package, which the test does not have" ;;
    esac
  done
}
install() {  # the account listora is $account here
  local args=() arg
  for arg; do
    if [ "$arg" = listora ] && [ "${args[-1]:-}" = -o ]; then arg=$account; fi
    if [ "$arg" = listora ] && [ "${args[-1]:-}" = -g ]; then arg=$group; fi
    args+=("$arg")
  done
  command install "${args[@]}"
}
systemctl() {
  local action=$1 unit
  shift
  if [ "$action" = enable ] && [ "$1" = --now ]; then shift; fi
  for unit; do
    case $action:$unit in
      daemon-reload:*) ;;
      start:*.service)
        [ "$(unit_value "$unit" Type)" = oneshot ] || fail "$unit is not a one-shot run"
        unit_setting "$unit"
        # shellcheck disable=SC2046
        (cd "$unit_dir" && exec env -i "${unit_environment[@]}" "${as_account[@]}" \
           $(unit_value "$unit" ExecStart) >"$work/$unit.log" 2>&1) ||
          fail "$unit ended with $?: $(cat "$work/$unit.log")" ;;
      enable:*.timer)
        [ "$(unit_value "$unit" Unit)" = "${unit%.timer}.service" ] || fail "$unit starts no service" ;;
      enable:*.socket) start_socket "$unit" ;;
      reload:"$server" | restart:"$server") start_server ;;
      *) fail "the guide runs systemctl $action $unit, which the test does not know" ;;
    esac
  done
}
lighty-enable-mod() {
  local name
  for name; do
    (cd "$root/etc/lighttpd/conf-enabled" && ln -sf ../conf-available/*-"$name".conf .)
  done
}
a2enmod() { APACHE_CONFDIR=$root/etc/apache2 APACHE_STATE_DIRECTORY=$root/var/lib/apache2 \
              command a2enmod -q "$@"; }
a2enconf() { APACHE_CONFDIR=$root/etc/apache2 APACHE_STATE_DIRECTORY=$root/var/lib/apache2 \
               command a2enconf -q "$@"; }

# The web server as Debian installs it, in $root/etc, its links kept within, on the test's port
# and on loopback only.
cp -a "/etc/$server" "$root/etc/"
if [ -f /etc/mime.types ]; then cp /etc/mime.types "$root/etc/"; fi
find "$root/etc/$server" -type l | while read -r link; do
  target=$(readlink "$link")
  if [[ $target == /etc/* ]]; then ln -sfn "$root$target" "$link"; fi
done
mapfile -t server_text < <(find "$root/etc/$server" -type f)
move_files "${server_text[@]}"
case $server in
  lighttpd)
    sed -i -e "s/^server.port .*/server.port = $port\\nserver.bind = \"127.0.0.1\"/" \
      -e '/use-ipv6.pl/d' "$root/etc/lighttpd/lighttpd.conf" ;;
  nginx)
    sed -i -e "s/listen 80 default_server;/listen 127.0.0.1:$port default_server;/" \
      -e '/listen \[::\]:80/d' "$root/etc/nginx/sites-available/default"
    # nginx's temporary files where this account may write them.
    printf '%s_temp_path %s/var/lib/nginx/%s;\n' client_body "$root" body fastcgi "$root" fastcgi \
      proxy "$root" proxy scgi "$root" scgi uwsgi "$root" uwsgi >"$root/etc/nginx/conf.d/temp.conf" ;;
  apache2)
    sed -i "s/^Listen 80$/Listen 127.0.0.1:$port/" "$root/etc/apache2/ports.conf"
    sed -i "s/<VirtualHost \\*:80>/<VirtualHost *:$port>/" "$root"/etc/apache2/sites-available/*.conf ;;
esac

# The guide, as the README has it: the sample's part, then the web server's.
guide() {  # guide NAME: the commands of the README block marked <!-- guide: NAME -->
  awk -v mark="<!-- guide: $1 -->" '
    $0 == mark { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$source_dir/README.md"
}
# Both parts in one shell, as an operator types them (the second goes on in the folder the first
# went to), whose first failing command ends it; the commands the package installs are on its
# PATH.
for part in sample "$server"; do
  [ -n "$(guide "$part")" ] || fail "README.md has no guide $part"
done
set +e
(
  set -e
  PATH=$root/usr/bin:$PATH
  for part in sample "$server"; do
    echo "== the guide: $part"
    guide "$part"
    # shellcheck disable=SC1090
    source <(guide "$part" | move)
  done
)
status=$?
set -e
[ $status -eq 0 ] || fail "the guide stopped with $status"

echo "== the site"
url=http://127.0.0.1:$port
for _ in $(seq 100); do
  curl -s -o /dev/null "$url/files/" && break
  sleep 0.1
done
get() { curl -s -o "$work/body" -D "$work/head" -w '%{http_code} %{content_type}' "$url$1"; }
pages=$root/srv/www/files
file=$root/srv/bbs/c/max/file/dosarc/PKZ204G.EXE
[ "$(get /files/)" = "200 text/html" ] && cmp -s "$work/body" "$pages/Index.Html" ||
  fail "$server does not serve the main index at /files/"
[ "$(get /files/new.xml)" = "200 application/atom+xml" ] &&
  grep -q 'href="http://localhost/files/' "$work/body" ||
  fail "the feed is not served, or does not lead to http://localhost/files/"
[ "$(get '/cgi-bin/sorvind?Action=Search&SearchStr=zip')" = "200 text/html; charset=utf-8" ] &&
  grep -q PKZ204G.EXE "$work/body" || fail "the search does not list PKZ204G.EXE"
[ "$(get /download/dosarc/PKZ204G.EXE | cut -d' ' -f1)" = 200 ] && cmp -s "$work/body" "$file" &&
  grep -iq "^content-length: $(stat -c %s "$file")" "$work/head" ||
  fail "$server does not send the download PKZ204G.EXE with its length"
[[ $(get '/download/dosarc/ARCE41A.ZIP?contents') == "200 text/html"* ]] &&
  grep -q 'ARCE.DOC' "$work/body" && ! grep -q 'not an archive' "$work/body" ||
  fail "the contents page of ARCE41A.ZIP does not list its members"
[ "$(get /download/dosarc/files.dat | cut -d' ' -f1)" = 404 ] ||
  fail "$server and gangway serve a database file"
check_statuses "$server"
[ "$(get '/cgi-bin/dicecast?Path=/art&Name=pic*.gif&Count=12' | cut -d' ' -f1)" = 200 ] &&
  grep -Eq '^/art/pic([0-9]|1[0-2])\.gif$' "$work/body" || fail "dicecast answers $(cat "$work/body")"
while read -r pid; do
  kill -0 "$pid" 2>/dev/null || fail "a program ended: $(cat "$work"/*.service.log)"
done <"$work/programs"
kill -0 "$(cat "$work/server.pid")" 2>/dev/null || fail "$server ended: $(cat "$work/server.log")"
if [ -n "$shots" ] && command -v chromium >/dev/null; then
  mkdir -p "$shots"
  for page in /files/ '/cgi-bin/sorvind?Action=Search&SearchStr=zip' \
              '/download/dosarc/ARCE41A.ZIP?contents'; do
    name=$(echo "$page" | tr -c 'A-Za-z0-9\n' _)
    # Chromium's sandbox cannot run as root; for every other account it stays on.
    chromium --headless $([ "$(id -u)" -ne 0 ] || echo --no-sandbox) --disable-gpu \
      --window-size=1200,900 \
      --screenshot="$shots/$server$name.png" "$url$page" >/dev/null 2>&1 || true
  done
fi

stop_all
trap - EXIT
if [ $failures -ne 0 ]; then
  echo "$failures checks failed; the files are in $work"
  exit 1
fi
rm -rf "$work"
echo "every check passed"
