#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that cmake --install puts the executable, the manual page and the bash completion where a
# distribution expects them, under a prefix and DESTDIR, and that the installed tool runs.
# usage: check_install.sh CMAKE BUILD_DIR STAGING_DIR
set -euo pipefail
cmake=$1
build=$2
stage=$3
rm -rf "$stage"
DESTDIR="$stage" "$cmake" --install "$build" --prefix /opt/nubrix >/dev/null
root=$stage/opt/nubrix
test -x "$root/bin/nubrix" || { echo "FAIL: no $root/bin/nubrix"; exit 1; }
test -f "$root/share/man/man1/nubrix.1" || { echo "FAIL: no manual page"; exit 1; }
test -f "$root/share/bash-completion/completions/nubrix" || { echo "FAIL: no bash completion"; exit 1; }
size=$("$root/bin/nubrix" -c "$root/share/man/man1/nubrix.1")
[ "$size" = "$(stat -c %s "$root/share/man/man1/nubrix.1")" ] || { echo "FAIL: the installed tool printed '$size'"; exit 1; }
echo "installed under $root"
