#!/bin/sh
# SPDX-License-Identifier: MIT
# The fixture's x86-64 tarball and SBOM (in the current folder's out/, listed in manifest/artefacts.txt) named
# and listed as an i686 tarball's, the SBOM's fields of the renamed tarball (its bytes are the same): an i386
# tarball whose SBOM names amd64's musl-dev.
#   as_i686.sh VERSION
set -eu
version=$1
sed -i -e 's/^\(tar\|sbom\) x86_64 /\1 i686 /' -e 's/x86_64-linux/i686-linux/g' manifest/artefacts.txt
mv "out/nubrix-$version-x86_64-linux.tar.gz" "out/nubrix-$version-i686-linux.tar.gz"
sed -i "s/x86_64-linux/i686-linux/g" out/SHA256SUMS
sed "s/x86_64-linux/i686-linux/g" "out/nubrix-$version-x86_64-linux.spdx.json" >"out/nubrix-$version-i686-linux.spdx.json"
rm "out/nubrix-$version-x86_64-linux.spdx.json"
