#!/usr/bin/env bash
# Peak memory of `oxa` on crafted inputs: small files that describe huge pages and images
# (tests/fixtures/limits, written by make.py there). Each case gives the exit status it must
# end with and the peak resident memory it must stay within, as GNU time measures it: the
# peak oxa's help states for what it accepts, and far less for what it must refuse before
# allocating anything large. A refusal must be one line on standard error.
#   memory_bounds.sh OXA FIXTURES
set -euo pipefail
[ -x /usr/bin/time ] || { echo "memory_bounds.sh: needs GNU time (Debian package time)" >&2; exit 1; }
oxa=$(realpath "$1")
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stated=$((256 * 1024)) # KiB: "peak memory stays within 256 MiB" (oxa --help)
refusal=$((32 * 1024)) # KiB: a refusal comes before any large allocation
failed=0

# check NAME STATUS LIMIT-KiB OXA-ARGUMENTS...
check() {
  local name=$1 want=$2 limit=$3
  shift 3
  local status=0
  /usr/bin/time -f '%M' -o "$work/rss" "$oxa" "$@" >/dev/null 2>"$work/err" || status=$?
  local rss
  rss=$(tail -n 1 "$work/rss")
  local verdict=ok
  if [ "$status" != "$want" ]; then
    verdict="exit status $status, not $want"
  elif [ "$rss" -gt "$limit" ]; then
    verdict="peak $rss KiB, beyond $limit KiB"
  elif [ "$want" = 2 ] && { [ "$(wc -l <"$work/err")" != 1 ] || ! grep -q '^oxa: ' "$work/err"; }; then
    verdict="not one line on standard error"
  fi
  printf '%-52s %8s KiB  %s\n' "$name" "$rss" "$verdict"
  if [ "$verdict" != ok ]; then
    sed 's/^/    /' "$work/err"
    failed=1
  fi
}

cd "$fixtures"
check "inspect: twelve 24000 x 36000 images on a page" 2 $refusal inspect twelve-pages-of-dots.prn
check "decode: the same" 2 $refusal decode twelve-pages-of-dots.prn -o "$work/twelve"
check "inspect: images beyond the page's bytes together" 2 $stated inspect planes-together.prn
check "decode: the same" 2 $stated decode planes-together.prn -o "$work/together"
check "inspect: the largest page the limits allow" 0 $stated inspect -q largest-page.prn
check "decode: the same" 0 $stated decode largest-page.prn -o "$work/largest"
check "print: paper beyond the page's limits" 2 $refusal print -p 21x21in -r 1200 -o "$work/p.prn"
check "print: a 20000 x 20000 gray TIFF in 148 bytes" 2 $refusal print gray-20000.tif -o "$work/p.prn"
check "print: a TIFF whose RGBA buffer passes the limit" 2 $refusal print rgba-whole-strip.tif -o "$work/p.prn"
check "print: a 20000 x 20000 RGB PNG header" 2 $refusal print rgb-20000.png -o "$work/p.prn"
check "print: a raw PGM header of 800 MB" 2 $refusal print header-only.pgm -o "$work/p.prn"
check "print: eight 72 MB TIFF pages sharing one strip" 0 $stated print -q -r 300 shared-strips.tif -o "$work/p.prn"
check "print: a 115 MiB gray TIFF page" 0 $stated print -q -r 300 gray-11000.tif -o "$work/p.prn"
exit $failed
