#!/usr/bin/env bash
# Builds every preset and runs every test: the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

for preset in linux linux-asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  echo "== $preset: test"
  ctest --preset "$preset" -j2
done
