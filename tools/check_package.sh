#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from two fresh clones of HEAD in different directories and checks that
#  - lintian reports nothing on it in its default profile (no error or warning; overrides aside);
#  - the two packages are byte for byte the same, once with SOURCE_DATE_EPOCH set and once with it unset
#    (when cpack takes the last commit's time).
# usage: tools/check_package.sh   (from anywhere in the repository; needs git, cmake, a compiler, lintian)
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# build_package DIR: clones HEAD into DIR, builds the release preset and prints the package's path.
build_package() {
  git clone -q "$PWD" "$1"
  (cd "$1" && cmake --workflow --preset release >/dev/null && cd build/release && cpack -G DEB >/dev/null)
  echo "$1"/build/release/nubrix_*.deb
}

epoch=$(git log -1 --format=%ct)
first=$(SOURCE_DATE_EPOCH=$epoch build_package "$work/a/nubrix")
second=$(SOURCE_DATE_EPOCH=$epoch build_package "$work/elsewhere/b/src")
cmp "$first" "$second" || { echo "FAIL: two builds with SOURCE_DATE_EPOCH=$epoch differ"; exit 1; }
echo "reproducible: $(sha256sum <"$first" | cut -c1-16) from both directories, SOURCE_DATE_EPOCH=$epoch"
third=$(env -u SOURCE_DATE_EPOCH bash -c "$(declare -f build_package); build_package '$work/c/nubrix'")
cmp "$first" "$third" || { echo "FAIL: without SOURCE_DATE_EPOCH the last commit's time was not used"; exit 1; }
echo "reproducible: the same without SOURCE_DATE_EPOCH (the last commit's time)"

dpkg-deb --info "$first"
dpkg-deb --contents "$first"
# (As root, lintian says it would rather not be; that line is no finding.)
report=$(lintian --no-cfg --tag-display-limit 0 "$first" 2>&1 | grep -v '^running with root privileges' || true)
if [ -n "$report" ]; then
  echo "$report"
  echo "FAIL: lintian reports the tags above"
  exit 1
fi
echo "lintian: no tags on $(basename "$first")"
