#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and renders the
# built-in sample with every edge type into a contact sheet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
mkdir -p out
./build/release/fraywick info
./build/release/fraywick sheet -o out/sheet.png "$@"
echo "Wrote out/sheet.png"
