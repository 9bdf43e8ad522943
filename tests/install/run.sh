#!/usr/bin/env bash
# The installed programs, as a packager or an operator gets them: installs BUILD-DIR with
# `cmake --install --prefix /usr/local` into a DESTDIR, then
#  - checks that every program, page and example is where the web server configurations and the
#    systemd units say, and that those name the programs by their installed paths;
#  - publishes the sample BBS with the installed listora and with the build folder's, at the same
#    faked time: the pages, the index files and the console output must be the same bytes;
#  - asks the installed sorvind, gangway and dicecast as CGI programs: pages, searches, downloads
#    and a random link;
#  - asks the installed sorvind, gangway and dicecast resident under FastCGI, each started on the
#    Unix socket that the installed configurations name, through nginx and through Apache with
#    those configurations as installed;
#  - lints the installed manual pages with mandoc, and verifies the systemd units with
#    systemd-analyze and the nginx and Apache configurations where those programs are installed.
# Usage: run.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
# The web servers' workers run as another account (nobody): everything they reach lies in a folder
# of our own under /tmp that every account may enter, wherever the build folder is (/root and new
# home folders are 0700). Removed when every check passed; kept, and named, when one failed.
work=$(mktemp -d /tmp/listora-install.XXXXXX)
chmod 755 "$work"
dest=$work/dest
prefix=/usr/local
installed=$dest$prefix
examples=$installed/share/doc/listora/examples
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# A section whose tool is missing is passed over and named at the end: the test then ends as
# skipped (exit code 77), or under CI=true as failed.
missing=()
skipped() { echo "skipped: $*"; missing+=("$*"); }
# A TCP port on 127.0.0.1 that nothing listens on now; an account other than root may not bind
# those below 1024, not even for nginx's configuration test.
free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1",
             () => { console.log(s.address().port); s.close(); })'
}

# shellcheck source=statuses.sh
source "$(dirname "$0")/statuses.sh"

DESTDIR=$dest cmake --install "$build" --prefix $prefix >"$work/install.log"

echo "== files"
for file in bin/listora bin/listora-idx bin/mkbbs libexec/listora/sorvind libexec/listora/gangway \
            libexec/listora/dicecast; do
  [ -x "$installed/$file" ] || fail "$file is not an installed program"
done
pages=(man1/listora.1 man1/listora-idx.1 man1/mkbbs.1 man5/listora.ini.5 man8/sorvind.8
       man8/gangway.8 man8/dicecast.8)
for page in "${pages[@]}"; do
  [ -f "$installed/share/man/$page.gz" ] || fail "manual page $page.gz is missing"
done
for file in Listora.Ini sample-bbs.txt lighttpd-listora.conf nginx-listora.conf \
            apache-listora.conf sample-archives/c/max/file/dosarc/ARCE41A.ZIP; do
  [ -f "$examples/$file" ] || fail "example $file is missing"
done
# The units, the tmpfiles entry and the configuration, below the prefix.
unitdir=$installed/lib/systemd/system
for unit in listora.service listora.timer sorvind.socket sorvind.service gangway.socket \
            gangway.service dicecast.socket dicecast.service; do
  [ -f "$unitdir/$unit" ] || fail "unit $unit is missing"
done
[ -f "$installed/lib/tmpfiles.d/listora.conf" ] || fail "the tmpfiles entry is missing"
cmp -s "$installed/etc/listora/Listora.Ini" "$examples/Listora.Ini" ||
  fail "$prefix/etc/listora/Listora.Ini is not the sample configuration"
grep -qx "LISTORA_INI=$prefix/etc/listora/Listora.Ini" "$installed/etc/default/listora" ||
  fail "$prefix/etc/default/listora does not name $prefix/etc/listora/Listora.Ini"
grep -qx "ExecStart=$prefix/bin/listora -Q" "$unitdir/listora.service" ||
  fail "listora.service does not start $prefix/bin/listora"
for program in sorvind gangway dicecast; do
  grep -qx "ExecStart=$prefix/libexec/listora/$program" "$unitdir/$program.service" ||
    fail "$program.service does not start $prefix/libexec/listora/$program"
  grep -qx "EnvironmentFile=$prefix/etc/default/listora" "$unitdir/$program.service" ||
    fail "$program.service does not read $prefix/etc/default/listora"
  # The service answers on the socket that the socket unit listens on.
  [ "$(sed -n 's/^ListenStream=//p' "$unitdir/$program.socket")" = /run/listora/$program.sock ] &&
    grep -qx StandardInput=socket "$unitdir/$program.service" ||
    fail "$program.service does not take $program.socket's socket on standard input"
done
for file in lighttpd-listora.conf nginx-listora.conf apache-listora.conf; do
  grep -q "$prefix/libexec/listora" "$examples/$file" ||
    fail "$file does not name $prefix/libexec/listora"
  if grep -Eq '@[A-Z_]+@' "$examples/$file"; then fail "$file keeps a @NAME@ not filled in"; fi
done
for file in "$unitdir"/*.service "$installed/etc/default/listora"; do
  if grep -Eq '@[A-Z_]+@' "$file"; then fail "$file keeps a @NAME@ not filled in"; fi
done

echo "== manual pages"
for page in "${pages[@]}"; do
  if ! lint=$(mandoc -T lint "$installed/share/man/$page.gz" 2>&1) || [ -n "$lint" ]; then
    fail "mandoc -T lint $page: $lint"
  fi
  name=${page#*/}
  name=${name%.*}
  zcat "$installed/share/man/$page.gz" | grep -q "^$name \\\\- " ||
    fail "$page has no NAME line for $name (apropos and lintian read it)"
done

# The folders of the examples (/srv/bbs, /srv/www/files, /etc/listora) inside the work folder.
srv=$work/srv
etc=$work/etc/listora
mkdir -p "$srv/www/files" "$work/reference/www/files" "$etc"
cp "$examples/Listora.Ini" "$etc/"
"$installed/bin/mkbbs" --placeholders "$examples/sample-bbs.txt" "$srv/bbs" >"$work/mkbbs.log"

echo "== installed listora against the build folder's"
when='2024-03-10 12:00:00'
publish() {  # publish LISTORA W-FOLDER CONSOLE-FILE
  (cd "$work" &&
   LISTORA_DRIVES="C=$srv/bbs/c,E=$srv/bbs/e,W=$2" LISTORA_INI="$etc/Listora.Ini" TZ=UTC \
     ASAN_OPTIONS=verify_asan_link_order=0 faketime "$when" "$1" >"$3")
}
status=0
publish "$installed/bin/listora" "$srv" "$work/console-installed.txt" || status=$?
[ $status -eq 0 ] || fail "installed listora ended with $status"
status=0
publish "$build/src/generator/listora" "$work/reference" "$work/console-build.txt" || status=$?
[ $status -eq 0 ] || fail "the build folder's listora ended with $status"
cmp "$work/console-installed.txt" "$work/console-build.txt" || fail "the console output differs"
diff -r "$srv/www/files" "$work/reference/www/files" || fail "the pages or index files differ"
[ -s "$srv/www/files/Index.Html" ] && [ -s "$srv/www/files/lrasrch.idx" ] ||
  fail "no pages or no keyword index were written"
"$installed/bin/listora-idx" check "$srv/www/files/lrasrch.idx" >/dev/null ||
  fail "listora-idx check finds the installed listora's keyword index unsound"

echo "== installed web programs as CGI programs"
ask() {  # ask PROGRAM QUERY [PATH]: the response, at the faked time
  (cd "$work" &&
   REQUEST_METHOD=GET QUERY_STRING="$2" REQUEST_URI="${3:-}" \
     LISTORA_DRIVES="C=$srv/bbs/c,E=$srv/bbs/e,W=$srv" \
     LISTORA_INI="$etc/Listora.Ini" TZ=UTC ASAN_OPTIONS=verify_asan_link_order=0 \
     faketime "$when" "$1")
}
for query in 'Action=Search&SearchStr=zip&MultiPage=0' 'Action=Find&DateStr=1996-01-01'; do
  answer=$(ask "$installed/libexec/listora/sorvind" "$query")
  [ "$answer" = "$(ask "$build/src/search/sorvind" "$query")" ] ||
    fail "installed sorvind answers $query otherwise than the build folder's"
  [[ $answer == "Content-type: text/html"* && $answer == *PKZ204G.EXE* ]] ||
    fail "installed sorvind does not list PKZ204G.EXE for $query"
done
download=/download/dosarc/PKZ204G.EXE
answer=$(ask "$installed/libexec/listora/gangway" '' $download)
[ "$answer" = "$(ask "$build/src/download/gangway" '' $download)" ] ||
  fail "installed gangway answers $download otherwise than the build folder's"
[[ $answer == *"$(cat "$srv/bbs/c/max/file/dosarc/PKZ204G.EXE")" ]] ||
  fail "installed gangway does not send PKZ204G.EXE for $download"
answer=$(ask "$installed/libexec/listora/dicecast" 'Path=/art&Name=pic*.gif&Count=12')
[[ $answer =~ /art/pic([0-9]|1[0-2])\.gif$ ]] || fail "installed dicecast answers: $answer"

# The installed lighttpd configuration is followed by its guide (guide.sh lighttpd), with the
# programs on the units' sockets.

echo "== the systemd units, the nginx and the Apache configurations"
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/units"
  units=(listora.service listora.timer sorvind.socket sorvind.service gangway.socket
         gangway.service dicecast.socket dicecast.service)
  for unit in "${units[@]}"; do
    sed "s|$prefix/|$installed/|g" "$unitdir/$unit" >"$work/units/$unit"
  done
  # The manual pages the units name are in the DESTDIR, not where man looks.
  (cd "$work/units" && systemd-analyze verify --man=no "${units[@]}") ||
    fail "systemd-analyze verify refuses the units"
else
  skipped "systemd-analyze is not installed"
fi
# The web programs resident under FastCGI, as the nginx and Apache configurations' comments start
# them (spawn-fcgi; here one process each, in the foreground) on the sockets those name in $run.
processes=()
resident() {  # resident PROGRAM [NAME=VALUE...]
  local program=$1
  shift
  spawn-fcgi -n -s "$run/$program.sock" -M 0666 -- /usr/bin/env LISTORA_INI="$etc/Listora.Ini" \
    LISTORA_DRIVES="C=$srv/bbs/c,E=$srv/bbs/e,W=$srv" ASAN_OPTIONS=verify_asan_link_order=0 \
    "$@" "$installed/libexec/listora/$program" 2>"$run/$program.log" &
  processes+=($!)
}
# Waits until the server on $port answers and the three programs listen; they all stop on exit.
await_resident() {
  trap 'kill -TERM "${processes[@]}" 2>/dev/null; wait "${processes[@]}" 2>/dev/null || true' EXIT
  url=http://127.0.0.1:$port
  for _ in $(seq 100); do
    [ -S "$run/sorvind.sock" ] && [ -S "$run/gangway.sock" ] && [ -S "$run/dicecast.sock" ] &&
      curl -s -o /dev/null "$url/files/" && break
    sleep 0.1
  done
}
stop_resident() {
  kill -TERM "${processes[@]}"
  wait "${processes[@]}" || true
  trap - EXIT
}
# Asks the three programs through the server at $url: a search and a download with its length,
# twice (the same processes answer again), a refused database file whose reason must reach the
# server's error log ($run/error.log), and a random link; every process must still run afterwards.
ask_resident() {  # ask_resident SERVER-NAME
  local answer length
  for _ in 1 2; do
    answer=$(curl -s -w '\n%{http_code} %{content_type}' \
      "$url/cgi-bin/sorvind?Action=Search&SearchStr=zip&MultiPage=0")
    [[ $answer == *PKZ204G.EXE* && $answer == *$'\n200 text/html; charset=utf-8' ]] ||
      fail "the resident search through $1 does not list PKZ204G.EXE: ${answer: -300}"
    length=$(curl -s -o "$run/body" -D - "$url/download/dosarc/PKZ204G.EXE" |
             sed -n 's/^content-length: *\([0-9]*\).*/\1/Ip')
    cmp -s "$run/body" "$srv/bbs/c/max/file/dosarc/PKZ204G.EXE" ||
      fail "$1 does not send /download/dosarc/PKZ204G.EXE through the resident gangway"
    [ "$length" = "$(stat -c %s "$run/body")" ] ||
      fail "$1 sends /download/dosarc/PKZ204G.EXE with Content-Length '$length'"
  done
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/download/dosarc/files.dat")" = 404 ] ||
    fail "$1 and the resident gangway serve a database file"
  grep -q 'gangway: 404 GET /download/dosarc/files.dat' "$run/error.log" ||
    fail "$1's error log has no reason for the refused database file"
  answer=$(curl -s "$url/cgi-bin/dicecast?Path=/art&Name=pic*.gif&Count=12")
  [[ $answer =~ ^/art/pic([0-9]|1[0-2])\.gif$ ]] ||
    fail "the resident dicecast through $1 answers: $answer"
  check_statuses "$1"
  for process in "${processes[@]}"; do
    kill -0 "$process" 2>/dev/null || fail "a resident program or $1 ended: $(cat "$run"/*.log)"
  done
}

nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [ -x "$nginx" ]; then
  mkdir -p "$work/nginx/logs"
  # The FastCGI parameters that Debian's nginx keeps beside its configuration.
  cp /etc/nginx/fastcgi_params "$work/nginx/"
  cat >"$work/nginx/nginx.conf" <<EOF
pid $work/nginx/nginx.pid;
error_log stderr;
events {}
http {
  access_log off;
  server { listen 127.0.0.1:$(free_port); include $examples/nginx-listora.conf; }
}
EOF
  "$nginx" -t -q -p "$work/nginx" -c "$work/nginx/nginx.conf" ||
    fail "nginx refuses the installed configuration"
  # The installed configuration as it is, with the three programs resident on the sockets it
  # names, started as its comments say (spawn-fcgi; here one process each, in the foreground):
  # searches, downloads (handed over to nginx), a refusal's reason and a random link.
  run=$work/nginx-resident
  mkdir -p "$run/tmp"
  cp /etc/nginx/fastcgi_params "$run/"
  sed -e "s|/run/listora/|$run/|g" -e "s|/srv|$srv|g" \
    -e "s|/etc/listora|$etc|g" -e "s|$prefix/libexec/listora|$installed/libexec/listora|g" \
    "$examples/nginx-listora.conf" >"$run/listora.conf"
  for program in sorvind gangway dicecast; do
    grep -q "fastcgi_pass unix:$run/$program.sock;" "$run/listora.conf" ||
      fail "nginx-listora.conf passes nothing to $program's socket"
  done
  for program in sorvind gangway dicecast; do
    [ "$(sed -n 's/^ListenStream=//p' "$unitdir/$program.socket")" = /run/listora/$program.sock ] ||
      fail "$program.socket listens elsewhere than nginx-listora.conf passes $program"
  done
  port=$(free_port)
  cat >"$run/nginx.conf" <<EOF
pid $run/nginx.pid;
error_log $run/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $run/tmp/body;
  fastcgi_temp_path $run/tmp/fastcgi;
  proxy_temp_path $run/tmp/proxy;
  scgi_temp_path $run/tmp/scgi;
  uwsgi_temp_path $run/tmp/uwsgi;
  server { listen 127.0.0.1:$port; include $run/listora.conf; }
}
EOF
  processes=()
  resident sorvind
  resident dicecast
  # The hand-off comes with each request (fastcgi_param), not from the process.
  resident gangway
  "$nginx" -p "$run" -c "$run/nginx.conf" -g 'daemon off;' 2>"$run/nginx.log" &
  processes+=($!)
  await_resident
  ask_resident nginx
  stop_resident
else
  skipped "nginx is not installed"
fi
apache=$(command -v apache2 || echo /usr/sbin/apache2)
modules=/usr/lib/apache2/modules
if [ -x "$apache" ] && [ -d $modules ]; then
  mkdir -p "$work/apache"
  {
    for module in mpm_event authz_core alias env proxy proxy_fcgi mime dir; do
      echo "LoadModule ${module}_module $modules/mod_$module.so"
    done
    echo "ServerName localhost"
    echo "Listen 127.0.0.1:1"
    echo "ErrorLog $work/apache/error.log"
    echo "Include $examples/apache-listora.conf"
  } >"$work/apache/apache2.conf"
  "$apache" -t -f "$work/apache/apache2.conf" -d "$work/apache" ||
    fail "Apache refuses the installed configuration"
  # The installed configuration as it is, with the three programs resident on the sockets it
  # names: searches, downloads (streamed by gangway), a refusal's reason and a random link.
  run=$work/apache-resident
  mkdir -p "$run"
  sed -e "s|/run/listora/|$run/|g" -e "s|/srv|$srv|g" \
    -e "s|/etc/listora|$etc|g" -e "s|$prefix/libexec/listora|$installed/libexec/listora|g" \
    "$examples/apache-listora.conf" >"$run/listora.conf"
  port=$(free_port)
  {
    for module in mpm_prefork authz_core alias env proxy proxy_fcgi mime dir; do
      echo "LoadModule ${module}_module $modules/mod_$module.so"
    done
    echo "ServerName localhost"
    echo "Listen 127.0.0.1:$port"
    echo "PidFile $run/apache2.pid"
    echo "DefaultRuntimeDir $run"
    echo "ErrorLog $run/error.log"
    echo "TypesConfig /dev/null"
    # The workers' account, when started as root (as nginx's are).
    echo "User nobody"
    echo "Group nogroup"
    echo "Include $run/listora.conf"
  } >"$run/apache2.conf"
  processes=()
  resident sorvind
  resident dicecast
  resident gangway
  # Apache stops by signalling its whole process group: it gets one of its own.
  setsid "$apache" -DFOREGROUND -f "$run/apache2.conf" -d "$run" 2>"$run/apache.log" &
  processes+=($!)
  await_resident
  ask_resident Apache
  stop_resident
else
  skipped "Apache is not installed"
fi

if [ $failures -ne 0 ]; then
  echo "$failures checks failed; the files are in $work"
  exit 1
fi
rm -rf "$work"
if [ ${#missing[@]} -ne 0 ]; then
  # shellcheck source=../support/skip.sh
  source "$(dirname "$0")/../support/skip.sh"
  skip "every check that ran passed, but sections were passed over: $(IFS=';'; echo "${missing[*]}")"
fi
echo "every check passed"
