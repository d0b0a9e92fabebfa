#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`) and runs each for a bounded time: the seconds
# per target are the first argument (default 60). Fails when any target finds a crash, a
# leak, undefined behaviour or a timeout; the input that did it lands in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash tools/install-deps.sh print fuzz

cmake --preset fuzz
cmake --build --preset fuzz -j2

mkdir -p build/fuzz/artifacts
# Every target the preset built, each with its committed seeds when it has any.
targets=$(find build/fuzz/tests/fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
[ -n "$targets" ] || { echo "no fuzz targets were built" >&2; exit 1; }
for target in $targets; do
  echo "== $target: ${seconds} s"
  # New inputs go to a scratch corpus; the committed seeds are only read.
  scratch="build/fuzz/corpus/$target"
  mkdir -p "$scratch"
  seeds=()
  if [ -d "tests/fuzz/corpus/$target" ]; then seeds=("tests/fuzz/corpus/$target"); fi
  # The stream reader runs with oxa's own page limits: no allocation beyond a page's 64 MiB,
  # and no more in all than a page decoded plus its copy (with room for the sanitizer's
  # quarantine). An input that needs more has broken the bound.
  limits=(-rss_limit_mb=2048)
  if [ "$target" = fuzz_inspect ]; then limits=(-rss_limit_mb=768 -malloc_limit_mb=80); fi
  "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 "${limits[@]}" \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
    "$scratch" "${seeds[@]}"
done
