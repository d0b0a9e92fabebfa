#!/usr/bin/env bash
# The Windows build of the plug-in under Wine: builds the mingw dependencies when they are not
# cached, cross-builds the win64 preset (render.dll, oxa.exe, the test programs), runs every
# test program under Wine in a private prefix (build/win64/wine-prefix, kept for the next run)
# and checks that oxa.exe and the Linux oxa write the same printer stream. Headless: console
# programs need no display. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh print test windows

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
  local now tenths
  now=$(date +%s%N)
  if [ -n "$stage_name" ]; then
    tenths=$(((now - stage_start + 50000000) / 100000000)) # nanoseconds, rounded to 0.1 s
    printf '== win64: %s took %d.%d s\n' "$stage_name" $((tenths / 10)) $((tenths % 10))
  fi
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

# The same jobs through the Linux and the Windows build of the plug-in must give the same
# printer stream, byte for byte: the built-in sample, a duplex job with collated copies at
# 300 dpi, and a colour picture (gray conversion and screening) on another paper size. The user
# name is given, as the login names differ.
stage "oxa.exe against the Linux oxa"
[ -x build/linux/oxa ] || { cmake --preset linux >/dev/null && cmake --build --preset linux --target oxa; }
compare=$build/compare
rm -rf "$compare"
mkdir -p "$compare"
awk 'BEGIN { w = 300; h = 200; print "P3"; print w, h; print 255
             for (y = 0; y < h; y++) for (x = 0; x < w; x++)
               print int(x * 255 / w), int(y * 255 / h), int((x + y) * 255 / (w + h)) }' \
  >"$compare/picture.ppm"
jobs=("" "--duplex long --copies 2 --collate -r 300" "picture.ppm --paper letter")
for job in "${jobs[@]}"; do
  # shellcheck disable=SC2086 # each job is a list of words
  (cd "$compare" && "$root/build/linux/oxa" print -q -u tester $job -o linux.prn &&
    wine "$build/oxa.exe" print -q -u tester $job -o windows.prn)
  if ! cmp "$compare/linux.prn" "$compare/windows.prn"; then
    echo "oxa print ${job:-(sample)}: the Windows and Linux printer streams differ" >&2
    exit 1
  fi
  echo "oxa print ${job:-(sample)}: the same $(stat -c %s "$compare/linux.prn") bytes from both"
done

stage
