#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The chroot tarballs' cache of the Debian source package's check (checks/debian_package.py, whose other rows
# are beside it in checks/debian_package.rows), with a stand-in mmdebstrap that counts its runs: made once,
# used again, made again when it would be made of other packages (the old one removed) and when a week old.
# A sequence of runs of the check on one folder, which a row of one run cannot be.
# usage: check_debian_checks.sh ROW SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
row=$1 source=$2 work=$3/$1
check=$source/checks/debian_package.py
rm -rf "$work"
mkdir -p "$work/bin"
command -v python3 >/dev/null || { echo "skipped: python3 is not installed (package python3)"; exit 77; }
# stand_in NAME SCRIPT: a program NAME in WORK/bin, running the shell text SCRIPT.
stand_in() { printf '#!/bin/bash\n%s\n' "$2" >"$work/bin/$1" && chmod +x "$work/bin/$1"; }

stand_in mmdebstrap 'if [ "$1" = --version ]; then echo "mmdebstrap 1.3.5"; exit; fi
echo "$*" >>"${0%/bin/mmdebstrap}/runs"; echo tarball >"${@: -2:1}"'
# tarball PACKAGES [PROGRAM...]: the check's tarball of PACKAGES, the check run by PROGRAM (faketime) if given.
tarball() { PATH="$work/bin:$PATH" "${@:2}" python3 "$check" chroot-tarball "$work/chroots" build bookworm buildd "$1" tar; }
runs() { [ "$(wc -l <"$work/runs" 2>/dev/null || echo 0)" -eq "$1" ] || { echo "FAIL: mmdebstrap ran $(cat "$work/runs" 2>/dev/null | wc -l) times, not $1 ($2)"; exit 1; }; }

case $row in
  good_debian_chroot_cache)
    first=$(tarball cmake,zsh)
    [[ $first == "$work/chroots/build-"*.tar && -f $first ]] || { echo "FAIL: no tarball made in the folder given: $first"; exit 1; }
    [ -f "$work/chroots/mmdebstrap-build.log" ] || { echo "FAIL: mmdebstrap's log is not in the folder given"; exit 1; }
    runs 1 "made"
    [ "$(tarball cmake,zsh)" = "$first" ] || { echo "FAIL: the same packages give another tarball"; exit 1; }
    runs 1 "used again"
    second=$(tarball cmake,zsh,fish)
    [ "$second" != "$first" ] && [ -f "$second" ] && [ ! -e "$first" ] ||
      { echo "FAIL: other packages did not give another tarball in place of the first"; exit 1; }
    runs 2 "other packages"
    # A minute short of a week old, it is used again; a minute past, made again.
    touch -d "@$(($(date +%s) - 7 * 86400 + 60))" "$second"
    [ "$(tarball cmake,zsh,fish)" = "$second" ] || { echo "FAIL: the same packages give another tarball"; exit 1; }
    runs 2 "not yet a week old"
    touch -d "@$(($(date +%s) - 7 * 86400 - 60))" "$second"
    [ "$(tarball cmake,zsh,fish)" = "$second" ] && [ "$(find "$second" -newermt '1 day ago')" = "$second" ] ||
      { echo "FAIL: a tarball a week old was not made again"; exit 1; }
    runs 3 "a week old"
    echo "the chroot tarballs' cache: made once, used again, made again of other packages and after a week"
    ;;
  good_debian_chroot_cache_exactly_a_week_old)
    command -v faketime >/dev/null || { echo "skipped: faketime is not installed (package faketime)"; exit 77; }
    first=$(tarball cmake,zsh)
    runs 1 "made"
    # The clock stopped at a second, a tarball of that second a week before is a week old: made again.
    now=$(date +%s)
    touch -d "@$((now - 7 * 86400))" "$first"
    [ "$(tarball cmake,zsh env TZ=UTC faketime -f "$(date -u -d "@$now" '+%Y-%m-%d %H:%M:%S')")" = "$first" ] ||
      { echo "FAIL: the same packages give another tarball"; exit 1; }
    runs 2 "a week old to the second"
    echo "the chroot tarballs' cache: a tarball exactly a week old made again"
    ;;
  *)
    echo "check_debian_checks.sh: no row $row" >&2
    exit 2
    ;;
esac
