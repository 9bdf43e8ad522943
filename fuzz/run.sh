#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build (make fuzz) for the given seconds each. The seeds in
# fuzz/corpus are read, never written: new inputs go to BUILD/corpus/TARGET, so a longer campaign
# goes on from where the last one stopped, and an input that makes a target fail is written to
# BUILD/findings/. Each target's log is BUILD/fuzz-TARGET.log.
set -uo pipefail
build=${1:?usage: run.sh BUILD-DIR [SECONDS-PER-TARGET]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
failed=0
mkdir -p "$build/findings"
for target in config area_table file_base cgi template index search archive range; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  dict=()
  [ -f "$here/dict/$target.dict" ] && dict=(-dict="$here/dict/$target.dict")
  log="$build/fuzz-$target.log"
  if [ ! -x "$build/fuzz/fuzz_$target" ]; then
    echo "fuzz_$target: not built (see the build output above)"
    failed=1
    continue
  fi
  echo "fuzz_$target: ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "${dict[@]}" \
      "$work" "$here/corpus/$target" >"$log" 2>&1; then
    echo "  FAILED: the input is in $build/findings, the report in $log"
    failed=1
  fi
  grep -E '^#[0-9]+' "$log" | tail -1
  grep -E 'stat::number_of_executed_units' "$log"
done
exit $failed
