#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`) and runs each for a bounded time: the seconds
# per target are the first argument (default 60). Fails when any target finds a crash, a
# leak, undefined behaviour or a timeout; the input that did it lands in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash tools/install-deps.sh

cmake --preset fuzz
cmake --build --preset fuzz -j2

mkdir -p build/fuzz/artifacts
for target in fuzz_ini fuzz_oem fuzz_config_value fuzz_inspect; do
  echo "== $target: ${seconds} s"
  # New inputs go to a scratch corpus; the committed seeds are only read.
  scratch="build/fuzz/corpus/$target"
  mkdir -p "$scratch"
  "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
    "$scratch" "tests/fuzz/corpus/$target"
done
