# Sourced by the search benchmarks: a mkbbs base published with both indexes, made once and then
# reused.
#   publish_base BUILD-DIR BASE-DIR AREAS FILES CONFIGURATION
# generates AREAS x FILES (seed 1) into BASE-DIR/bbs and publishes it into BASE-DIR/out the first
# time (when BASE-DIR has no keyword index yet), and sets LISTORA_DRIVES for it.
publish_base() {
  local build=$1 base=$2 areas=$3 files=$4 ini=$5
  export LISTORA_DRIVES="C=$base/bbs/c,W=$base/out"
  unset LISTORA_INI
  [ -f "$base/out/WWW/FILES/lrasrch.idx" ] && return
  echo "== Generating and publishing $areas areas x $files files in $base"
  rm -rf "$base"
  "$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$base/bbs" >/dev/null
  mkdir -p "$base/out/WWW/FILES"
  "$build/src/generator/listora" -A -Q "-I$ini" >/dev/null
}
