# shellcheck shell=bash
# Sourced by the tests of one web server, with their arguments SERVER BUILD-DIR: sets `root`,
# `server` and `build`, brings in skip.sh and served_demo.sh, and skips the test (exit code 77,
# or a failure under CI=true) unless SERVER and the further PROGRAMs given are installed.
# Usage: source server_test.sh SERVER BUILD-DIR [PROGRAM...]
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
server=$1
build=$(cd "$2" && pwd)
export PATH=$PATH:/usr/sbin
# shellcheck source-path=SCRIPTDIR source=skip.sh
source "$root/tests/support/skip.sh"
# shellcheck source-path=SCRIPTDIR source=served_demo.sh
source "$root/tests/support/served_demo.sh"
require_server "$server" "${@:3}"
