#!/usr/bin/env bash
# Publishes the sample BBS with the programs of BUILD-DIR into a temporary folder, serves it with
# lighttpd through examples/serve.sh on a free loopback port (search, random link and downloads
# resident under FastCGI), and runs load.mjs against it: 500 requests or more, 10 at a time, while
# `listora -A` rebuilds the served site twice with its own configuration. Exit code 77 (skipped)
# only when lighttpd is not installed, and under CI=true not even then. Usage: run.sh BUILD-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
export PATH=$PATH:/usr/sbin
# shellcheck source=../support/skip.sh
source "$root/tests/support/skip.sh"
command -v lighttpd >/dev/null || skip "lighttpd is not installed (tools/setup.sh installs it)"

# shellcheck source-path=SCRIPTDIR source=../support/served_demo.sh
source "$root/tests/support/served_demo.sh"
site=$work/site
publish_demo "$site"
serve_demo lighttpd "$site"

# The rebuild runs as serve.sh published the site: in the site folder, with the site's copy of
# the configuration and the drives it maps.
status=0
LISTORA_DRIVES="C=$site/bbs/c,E=$site/bbs/e,W=$site" \
  node "$here/load.mjs" "$port" "$site" 500 10 -- \
  "$build/src/generator/listora" -A -Q "-I$site/run/Listora.Ini" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the server's logs:"
  tail -20 "$site/run/error.log" "$site/run/cgi-error.log"
fi
exit $status
