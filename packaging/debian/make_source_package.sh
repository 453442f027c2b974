#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian source package of a release: nubrix_VERSION.orig.tar.gz, the release's source tarball
# nubrix-VERSION.tar.gz byte for byte (packaging/source.sh), and the .dsc with the .debian.tar.xz of the
# packaging/debian/ that the tarball itself holds, so that the .dsc is of the same commit as its orig tarball.
# The same tarball gives the same files, byte for byte, whatever the umask, the time zone, the locale or the
# directory: dpkg-source sorts the members, owns them by 0/0 and clamps their times to the changelog's
# date, and the modes of debian/ are set here.
# usage: make_source_package.sh OUT_DIR [SOURCE_TARBALL]
#   SOURCE_TARBALL: the release's nubrix-VERSION.tar.gz (the package workflow's, build/package/); without
#   it, made here from this checkout or unpacked tree with packaging/source.sh, of the project's version.
#   Writes to OUT_DIR the orig tarball, the .dsc and the .debian.tar.xz, and prints the .dsc's path.
set -euo pipefail
die() {
  echo "make_source_package.sh: $*" >&2
  exit 1
}
{ [ $# -ge 1 ] && [ $# -le 2 ]; } || { echo "usage: make_source_package.sh OUT_DIR [SOURCE_TARBALL]" >&2; exit 2; }
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
if [ $# -eq 2 ]; then
  tarball=$(realpath "$2")
else
  version=$(sed -n 's/^project(nubrix VERSION \([^ ]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
  [ -n "$version" ] || die "$source_dir/CMakeLists.txt names no project version"
  tarball=$out/nubrix-$version.tar.gz
  bash "$source_dir/packaging/source.sh" tarball "$source_dir" "$version" "$tarball"
fi
name=$(basename "$tarball")
[[ $name =~ ^nubrix-([0-9][0-9.]*)\.tar\.gz$ ]] || die "$name is not a release's source tarball (nubrix-VERSION.tar.gz)"
upstream=${BASH_REMATCH[1]}

tree=$out/nubrix-$upstream
rm -rf "$tree"
tar -xzf "$tarball" -C "$out"
[ -d "$tree/packaging/debian" ] || die "$name holds no nubrix-$upstream/packaging/debian"
cp -R "$tree/packaging/debian" "$tree/debian"
# The modes the members get are the tree's: normalised, as a git checkout under another umask differs.
chmod -R u=rwX,go=rX "$tree/debian"
chmod 0755 "$tree/debian/rules" "$tree/debian/tests/installed-tool" "$tree/debian/make_source_package.sh"
# The debian/ folder is the packaging; the script that makes the source package is no part of it.
rm "$tree/debian/make_source_package.sh"

version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
[ "${version%-*}" = "$upstream" ] ||
  die "debian/changelog is of version $version, not of the source tarball's upstream version $upstream"
# The orig tarball is the release's, not a tarball made again here: its SHA-256 is the one in SHA256SUMS.
[ "$tarball" = "$out/nubrix_$upstream.orig.tar.gz" ] || cp "$tarball" "$out/nubrix_$upstream.orig.tar.gz"
rm -f "$out/nubrix_$version.dsc" "$out/nubrix_$version.debian.tar.xz"
(cd "$out" && dpkg-source --build "nubrix-$upstream" >/dev/null)
rm -rf "$tree"
echo "$out/nubrix_$version.dsc"
