#!/usr/bin/env bash
# CI steps after the main presets (scripts/test.sh): the validator over the
# release module, ThreadSanitizer over the parallel render and the
# validator, and a short run of each fuzz target.
#
# FRAYWICK_CI_BUILD (default "build") is the folder that holds one build per
# preset; FUZZ_SECONDS (default 60) is the run time of each fuzz target;
# FRAYWICK_CI_JOBS (default: all cores) the build and test parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${FRAYWICK_CI_JOBS:-$(nproc)}
step_started=$SECONDS
step() {
  printf '(%ds)\n\n==== %s\n' $((SECONDS - step_started)) "$*"
  step_started=$SECONDS
}
root=${FRAYWICK_CI_BUILD:-build}
seconds=${FUZZ_SECONDS:-60}

step "validate the release module at level 5"
"$root/release/fraywick" validate "$root/release/fraywick.so" --level 5

step "ThreadSanitizer: parallel render, sessions and the validator"
tsan="$root/tsan"
cmake --preset tsan -B "$tsan" >/dev/null
# Only the suites that hold the parallel tests, the tool and the validator.
cmake --build "$tsan" -j "$jobs" --target fraywick fraywick_module test_refhost test_render \
  test_tools test_validator
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
# The tsan test preset's selection (Parallel|Concurrent|Thread) and the
# validator's module tests; named here since a test preset ignores --test-dir.
ctest --test-dir "$tsan" -j "$jobs" --output-on-failure --no-tests=error \
  -R 'Parallel|Concurrent|Thread|BrokenModule|RealModule'
"$tsan/fraywick" validate "$tsan/fraywick.so" --level 5 --timeout 120
unset TSAN_OPTIONS

step "fuzz targets, ${seconds} s each"
fuzz="$root/fuzz"
cmake --preset fuzz -B "$fuzz" >/dev/null
cmake --build "$fuzz" -j "$jobs" --target fuzz_module_file fuzz_render
for target in module_file render; do
  # New inputs go to a scratch folder; the seeds in the repository stay.
  work="$fuzz/corpus-$target"
  mkdir -p "$work"
  log="$fuzz/fuzz_$target.log"
  if ! "$fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$fuzz/$target-" "$work" "fuzz/corpus/$target" \
    >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$target stopped on a crash, a leak or a timeout; the input is in $fuzz" >&2
    exit 1
  fi
  grep -E '^#[0-9]+.*(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss' "$log"
done
printf '(%ds)\n' $((SECONDS - step_started))
