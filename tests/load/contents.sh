#!/usr/bin/env bash
# Contents pages cannot starve downloads: the demo site served by SERVER (lighttpd, nginx or
# apache2) through examples/serve.sh with two processes of each program, as on a machine of two
# cores (and the gangway processes serve.sh or the server adds for contents pages), the costliest
# contents pages of hostile.mjs over twelve listed files, and contents.mjs for eight seconds: four
# clients asking for those pages one after another beside one that downloads a file. Every
# download must be answered whole and none may wait as long as a reading takes (2 s), every
# contents answer must be a whole page (200, or 503 with Retry-After), and the error log must say
# why pages stopped and why some were not read. Exit code 77 (skipped) only when the server is not
# installed, and under CI=true not even then. Usage: contents.sh SERVER BUILD-DIR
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
for program in "${needed[@]}" bzip2 7z; do
  command -v "$program" >/dev/null || skip "$program is not installed (tools/setup.sh installs it)"
done

# shellcheck source-path=SCRIPTDIR source=../support/served_demo.sh
source "$root/tests/support/served_demo.sh"
site=$work/site
publish_demo "$site"
mkdir "$work/hostile"
node "$here/hostile.mjs" "$work/hostile" 300000
# Three copies of each, each a file of its own: a process reads each of them once.
files=$site/bbs/c/max/file/dosarc
names=(ARCE41A.ZIP ARCMAN.ZIP ARJFIX11.ZIP AV201.ZIP CMPRSS43.ZIP DIET144.ZIP GZIP124.ZIP
       HA098.ZIP LZEXE91.ZIP SEA-ARC.ZIP SHEZ107.ZIP TAR320G.ZIP)
paths=()
for i in "${!names[@]}"; do
  hostile=(ZEROS.TBZ LYING.ZIP MANY.TGZ SOLID.7Z)
  cp "$work/hostile/${hostile[i % 4]}" "$files/${names[i]}"
  paths+=("/download/dosarc/${names[i]}?contents")
done
PROCS=2 serve_demo "$server" "$site"

status=0
SLOWEST_MS=1000 node "$here/contents.mjs" "$port" 8 /download/dosgame/ADVNTR.ZIP \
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
