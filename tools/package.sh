#!/usr/bin/env bash
# Builds the Debian package build/oxa_<version>_amd64.deb from the tree: a build for the /usr
# prefix (the `package` preset), then CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset package >/dev/null
cmake --build --preset package
cpack --preset package
