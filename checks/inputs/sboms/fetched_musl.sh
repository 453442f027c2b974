#!/bin/sh
# SPDX-License-Identifier: MIT
# A musl-dev .deb of VERSION for amd64, holding a libc.a, where a cross build's configure leaves the one it
# fetched in its sub-build's tree (manifest/amd64/musl-amd64/debs, under the current folder).
#   fetched_musl.sh VERSION
set -eu
root=fetched-musl
mkdir -p "$root/DEBIAN" "$root/usr/lib/x86_64-linux-musl" manifest/amd64/musl-amd64/debs
printf '%s\n' "Package: musl-dev" "Version: $1" "Architecture: amd64" "Source: musl" \
  "Maintainer: Self Test <t@example.org>" "Description: a fetched musl-dev" >"$root/DEBIAN/control"
: >"$root/usr/lib/x86_64-linux-musl/libc.a"
dpkg-deb --root-owner-group -b "$root" "manifest/amd64/musl-amd64/debs/musl-dev_$1_amd64.deb" >/dev/null
