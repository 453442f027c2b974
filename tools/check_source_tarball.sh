#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds from the source tarball as a distribution's packager does: unpacks nubrix-<version>.tar.gz from the
# package workflow's artefacts into an empty directory outside any git work tree, runs the README's two
# set-up commands and the package workflow there (all but two of its checks, below), and checks that its SHA256SUMS is byte for byte the one
# beside the tarball: the same artefacts, the source tarball (made again from the tree's own files and
# stamp) and the source RPM among them. Prints how long each step took.
# usage: tools/check_source_tarball.sh [OUT_DIR]   (OUT_DIR: the artefacts, build/package by default; needs
#                                                   what the package workflow needs)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "${1:-build/package}")
tarball=$(awk '$2 ~ /^nubrix-[^-]+\.tar\.gz$/ { print $2 }' "$out/SHA256SUMS")
[ -n "$tarball" ] || { echo "FAIL: $out/SHA256SUMS names no source tarball"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-from-tarball.XXXXXX")
trap 'rm -rf "$work"' EXIT
if git -C "$work" rev-parse --show-toplevel >/dev/null 2>&1; then
  echo "FAIL: $work is inside a git work tree; set TMPDIR to a directory outside one"
  exit 1
fi
tar -xzf "$out/$tarball" -C "$work"
tree=$work/${tarball%.tar.gz}
[ ! -e "$tree/.git" ] || { echo "FAIL: $tarball holds a .git"; exit 1; }

# run NAME COMMAND: runs COMMAND in the unpacked tree, its output in a log shown if it fails.
run() {
  local name=$1 start=$SECONDS
  shift
  if ! (cd "$tree" && bash -c "$1") >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"
    echo "FAIL: in the unpacked $tarball: $1"
    exit 1
  fi
  echo "from $tarball, with no git: $1 ($((SECONDS - start)) s)"
}
run release 'cmake --workflow --preset release && ./build/release/nubrix -l README.md'
tail -n 1 "$work/release.log"
run test 'cmake --workflow --preset test'
# The package workflow's configure, build and checks, but for the two checks that build everything once more:
# the reproducibility check, whose second build from this same tarball is this build, compared below byte
# for byte; and the source RPM's rebuild, tested in the checkout, of a source RPM that the comparison below
# shows to be the same bytes.
run package 'cmake --preset package && cmake --build --preset package &&
  ctest --preset package -E "^(artefacts_are_reproducible|source_rpm_rebuild)$"'
sed -n '/^Test project/,$p' "$work/package.log" | grep -E 'Test +#|tests passed'
if ! cmp -s "$out/SHA256SUMS" "$tree/build/package/SHA256SUMS"; then
  diff "$out/SHA256SUMS" "$tree/build/package/SHA256SUMS" || true
  echo "FAIL: the artefacts above differ between $out and the build from $tarball"
  exit 1
fi
echo "the build from $tarball made the same $(wc -l <"$out/SHA256SUMS") artefacts as $out (SHA256SUMS)"
