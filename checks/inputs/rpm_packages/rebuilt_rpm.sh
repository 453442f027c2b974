#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/rpm_packages.py, in the working folder, which holds a copy of the package fixture:
# its binary RPM built again in its place as pack.sh builds it, from the fixture's stage (./stage, as the row
# left it) and recipe changed by SED_SCRIPT, SHA256SUMS written again over it. For TARGET (x86_64 unless
# given), under SOURCE_DATE_EPOCH EPOCH (1700000000 unless given); SOURCE is the project's folder.
#   rebuilt_rpm.sh SOURCE SED_SCRIPT [TARGET [EPOCH]]
set -eu
source=$1 top=$PWD/rpmbuild
for rpm in out/nubrix-*-1.x86_64.rpm; do :; done
[ -f "$rpm" ] || { echo "no binary RPM in $PWD/out" >&2; exit 1; }
sed -e "$2" recipe >recipe.changed
rm -rf "$top"
mkdir -p "$top/tmp"
SOURCE_DATE_EPOCH=${4:-1700000000} rpmbuild -bb --quiet --target "${3:-x86_64}" --define "_topdir $top" \
  --define "_tmppath $top/tmp" --define "_dbpath $top/rpmdb" --define "nubrix_stage $PWD/stage" \
  --define "nubrix_source $source" recipe.changed >rpmbuild.log 2>&1 || { cat rpmbuild.log >&2; exit 1; }
mv "$top"/RPMS/*/*.rpm "$rpm"
cd out && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS
