#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds from the source tarball as a distribution's packager does, and is the package workflow's
# reproducibility check done that way: unpacks nubrix-<version>.tar.gz from the package workflow's artefacts
# into an empty directory outside any git work tree, runs the README's first set-up command and the package
# workflow's configure and build there, and checks that its SHA256SUMS is byte for byte the one beside the
# tarball: the same artefacts, the source tarball (made again from the tree's own files and stamp) and the
# source RPM among them. Prints how long each step took.
# What it leaves to others, because they do it already on the same bytes:
# - the README's test command from the tarball: the package workflow's source_rpm_rebuild check rebuilds the
#   source RPM, whose recipe configures, builds and runs the test preset from this tarball with no git;
# - the package checks on the artefacts built here: they are the checked artefacts, byte for byte, as the
#   comparison shows. Only the checks whose verdict also rests on the tree they run in are run here: the
#   source tarball against the unpacked tree's stamp (the checkout's run checks it against git), and the
#   checksums against the files built here;
# - artefacts_are_reproducible, the package workflow's own second build from this tarball, which CI leaves
#   out for this one.
# usage: tools/check_source_tarball.sh [OUT_DIR]   (OUT_DIR: the package workflow's build directory,
#                                                   build/package by default; needs what it needs)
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
run package 'cmake --preset package && cmake --build --preset package'
if ! cmp -s "$out/SHA256SUMS" "$tree/build/package/SHA256SUMS"; then
  diff "$out/SHA256SUMS" "$tree/build/package/SHA256SUMS" || true
  echo "FAIL: the artefacts above differ between $out and the build from $tarball"
  exit 1
fi
echo "the build from $tarball made the same $(grep -c "" "$out/SHA256SUMS") artefacts as $out (SHA256SUMS)"
# and they are of one commit, as the tarball is: a tree with changes to its commit's files gives artefacts
# that differ from the tarball's in what the changes touch, which may be nothing packed.
state=$(cat "$out/packaging/amd64/source-state" 2>/dev/null || echo "- - unknown")
read -r _ _ changed <<<"$state"
[ "$changed" = clean ] || {
  echo "FAIL: the artefacts in $out are not known to be of one commit: packaging/amd64/source-state says"
  echo "'$state' (commit the changes, or run tools/check_package.sh, which builds a clean clone)"
  exit 1
}
run checks 'ctest --preset package -R "^(source_tarball|sha256sums)$"'
sed -n '/^Test project/,$p' "$work/checks.log" | grep -E 'Test +#|tests passed'
grep -q '^100% tests passed, 0 tests failed out of 2$' "$work/checks.log" ||
  { echo "FAIL: the package workflow in the unpacked tree has no source_tarball and sha256sums checks"; exit 1; }
