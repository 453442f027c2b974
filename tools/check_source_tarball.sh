#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds from the source tarball as a distribution's packager does, and is the package workflow's
# reproducibility check done that way: unpacks nubrix-<version>.tar.gz from the package workflow's artefacts
# into an empty directory outside any git work tree, runs the README's first set-up command and the package
# workflow's configure and build there, and checks that its SHA256SUMS is byte for byte the one beside the
# tarball: the same artefacts, the source tarball (made again from the tree's own files and stamp) and the
# source RPM among them. Every step in the unpacked tree runs with no git program to be found (below).
# Prints how long each step took.
# Of the package checks on the artefacts built here, which are the checked artefacts byte for byte, as the
# comparison shows, it runs those whose verdict also rests on the tree they run in or on git's absence: the
# source tarball against the unpacked tree's stamp (the checkout's run checks it against git), the checksums
# against the files built here, and source_rpm_rebuild, whose RPM recipe configures, builds and runs the
# suite from this tarball (%cmake, %cmake_build, %ctest). What it leaves to others:
# - the other package checks, which would judge the same bytes again;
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

# The steps in the unpacked tree run where no git can be found, as on a machine without it: their PATH is a
# folder of links to every program on this PATH but git, and where root can have a mount namespace of its
# own each git on PATH is covered there by an empty file that cannot be run (CMake's find_program looks in
# /usr/bin whatever PATH says).
declare -A linked=()
programs=()
IFS=: read -ra path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  [[ $dir == /* ]] && [ -d "$dir" ] || continue
  for program in "$dir"/*; do
    name=${program##*/}
    [ "$name" != git ] && [ -z "${linked[$name]:-}" ] && [ -f "$program" ] && [ -x "$program" ] || continue
    linked[$name]=1
    programs+=("$program")
  done
done
mkdir "$work/path"
ln -s -t "$work/path" -- "${programs[@]}"
covered=() in_namespace=
if [ "$(id -u)" = 0 ] && namespace=$(bash tests/own_namespace.sh mount); then
  in_namespace=yes
  # Every file of that name on PATH, whether or not it can be run now: type -P would also name one that bash
  # remembers from an earlier run.
  mapfile -t covered < <(for dir in "${path_dirs[@]}"; do
    if [[ $dir == /* ]] && [ -e "$dir/git" ]; then realpath "$dir/git"; fi
  done | sort -u)
  : >"$work/not-git"
  echo "git out of PATH, and covered in a mount namespace of its own: ${covered[*]:-(none installed)}"
else
  echo "git out of PATH (not covered, so CMake could still find one: ${namespace:-not root})"
fi
# without_git COMMAND: the bash COMMAND, where no git can be found.
without_git() {
  if [ -z "$in_namespace" ]; then
    PATH=$work/path bash -c "$1"
  else
    PATH=$work/path unshare --mount --propagation private bash -c \
      'not_git=$1 command=$2; shift 2; for git; do mount --bind "$not_git" "$git" || exit 1; done; exec bash -c "$command"' \
      bash "$work/not-git" "$1" "${covered[@]}"
  fi
}

# run NAME COMMAND: runs COMMAND in the unpacked tree, its output in a log shown if it fails.
run() {
  local name=$1 start=$SECONDS
  shift
  if ! (cd "$tree" && without_git "$1") >"$work/$name.log" 2>&1; then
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
run checks 'ctest --preset package -R "^(source_tarball|sha256sums|source_rpm_rebuild)$"'
sed -n '/^Test project/,$p' "$work/checks.log" | grep -E 'Test +#|tests passed'
grep -q '^100% tests passed, 0 tests failed out of 3$' "$work/checks.log" || {
  echo "FAIL: the package workflow in the unpacked tree has no source_tarball, sha256sums and source_rpm_rebuild checks"
  exit 1
}
