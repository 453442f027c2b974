#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the SPDX 2.3 SBOM (JSON) of one static tarball: the tool, and the C library and libgcc that its
# executable holds, each named by the Debian package its archive came from, at that package's version. Run
# by packaging/pack.sh after it packs the tarball.
#
# The archives are the ones the link really read: the build's own link command (CMake's link.txt with a
# Makefile generator, Ninja's own record of it with Ninja) is run again into a scratch file with the
# linker's --trace, which names every input file. An archive dpkg knows
# is that installed package's (the machine's musl-dev or libc6-dev, the compiler's libgcc-12-dev, a cross
# compiler's libgcc-12-dev-<arch>-cross); one unpacked in the build tree from a fetched .deb (a cross
# build's musl-dev, cmake/ToolLibc.cmake) is that .deb's.
#
# Reproducible: the creation time is SOURCE_DATE_EPOCH, which pack.sh sets, and the document's namespace is
# made of the tarball's name and SHA-256, so the same tarball gets the same bytes.
# usage: sbom.sh BUILD_DIR TARBALL VERSION SBOM
set -euo pipefail
build=$(cd "$1" && pwd -P) tarball=$2 version=$3 sbom=$4
die() {
  echo "sbom.sh: $*" >&2
  exit 1
}
[ -n "${SOURCE_DATE_EPOCH:-}" ] || die "SOURCE_DATE_EPOCH is not set"
link=$build/CMakeFiles/nubrix.dir/link.txt
if [ -f "$link" ]; then
  commands=$(cat "$link")
elif [ -f "$build/build.ninja" ]; then
  link="ninja's commands for nubrix in $build"
  commands=$(ninja -C "$build" -t commands nubrix) || die "ninja cannot list $link"
else
  die "$link is missing, and so is $build/build.ninja: the tool's link command is read from CMake's Makefiles or Ninja's"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-sbom.XXXXXX")
trap 'rm -rf "$work"' EXIT
command=$(grep -F ' -o nubrix ' <<<"$commands" | tail -n 1) || die "$link has no command that links nubrix"
(cd "$build" && eval "${command/ -o nubrix / -Wl,--trace -o $work/relinked }") >"$work/trace" 2>&1 ||
  { cat "$work/trace" >&2; die "the link of nubrix, run again with --trace, failed"; }

# archive NAME: the one file NAME (libc.a, libgcc.a) that the link read, its path resolved.
archive() {
  local found
  found=$(cd "$build" && grep -E "(^|/)${1//./\\.}\$" "$work/trace" | xargs -r -n 1 readlink -f | sort -u)
  [ -n "$found" ] || die "the link of nubrix read no $1"
  [ "$(grep -c "" <<<"$found")" = 1 ] || die "the link of nubrix read more than one $1: $(tr '\n' ' ' <<<"$found")"
  echo "$found"
}

# origin FILE: "PACKAGE VERSION ARCHITECTURE SOURCE" of the Debian package that holds FILE.
origin() {
  local file=$1 owner deb sysroot
  if owner=$(dpkg-query -S "$file" 2>/dev/null); then
    owner=${owner%%: *}
    owner=${owner%%, *}
    dpkg-query -W -f '${Package} ${Version} ${Architecture} ${source:Package}\n' "$owner"
    return
  fi
  while IFS= read -r deb; do
    sysroot=$(dirname "$(dirname "$deb")")/sysroot
    [[ $file == "$sysroot"/* ]] || continue
    if dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -qxF "./${file#"$sysroot"/}"; then
      echo "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version) $(dpkg-deb -f "$deb" Architecture)" \
        "$(dpkg-deb -f "$deb" Source | cut -d' ' -f1)"
      return
    fi
  done < <(find "$build" -path '*/debs/*.deb' | LC_ALL=C sort)
  die "no Debian package holds $file: neither dpkg knows it nor a .deb fetched into $build"
}

# component ID NAME LICENCE PACKAGE VERSION ARCH FILE: a package of the document, for what the archive FILE
# brought into the executable.
component() {
  cat <<COMPONENT
    {
      "SPDXID": "SPDXRef-Package-$1",
      "name": "$2",
      "versionInfo": "$5",
      "supplier": "Organization: Debian",
      "downloadLocation": "NOASSERTION",
      "filesAnalyzed": false,
      "licenseConcluded": "NOASSERTION",
      "licenseDeclared": "$3",
      "copyrightText": "NOASSERTION",
      "sourceInfo": "${7##*/} of the Debian package $4 $5 ($6), statically linked",
      "primaryPackagePurpose": "LIBRARY",
      "externalRefs": [
        {
          "referenceCategory": "PACKAGE-MANAGER",
          "referenceType": "purl",
          "referenceLocator": "pkg:deb/debian/$4@${5//:/%3A}?arch=$6"
        }
      ]
    }
COMPONENT
}

# static_link ID: the tool statically links the package ID.
static_link() {
  cat <<LINK
    {
      "spdxElementId": "SPDXRef-Package-nubrix",
      "relationshipType": "STATIC_LINK",
      "relatedSpdxElement": "SPDXRef-Package-$1"
    }
LINK
}

libc=$(archive libc.a)
libgcc=$(archive libgcc.a)
libc_origin=$(origin "$libc")
libgcc_origin=$(origin "$libgcc")
read -r libc_package libc_version libc_arch libc_source <<<"$libc_origin"
read -r libgcc_package libgcc_version libgcc_arch _ <<<"$libgcc_origin"
case ${libc_source:-$libc_package} in
  musl) libc_name=musl libc_licence=MIT ;;
  glibc) libc_name=glibc libc_licence=LGPL-2.1-or-later ;;
  *) die "$libc is of $libc_package, which is neither musl's nor glibc's" ;;
esac

name=${tarball##*/}
sum=$(sha256sum "$tarball" | cut -d' ' -f1)
created=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
{
  cat <<DOCUMENT
{
  "spdxVersion": "SPDX-2.3",
  "dataLicense": "CC0-1.0",
  "SPDXID": "SPDXRef-DOCUMENT",
  "name": "$name",
  "documentNamespace": "https://nubrix.invalid/spdx/$name-$sum",
  "creationInfo": {
    "created": "$created",
    "creators": [
      "Tool: nubrix packaging/sbom.sh $version"
    ]
  },
  "packages": [
    {
      "SPDXID": "SPDXRef-Package-nubrix",
      "name": "nubrix",
      "versionInfo": "$version",
      "packageFileName": "$name",
      "downloadLocation": "NOASSERTION",
      "filesAnalyzed": false,
      "checksums": [
        {
          "algorithm": "SHA256",
          "checksumValue": "$sum"
        }
      ],
      "licenseConcluded": "NOASSERTION",
      "licenseDeclared": "MIT",
      "copyrightText": "NOASSERTION",
      "primaryPackagePurpose": "APPLICATION"
    },
DOCUMENT
  component libc "$libc_name" "$libc_licence" "$libc_package" "$libc_version" "$libc_arch" "$libc" | sed '$s/$/,/'
  component libgcc libgcc "GPL-3.0-or-later WITH GCC-exception-3.1" "$libgcc_package" "$libgcc_version" "$libgcc_arch" \
    "$libgcc"
  cat <<RELATIONSHIPS
  ],
  "relationships": [
    {
      "spdxElementId": "SPDXRef-DOCUMENT",
      "relationshipType": "DESCRIBES",
      "relatedSpdxElement": "SPDXRef-Package-nubrix"
    },
RELATIONSHIPS
  static_link libc | sed '$s/$/,/'
  static_link libgcc
  printf '  ]\n}\n'
} >"$sbom.new"
mv "$sbom.new" "$sbom"
echo "sbom.sh: ${sbom##*/}: $libc_name from $libc_package $libc_version ($libc_arch)," \
  "libgcc from $libgcc_package $libgcc_version ($libgcc_arch)"
