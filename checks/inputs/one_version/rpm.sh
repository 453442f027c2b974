#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/one_version.py, in the current folder (a copy of the package fixture): its binary
# RPM built again as packaging/pack.sh builds it, from the fixture's stage changed by EDIT (shell text run in
# it) and its recipe changed by the sed SCRIPT, under SOURCE_DATE_EPOCH 1700000000.
#   rpm.sh VERSION SOURCE SCRIPT [EDIT]
set -eu
(cd stage && eval "${4:-}")
sed -e "$3" recipe >recipe.changed
mkdir -p rpmbuild/tmp
SOURCE_DATE_EPOCH=1700000000 rpmbuild -bb --quiet --target x86_64 --define "_topdir $(pwd)/rpmbuild" \
  --define "_tmppath $(pwd)/rpmbuild/tmp" --define "_dbpath $(pwd)/rpmbuild/rpmdb" --define "nubrix_stage $(pwd)/stage" \
  --define "nubrix_source $2" recipe.changed >rpmbuild.log 2>&1 || { cat rpmbuild.log; exit 1; }
mv rpmbuild/RPMS/*/*.rpm "out/nubrix-$1-1.x86_64.rpm"
