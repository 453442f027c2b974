#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/one_version.py, in the current folder (a copy of the package fixture): its source
# RPM made again as packaging/source_rpm.sh makes it, from its recipe changed by the sed SCRIPT, its files of
# the time 1700000000, under SOURCE_DATE_EPOCH 1700000000.
#   srpm.sh VERSION SCRIPT
set -eu
mkdir -p srpm-work/SOURCES
cp "out/nubrix-$1.tar.gz" srpm-work/SOURCES/
sed -e "$2" source-recipe >srpm-work/SOURCES/nubrix.spec
touch -d @1700000000 srpm-work/SOURCES/*
(cd srpm-work && SOURCE_DATE_EPOCH=1700000000 rpmbuild -bs --quiet --define "_topdir ." SOURCES/nubrix.spec >/dev/null)
mv srpm-work/SRPMS/*.src.rpm "out/nubrix-$1-1.src.rpm"
