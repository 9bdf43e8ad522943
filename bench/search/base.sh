# The generated base that the search benchmarks share, sourced by them: builds the Release
# programs they name and publishes a mkbbs base with both indexes the first time, then reuses it.
#   source base.sh; build_and_publish BUILD-DIR BASE-DIR AREAS FILES TARGET...
# Sets LISTORA_DRIVES for the base, with the pages in BASE-DIR/out/WWW/FILES; the configuration
# is examples/Listora.Ini.
#   lighttpd_on_free_port DOCUMENT-ROOT ERROR-LOG
# Sets `port` to a free loopback port and prints the head of a lighttpd configuration with
# mod_fastcgi that serves DOCUMENT-ROOT there, for the benchmark to add its fastcgi.server to.
build_and_publish() {
  local build=$1 base=$2 areas=$3 files=$4 sample
  shift 4
  sample=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/examples/Listora.Ini
  cmake -S "$(dirname "$sample")/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLISTORA_TESTS=OFF -DLISTORA_BENCH=ON >/dev/null
  cmake --build "$build" --target listora mkbbs "$@" >/dev/null
  export LISTORA_DRIVES="C=$base/bbs/c,W=$base/out"
  if [ ! -f "$base/out/WWW/FILES/lrasrch.idx" ]; then
    echo "== Generating and publishing $areas areas x $files files in $base"
    rm -rf "$base"
    "$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$base/bbs" >/dev/null
    mkdir -p "$base/out/WWW/FILES"
    (unset LISTORA_INI; "$build/src/generator/listora" -A -Q "-I$sample" >/dev/null)
  fi
}

lighttpd_on_free_port() {
  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",
    () => { console.log(s.address().port); s.close(); })')
  cat <<CONF
server.modules += ( "mod_fastcgi" )
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$1"
server.errorlog = "$2"
CONF
}
