#!/usr/bin/env bash
# tools/deb-src-entries.sh against apt source lists made here: the deb822 form (stanzas with
# comments, a disabled one, an inline key, the security archive), the one-line form (options,
# -updates, a trailing comment) and a machine with no entry for its release.
#   usage: deb_src_entries_test.sh TOOLS/deb-src-entries.sh
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() { # name, expected output, then the command's arguments
  local name=$1 want=$2
  shift 2
  local got
  got=$(bash "$script" "$@" 2>&1)
  if [ "$got" != "$want" ]; then
    echo "FAIL $name"
    diff <(echo "$want") <(echo "$got")
    failed=1
  else
    echo "PASS $name"
  fi
}

mkdir -p "$work/deb822/sources.list.d"
cat >"$work/deb822/sources.list.d/system.sources" <<'EOF'
# the release
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no
EOF
cat >"$work/deb822/sources.list.d/other.sources" <<'EOF'
Types: deb deb-src
URIs: http://other.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 abc
 -----END PGP PUBLIC KEY BLOCK-----
EOF
expect deb822 "Types: deb-src
URIs: http://other.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 abc
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/archive.gpg" "$work/deb822" bookworm

mkdir -p "$work/one-line/sources.list.d"
cat >"$work/one-line/sources.list" <<'EOF'
# the release
deb [arch=amd64 signed-by=/usr/share/keyrings/archive.gpg] http://mirror.example/debian bookworm main non-free # why
deb http://mirror.example/debian bookworm-updates main
deb-src http://src.example/debian bookworm main
deb http://mirror.example/debian-security bookworm-security main
EOF
expect one-line "Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main non-free
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm-updates
Components: main" "$work/one-line" bookworm

expect "no entry for the release" \
  "deb-src-entries.sh: no deb entry for 'trixie' in $work/one-line's sources; add a deb-src entry by hand" \
  "$work/one-line" trixie
if bash "$script" "$work/one-line" trixie >/dev/null 2>&1; then
  echo "FAIL no entry for the release: exit status 0"
  failed=1
fi
exit $failed
