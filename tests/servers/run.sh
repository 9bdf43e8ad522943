#!/usr/bin/env bash
# Publishes the sample BBS with the programs of BUILD-DIR into a temporary folder, serves it with
# SERVER (lighttpd, nginx or apache2) through examples/serve.sh on a free loopback port, and runs
# check.mjs against it: the crawl, the forbidden table and the host-path check; then the reason of
# a refusal in the server's error log, and no process left once serve.sh is killed. Exit code 77
# (skipped) only when the server is not installed, and under CI=true not even then.
# Usage: run.sh SERVER BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/server_test.sh
source "$here/../support/server_test.sh" "$@"
publish_demo "$work/site"
# Files that must never be served: a page being replaced, an index build's sorted runs, a
# temporary file among the downloads.
cp "$work/site/www/files/Index.Html" "$work/site/www/files/Index.Html.Tmp"
cp "$work/site/www/files/lrasrch.idx" "$work/site/www/files/lrasrch.Run"
cp "$work/site/bbs/c/max/file/dosgame/ADVNTR.ZIP" "$work/site/bbs/c/max/file/dosgame/ADVNTR.ZIP.Tmp"

serve_demo "$server" "$work/site"

status=0
node "$here/check.mjs" "$port" "$work/site" || status=$?
# The reasons of the refusals reach the server's error log, never the visitor: the programs send
# them with the request they refuse.
log=$work/site/run/error.log
if ! grep -q 'gangway: 404 GET /download/uncheck/BADZIP.ZIP' "$log"; then
  echo "the error log has no reason for the deleted record's refusal:"
  tail -20 "$log"
  status=1
fi

# Links and special files put at listed names after publication, as an upload or an archive
# importer could: only the link to a file of another published area is served, until it is
# swapped for another; everything else answers 403 or 404 at once, with gangway's reason in the
# error log, and names no host path.
files=$work/site/bbs/c/max/file
replace() {  # replace NAME: the listed file dosarc/NAME moved aside
  mv "$files/dosarc/$1" "$work/$1"
}
replace ARJFIX11.ZIP && ln -s ../dosgame/ADVNTR.ZIP "$files/dosarc/ARJFIX11.ZIP"
replace ARCMAN.ZIP && ln -s /etc/passwd "$files/dosarc/ARCMAN.ZIP"
replace ARCE41A.ZIP && ln -s ../sysop/USERBAK.ZIP "$files/dosarc/ARCE41A.ZIP"
replace DIET144.ZIP && ln -s "$work/site/run/Listora.Ini" "$files/dosarc/DIET144.ZIP"
replace AV201.ZIP && mkfifo "$files/dosarc/AV201.ZIP"
replace CMPRSS43.ZIP && mkdir "$files/dosarc/CMPRSS43.ZIP"
replace GZIP124.ZIP && ln -s /dev/zero "$files/dosarc/GZIP124.ZIP"
url=http://127.0.0.1:$port/download/dosarc
answer=$(curl -s --max-time 10 -o "$work/body" -w '%{http_code}' "$url/ARJFIX11.ZIP") || true
if [ "$answer" != 200 ] || ! cmp -s "$work/body" "$files/dosgame/ADVNTR.ZIP"; then
  echo "a link to a file of another published area answers $answer, not that file"
  status=1
fi
answer=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "$url/ARJFIX11.ZIP?contents") || true
if [ "$answer" != 200 ]; then
  echo "the contents page of a link to a file of another published area answers $answer"
  status=1
fi
# The same link swapped for one into the Sysop's area once it was served and its archive read:
# refused like the others from the next request on.
ln -sfn ../sysop/USERBAK.ZIP "$files/dosarc/ARJFIX11.ZIP"
for name in ARJFIX11.ZIP ARCMAN.ZIP ARCE41A.ZIP DIET144.ZIP AV201.ZIP CMPRSS43.ZIP GZIP124.ZIP; do
  for query in '' '?contents'; do
    answer=$(curl -s --max-time 10 -o "$work/body" -w '%{http_code}' "$url/$name$query") || true
    if [ "$answer" != 403 ] && [ "$answer" != 404 ]; then
      echo "/download/dosarc/$name$query answers ${answer:-nothing within 10 seconds}"
      status=1
    elif grep -q -e "$work" -e root: "$work/body"; then
      echo "/download/dosarc/$name$query names a host path or shows the target"
      status=1
    fi
    if ! grep -qF "gangway: 404 GET /download/dosarc/$name$query: area " "$log"; then
      echo "the error log has no reason for /download/dosarc/$name$query"
      status=1
    fi
  done
done
echo "links and special files at listed names: done"

# The server and the programs end with serve.sh, even when it is killed outright.
kill -KILL "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
left=
for _ in $(seq 50); do
  left=$(pgrep -f "$work/site/run/" || true)
  [ -z "$left" ] && break
  sleep 0.1
done
if [ -n "$left" ]; then
  echo "still running after serve.sh was killed:"
  ps -o pid,user,args -p "${left//$'\n'/,}" || true
  # shellcheck disable=SC2086 # one process id a word
  kill -TERM $left 2>/dev/null || true
  status=1
fi
exit $status
