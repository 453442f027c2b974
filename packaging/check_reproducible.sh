#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every release artefact again, from a fresh clone of the commit they were built from, in a
# directory of another name and depth, and checks that its SHA256SUMS is byte for byte the one beside the
# artefacts. If they were packed with the last commit's time, the second build is left to find that time
# itself; if with a SOURCE_DATE_EPOCH of someone's choosing, it gets the same.
# usage: check_reproducible.sh SOURCE_DIR OUT_DIR SOURCE_STATE MAINTAINER
#   SOURCE_STATE: the file packaging/pack.sh wrote: "EPOCH COMMIT clean|modified"
set -euo pipefail
source=$1 out=$2 state_file=$3 maintainer=$4
read -r epoch commit state <"$state_file"
if [ "$state" != clean ]; then
  echo "FAIL: the artefacts were built from a tree whose tracked files differ from commit $commit, so they are"
  echo "not of one commit; commit the changes, or run tools/check_package.sh, which builds a clean clone"
  git -C "$source" status --short --untracked-files=no
  exit 1
fi
head=$(git -C "$source" rev-parse HEAD)
[ "$head" = "$commit" ] || { echo "FAIL: the artefacts are of $commit, but HEAD is now $head: build again"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
clone=$work/elsewhere/second/nubrix-$commit
git clone -q "$source" "$clone"
environment=(env -u SOURCE_DATE_EPOCH)
[ "$epoch" = "$(git -C "$source" log -1 --format=%ct)" ] || environment=(env "SOURCE_DATE_EPOCH=$epoch")
(cd "$clone" && "${environment[@]}" cmake --preset package "-DNUBRIX_PACKAGE_MAINTAINER=$maintainer" >"$work/configure.log" &&
  "${environment[@]}" cmake --build --preset package >"$work/build.log" 2>&1) ||
  { cat "$work/configure.log" "$work/build.log" 2>/dev/null; echo "FAIL: the second build failed"; exit 1; }

second=$clone/build/package
# A second build that wrote its artefacts where the first did would compare them with themselves.
if [ "$out/SHA256SUMS" -ef "$second/SHA256SUMS" ]; then
  echo "FAIL: the second build's SHA256SUMS is the first's ($out): that compares the artefacts with themselves"
  exit 1
fi
if ! cmp -s "$out/SHA256SUMS" "$second/SHA256SUMS"; then
  diff "$out/SHA256SUMS" "$second/SHA256SUMS" || true
  echo "FAIL: the artefacts above differ between $out and $second (${environment[*]})"
  exit 1
fi
echo "reproducible: the SHA256SUMS of a second build in $second is the same, SOURCE_DATE_EPOCH=$epoch" \
  "$([ "${environment[1]}" = -u ] && echo "(the last commit's time, found by each build)" || echo "(given)")"
cat "$out/SHA256SUMS"
