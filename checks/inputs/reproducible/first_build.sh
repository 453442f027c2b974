#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A first build, in the current folder, for the reproducibility check to build again in no time: a git
# repository of one file (repo/), its source tarball (nubrix-0.0.tar.gz), the state pack.sh records (state)
# and the first build's SHA256SUMS (first/), and bin/cmake, a stand-in whose "package build" writes a
# SHA256SUMS of the time it finds, as a real build is stamped with it.
# usage: first_build.sh SOURCE_DIR [NAME=VALUE...]
#   EPOCH      the time packed with: commit (the commit's, the default) or a number, given
#   BUILD      how the second build goes: the same (default); elsewhere (it records where it was built); clock
#              (it finds no time of its own and takes the clock's); in-place (it writes where the first did);
#              fails; without_sums (it writes no SHA256SUMS)
#   TARBALL_OF other: the tarball is of another commit than the artefacts
#   MODIFIED   yes: the tree's file is changed before the pack asks for its state
#   PACKED     outside_a_source_tree: the state is what pack.sh records of no source tree
#   AFTER_PACK committed (a commit more) or no_git (no longer a checkout)
#   TARBALL_HOLDS  .git (a repository), no_stamp (no source-stamp) or a_changed_file (its file other than
#              the stamp's)
set -euo pipefail
source=$1
shift
EPOCH=commit BUILD="" TARBALL_OF="" MODIFIED="" PACKED="" AFTER_PACK="" TARBALL_HOLDS=""
for setting; do
  case ${setting%%=*} in
    EPOCH | BUILD | TARBALL_OF | MODIFIED | PACKED | AFTER_PACK | TARBALL_HOLDS) printf -v "${setting%%=*}" %s "${setting#*=}" ;;
    *) echo "unknown setting: $setting" >&2; exit 2 ;;
  esac
done
command -v git >/dev/null || { echo "skipped: git is not installed (package git), and this row makes a git repository"; exit 77; }
work=$PWD repo=$PWD/repo
commit() { GIT_COMMITTER_DATE='@1600000000 +0000' git -C "$repo" -c user.name=t -c user.email=t@example.org commit -q "$@"; }
mkdir -p "$repo" first bin
git -C "$repo" init -q
echo one >"$repo/file"
git -C "$repo" add file
commit -m one
bash "$source/packaging/source.sh" tarball "$repo" 0.0 nubrix-0.0.tar.gz
if [ "$TARBALL_OF" = other ]; then
  echo two >"$repo/file"
  commit -am two
fi
[ "$MODIFIED" != yes ] || echo changed >"$repo/file"
read -r _ commit state _ < <(bash "$source/packaging/source.sh" state "$repo")
[ "$EPOCH" != commit ] || EPOCH=1600000000
# (packed with a time outside any source tree, pack.sh records no commit)
[ "$PACKED" != outside_a_source_tree ] || commit=none state=unknown
echo "$EPOCH $commit $state" >state
echo "$EPOCH  nubrix.deb" >first/SHA256SUMS
case $AFTER_PACK in
  committed) echo three >"$repo/file" && commit -am three ;;
  no_git) rm -rf "$repo/.git" ;;
esac
if [ -n "$TARBALL_HOLDS" ]; then
  mkdir -p retar
  tar -xzf nubrix-0.0.tar.gz -C retar
  case $TARBALL_HOLDS in
    .git) git init -q retar/nubrix-0.0 ;;
    no_stamp) rm retar/nubrix-0.0/source-stamp ;;
    a_changed_file) echo changed >retar/nubrix-0.0/file ;;
  esac
  tar -C retar -czf nubrix-0.0.tar.gz nubrix-0.0
fi
{
  printf '#!/bin/sh\n[ "$1" = --build ] || exit 0\ntime=$(bash "%s" epoch .)\n' "$source/packaging/source.sh"
  case $BUILD in
    clock) echo 'time=${SOURCE_DATE_EPOCH:-$(date +%s)}' ;;
    elsewhere) echo 'time="$time $PWD"' ;;
    in-place) printf 'mkdir -p build && ln -s "%s" build/package && exit 0\n' "$work/first" ;;
    fails) echo 'echo "the build failed on purpose" >&2 && exit 1' ;;
    without_sums) echo 'mkdir -p build/package && exit 0' ;;
  esac
  printf 'mkdir -p build/package\necho "$time  nubrix.deb" >build/package/SHA256SUMS\n'
} >bin/cmake
chmod +x bin/cmake
