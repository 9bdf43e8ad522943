# shellcheck shell=bash
# Sourced by the whole-program tests. skip REASON: ends the test as skipped (exit code 77), or as
# failed under CI=true, as the continuous build runs: a machine whose set-up half failed must not
# pass with its coverage gone.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED: $* (CI=true: a test that cannot run is a failure)"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}
