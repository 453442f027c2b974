#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's source RPM for checks/source_rpm.py, in the current folder (a copy of the package fixture): made again
# as packaging/source_rpm.sh makes it, from the fixture's source recipe changed by sed's SCRIPT and the source
# tarball in out (and any file the row put in srpm-work/SOURCES), its files of the time 1700000000, under
# SOURCE_DATE_EPOCH EPOCH (1700000000 unless given), in place of the fixture's; SHA256SUMS written again.
#   remade.sh VERSION SCRIPT [EPOCH]
set -eu
version=$1 script=$2 epoch=${3:-1700000000}
mkdir -p srpm-work/SOURCES
cp "out/nubrix-$version.tar.gz" srpm-work/SOURCES/
sed -e "$script" source-recipe >srpm-work/SOURCES/nubrix.spec
touch -d @1700000000 srpm-work/SOURCES/*
(cd srpm-work && SOURCE_DATE_EPOCH=$epoch rpmbuild -bs --quiet --define "_topdir ." SOURCES/nubrix.spec >/dev/null)
mv srpm-work/SRPMS/*.src.rpm "out/nubrix-$version-1.src.rpm"
(cd out && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
