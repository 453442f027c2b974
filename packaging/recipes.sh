#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the distributions' recipes that the release ships beside its artefacts: Arch's PKGBUILD and Alpine's
# APKBUILD (packaging/arch/, packaging/alpine/), each with the source tarball's sum in place of the
# repository's placeholder, so that a maintainer builds from the release's tarball without editing. The sum
# changes with every commit (the tarball is of the commit), which is why the repository cannot hold it.
# usage: recipes.sh SOURCE_DIR VERSION SOURCE_TARBALL OUT_DIR
set -euo pipefail
source=$1 version=$2 tarball=$3 out=$4

die() {
  echo "recipes.sh: $*" >&2
  exit 1
}

# write RECIPE SUMS_VARIABLE SUMS_VALUE: RECIPE written to OUT_DIR with its one SUMS_VARIABLE line replaced.
write() {
  local recipe=$1 variable=$2 value=$3 name got
  name=$(basename "$recipe")
  got=$(sed -n 's/^pkgver=//p' "$recipe")
  [ "$got" = "$version" ] || die "$recipe: pkgver is '$got', not the project's version $version"
  [ "$(grep -c "^$variable=" "$recipe")" = 1 ] || die "$recipe: not exactly one $variable line to write the sum into"
  awk -v variable="$variable" -v value="$value" \
    'index($0, variable "=") == 1 { print variable "=" value; next } { print }' "$recipe" >"$out/$name.new"
  mv "$out/$name.new" "$out/$name"
}

[ -f "$tarball" ] || die "$tarball: no such source tarball"
mkdir -p "$out"
sha256=$(sha256sum <"$tarball" | cut -d' ' -f1)
sha512=$(sha512sum <"$tarball" | cut -d' ' -f1)
write "$source/packaging/arch/PKGBUILD" sha256sums "('$sha256')"
# abuild's form: the sum and the file name, two blanks between, one source a line.
write "$source/packaging/alpine/APKBUILD" sha512sums "\"$sha512  $(basename "$tarball")\""
