#!/usr/bin/env bash
# The Windows build of the plug-in under Wine: builds the mingw dependencies when they are not
# cached, cross-builds the win64 preset (render.dll, oxa.exe, the test programs), runs every
# test program under Wine in a private prefix (build/win64/wine-prefix, kept for the next run)
# and checks that oxa.exe and the Linux oxa write the same printer stream. Headless: console
# programs need no display. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh

build=$root/build/win64
export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no offer to install Mono or Gecko
unset WINEARCH WINESERVER WINELOADER

cleanup() { [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

stage_name=
stage_start=
stage() { # ends the running stage with its time, starts the next (none at the end)
  local now
  now=$(date +%s.%N)
  [ -n "$stage_name" ] && printf '== win64: %s took %.1f s\n' "$stage_name" "$(echo "$now - $stage_start" | bc)"
  stage_name=${1:-}
  stage_start=$now
  [ -n "$stage_name" ] && echo "== win64: $stage_name" || true
}

stage "mingw dependencies"
bash tools/build-mingw-deps.sh x86_64-w64-mingw32

stage "configure and build"
cmake --preset win64 >/dev/null
cmake --build --preset win64

stage "Wine prefix"
if [ ! -e "$WINEPREFIX/.oxa-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >"$build/wineboot.log" 2>&1
  wineserver -w
  touch "$WINEPREFIX/.oxa-ready"
fi

stage "tests under Wine"
ctest --preset win64 -j2

stage
