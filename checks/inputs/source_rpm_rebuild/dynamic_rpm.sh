#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's rebuilt RPM for checks/source_rpm_rebuild.py, in the current folder (a copy of the package fixture):
# ./rebuilt.rpm, the fixture's dynamic RPM built again as packaging/pack.sh builds an RPM, from its stage
# (dynamic-stage), its executable EXECUTABLE where given, and its recipe changed by sed's SCRIPT.
#   dynamic_rpm.sh SOURCE SCRIPT [EXECUTABLE]
set -eu
source=$1 script=$2
rm -rf stage rpmbuild
cp -a dynamic-stage stage
[ -z "${3:-}" ] || cp "$3" stage/usr/bin/nubrix
sed -e "$script" dynamic-recipe >recipe.changed
mkdir -p rpmbuild/tmp
SOURCE_DATE_EPOCH=1700000000 rpmbuild -bb --quiet --target x86_64 --define "_topdir $PWD/rpmbuild" \
  --define "_tmppath $PWD/rpmbuild/tmp" --define "_dbpath $PWD/rpmbuild/rpmdb" --define "nubrix_stage $PWD/stage" \
  --define "nubrix_source $source" recipe.changed >rpmbuild.log 2>&1 || { cat rpmbuild.log; exit 1; }
mv rpmbuild/RPMS/*/*.rpm rebuilt.rpm
