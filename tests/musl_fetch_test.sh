#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures this project for a cross target whose musl-dev the build can fetch, with the network made
# unreachable (apt's proxy a closed port) and every apt-get the fetch runs recorded, one case each:
#   no_option         a fresh tree, no option: configure succeeds, says in one line and nothing else (no CMake
#                     warning) that the tool links against the compiler's glibc, and fetches nothing;
#   glibc_asked_for   a fresh tree with NUBRIX_LIBC=glibc: links glibc, fetches nothing, says nothing of musl;
#   musl_asked_for    a fresh tree asking for musl and its fetch, as the cross presets do: configure stops,
#                     saying that musl was asked for and could not be fetched, rather than link glibc;
#   musl_not_fetched  a fresh tree asking for musl without NUBRIX_FETCH_MUSL: configure stops, naming the
#                     option, and fetches nothing;
#   another_version   a tree holding the sysroot SYSROOT that this build's configure unpacked: configured as
#                     it was, it links that musl without fetching; configured again for another version of
#                     musl-dev, it does not keep that sysroot, and stops naming the version it cannot fetch.
# usage: musl_fetch_test.sh CASE CMAKE SOURCE_DIR TOOLCHAIN_FILE WORK_DIR [SYSROOT]
set -euo pipefail
case=$1 cmake=$2 source=$3 toolchain=$4 work=$5 sysroot=${6:-}
rm -rf "$work" "$work.spy"
mkdir -p "$work" "$work.spy"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# apt-get as the fetcher finds it on PATH, recording each call before it runs the real one.
real_apt_get=$(command -v apt-get)
printf '#!/bin/sh\necho "apt-get $*" >>"%s"\nexec "%s" "$@"\n' "$work.spy/calls" "$real_apt_get" >"$work.spy/apt-get"
chmod 755 "$work.spy/apt-get"
: >"$work.spy/calls"

# run_configure ARG...: configures $work offline; its status is in $status, its output in $work.log.
run_configure() {
  status=0
  PATH="$work.spy:$PATH" http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 "$cmake" -S "$source" \
    -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DNUBRIX_TESTS=OFF "$@" \
    >"$work.log" 2>&1 || status=$?
}
# configure ARG...: run_configure, which must succeed; its line about the C library is in $line.
configure() {
  run_configure "$@"
  [ "$status" -eq 0 ] || fail "configure $* exited with $status without the network: $(tail -n 5 "$work.log")"
  line=$(grep 'nubrix: the tool links against' "$work.log" || true)
  echo "configure $*: $line"
  [ "$(grep -c . <<<"$line")" -eq 1 ] || fail "configure $*: not one line about the C library"
}
nothing_fetched() {
  [ ! -s "$work.spy/calls" ] || fail "$1, yet configure ran apt-get $(grep -c "" "$work.spy/calls") times, first: $(head -n 1 "$work.spy/calls" | cut -c 1-120)"
}
no_sysroot() {
  if compgen -G "$work/musl-*/sysroot/usr/lib/*/rcrt1.o" >/dev/null; then fail "$1"; fi
}

musl=(-DNUBRIX_LIBC=musl -DNUBRIX_STATIC=ON -DNUBRIX_FETCH_MUSL=ON)
# stops_saying PATTERN: the configure stopped with an error matching PATTERN (CMake wraps an error's text:
# the log is read as one line).
stops_saying() {
  [ "$status" -ne 0 ] || fail "configure succeeded: $(grep 'links against' "$work.log")"
  grep -q -E "$1" <<<"$(tr -s ' \n' ' ' <"$work.log")" || fail "configure does not stop saying /$1/: $(tail -n 5 "$work.log")"
}

case "$case" in
  no_option)
    configure
    grep -q -E '^-- nubrix: the tool links against glibc as a dynamic PIE, the C library of [^ ]*gcc$' <<<"$line" ||
      fail "the line is not that of the compiler's glibc, dynamic"
    if grep -q 'CMake Warning' "$work.log"; then fail "configure warned besides: $(grep -A 3 'CMake Warning' "$work.log")"; fi
    nothing_fetched "nothing asked for a fetch"
    no_sysroot "a musl sysroot was unpacked"
    ;;
  glibc_asked_for)
    configure -DNUBRIX_LIBC=glibc
    grep -q -E '^-- nubrix: the tool links against glibc as a [a-z]* PIE( \([^)]*\))?$' <<<"$line" ||
      fail "the line is not that of a glibc build asked for"
    nothing_fetched "glibc was asked for"
    if compgen -G "$work/musl-*" >/dev/null; then fail "glibc was asked for, yet configure made $(echo "$work"/musl-*)"; fi
    ;;
  musl_asked_for)
    run_configure "${musl[@]}"
    stops_saying 'nubrix: NUBRIX_LIBC=musl, but musl cannot be used: musl-dev [^ ]* could not be fetched'
    no_sysroot "a musl sysroot was unpacked"
    ;;
  musl_not_fetched)
    run_configure -DNUBRIX_LIBC=musl -DNUBRIX_STATIC=ON
    stops_saying 'nubrix: NUBRIX_LIBC=musl, but musl cannot be used: musl-dev:[a-z0-9]* is fetched into the build tree only where NUBRIX_FETCH_MUSL=ON asks'
    nothing_fetched "no fetch was asked for"
    ;;
  another_version)
    [ -e "$sysroot/usr/include" ] || { echo "FAIL: no unpacked musl-dev at $sysroot"; exit 1; }
    mkdir "$work/$(basename "$(dirname "$sysroot")")"
    cp -a "$sysroot" "$work/$(basename "$(dirname "$sysroot")")/"
    configure "${musl[@]}"
    grep -q -E "nubrix: the tool links against musl as a static PIE, from Debian's musl-dev$" <<<"$line" ||
      fail "configured as before, the tree does not link the musl it holds"
    nothing_fetched "the tree holds the musl-dev it was configured for"
    run_configure "${musl[@]}" -DNUBRIX_MUSL_VERSION=0.0-0
    stops_saying 'nubrix: NUBRIX_LIBC=musl, but musl cannot be used: musl-dev 0\.0-0:[a-z0-9]* could not be fetched'
    no_sysroot "configured for musl-dev 0.0-0, the tree kept the sysroot of another version"
    ;;
  *)
    echo "FAIL: no case $case"
    exit 1
    ;;
esac
[ "$failed" -eq 0 ] && echo "$case: as it should be"
rm -rf "$work" "$work.log" "$work.spy"
exit "$failed"
