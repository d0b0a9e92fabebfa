#!/usr/bin/env bash
# The main job, from a fresh clone on a fresh Debian 12 machine: installs what is missing,
# builds the linux preset's `oxa` and `render.so`, prints the built-in sample page through the
# plug-in into a printer stream, checks the stream, and decodes it into preview pictures of
# what the printer will print. Arguments go to `oxa print` (for example --paper letter -r 300).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh print

cmake --preset linux -DOXA_BUILD_TESTS=OFF
cmake --build --preset linux --target oxa

out=build/sample
rm -rf "$out/preview"
mkdir -p "$out"
build/linux/oxa print -o "$out/sample.prn" --preview "$out/preview" "$@"
build/linux/oxa inspect --quiet "$out/sample.prn"

echo "printer stream: $out/sample.prn  (list it with: build/linux/oxa inspect $out/sample.prn)"
echo "preview:        $out/preview/page-001.png"
