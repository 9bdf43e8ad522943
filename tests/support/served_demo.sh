# shellcheck shell=bash
# Sourced by the whole-site tests: the sample BBS published into a temporary folder and served
# through examples/serve.sh on a free loopback port. Needs `root` and `build` set; sets `work`
# (removed on exit, with the server stopped), and `port` and `server_pid` once serve_demo ran.

# The server's account (nobody, when the test runs as root) reads the site through this folder: a
# folder of /tmp itself, since TMPDIR may name one that only its owner may enter.
work=$(mktemp -d /tmp/listora-site.XXXXXX)
chmod 755 "$work"
server_pid=
finish() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

# Skips the test (skip.sh) unless SERVER and what serve.sh needs to run it with are installed, and
# each further PROGRAM.
require_server() {
  local needed=("$1")
  case $1 in nginx | apache2) needed+=(spawn-fcgi) ;; esac
  for program in "${needed[@]}" "${@:2}"; do
    command -v "$program" >/dev/null || skip "$program is not installed (tools/setup.sh installs it)"
  done
}

# Publishes the sample BBS into the site folder SITE.
publish_demo() {
  bash "$root/examples/demo.sh" "$build" "$1" >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log"; exit 1; }
}

# Serves SITE with SERVER on a free port and waits until it answers.
serve_demo() {
  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",
    () => { console.log(s.address().port); s.close(); })')
  SERVER=$1 PORT=$port bash "$root/examples/serve.sh" "$build" "$2" >"$work/serve.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 300); do
    grep -q '^Serving with ' "$work/serve.log" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/serve.log"; exit 1; }
    sleep 0.1
  done
  grep '^Serving with ' "$work/serve.log" || { cat "$work/serve.log"; exit 1; }
}
