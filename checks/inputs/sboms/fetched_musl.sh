#!/bin/sh
# SPDX-License-Identifier: MIT
# A musl-dev .deb of VERSION for amd64, holding a libc.a, where a cross build's configure leaves the one it
# fetched in its sub-build's tree (manifest/amd64/musl-amd64/debs, under the current folder); built from the
# source package SOURCE (as its Source field gives it, "musl" unless given; - for no such field).
#   fetched_musl.sh VERSION [SOURCE]
set -eu
root=fetched-musl
source=${2:-musl}
mkdir -p "$root/DEBIAN" "$root/usr/lib/x86_64-linux-musl" manifest/amd64/musl-amd64/debs
printf '%s\n' "Package: musl-dev" "Version: $1" "Architecture: amd64" "Source: $source" \
  "Maintainer: Self Test <t@example.org>" "Description: a fetched musl-dev" | grep -v '^Source: -$' >"$root/DEBIAN/control"
: >"$root/usr/lib/x86_64-linux-musl/libc.a"
dpkg-deb --root-owner-group -b "$root" "manifest/amd64/musl-amd64/debs/musl-dev_$1_amd64.deb" >/dev/null
