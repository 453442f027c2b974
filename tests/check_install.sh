#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that cmake --install puts the executable, the compressed manual page and changelog, the copyright
# file and the bash, zsh and fish completions where a distribution expects them, under a prefix and DESTDIR,
# nothing else (lintian's override is the Debian package's alone), and that the installed tool runs.
# usage: check_install.sh CMAKE BUILD_DIR STAGING_DIR
set -euo pipefail
cmake=$1
build=$2
stage=$3
rm -rf "$stage"
DESTDIR="$stage" "$cmake" --install "$build" --prefix /opt/nubrix >/dev/null
root=$stage/opt/nubrix
test -x "$root/bin/nubrix" || { echo "FAIL: cmake --install installed no executable $root/bin/nubrix"; exit 1; }
files=(bin/nubrix share/man/man1/nubrix.1.gz share/doc/nubrix/changelog.gz share/doc/nubrix/copyright
  share/bash-completion/completions/nubrix share/zsh/vendor-completions/_nubrix
  share/fish/vendor_completions.d/nubrix.fish)
for file in "${files[@]}"; do
  test -f "$root/$file" || { echo "FAIL: cmake --install did not install $root/$file"; exit 1; }
done
# Nothing else: lintian's override belongs to the Debian package alone.
extra=$(cd "$stage" && find . ! -type d | sed 's|^\./opt/nubrix/||' | grep -vxF "${files[@]/#/-e}" || true)
[ -z "$extra" ] || { echo "FAIL: cmake --install also installed: $(tr '\n' ' ' <<<"$extra")"; exit 1; }
gzip -t "$root/share/man/man1/nubrix.1.gz" "$root/share/doc/nubrix/changelog.gz"
size=$("$root/bin/nubrix" -c "$root/share/doc/nubrix/copyright")
[ "$size" = "$(stat -c %s "$root/share/doc/nubrix/copyright")" ] || { echo "FAIL: the installed tool printed '$size'"; exit 1; }
echo "installed under $root"
