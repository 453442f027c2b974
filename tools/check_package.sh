#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every release artefact from a fresh clone of HEAD and checks them: the package workflow (the .deb
# of each Debian architecture, the RPMs, the static tarballs, the source tarball, the source RPM and
# SHA256SUMS; lintian, rpmlint, the runs in an empty root, the source RPM rebuilt with its tests, one version
# throughout, and a second build from the source tarball elsewhere that must give the same SHA256SUMS).
# A clone, because the artefacts must be of one commit: this works from a tree with uncommitted changes
# too, and checks what HEAD would release. Prints each artefact with its size; with DIR, copies them there.
# usage: tools/check_package.sh [DIR]   (needs what the README's Install section lists, and binfmt_misc
#                                        registered for the foreign architectures: tools/register_qemu_binfmt.sh)
set -euo pipefail
keep=${1:-}
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

git clone -q "$PWD" "$work/nubrix"
if ! (cd "$work/nubrix" && cmake --workflow --preset package >"$work/workflow.log" 2>&1); then
  cat "$work/workflow.log"
  echo "FAIL: the package workflow failed on a clone of $(git rev-parse --short HEAD)"
  exit 1
fi
sed -n '/^Test project/,$p' "$work/workflow.log"
out=$work/nubrix/build/package
echo "artefacts of $(git rev-parse --short HEAD), in bytes:"
(cd "$out" && awk '{ print $2 }' SHA256SUMS | xargs stat -c '%10s  %n' && stat -c '%10s  %n' SHA256SUMS)
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  mapfile -t artefacts < <(awk -v out="$out" '{ print out "/" $2 }' "$out/SHA256SUMS")
  cp "${artefacts[@]}" "$out/SHA256SUMS" "$keep"/
  echo "copied to $keep"
fi
