#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every release artefact again, from the source tarball unpacked in a directory of another name and
# depth with no git, and checks that its SHA256SUMS is byte for byte the one beside the artefacts. So the
# artefacts of the tarball are those of the source they were first built from (a git checkout, or an
# unpacked tarball), the source tarball and the source RPM among them: the unpacked tree makes its
# tarball again from its own files and stamp. If they were packed with the commit's time, the second
# build is left to find that time itself, from the tarball's stamp; if with a SOURCE_DATE_EPOCH of
# someone's choosing, it gets the same.
# usage: check_reproducible.sh SOURCE_DIR OUT_DIR SOURCE_STATE MAINTAINER SOURCE_TARBALL
#   SOURCE_STATE: the file packaging/pack.sh wrote: "EPOCH COMMIT clean|modified|unknown"
set -euo pipefail
source=$1 out=$2 state_file=$3 maintainer=$4 tarball=$5
here=$(dirname "$0")
read -r epoch commit state <"$state_file"
if [ "$state" != clean ]; then
  echo "FAIL: the artefacts were built from a tree whose files differ from commit $commit (or of no known commit),"
  echo "so they are not of one commit; commit the changes, or run tools/check_package.sh, which builds a"
  echo "clean clone; in an unpacked source tarball, unpack it afresh"
  git -C "$source" status --short --untracked-files=no 2>/dev/null || true
  exit 1
fi
current=$(bash "$here/source.sh" state "$source") || { echo "FAIL: $source is no longer a source tree"; exit 1; }
read -r commit_time now _ <<<"$current"
[ "$now" = "$commit" ] || { echo "FAIL: the artefacts are of $commit, but the source is now of $now: build again"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
second_source=$work/elsewhere/second/nubrix-$commit
mkdir -p "$second_source"
tar -xzf "$tarball" -C "$second_source" --strip-components=1
[ ! -e "$second_source/.git" ] || { echo "FAIL: the source tarball holds a .git"; exit 1; }
unpacked=$(bash "$here/source.sh" state "$second_source") || { echo "FAIL: $tarball holds no source tree"; exit 1; }
read -r _ tarball_commit tarball_state tarball_from <<<"$unpacked"
[ "$tarball_commit $tarball_state $tarball_from" = "$commit clean stamp" ] || {
  echo "FAIL: $tarball unpacks to a tree of $tarball_commit, $tarball_state ($tarball_from), not of $commit, clean"
  exit 1
}
environment=(env -u SOURCE_DATE_EPOCH)
[ "$epoch" = "$commit_time" ] || environment=(env "SOURCE_DATE_EPOCH=$epoch")
(cd "$second_source" && "${environment[@]}" cmake --preset package "-DNUBRIX_PACKAGE_MAINTAINER=$maintainer" >"$work/configure.log" &&
  "${environment[@]}" cmake --build --preset package >"$work/build.log" 2>&1) ||
  { cat "$work/configure.log" "$work/build.log" 2>/dev/null; echo "FAIL: the second build failed"; exit 1; }

second=$second_source/build/package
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
echo "reproducible: the SHA256SUMS of a second build from the source tarball, in $second, is the same," \
  "SOURCE_DATE_EPOCH=$epoch" \
  "$([ "${environment[1]}" = -u ] && echo "(the commit's time, found by each build)" || echo "(given)")"
cat "$out/SHA256SUMS"
