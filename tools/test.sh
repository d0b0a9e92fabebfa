#!/usr/bin/env bash
# Builds every preset and runs every test: the README's test command.
#   OXA_FUZZ_SECONDS  seconds per fuzz target (default 60; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh all

stage() { echo "== $1 ($(date +%T))"; }

for preset in linux linux-asan; do
  stage "$preset: configure and build"
  cmake --preset "$preset" -DOXA_BUILD_TESTS=ON
  cmake --build --preset "$preset"
  stage "$preset: test"
  ctest --preset "$preset" -j2
done

stage "the CUPS driver: a private scheduler, then the Debian package"
bash tests/cups/run.sh build/linux scheduler
bash tests/cups/run.sh build/linux package

stage "the Windows plug-in under Wine"
bash tools/test-win64.sh

stage "setup launcher under Wine"
bash tools/test-setup.sh

fuzz_seconds=${OXA_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  stage "fuzz targets, ${fuzz_seconds}s each"
  bash tools/fuzz.sh "$fuzz_seconds"
fi
stage "all tests passed"
