#!/usr/bin/env bash
# Contents pages cannot starve downloads: the demo site served by SERVER (lighttpd, nginx or
# apache2) through examples/serve.sh with two processes of each program, as on a machine of two
# cores (and the gangway processes serve.sh or the server adds for contents pages), the costliest
# contents pages of hostile.mjs over twelve listed files, and contents_load.mjs for eight seconds:
# four clients asking for those pages one after another beside one that downloads a file. Every
# download must be answered whole and none may wait as long as a reading takes (2 s), every
# contents answer must be a whole page (200, or 503 with Retry-After), and the error log must say
# why pages stopped and why some were not read. Exit code 77 (skipped) only when the server is not
# installed, and under CI=true not even then. Usage: contents_load.sh SERVER BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/server_test.sh
source "$here/../support/server_test.sh" "$@" bzip2 7z
site=$work/site
publish_demo "$site"
mapfile -t paths < <(node "$here/hostile.mjs" "$site" 300000)
PROCS=2 serve_demo "$server" "$site"

status=0
SLOWEST_MS=1000 node "$here/contents_load.mjs" "$port" 8 /download/dosgame/ADVNTR.ZIP \
  "$site/bbs/c/max/file/dosgame/ADVNTR.ZIP" 4 "${paths[@]}" || status=$?
log=$site/run/error.log
for reason in ': the time was up after ' ': not read: every place for a reading was taken'; do
  if ! grep -q "gangway: contents of C:.*$reason" "$log"; then
    echo "the error log has no line with \"$reason\""
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "the server's error log:"
  tail -20 "$log"
fi
exit $status
