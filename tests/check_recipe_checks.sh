#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of packaging/recipes.sh's refusals: each row feeds it a copy of the repository's recipes changed
# one way, or no source tarball, which must fail it with the reason tests/check_failures.txt gives the row
# (tests/expect_check.sh). The Arch package's and the APKBUILD's rows are checks/arch_package.rows and
# checks/alpine_recipe.rows.
# usage: check_recipe_checks.sh ROW SOURCE VERSION WORK OUT   (OUT: the release's folder, with its source
#        tarball)
set -euo pipefail
row=$1 source=$2 version=$3 work=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
expect=(bash "$here/expect_check.sh" fail "row:$row")
export NUBRIX_VERSION=$version
copy=$work/rows/$row
rm -rf "$copy"
mkdir -p "$copy"
tarball=$out/nubrix-$version.tar.gz

# recipes_copy: a source folder holding only the repository's two recipes, for recipes.sh.
recipes_copy() {
  mkdir -p "$copy/source/packaging/arch" "$copy/source/packaging/alpine"
  cp "$source/packaging/arch/PKGBUILD" "$copy/source/packaging/arch/"
  cp "$source/packaging/alpine/APKBUILD" "$copy/source/packaging/alpine/"
}
recipes() { "${expect[@]}" bash "$source/packaging/recipes.sh" "$copy/source" "$version" "${1:-$tarball}" "$copy/out"; }

case $row in
  # The release's writer of the recipes.
  recipes_of_another_version)  # the project's version raised, the PKGBUILD's left behind
    recipes_copy
    sed -i 's/^pkgver=.*/pkgver=0.9.0/' "$copy/source/packaging/arch/PKGBUILD"
    recipes
    ;;
  recipes_without_a_sums_line)
    recipes_copy
    sed -i '/^sha512sums=/d' "$copy/source/packaging/alpine/APKBUILD"
    recipes
    ;;
  recipes_without_the_tarball)
    recipes_copy
    recipes "$copy/nubrix-$version.tar.gz"
    ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
