#!/usr/bin/env bash
# Publishes the sample BBS with the programs of BUILD-DIR into a temporary folder, serves it with
# SERVER (lighttpd, nginx or apache2) through examples/serve.sh on a free loopback port, and runs
# check.mjs against it: the crawl, the forbidden table and the host-path check; then the reason of
# a refusal in the server's error log, and no process left once serve.sh is killed. Exit code 77
# (skipped) only when the server is not installed, and under CI=true not even then.
# Usage: run.sh SERVER BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
server=$1
build=$(cd "$2" && pwd)
export PATH=$PATH:/usr/sbin
# shellcheck source=../support/skip.sh
source "$root/tests/support/skip.sh"
case $server in
  nginx | apache2) needed=("$server" spawn-fcgi) ;;
  *) needed=("$server") ;;
esac
for program in "${needed[@]}"; do
  command -v "$program" >/dev/null || skip "$program is not installed (tools/setup.sh installs it)"
done

# shellcheck source-path=SCRIPTDIR source=../support/served_demo.sh
source "$root/tests/support/served_demo.sh"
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
