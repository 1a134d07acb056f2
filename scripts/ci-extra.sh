#!/usr/bin/env bash
# CI steps after the main presets (scripts/test.sh): the validator over the
# release module, ThreadSanitizer over the parallel render and the
# validator, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
step() { printf '\n==== %s\n' "$*"; }
seconds=${FUZZ_SECONDS:-60}

step "validate the release module at level 5"
build/release/fraywick validate build/release/fraywick.so --level 5

step "ThreadSanitizer: parallel render, sessions and the validator"
cmake --preset tsan >/dev/null
# Only the suites that hold the parallel tests, the tool and the validator.
cmake --build --preset tsan -j "$jobs" --target fraywick fraywick_module test_refhost \
  test_render test_tools test_validator
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
ctest --preset tsan -j "$jobs"
build/tsan/fraywick validate build/tsan/fraywick.so --level 2 --timeout 120
ctest --test-dir build/tsan -j "$jobs" --output-on-failure -R 'BrokenModule|RealModule'
unset TSAN_OPTIONS

step "fuzz targets, ${seconds} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_module_file fuzz_render
for target in module_file render; do
  # New inputs go to a scratch directory; the seeds in the repository stay.
  work="build/fuzz/corpus-$target"
  mkdir -p "$work"
  log="build/fuzz/fuzz_$target.log"
  if ! "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build/fuzz/$target-" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$target stopped on a crash, a leak or a timeout; the input is in the log" >&2
    exit 1
  fi
  grep -E '^#[0-9]+.*(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss' "$log"
done
