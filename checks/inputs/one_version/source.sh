#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's SOURCE for checks/one_version.py: ./versioned, the project's files that the check reads (from SOURCE),
# one of them, FILE, changed by the sed SCRIPT.
#   source.sh SOURCE FILE SCRIPT
set -eu
mkdir -p versioned/doc versioned/packaging
cp "$1/doc/nubrix.1" "$1/doc/changelog.in" versioned/doc/
cp "$1/packaging/nubrix.rpm.in" "$1/packaging/nubrix-source.rpm.in" versioned/packaging/
cp "$1/NEWS" versioned/
sed -i -e "$3" "versioned/$2"
if cmp -s "versioned/$2" "$1/$2"; then
  echo "$1/$2 has nothing that $3 changes"
  exit 1
fi
