#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the distribution recipes' checks (tests/check_arch_package.sh, tests/check_alpine_recipe.sh)
# and of packaging/recipes.sh's refusals: each row feeds its check a copy of the release's recipes, source
# tarball or Arch package changed one way, which must fail it with the reason tests/check_failures.txt gives
# the row (tests/expect_check.sh). The Arch rows change the package makepkg built (the arch_package_build
# test's, in WORK/arch/good): repacked with bsdtar, which pacman installs as it would the original.
# usage: check_recipe_checks.sh ROW SOURCE VERSION WORK OUT   (OUT: the release's folder, with its PKGBUILD,
#        APKBUILD and source tarball)
set -euo pipefail
row=$1 source=$2 version=$3 work=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
expect=(bash "$here/expect_check.sh" fail "row:$row")
export NUBRIX_VERSION=$version
copy=$work/rows/$row
rm -rf "$copy"
mkdir -p "$copy"
tarball=$out/nubrix-$version.tar.gz
package=nubrix-$version-1-x86_64.pkg.tar.zst
debug=nubrix-debug-$version-1-x86_64.pkg.tar.zst

# arch_copy: the good Arch package, its debug package and log, copied to $copy/good.
arch_copy() {
  [ -f "$work/arch/good/$package" ] || { echo "skipped: no Arch package was built in $work/arch/good (see arch_package_build)"; exit 77; }
  cp -a "$work/arch/good" "$copy/good"
}
# repack PACKAGE COMMAND...: PACKAGE unpacked in $copy/tree, COMMAND run there, packed again in its place.
repack() {
  local file=$copy/good/$1
  shift
  rm -rf "$copy/tree"
  mkdir "$copy/tree"
  bsdtar -xpf "$file" -C "$copy/tree"
  (cd "$copy/tree" && "$@")
  # .MTREE listed again as makepkg lists it: pacman takes the package's file list from it.
  (cd "$copy/tree" && rm .MTREE && LANG=C bsdtar -czf .MTREE --format=mtree \
    --options='!all,use-set,type,uid,gid,mode,time,size,md5,sha256,link' .PKGINFO .BUILDINFO usr &&
    bsdtar --zstd -cf "$file" .PKGINFO .BUILDINFO .MTREE usr)
}
# debug_of_a_program FLAGS...: the debug package holding, as nubrix.debug, a small program built with FLAGS.
debug_of_a_program() {
  printf 'int main(void) { return 0; }\n' >"$copy/main.c"
  cc "$@" "$copy/main.c" -o "$copy/program"
  repack "$debug" cp "$copy/program" usr/lib/debug/usr/bin/nubrix.debug
}
arch_check() { "${expect[@]}" bash "$here/check_arch_package.sh" check "$copy/good" "$version"; }
arch_flags=(-march=x86-64 -mtune=generic -O2 -pipe -fno-plt -fstack-clash-protection -fcf-protection
  -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer -g)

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
  # Arch: the build.
  arch_build_whose_makepkg_fails)  # a PKGBUILD whose build() fails at once
    sed 's/^build() {$/build() {\n  false/' "$out/PKGBUILD" >"$copy/PKGBUILD"
    "${expect[@]}" bash "$here/check_arch_package.sh" build "$copy/PKGBUILD" "$tarball" "$copy"
    ;;
  # Arch: the log of the build.
  arch_package_configured_static)  # -DNUBRIX_LIBC=glibc -DNUBRIX_STATIC=ON in the PKGBUILD
    arch_copy
    sed -i 's/^-- nubrix: the tool links against glibc as a dynamic PIE/-- nubrix: the tool links against glibc as a static PIE/' \
      "$copy/good/makepkg.log"
    arch_check
    ;;
  arch_package_without_its_check_run)  # makepkg --nocheck, or a PKGBUILD without check()
    arch_copy
    sed -i '/^==> Starting check()/d' "$copy/good/makepkg.log"
    arch_check
    ;;
  arch_package_whose_suite_failed)
    arch_copy
    sed -i 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/98% tests passed, 4 tests failed out of \1/' \
      "$copy/good/makepkg.log"
    arch_check
    ;;
  # Arch: the package.
  arch_package_that_pacman_cannot_install)  # cut short
    arch_copy
    truncate -s 4096 "$copy/good/$package"
    arch_check
    ;;
  arch_package_with_the_licence_among_the_docs)  # install -Dm644 LICENSE -t usr/share/doc/nubrix
    arch_copy
    repack "$package" sh -c 'mv usr/share/licenses/nubrix/LICENSE usr/share/doc/nubrix/ && rm -r usr/share/licenses'
    arch_check
    ;;
  arch_package_whose_executable_counts_nothing | arch_package_whose_executable_lacks_archs_ldflags)
    arch_copy  # Debian's true: it prints nothing, and Debian links without -z pack-relative-relocs
    repack "$package" cp "$(type -P true)" usr/bin/nubrix
    arch_check
    ;;
  # Arch: the debug package, which records how each unit was compiled.
  arch_debug_package_without_the_executables_file)
    arch_copy
    repack "$debug" rm usr/lib/debug/usr/bin/nubrix.debug
    arch_check
    ;;
  arch_debug_package_without_debug_information)
    arch_copy
    repack "$debug" objcopy --strip-debug usr/lib/debug/usr/bin/nubrix.debug
    arch_check
    ;;
  arch_package_compiled_without_archs_flags)  # Debian's flags, not Arch's
    arch_copy
    debug_of_a_program -g -O2 -fstack-protector-strong
    arch_check
    ;;
  arch_package_compiled_at_cmakes_release_optimisation)  # CMAKE_BUILD_TYPE=Release appends -O3
    arch_copy
    debug_of_a_program "${arch_flags[@]}" -O3
    arch_check
    ;;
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
