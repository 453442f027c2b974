#!/bin/sh
# SPDX-License-Identifier: MIT
# For a row's TAMPER: ./out/nubrix_VERSION-N.dsc, the source package of this tree's source tarball with its
# packaging/debian replaced by ./debian (or the tree's, where there is none), the tree's changed by sed's
# SCRIPT in FILE of it where given (failing where the script changes nothing).
#   source_package.sh SOURCE_DIR VERSION [FILE SCRIPT]
set -eu
source=$1 version=$2
command -v dpkg-source >/dev/null || { echo "skipped: dpkg-source is not installed (package dpkg-dev)"; exit 77; }
[ -d debian ] || cp -R "$source/packaging/debian" debian
if [ $# -eq 4 ]; then
  cp "debian/$3" edited
  sed -i -e "$4" "debian/$3"
  ! cmp -s edited "debian/$3" || { echo "debian/$3 has no such line: $4"; exit 1; }
fi
mkdir -p tarball
bash "$source/packaging/source.sh" tarball "$source" "$version" "tarball/nubrix-$version.tar.gz"
tar -xzf "tarball/nubrix-$version.tar.gz" -C tarball
rm -r "tarball/nubrix-$version/packaging/debian"
cp -R debian "tarball/nubrix-$version/packaging/debian"
tar -C tarball -czf "tarball/nubrix-$version.tar.gz" "nubrix-$version"
bash "$source/packaging/debian/make_source_package.sh" out "tarball/nubrix-$version.tar.gz" >/dev/null
