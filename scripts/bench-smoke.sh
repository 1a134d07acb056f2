#!/usr/bin/env bash
# Runs every benchmark of an already built fraywick_bench once, on tiny
# frames, so the benchmarks cannot rot. Builds nothing and times nothing
# that matters: a failed setup (a plain form that no longer matches the
# module, a render that fails) aborts the run and fails this script.
#
#   scripts/bench-smoke.sh [build dir]     (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/release}
bench="$build_dir/bench/fraywick_bench"
if [[ ! -x "$bench" ]]; then
  echo "bench-smoke: $bench not found; build the fraywick_bench target first" >&2
  exit 2
fi

# The frame and routine benchmarks shrink their frames under
# FRAYWICK_BENCH_SMOKE; the others keep their sizes but run one short pass.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
FRAYWICK_BENCH_SMOKE=1 "$bench" --benchmark_min_time=0.001 --benchmark_color=false \
  --benchmark_format=console --benchmark_out="$out" --benchmark_out_format=json
echo "bench-smoke: every benchmark ran"
# The tables of docs/performance.md come from bench/report.py; it must still
# read what the benchmarks write.
if command -v python3 >/dev/null; then
  python3 bench/report.py "$out" >/dev/null
  echo "bench-smoke: bench/report.py read the results"
fi
