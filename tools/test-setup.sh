#!/usr/bin/env bash
# End-to-end test of the setup launcher: cross-builds it (preset win32) and runs it under Wine,
# headless in a private Xvfb, against package trees made here. setup_driver.exe works the
# dialog from outside; stand-in installers record that they ran. What the driver saw and what
# ran is compared with setup/tests/expected/. Leaves a screenshot of the dialog in
# build/win32/e2e/setup-dialog.png. Wine prefixes (64-bit and 32-bit) live in build/win32/ and
# are kept for the next run; every wineserver started here is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh print windows

cmake --preset win32 >/dev/null
cmake --build --preset win32

build=$root/build/win32
work=$build/e2e
expected=$root/setup/tests/expected
rm -rf "$work"
mkdir -p "$work"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no offer to install Mono or Gecko
unset WINEARCH WINESERVER WINELOADER
prefix64=$build/wine64-prefix
prefix32=$build/wine32-prefix
export LOCPATH=$build/locale

xvfb_pid=
cleanup() {
  for prefix in "$prefix64" "$prefix32"; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A Windows path for a path of this machine (Wine's drive Z: is the root).
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

echo "== setup: Xvfb, Wine prefixes and locales"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

# No window manager: let Wine draw the frames itself and close windows at once; no crash dialog.
cat >"$work/settings.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
EOF

prepare_prefix() { # prefix arch
  local prefix=$1 arch=$2
  if [ ! -e "$prefix/.oxa-ready" ]; then
    rm -rf "$prefix"
    WINEPREFIX=$prefix WINEARCH=$arch wineboot -i >>"$work/wine.log" 2>&1
    WINEPREFIX=$prefix wine regedit /S "$(winpath "$work/settings.reg")" >>"$work/wine.log" 2>&1
    WINEPREFIX=$prefix wineserver -w
    touch "$prefix/.oxa-ready"
  fi
  # The dialog's font (without it Wine draws another one and the dialog gets another size),
  # and the one of the caption's close button.
  cp /usr/share/wine/fonts/{tahoma,tahomabd,marlett}.ttf "$prefix/drive_c/windows/Fonts/"
}
prepare_prefix "$prefix64" win64
prepare_prefix "$prefix32" win32

# Wine takes the user's language from the Linux locale, which must exist for that.
for locale in de_AT de_DE; do
  if [ ! -e "$LOCPATH/$locale.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$LOCPATH"
    localedef -c -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" >/dev/null 2>&1 || true
  fi
  [ -e "$LOCPATH/$locale.UTF-8/LC_CTYPE" ] || { echo "cannot make locale $locale" >&2; exit 1; }
done

echo "== setup: package trees"
recorder=$build/tests/install_recorder.exe
# package DIR WIN32-LANGUAGES WIN64-LANGUAGES: setup.exe with its two trees; every language
# folder holds a recording Install.exe and a DRVINFO.INI naming the tree.
package() {
  local dir=$1 tree language
  mkdir -p "$dir"
  cp "$build/setup.exe" "$dir/"
  for tree in WIN32 WIN64; do
    local languages=$2
    [ "$tree" = WIN64 ] && languages=$3
    for language in $languages; do
      mkdir -p "$dir/$tree/$language"
      cp "$recorder" "$dir/$tree/$language/Install.exe"
      printf '[MODELINFO]\r\nMODELTITLE=%s\r\n' "Model 5100 Series ($tree)" \
        >"$dir/$tree/$language/DRVINFO.INI"
    done
  done
}
# A package under folders with blanks, and recording programs where an unquoted command line
# would find a program first: "...\e2e\Program.exe" and "...\e2e\Program Files\Oxa.exe".
package "$work/Program Files/Oxa Driver" "English French German Japanese S_Chinese Thai" \
  "English French German Japanese S_Chinese"
cp "$recorder" "$work/Program.exe"
cp "$recorder" "$work/Program Files/Oxa.exe"
package "$work/no match" "French Italian Spanish" "French Italian Spanish"
package "$work/unknown folder" "English Klingon German" "English Klingon German"
package "$work/empty" "" ""

passed=0
failed=0
check() { # name, then the files to compare: expected actual
  if diff -u "$2" "$3" >"$work/$1.diff"; then
    passed=$((passed + 1))
    echo "PASS $1"
  else
    failed=$((failed + 1))
    echo "FAIL $1"
    cat "$work/$1.diff"
  fi
}

# Everything that ran: each record, with this machine's folder replaced by <e2e>.
records() {
  local record text winwork
  winwork=$(winpath "$work")
  while IFS= read -r record; do
    text=$(cat "$record")
    echo "ran: ${record#"$work"/}"
    echo "${text//"$winwork"/<e2e>}"
  done < <(find "$work" -name '*.ran' | LC_ALL=C sort)
  find "$work" -name '*.ran' -delete
}

# scenario NAME PREFIX LOCALE PACKAGE DRIVER-ARGUMENTS...: runs the launcher of PACKAGE under
# the locale, waits until every program it started has ended, and compares.
scenario() {
  local name=$1 prefix=$2 locale=$3 package=$4
  shift 4
  local report=$work/$name.txt
  if ! WINEPREFIX=$prefix LANG=$locale LC_ALL=$locale timeout 120 \
    wine "$build/tests/setup_driver.exe" run "$(winpath "$package/setup.exe")" \
    "$(winpath "$report")" "$@" >>"$work/wine.log" 2>&1; then
    echo "driver failed" >>"$report"
  fi
  WINEPREFIX=$prefix timeout 60 wineserver -w || WINEPREFIX=$prefix wineserver -k
  records >>"$report"
  check "$name" "$expected/$name.txt" "$report"
}

# The screenshot: the dialog, cut out of the screen.
screenshot() {
  local report=$work/english-cancel.txt
  for _ in $(seq 200); do [ -s "$report.window" ] && break; sleep 0.1; done
  sleep 0.5
  import -window root "$work/screen.png" &&
    convert "$work/screen.png" -crop "$(cat "$report.window")" +repage "$work/setup-dialog.png"
  touch "$work/screenshot.done"
}

echo "== setup: end-to-end under Wine"
# The launcher runs elevated from the package folder: it must need no DLL but the system's.
i686-w64-mingw32-objdump -p "$build/setup.exe" | sed -n 's/^\s*DLL Name: //p' |
  tr 'a-z' 'A-Z' | LC_ALL=C sort >"$work/imports.txt"
check imports "$expected/imports.txt" "$work/imports.txt"
WINEPREFIX=$prefix64 timeout 120 wine "$build/tests/setup_driver.exe" resources \
  "$(winpath "$build/setup.exe")" "$(winpath "$work/resources.txt")" \
  "$(winpath "$work/strings.txt")" >>"$work/wine.log" 2>&1 || echo "driver failed" >>"$work/resources.txt"
# The version resource carries the project's version, which the expected file leaves open.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
sed "s/@VERSION@/$version/g" "$expected/resources.txt" >"$work/resources.expected"
check resources "$work/resources.expected" "$work/resources.txt"
grep -Fxf "$expected/strings-sample.txt" "$work/strings.txt" >"$work/strings-found.txt" || true
check strings "$expected/strings-sample.txt" "$work/strings-found.txt"

# German (Austria) preselects German. The launcher carries no texts of German (Austria) and
# Wine falls back to the English ones; German (Germany) below shows the German texts.
scenario german-austria "$prefix64" de_AT.UTF-8 "$work/Program Files/Oxa Driver" ok
screenshot &
screenshot_pid=$!
scenario english-cancel "$prefix64" C.UTF-8 "$work/Program Files/Oxa Driver" \
  "hold=$(winpath "$work/screenshot.done")" cancel
wait "$screenshot_pid"
if [ -s "$work/setup-dialog.png" ]; then
  passed=$((passed + 1))
  echo "PASS screenshot: $work/setup-dialog.png"
else
  failed=$((failed + 1))
  echo "FAIL screenshot"
fi
scenario german-no-match "$prefix64" de_DE.UTF-8 "$work/no match" ok
scenario unknown-folder "$prefix64" C.UTF-8 "$work/unknown folder" select=1 ok
scenario empty-package "$prefix64" C.UTF-8 "$work/empty" ok
scenario windows-32-bit "$prefix32" C.UTF-8 "$work/Program Files/Oxa Driver" ok

[ "$failed" -eq 0 ] || echo "Wine's output: $work/wine.log"
echo "setup: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
