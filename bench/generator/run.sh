#!/usr/bin/env bash
# Page generation against the cost of moving its bytes: generates a Maximus file base with mkbbs,
# publishes it with `listora -A -Q` and the sample templates of examples/Listora.Ini (searching
# off: the index builds have their own bench in bench/search) twice (into an empty folder, then
# over the pages of the first run), once more without -A (nothing changed), and in the same run
# reads the whole file base with `cat` and copies the page tree with `cp -r` on the same disk.
# Reports seconds, pages per second, output MB/s and peak memory of listora, and the ratios.
#   bench/generator/run.sh [BUILD-DIR] [AREAS] [FILES]     (defaults: build 1000 2000)
# BUILD-DIR is configured as a Release build when it is not configured yet.
# Goals: listora -A takes at most 0.9 times cat of the base plus cp -r of the pages; a run where
# nothing changed at most 10% of the -A run; peak memory under 32 MB.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
areas=${2:-1000}
files=${3:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/generator-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target listora mkbbs >/dev/null
echo "== Build: $build ($(grep -E '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" | cut -d= -f2))"

echo "== Generating $areas areas x $files files"
"$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$work/bbs" >/dev/null
echo "   $(du -sh "$work/bbs" | cut -f1) of file base"

# The sample configuration writes to W:\WWW\FILES and reads the BBS on C:.
mkdir -p "$work/out/WWW/FILES"
export LISTORA_DRIVES="C=$work/bbs/c,W=$work/out"
unset LISTORA_INI
sed 's/^SEARCHENABLE=.*/SEARCHENABLE=NO/; s/^FINDENABLE=.*/FINDENABLE=NO/' \
  "$source_dir/examples/Listora.Ini" >"$work/pages.ini"

# Runs listora -Q with the given switches; sets runTime and peakKb.
run_listora() {
  local start
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "$build/src/generator/listora" -Q "$@" \
    "-I$work/pages.ini" >"$work/console.txt"
  runTime=$(echo "$(date +%s.%N) - $start" | bc)
  peakKb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  tail -n 1 "$work/console.txt" | tr -d '\r'
}

echo "== listora -A -Q into an empty folder (every page created)"
run_listora -A
createTime=$runTime
createPeakKb=$peakKb
echo "== listora -A -Q again (every page replaced)"
run_listora -A
replaceTime=$runTime
replacePeakKb=$peakKb
echo "== listora -Q without -A (every listing current, only index pages written)"
run_listora
checkTime=$runTime
pages=$(find "$work/out" -type f | wc -l)
bytes=$(find "$work/out" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')

echo "== cat of the whole file base, then cp -r of the page tree on the same disk"
sync
start=$(date +%s.%N)
find "$work/bbs" -type f -exec cat {} + >/dev/null
catTime=$(echo "$(date +%s.%N) - $start" | bc)
start=$(date +%s.%N)
cp -r "$work/out" "$work/copy"
copyTime=$(echo "$(date +%s.%N) - $start" | bc)

awk -v t="$createTime" -v r="$replaceTime" -v c="$copyTime" -v p="$pages" -v b="$bytes" -v a="$catTime" \
    -v k="$checkTime" -v m="$createPeakKb" -v m2="$replacePeakKb" 'BEGIN {
  printf "%-30s %10.0f\n", "pages written", p
  printf "%-30s %10.1f MB\n", "output", b / 1e6
  printf "%-30s %10.2f s  %6.0f pages/s  %6.1f MB/s\n", "listora, pages created", t, p / t, b / 1e6 / t
  printf "%-30s %10.2f s  %6.0f pages/s  %6.1f MB/s\n", "listora, pages replaced", r, p / r, b / 1e6 / r
  printf "%-30s %10.2f s\n", "listora, nothing changed", k
  printf "%-30s %10.2f s\n", "cat of the file base", a
  printf "%-30s %10.2f s  %6.0f pages/s  %6.1f MB/s\n", "cp -r of the pages", c, p / c, b / 1e6 / c
  printf "%-30s %10.1f / %.1f MB (goal: under 32)\n", "peak memory (max RSS)", m / 1024, m2 / 1024
  printf "%-30s %10.2f / %.2f (goal: at most 0.9)\n", "listora -A / (cat + cp -r)", t / (a + c), r / (a + c)
  printf "%-30s %10.3f (goal: at most 0.10)\n", "unchanged run / -A run", k / r
}'
