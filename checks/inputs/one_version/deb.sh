#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/one_version.py, in the current folder (a copy of the package fixture): its Debian
# package unpacked, its tree changed by EDIT (shell text run in it) and its control file by the sed SCRIPT,
# and built again as the release builds it.
#   deb.sh VERSION EDIT [SCRIPT]
set -eu
deb=out/nubrix_$1_amd64.deb
dpkg-deb -R "$deb" deb
(cd deb && eval "$2")
sed -i -e "${3:-}" deb/DEBIAN/control
SOURCE_DATE_EPOCH=1700000000 dpkg-deb --root-owner-group -Zxz -b deb "$deb" >/dev/null
