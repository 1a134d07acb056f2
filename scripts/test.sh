#!/usr/bin/env bash
# Installs what is missing, then builds and tests every configuration CI
# checks. Each configuration runs the tests that matter for it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# Each step says how long the one before it took, so a slow CI run shows where.
step_started=$SECONDS
step() {
  printf '(%ds)\n\n==== %s\n' $((SECONDS - step_started)) "$*"
  step_started=$SECONDS
}

step "format"
bash scripts/check-format.sh

for preset in release debug clang-debug asan exact clang; do
  step "configure, build and test: $preset"
  cmake --preset "$preset" >/dev/null
  targets=()
  # The exactness guard runs the module's render suite and the host's: both
  # hold vector paths that must give the same bits under -march=native.
  [[ $preset == exact ]] && targets=(--target fraywick_module test_render test_refhost)
  # The second compiler builds everything and runs every suite: the module and
  # the host's vector paths must build clean and give the same bits with it.
  cmake --build --preset "$preset" -j "$jobs" "${targets[@]}" -- --quiet
  ctest --preset "$preset" -j "$jobs"
done

step "benchmarks, once each on tiny sizes"
bash scripts/bench-smoke.sh build/release >/dev/null

if [[ -x scripts/ci-extra.sh ]]; then
  step "extra checks"
  bash scripts/ci-extra.sh
fi
printf '(%ds)\n' $((SECONDS - step_started))
