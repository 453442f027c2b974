#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the Debian source package's check (packaging/check_debian_package.sh): each row feeds one of
# its parts a real input changed one way, which must fail it with the reason tests/check_failures.txt gives
# the row (tests/expect_check.sh), and the good_ rows the real input, which must pass. Each is cheap: the
# source package of this tree for lintian, a build log of the lines its checks read, the watch file against
# a release page on loopback, stand-ins for the tools a row must not run whole (sbuild, dpkg-source).
# The whole check, with sbuild, autopkgtest, piuparts and reprotest, is CI's own step. Skipped, with the
# reason, where the program a part runs is missing.
# usage: check_debian_checks.sh ROW SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
row=$1 source=$2 work=$3/$1 version=$4
here=$(cd "$(dirname "$0")" && pwd)
check=$source/packaging/check_debian_package.sh
export NUBRIX_VERSION=$version
rm -rf "$work"
mkdir -p "$work/bin"
expect() { bash "$here/expect_check.sh" fail "row:$row" bash "$check" "$@"; }
good() { bash "$here/expect_check.sh" pass - bash "$check" "$@"; }
needs() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (package $2)"; exit 77; }; }
# stand_in NAME SCRIPT: a program NAME in WORK/bin, running the shell text SCRIPT.
stand_in() { printf '#!/bin/bash\n%s\n' "$2" >"$work/bin/$1" && chmod +x "$work/bin/$1"; }

# debian EDIT...: WORK/debian, the tree's packaging/debian with each EDIT (FILE SED_SCRIPT) applied; a
# script that changes nothing fails the row, not the check.
debian() {
  cp -R "$source/packaging/debian" "$work/debian"
  while [ $# -gt 0 ]; do
    cp "$work/debian/$1" "$work/edited"
    sed -i -e "$2" "$work/debian/$1"
    ! cmp -s "$work/edited" "$work/debian/$1" || { echo "FAIL: $1 has no such line: $2"; exit 1; }
    shift 2
  done
}

# source_package: WORK/out/nubrix_VERSION-N.dsc made from this tree's source tarball, its packaging/debian
# replaced by WORK/debian; prints the .dsc.
source_package() {
  needs dpkg-source dpkg-dev
  mkdir -p "$work/tarball"
  bash "$source/packaging/source.sh" tarball "$source" "$version" "$work/tarball/nubrix-$version.tar.gz"
  tar -xzf "$work/tarball/nubrix-$version.tar.gz" -C "$work/tarball"
  rm -r "$work/tarball/nubrix-$version/packaging/debian"
  cp -R "$work/debian" "$work/tarball/nubrix-$version/packaging/debian"
  tar -C "$work/tarball" -czf "$work/tarball/nubrix-$version.tar.gz" "nubrix-$version"
  bash "$source/packaging/debian/make_source_package.sh" "$work/out" "$work/tarball/nubrix-$version.tar.gz"
}

# build_log SED_SCRIPT: WORK/build.log, the lines of a passing build's log that the checks read, compiled
# with the flags of dpkg-buildflags as the rules ask for them, changed by SED_SCRIPT.
build_log() {
  needs dpkg-buildflags dpkg-dev
  local compile link
  compile="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) $(
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
  link="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS) $(
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
  cat >"$work/build.log" <<EOF
dpkg-buildpackage: info: source package nubrix
dpkg-buildpackage: info: host architecture amd64
 debian/rules binary
/usr/bin/c++ -D_FILE_OFFSET_BITS=64 $compile -o CMakeFiles/nubrix.dir/src/main.cc.o -c /build/nubrix-$version/src/main.cc
/usr/bin/cc $link CMakeFiles/nubrix.dir/src/main.cc.o -o nubrix
network interfaces of the build: lo
100% tests passed, 0 tests failed out of 206
EOF
  cp "$work/build.log" "$work/unchanged.log"
  [ -z "$1" ] || sed -i -e "$1" "$work/build.log"
  [ -z "$1" ] || ! cmp -s "$work/build.log" "$work/unchanged.log" || { echo "FAIL: the log has no such line: $1"; exit 1; }
  needs blhc blhc
}

# page NAME...: WORK/page, a release page of empty files of these names.
page() {
  needs python3 python3
  needs uscan devscripts
  mkdir -p "$work/page"
  for name; do : >"$work/page/$name"; done
}
release_page() {
  page "nubrix-$version.tar.gz" "nubrix-$version-x86_64-linux.tar.gz" "nubrix-$version-riscv64-linux.tar.gz" \
    "nubrix-$version-aarch64-linux.tar.gz" "nubrix-$version-1.src.rpm" SHA256SUMS
}

case $row in
  # lintian, Debian 12's, on the source package of this tree, and with the control file or the overrides
  # changed: silent on whether the build needs root, a tag no override covers any more.
  good_debian_source_package_lintian)
    needs lintian lintian
    debian
    dsc=$(source_package)
    good lintian "this tree's source package" "$dsc"
    ;;
  debian_lintian_on_a_tampered_control)
    needs lintian lintian
    debian control '/^Rules-Requires-Root: no$/d'
    dsc=$(source_package)
    expect lintian "a tampered control" "$dsc"
    ;;
  debian_lintian_tag_not_overridden)
    needs lintian lintian
    debian source/lintian-overrides '/debian-watch-does-not-check-openpgp-signature/d'
    dsc=$(source_package)
    expect lintian "without the watch file's override" "$dsc"
    ;;
  good_debian_overrides)
    good overrides "$source/packaging/debian"
    ;;
  debian_override_without_its_reason)
    debian source/lintian-overrides '/^#/d'
    expect overrides "$work/debian"
    ;;
  # The build log: a passing build's lines, a build that was not verbose (make's own lines instead of the
  # compile line), one whose tests did not run (nocheck), one with the network, a flag missing.
  good_debian_build_log)
    build_log ""
    good build-log "$work/build.log"
    ;;
  debian_build_log_not_verbose)
    build_log 's|^/usr/bin/c++ .*|[ 40%] Building CXX object CMakeFiles/nubrix.dir/src/main.cc.o|'
    expect build-log "$work/build.log"
    ;;
  debian_build_log_without_the_tests)
    build_log '/tests passed/d'
    expect build-log "$work/build.log"
    ;;
  debian_build_log_with_the_network)
    build_log 's/^network interfaces of the build: lo$/& eth0/'
    expect build-log "$work/build.log"
    ;;
  debian_build_log_missing_a_flag)
    build_log 's/ -Werror=format-security//'
    expect build-log "$work/build.log"
    ;;
  # uscan: the watch file finds the release's source tarball among the static tarballs; the generic
  # pattern of a version and an archive's extension takes a static tarball for a newer version.
  good_debian_watch)
    release_page
    good uscan "$source/packaging/debian/watch" "$work/page" "$version"
    ;;
  debian_watch_taking_a_static_tarball)
    release_page
    debian watch 's/^\(https:[^ ]*\) .*/\1 @PACKAGE@@ANY_VERSION@@ARCHIVE_EXT@/'
    expect uscan "$work/debian/watch" "$work/page" "$version"
    ;;
  # The source package made twice, by a dpkg-source that writes the time into the .dsc.
  good_debian_source_package_made_again)
    needs dpkg-source dpkg-dev
    good source-package "$work/made"
    ;;
  debian_source_package_not_reproducible)
    needs dpkg-source dpkg-dev
    stand_in dpkg-source '/usr/bin/dpkg-source "$@" && for dsc in *.dsc; do date +%s%N >>"$dsc"; done'
    PATH="$work/bin:$PATH" expect source-package "$work/made"
    ;;
  # A tool's run that passes and one that fails (a stand-in sbuild), the whole check run by another user
  # than root (an id that says so), and arguments the check does not take.
  good_debian_tool_run)
    cd "$work"
    good run sbuild true
    ;;
  debian_tool_that_fails)
    stand_in sbuild 'echo "E: Error creating chroot session: skipping nubrix"; exit 3'
    cd "$work"
    PATH="$work/bin:$PATH" expect run sbuild sbuild nubrix.dsc
    ;;
  debian_check_not_as_root)
    stand_in id 'echo 65534'
    # With the source tarball named, and without (made from the tree).
    PATH="$work/bin:$PATH" expect all "$work/not-root" "$work/nubrix-$version.tar.gz"
    PATH="$work/bin:$PATH" expect all "$work/not-root"
    ;;
  usage_of_check_debian_package)
    for arguments in "" "all" "all $work/a $work/b $work/c" "unknown $work"; do
      # shellcheck disable=SC2086 # each case is its words
      bash "$here/expect_check.sh" usage "usage: check_debian_package.sh" bash "$check" $arguments
    done
    ;;
  # The chroot tarballs' cache, with a stand-in mmdebstrap that counts its runs: made once, used again, made
  # again when it would be made of other packages (the old one removed) and when a week old.
  good_debian_chroot_cache)
    stand_in mmdebstrap 'if [ "$1" = --version ]; then echo "mmdebstrap 1.3.5"; exit; fi
echo "$*" >>"${0%/bin/mmdebstrap}/runs"; echo tarball >"${@: -2:1}"'
    tarball() { PATH="$work/bin:$PATH" bash "$check" chroot-tarball "$work/chroots" build bookworm buildd "$1" tar; }
    runs() { [ "$(wc -l <"$work/runs" 2>/dev/null || echo 0)" -eq "$1" ] || { echo "FAIL: mmdebstrap ran $(cat "$work/runs" 2>/dev/null | wc -l) times, not $1 ($2)"; exit 1; }; }
    first=$(tarball cmake,zsh)
    [ -f "$first" ] || { echo "FAIL: no tarball made"; exit 1; }
    runs 1 "made"
    [ "$(tarball cmake,zsh)" = "$first" ] || { echo "FAIL: the same packages give another tarball"; exit 1; }
    runs 1 "used again"
    second=$(tarball cmake,zsh,fish)
    [ "$second" != "$first" ] && [ -f "$second" ] && [ ! -e "$first" ] ||
      { echo "FAIL: other packages did not give another tarball in place of the first"; exit 1; }
    runs 2 "other packages"
    touch -d '8 days ago' "$second"
    [ "$(tarball cmake,zsh,fish)" = "$second" ] && [ "$(find "$second" -newermt '1 day ago')" = "$second" ] ||
      { echo "FAIL: a tarball a week old was not made again"; exit 1; }
    runs 3 "a week old"
    echo "the chroot tarballs' cache: made once, used again, made again of other packages and after a week"
    ;;
  *)
    echo "check_debian_checks.sh: no row $row" >&2
    exit 2
    ;;
esac
