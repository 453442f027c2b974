#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the source RPM into the release directory from the source tarball there and the configured
# packaging/nubrix-source.rpm.in. Its build time and file times are SOURCE_DATE_EPOCH, or else the commit's time
# (packaging/source.sh), so that two builds of one commit give the same bytes.
# usage: source_rpm.sh RECIPE OUT_DIR SOURCE_DIR VERSION WORK_DIR   (RECIPE: the configured nubrix-source.rpm.in)
set -euo pipefail
recipe=$1 out=$2 source=$3 version=$4 work=$5
SOURCE_DATE_EPOCH=$(bash "$(dirname "$0")/source.sh" epoch "$source")
export SOURCE_DATE_EPOCH
srpm=nubrix-$version-1.src.rpm
rm -rf "${work:?}" "${out:?}/$srpm"
mkdir -p "$work/SOURCES"
touch "$work/pack-started"  # newer than any source RPM left from an earlier pack, for the checks
# What the source RPM holds, with modes and times that depend neither on the umask nor on when they were made.
install -m 0644 "$out/nubrix-$version.tar.gz" "$work/SOURCES/nubrix-$version.tar.gz"
install -m 0644 "$recipe" "$work/SOURCES/nubrix.spec"  # the file name rpm and rpmlint require of it
touch -d "@$SOURCE_DATE_EPOCH" "$work/SOURCES"/*
# rpm keeps the build scripts, expanded, in the source RPM's header: with a relative top directory they name
# no path of this build.
(cd "$work" && rpmbuild -bs --quiet --define "_topdir ." SOURCES/nubrix.spec >rpmbuild.log 2>&1) ||
  { cat "$work/rpmbuild.log"; exit 1; }
[ -f "$work/SRPMS/$srpm" ] || {
  echo "source_rpm.sh: rpmbuild made $(find "$work/SRPMS" -name '*.rpm'), not $srpm" >&2
  exit 1
}
mv "$work/SRPMS/$srpm" "$out/$srpm"
