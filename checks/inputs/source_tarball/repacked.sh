#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's source tarball for checks/source_tarball.py, in the current folder (a copy of the package fixture):
# out/nubrix-VERSION.tar.gz unpacked in ./source-tree, COMMAND (sh -c) run in its nubrix-VERSION, and packed
# again in its place as packaging/source.sh packs it, of the time the stamp had before COMMAND, the tar OPTIONs
# given last (one of --owner= drops the default owners). With MEMBERS set, only the members that shell command
# lists in source-tree are packed, in its order; SHA256SUMS is written again over them.
#   repacked.sh VERSION COMMAND [OPTION...]
set -eu
version=$1 command=$2
shift 2
tarball=out/nubrix-$version.tar.gz
mkdir source-tree
tar -xzf "$tarball" -C source-tree
time=$(sed -n 's/^time //p' "source-tree/nubrix-$version/source-stamp")
(cd "source-tree/nubrix-$version" && sh -c "$command")
owners="--owner=0 --group=0 --numeric-owner"
case " $* " in *" --owner="*) owners= ;; esac
if [ -n "${MEMBERS:-}" ]; then
  (cd source-tree && sh -c "$MEMBERS") >members
  # shellcheck disable=SC2086 # the default owners are three words
  tar --no-recursion $owners --mtime="@$time" --format=gnu "$@" -C source-tree -T "$PWD/members" -cf - | gzip -9n >"$tarball"
else
  # shellcheck disable=SC2086
  tar --sort=name $owners --mtime="@$time" --format=gnu "$@" -C source-tree -cf - "nubrix-$version" | gzip -9n >"$tarball"
fi
(cd out && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
