#!/usr/bin/env bash
# The generator on a few cores: publishes a mkbbs base with `listora -A -Q` and the sample
# templates of examples/Listora.Ini, every measured program pinned with taskset to the cores of
# CORES (default 2,3), and compares
#   - every page created (searching off, an empty folder) and every page replaced (the same run
#     again over its pages) with `cat` of the whole file base plus `cp -r` of the page tree into
#     an empty folder (goals: at most 0.6 and 0.8 times);
#   - a full run with both search indexes, into an empty folder, with the same run of the build
#     in MAIN-BUILD-DIR (an older listora, e.g. main's; goal: at most 60 % of its time);
# beside the same runs with GENERATORTHREADS=1, and the peak memory of each run (goal: under
# 64 MB at 2800 areas of 2000 files).
#   bench/generator/cores.sh [BUILD-DIR] [MAIN-BUILD-DIR] [AREAS] [FILES]
#     (defaults: build, none, 1000, 2000)
# BUILD-DIR is configured as a Release build when it is not configured yet; MAIN-BUILD-DIR must
# hold a built src/generator/listora (without it the comparison is left out). BASE names a folder
# that keeps the generated base from one run of the script to the next (default: a temporary
# folder, removed at the end). Each figure is the fastest of ROUNDS runs (default 3), each
# started after sync.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
main_build=${2:-}
areas=${3:-1000}
files=${4:-2000}
cores=${CORES:-2,3}
rounds=${ROUNDS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/generator-cores.XXXXXX")
trap 'rm -rf "$work"' EXIT
base=${BASE:-$work/base}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target listora mkbbs >/dev/null
listora=$build/src/generator/listora
main_listora=""
if [[ -n "$main_build" ]]; then main_listora=$main_build/src/generator/listora; fi
echo "== Build: $build ($(grep -E '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" | cut -d= -f2)); cores $cores"

if [[ ! -f "$base/bbs/.complete-${areas}x$files" ]]; then
  echo "== Generating $areas areas x $files files in $base"
  rm -rf "$base/bbs"
  "$build/tools/mkbbs/mkbbs" --areas "$areas" --files "$files" --seed 1 "$base/bbs" >/dev/null
  touch "$base/bbs/.complete-${areas}x$files"
fi
echo "   $(du -sh "$base/bbs" | cut -f1) of file base"

# The sample configuration writes to W:\WWW\FILES and reads the BBS on C:.
export LISTORA_DRIVES="C=$base/bbs/c,W=$work/out"
unset LISTORA_INI
sed 's/^SEARCHENABLE=.*/SEARCHENABLE=NO/; s/^FINDENABLE=.*/FINDENABLE=NO/' \
  "$source_dir/examples/Listora.Ini" >"$work/pages.ini"
cp "$source_dir/examples/Listora.Ini" "$work/full.ini"
for ini in pages full; do
  { cat "$work/$ini.ini"; echo "GENERATORTHREADS=1"; } >"$work/$ini-one.ini"
done

empty_output() { rm -rf "$work/out" && mkdir -p "$work/out/WWW/FILES"; }
keep_output() { :; }

# Runs `prepare`, then LISTORA -A -Q with configuration INI on the cores, `rounds` times; sets
# bestTime (wall seconds), bestCpu (user + system) and bestPeakKb of the fastest round.
best_listora() {
  local prepare=$1 program=$2 ini=$3 t
  bestTime=""
  for ((round = 0; round < rounds; ++round)); do
    $prepare
    sync
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" taskset -c "$cores" "$program" -A -Q \
      "-I$work/$ini.ini" >"$work/console.txt"
    t=$(awk '{print $1}' "$work/time.txt")
    if [[ -z "$bestTime" ]] || (($(echo "$t < $bestTime" | bc))); then
      bestTime=$t
      bestCpu=$(awk '{print $2 + $3}' "$work/time.txt")
      bestPeakKb=$(awk '{print $4}' "$work/time.txt")
    fi
  done
}

# Times a shell command on the cores `rounds` times after `prepare`; sets bestTime.
best_command() {
  local prepare=$1 command=$2 t
  bestTime=""
  for ((round = 0; round < rounds; ++round)); do
    $prepare
    sync
    /usr/bin/time -f '%e' -o "$work/time.txt" taskset -c "$cores" sh -c "$command"
    t=$(cat "$work/time.txt")
    if [[ -z "$bestTime" ]] || (($(echo "$t < $bestTime" | bc))); then bestTime=$t; fi
  done
}

# Prints one line of figures for the last best_listora.
report() {
  printf '%-44s %7.2f s  (CPU %6.2f s)  peak %5.1f MB\n' "$1" "$bestTime" "$bestCpu" \
    "$(echo "$bestPeakKb / 1024" | bc -l)"
}

echo "== Pages alone (searching off), $rounds rounds each"
best_listora empty_output "$listora" pages-one
report "created, GENERATORTHREADS=1"
best_listora keep_output "$listora" pages-one
report "replaced, GENERATORTHREADS=1"
best_listora empty_output "$listora" pages
createTime=$bestTime
report "created"
best_listora keep_output "$listora" pages
replaceTime=$bestTime
report "replaced"
pages=$(find "$work/out" -type f | wc -l)

echo "== Full runs (both search indexes, an empty folder)"
best_listora empty_output "$listora" full-one
report "full, GENERATORTHREADS=1"
# This build and the other one round by round, so that both meet the same load of the machine.
fullTime="" mainTime=""
for ((pair = 0; pair < rounds; ++pair)); do
  saved=$rounds rounds=1
  best_listora empty_output "$listora" full
  if [[ -z "$fullTime" ]] || (($(echo "$bestTime < $fullTime" | bc))); then
    fullTime=$bestTime fullCpu=$bestCpu fullPeakKb=$bestPeakKb
  fi
  if [[ -n "$main_listora" ]]; then
    best_listora empty_output "$main_listora" full
    if [[ -z "$mainTime" ]] || (($(echo "$bestTime < $mainTime" | bc))); then
      mainTime=$bestTime mainCpu=$bestCpu mainPeakKb=$bestPeakKb
    fi
  fi
  rounds=$saved
done
bestTime=$fullTime bestCpu=$fullCpu bestPeakKb=$fullPeakKb
report "full"
if [[ -n "$main_listora" ]]; then
  bestTime=$mainTime bestCpu=$mainCpu bestPeakKb=$mainPeakKb
  report "full, $main_listora"
fi

echo "== cat of the file base, cp -r of the page tree ($pages pages, searching off)"
best_listora empty_output "$listora" pages
best_command keep_output "find '$base/bbs' -type f -exec cat {} + >/dev/null"
catTime=$bestTime
remove_copy() { rm -rf "$work/copy"; }
best_command remove_copy "cp -r '$work/out' '$work/copy'"
copyTime=$bestTime
best_command keep_output "cp -r '$work/out/.' '$work/copy/'"
copyOverTime=$bestTime
printf '%-44s %7.2f s\n' "cat of the file base" "$catTime" "cp -r of the pages" "$copyTime" \
  "cp -r over that copy" "$copyOverTime"

echo "== Ratios"
awk -v t="$createTime" -v r="$replaceTime" -v a="$catTime" -v c="$copyTime" -v co="$copyOverTime" \
  -v f="$fullTime" -v m="$mainTime" -v p="$fullPeakKb" 'BEGIN {
  printf "%-44s %7.2f (goal: at most 0.6)\n", "created / (cat + cp -r)", t / (a + c)
  printf "%-44s %7.2f (goal: at most 0.8)\n", "replaced / (cat + cp -r)", r / (a + c)
  printf "%-44s %7.2f\n", "replaced / (cat + cp -r over)", r / (a + co)
  if (m != "") printf "%-44s %7.0f %% (goal: at most 60 %%)\n", "full run / the other build'"'"'s", 100 * f / m
  printf "%-44s %7.1f MB (goal: under 64)\n", "peak memory of the full run", p / 1024
}'
