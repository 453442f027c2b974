#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the APKBUILD's check (tests/check_alpine_recipe.sh) and of packaging/recipes.sh's refusals:
# each row feeds its check a copy of the release's APKBUILD or source tarball, or of the repository's recipes,
# changed one way, which must fail it with the reason tests/check_failures.txt gives the row
# (tests/expect_check.sh). The Arch package's rows are checks/arch_package.rows.
# usage: check_recipe_checks.sh ROW SOURCE VERSION WORK OUT   (OUT: the release's folder, with its APKBUILD and
#        source tarball)
set -euo pipefail
row=$1 source=$2 version=$3 work=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
expect=(bash "$here/expect_check.sh" fail "row:$row")
export NUBRIX_VERSION=$version
copy=$work/rows/$row
rm -rf "$copy"
mkdir -p "$copy"
tarball=$out/nubrix-$version.tar.gz

# alpine_copy: the release's APKBUILD, copied to $copy/APKBUILD for a row to change.
alpine_copy() { cp "$out/APKBUILD" "$copy/APKBUILD"; }
alpine_check() {
  "${expect[@]}" bash "$here/check_alpine_recipe.sh" "$copy/APKBUILD" "${1:-$tarball}" "$version" "$copy/work"
}
# recipes_copy: a source folder holding only the repository's two recipes, for recipes.sh.
recipes_copy() {
  mkdir -p "$copy/source/packaging/arch" "$copy/source/packaging/alpine"
  cp "$source/packaging/arch/PKGBUILD" "$copy/source/packaging/arch/"
  cp "$source/packaging/alpine/APKBUILD" "$copy/source/packaging/alpine/"
}
recipes() { "${expect[@]}" bash "$source/packaging/recipes.sh" "$copy/source" "$version" "${1:-$tarball}" "$copy/out"; }

case $row in
  # Alpine: the recipe as the shells read it.
  alpine_recipe_that_does_not_parse)
    alpine_copy
    sed -i 's/^check() {$/check() (/' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_that_fails_when_sourced)  # a command at the top that fails under set -e
    alpine_copy
    sed -i 's/^pkgrel=0$/pkgrel=$(false)/' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_without_the_fish_subpackage)
    alpine_copy
    sed -i 's/ \$pkgname-fish-completion"$/"/' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_of_another_sum)  # one digit of the sum changed
    alpine_copy
    sed -i 's/^sha512sums="\(.\)/sha512sums="X/' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_without_cmake)
    alpine_copy
    sed -i 's/^makedepends=.*/makedepends="gtest-dev"/' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_of_a_long_pkgdesc)  # abuild refuses one of more than 128 characters
    alpine_copy
    sed -i "s/^pkgdesc=.*/pkgdesc=\"$(printf 'x%.0s' {1..129})\"/" "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_without_a_url)
    alpine_copy
    sed -i 's/^url=.*/url=""/' "$copy/APKBUILD"
    alpine_check
    ;;
  # Alpine: what package() installs, and where abuild's splits take it.
  alpine_recipe_whose_package_fails)  # a file it installs is missing
    alpine_copy
    sed -i 's/install -Dm644 README.md/install -Dm644 README/' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_with_an_option_busybox_lacks)  # GNU rm's, which Alpine's BusyBox rm refuses and dash's PATH has
    alpine_copy
    sed -i 's|^\trm -r "$pkgdir"|\trm -r --one-file-system "$pkgdir"|' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_with_zsh_completion_in_vendor_completions)  # Debian's folder, which default_zshcomp leaves
    alpine_copy
    sed -i 's|^\t# The installed docs|\tmv "$pkgdir"/usr/share/zsh/site-functions "$pkgdir"/usr/share/zsh/vendor-completions\n&|' \
      "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_with_fish_completion_in_completions)  # fish's own folder, which default_fishcomp moves too
    alpine_copy
    sed -i 's|^\t# The installed docs|\tmv "$pkgdir"/usr/share/fish/vendor_completions.d "$pkgdir"/usr/share/fish/completions\n&|' \
      "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_with_the_licence_outside_the_docs)  # no split moves /usr/share/nubrix
    alpine_copy
    sed -i 's|-t "$pkgdir"/usr/share/licenses/$pkgname|-t "$pkgdir"/usr/share/$pkgname|' "$copy/APKBUILD"
    alpine_check
    ;;
  alpine_recipe_of_a_tarball_that_does_not_build)
    alpine_copy
    mkdir "$copy/unpacked"
    tar -xzf "$tarball" -C "$copy/unpacked"
    echo 'message(FATAL_ERROR "no build")' >>"$copy/unpacked/nubrix-$version/CMakeLists.txt"
    tar -czf "$copy/nubrix-$version.tar.gz" -C "$copy/unpacked" "nubrix-$version"
    # Its sum written in, as recipes.sh would: the recipe is right, the tarball does not build.
    sed -i "s/^sha512sums=.*/sha512sums=\"$(sha512sum <"$copy/nubrix-$version.tar.gz" | cut -d' ' -f1)  nubrix-$version.tar.gz\"/" \
      "$copy/APKBUILD"
    alpine_check "$copy/nubrix-$version.tar.gz"
    ;;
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
