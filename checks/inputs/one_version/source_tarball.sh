#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/one_version.py, in the current folder (a copy of the package fixture): its source
# tarball unpacked, its CMakeLists.txt changed by the sed SCRIPT, and packed again.
#   source_tarball.sh VERSION SCRIPT
set -eu
tarball=out/nubrix-$1.tar.gz
mkdir source-tree
tar -xzf "$tarball" -C source-tree
sed -i -e "$2" "source-tree/nubrix-$1/CMakeLists.txt"
tar -czf "$tarball" -C source-tree "nubrix-$1"
