#!/usr/bin/env bash
# Page generation against the cost of moving its bytes: generates a Maximus file base with mkbbs,
# publishes it with `listora -A -Q` and the sample templates of examples/Listora.Ini (searching
# off: the index builds have their own bench in bench/search) twice (into an empty folder, then
# over the pages of the first run), once more without -A (nothing changed), and in the same run
# reads the whole file base with `cat`, copies the page tree with `cp -r` on the same disk, and
# copies it once more over that copy.
# Reports seconds, pages per second, output MB/s and peak memory of listora, and the ratios.
#   bench/generator/run.sh [BUILD-DIR] [AREAS] [FILES]     (defaults: build 1000 2000)
# BUILD-DIR is configured as a Release build when it is not configured yet.
# Each figure is the fastest of ROUNDS runs (default 3), each started after sync.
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

# Each timed step starts after `sync`, so that none pays for the write-back of the one before,
# and runs `rounds` times; the fastest round counts. Wall seconds; CPU seconds (user + system)
# beside them.
rounds=${ROUNDS:-3}

# Runs listora -Q with the given switches once; sets runTime, runCpu and peakKb.
run_listora_once() {
  local start
  sync
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$build/src/generator/listora" -Q "$@" \
    "-I$work/pages.ini" >"$work/console.txt"
  runTime=$(echo "$(date +%s.%N) - $start" | bc)
  runCpu=$(awk '{print $1 + $2}' "$work/time.txt")
  peakKb=$(awk '{print $3}' "$work/time.txt")
}

# Runs `prepare` then listora with the switches, `rounds` times; sets bestTime, bestCpu, bestPeakKb
# and prints the last console line.
best_listora() {
  local prepare=$1
  shift
  bestTime=""
  for ((round = 0; round < rounds; ++round)); do
    $prepare
    run_listora_once "$@"
    if [[ -z "$bestTime" ]] || (($(echo "$runTime < $bestTime" | bc))); then
      bestTime=$runTime bestCpu=$runCpu bestPeakKb=$peakKb
    fi
  done
  tail -n 1 "$work/console.txt" | tr -d '\r'
}

empty_output() { rm -rf "$work/out" && mkdir -p "$work/out/WWW/FILES"; }
keep_output() { :; }

# Times a shell command `rounds` times after `prepare`; sets bestTime.
best_command() {
  local prepare=$1 command=$2 start t
  bestTime=""
  for ((round = 0; round < rounds; ++round)); do
    $prepare
    sync
    start=$(date +%s.%N)
    eval "$command"
    t=$(echo "$(date +%s.%N) - $start" | bc)
    if [[ -z "$bestTime" ]] || (($(echo "$t < $bestTime" | bc))); then bestTime=$t; fi
  done
}

echo "== listora -A -Q into an empty folder (every page created), $rounds rounds"
best_listora empty_output -A
createTime=$bestTime createCpu=$bestCpu createPeakKb=$bestPeakKb
echo "== listora -A -Q again (every page replaced)"
best_listora keep_output -A
replaceTime=$bestTime replaceCpu=$bestCpu replacePeakKb=$bestPeakKb
echo "== listora -Q without -A (every listing current, only index pages written)"
best_listora keep_output
checkTime=$bestTime
pages=$(find "$work/out" -type f | wc -l)
bytes=$(find "$work/out" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')

echo "== cat of the whole file base, then cp -r of the page tree on the same disk"
best_command keep_output 'find "$work/bbs" -type f -exec cat {} + >/dev/null'
catTime=$bestTime
remove_copy() { rm -rf "$work/copy"; }
best_command remove_copy 'cp -r "$work/out" "$work/copy"'
copyTime=$bestTime
# The counterpart of the run that replaces every page: cp -r over the copy it made, so that each
# file is emptied and written again (the file system then writes it out, as it does for a page
# renamed over its old version).
echo "== cp -r over that copy (every file replaced)"
best_command keep_output 'cp -r "$work/out/." "$work/copy/"'
copyOverTime=$bestTime

awk -v t="$createTime" -v tc="$createCpu" -v rc="$replaceCpu" -v r="$replaceTime" -v c="$copyTime" -v co="$copyOverTime" -v p="$pages" -v b="$bytes" -v a="$catTime" \
    -v k="$checkTime" -v m="$createPeakKb" -v m2="$replacePeakKb" 'BEGIN {
  printf "%-30s %10.0f\n", "pages written", p
  printf "%-30s %10.1f MB\n", "output", b / 1e6
  printf "%-30s %10.2f s  %6.0f pages/s  %6.1f MB/s  (CPU %.2f s)\n", "listora, pages created", t, p / t, b / 1e6 / t, tc
  printf "%-30s %10.2f s  %6.0f pages/s  %6.1f MB/s  (CPU %.2f s)\n", "listora, pages replaced", r, p / r, b / 1e6 / r, rc
  printf "%-30s %10.2f s\n", "listora, nothing changed", k
  printf "%-30s %10.2f s\n", "cat of the file base", a
  printf "%-30s %10.2f s  %6.0f pages/s  %6.1f MB/s\n", "cp -r of the pages", c, p / c, b / 1e6 / c
  printf "%-30s %10.2f s  %6.0f pages/s  %6.1f MB/s\n", "cp -r over the copy", co, p / co, b / 1e6 / co
  printf "%-30s %10.1f / %.1f MB (goal: under 32)\n", "peak memory (max RSS)", m / 1024, m2 / 1024
  printf "%-30s %10.2f / %.2f (goal: at most 0.9)\n", "listora -A / (cat + cp -r)", t / (a + c), r / (a + c)
  printf "%-30s %10.2f\n", "replaced / (cat + cp -r over)", r / (a + co)
  printf "%-30s %10.3f (goal: at most 0.10)\n", "unchanged run / -A run", k / r
}'
