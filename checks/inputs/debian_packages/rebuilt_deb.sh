#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/debian_packages.py, in the working folder, which holds a copy of the package
# fixture: its Debian package unpacked, COMMAND (sh -c) run in the unpacked tree, the control file changed by
# SED_SCRIPT, and the package built again in its place as pack.sh builds it, SHA256SUMS written again over it.
#   rebuilt_deb.sh SED_SCRIPT [COMMAND]
set -eu
for deb in out/nubrix_*_amd64.deb; do :; done
[ -f "$deb" ] || { echo "no Debian package in $PWD/out" >&2; exit 1; }
rm -rf deb
dpkg-deb -R "$deb" deb
(cd deb && sh -c "${2:-:}")
sed -i -e "$1" deb/DEBIAN/control
SOURCE_DATE_EPOCH=1700000000 dpkg-deb --root-owner-group -Zxz -b deb "$deb" >/dev/null
cd out && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS
