#!/usr/bin/env bash
# Installs the Debian packages a task needs; does nothing when all are there.
#   install-deps.sh [GROUP...]   groups: print (build oxa and print), test (the Linux test
#   suites), cups (the CUPS driver's and the printer application's tests: a scheduler, its
#   clients and filters, ipptool, Chromium, the package tools), windows (mingw-w64 cross
#   builds, Wine), fuzz (libFuzzer targets), all (every group; the default)
set -euo pipefail

declare -A groups=(
  [print]="build-essential cmake ninja-build pkg-config
    zlib1g-dev libtiff-dev liblcms2-dev libjbig-dev libpng-dev libpoppler-cpp-dev
    libcups2-dev cups-ppdc libpoppler-private-dev libpappl-dev"
  [test]="libgtest-dev libbenchmark-dev libtiff-tools jbigkit-bin imagemagick locales time"
  [cups]="cups cups-client cups-filters cups-ipp-utils poppler-utils dpkg-dev lintian
    bash-completion man-db
    python3 ghostscript chromium curl"
  [windows]="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev g++-mingw-w64-i686-posix
    wine wine64 wine32:i386 fonts-wine xvfb"
  [fuzz]="clang-14 libclang-rt-14-dev"
)

wanted=("$@")
((${#wanted[@]})) || wanted=(all)
packages=()
for group in "${wanted[@]}"; do
  if [ "$group" = all ]; then
    for g in "${!groups[@]}"; do read -ra list <<<"${groups[$g]//$'\n'/ }" && packages+=("${list[@]}"); done
  elif [ -n "${groups[$group]:-}" ]; then
    read -ra list <<<"${groups[$group]//$'\n'/ }" && packages+=("${list[@]}")
  else
    echo "install-deps.sh: no group '$group' (print, test, cups, windows, fuzz, all)" >&2
    exit 2
  fi
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
