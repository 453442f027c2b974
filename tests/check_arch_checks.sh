#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the Arch package's check (tests/check_arch_package.sh): each row feeds it a copy of the
# package makepkg built (the arch_package_build test's, in WORK/arch/good), its debug package or makepkg's log,
# changed one way, or a PKGBUILD that cannot build; the check must fail with the reason
# tests/check_failures.txt gives the row (tests/expect_check.sh). A changed package is repacked with bsdtar,
# which pacman installs as it would the original.
# usage: check_arch_checks.sh ROW VERSION WORK OUT   (OUT: the release's folder, with its PKGBUILD and
#        source tarball)
set -euo pipefail
row=$1 version=$2 work=$3 out=$4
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


case $row in
  # Run by anyone but root, the check installs the package as root in a user namespace: here as daemon (1).
  good_arch_package_as_an_unprivileged_user)
    arch_copy
    as_user=()
    if [ "$(id -u)" = 0 ]; then
      as_user=(setpriv --reuid=1 --regid=1 --clear-groups --reset-env)
      chmod -R a+rX "$copy"
      "${as_user[@]}" test -r "$copy/good/$package" -a -r "$here/check_arch_package.sh" ||
        { echo "skipped: user 1 cannot read $copy/good/$package"; exit 77; }
    fi
    "${as_user[@]}" unshare --map-root-user true 2>/dev/null ||
      { echo "skipped: user $("${as_user[@]}" id -u) cannot have a user namespace, where pacman would run as root"; exit 77; }
    bash "$here/expect_check.sh" pass "" "${as_user[@]}" bash "$here/check_arch_package.sh" check "$copy/good" "$version"
    ;;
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
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
