#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Arch Linux's package of nubrix, built as Arch builds it and judged as installed:
#   build PKGBUILD TARBALL WORK   makepkg builds PKGBUILD (the release's, with the tarball's sum) from TARBALL,
#                                 with Arch's flags (tests/arch_makepkg.conf) and check(), as an unprivileged
#                                 user (user 1, daemon, when run as root: makepkg refuses root); the package,
#                                 its debug package and makepkg's log go to WORK/good
#   check DIR VERSION             judges DIR's nubrix-VERSION-1-x86_64.pkg.tar.zst, its -debug package and
#                                 makepkg.log: configure chose glibc, dynamic; check() ran the suite and every
#                                 test passed; pacman installs
#                                 the package into a test root (--root, --dbpath); its files are exactly at
#                                 Arch's paths; the installed tool counts; every unit was compiled with Arch's
#                                 CFLAGS (the debug information's producer lines) and none with CMake's
#                                 Release optimisation; the executable was linked with Arch's LDFLAGS (RELR)
# Skipped (77) with the reason where makepkg, pacman, bsdtar or a way to run as another user is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}
findings=0
fail() {
  echo "FAIL: $*"
  findings=$((findings + 1))
}
need() { # PROGRAM PACKAGE
  command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (package $2)"; exit 77; }
}

# Where Arch's package puts each file: its licence under /usr/share/licenses/nubrix, the completions where
# bash-completion, zsh and fish look on Arch, no Debian copyright file or changelog.
arch_paths() {
  printf '%s\n' usr/bin/nubrix usr/share/bash-completion/completions/nubrix usr/share/doc/nubrix/README.md \
    usr/share/fish/vendor_completions.d/nubrix.fish usr/share/licenses/nubrix/LICENSE \
    usr/share/man/man1/nubrix.1.gz usr/share/zsh/site-functions/_nubrix
}
# Options of Arch's CFLAGS and CXXFLAGS that GCC records in each unit's DW_AT_producer, and that neither
# Debian's GCC nor the project's own flags give by themselves (GCC records its default -march=x86-64
# -mtune=generic too, so those tell nothing).
arch_compile_options=(-O2 -fno-plt -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer)

case $mode in
  build)
    pkgbuild=$2 tarball=$3 work=$4
    need makepkg makepkg
    need bsdtar libarchive-tools
    need fakeroot fakeroot
    run_as=()
    if [ "$(id -u)" = 0 ]; then
      need setpriv util-linux
      run_as=(setpriv --reuid=1 --regid=1 --clear-groups --reset-env)
    fi
    # A folder of the builder's own, where every user can reach it: the build tree may lie under one closed to
    # others.
    build=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-makepkg.XXXXXX")
    trap 'rm -rf "$build"' EXIT
    chmod 0755 "$build"
    cp "$pkgbuild" "$build/PKGBUILD"
    cp "$tarball" "$here/arch_makepkg.conf" "$build/"
    [ "$(id -u)" != 0 ] || chown -R 1:1 "$build"
    jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
    echo "makepkg as user $("${run_as[@]}" id -u), $jobs jobs, in $build"
    status=0
    (cd "$build" && "${run_as[@]}" env "HOME=$build" PATH=/usr/local/bin:/usr/bin:/bin "MAKEFLAGS=-j$jobs" \
      "CTEST_PARALLEL_LEVEL=$jobs" makepkg --config "$build/arch_makepkg.conf" --nodeps --noconfirm \
      >"$build/makepkg.log" 2>&1) || status=$?
    rm -rf "$work/good"
    mkdir -p "$work/good"
    cp "$build/makepkg.log" "$work/good/"
    cp "$build"/*.pkg.tar.zst "$work/good/" 2>/dev/null || true
    if [ "$status" != 0 ]; then
      tail -n 60 "$work/good/makepkg.log"
      fail "makepkg failed (status $status) to build $pkgbuild; its log is $work/good/makepkg.log"
    else
      grep -E '^==> |tests passed' "$work/good/makepkg.log"
      ls -l "$work/good"
    fi
    ;;
  check)
    dir=$2 version=$3
    need pacman pacman-package-manager
    need bsdtar libarchive-tools
    package=$dir/nubrix-$version-1-x86_64.pkg.tar.zst
    debug=$dir/nubrix-debug-$version-1-x86_64.pkg.tar.zst
    log=$dir/makepkg.log
    work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-arch-check.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    # pacman installs only as root: anyone else is root in a user namespace of their own.
    as_root=()
    if [ "$(id -u)" != 0 ]; then
      unshare --map-root-user true 2>/dev/null || { echo "skipped: pacman needs root, or a user namespace to be root in"; exit 77; }
      as_root=(unshare --map-root-user)
    fi

    # The configure's one line on what it chose: Arch's glibc, dynamic, by default (no option in the PKGBUILD).
    grep -q '^-- nubrix: the tool links against glibc as a dynamic PIE' "$log" ||
      fail "the build did not choose the system's glibc, dynamic: $(grep 'the tool links against' "$log" || echo 'no such line')"
    grep -qx '==> Starting check()...' "$log" || fail "the makepkg log shows no check() run: $log"
    grep -qE '^100% tests passed, 0 tests failed out of [0-9]+$' "$log" ||
      fail "check() did not pass every test of the suite: $(grep -E 'tests passed' "$log" || echo 'no CTest summary')"

    root=$work/root
    mkdir -p "$root/var/lib/pacman"
    printf '[options]\nArchitecture = x86_64\n' >"$work/pacman.conf"
    # The test root holds no glibc package to satisfy the dependency: --nodeps twice leaves it unchecked.
    if "${as_root[@]}" pacman -U --root "$root" --dbpath "$root/var/lib/pacman" --config "$work/pacman.conf" \
      --noconfirm --nodeps --nodeps --noscriptlet "$package" >"$work/pacman.log" 2>&1; then
      # The files in the root, not pacman's list of them (which it takes from the package's .MTREE).
      listed=$(cd "$root" && find . -path ./var/lib/pacman -prune -o ! -type d -printf '%P\n' | LC_ALL=C sort)
      [ "$listed" = "$(arch_paths)" ] ||
        fail "the package's files are not at Arch's paths: $(diff <(arch_paths) <(echo "$listed") | grep '^[<>]' | tr '\n' ' ')"
      printf 'one\ntwo\nthree\n' >"$work/three-lines"
      got="$("$root/usr/bin/nubrix" -l "$work/three-lines" 2>&1) / $("$root/usr/bin/nubrix" -c "$work/three-lines" 2>&1)" || true
      [ "$got" = "3 / 14" ] || fail "the installed nubrix counts '$got' for a file of 3 lines and 14 bytes, not '3 / 14'"
      readelf -d "$root/usr/bin/nubrix" 2>/dev/null | grep -q '(RELR)' ||
        fail "the installed nubrix was linked without Arch's LDFLAGS: it has no RELR relocations (-z pack-relative-relocs)"
    else
      cat "$work/pacman.log"
      fail "pacman could not install $package into a test root"
    fi

    mkdir -p "$work/debug"
    bsdtar -xf "$debug" -C "$work/debug" usr/lib/debug/usr/bin/nubrix.debug 2>"$work/bsdtar.log" ||
      { cat "$work/bsdtar.log"; fail "$debug holds no usr/lib/debug/usr/bin/nubrix.debug"; }
    producers=$(readelf --debug-dump=info "$work/debug/usr/lib/debug/usr/bin/nubrix.debug" 2>/dev/null |
      sed -n 's/.*DW_AT_producer *:.*: \(GNU .*\)$/\1/p' | sort -u)
    [ -n "$producers" ] || fail "the debug package names no compiler options (no DW_AT_producer)"
    while read -r producer; do
      [ -n "$producer" ] || continue
      for option in "${arch_compile_options[@]}"; do
        [[ " $producer " == *" $option "* ]] || fail "a unit was compiled without Arch's flag $option: $producer"
      done
      [[ " $producer " != *" -O3 "* ]] || fail "a unit was compiled with CMake's Release optimisation (-O3): $producer"
    done <<<"$producers"
    [ "$findings" != 0 ] || echo "Arch package: check() passed the suite; installed by pacman at Arch's paths," \
      "it counts; compiled with Arch's flags ($(grep -c . <<<"$producers") producer lines), linked with its LDFLAGS"
    ;;
  *)
    echo "usage: check_arch_package.sh build PKGBUILD TARBALL WORK, or check_arch_package.sh check DIR VERSION" >&2
    exit 2
    ;;
esac
if ((findings > 0)); then
  echo "$mode: $findings findings"
  exit 1
fi
