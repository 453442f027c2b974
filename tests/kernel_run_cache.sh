#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up one case of the kernel runner's record of what it resolved and fetched (tests/run_in_kernel.sh), in
# a work folder of its own made from SHARED, where a run has resolved the packages for TARGET, then runs
# COMMAND (the runner with WORK as its work folder, under tests/expect_check.sh) and checks what the case leaves.
#   aged            the record is two days old: resolved afresh, a new record written
#   another_lookup  the record answers another lookup (another suite): resolved afresh, a new record written
#   changed_package the busybox package the record names has a byte more: resolved and fetched afresh
#   stale_offline   the record is two days old and the archive cannot be read: the old record is not used
#   another_image   the record names another kernel image than the one it fetched
#   without_busybox the record names the kernel's package, with its SHA-256, as busybox's
#   unpacked_without_image  the kernel's package unpacked holds no kernel image
#   lock_held       another run holds the work folder's lock for HOLD seconds (NUBRIX_CACHE_HOLD) first
# usage: kernel_run_cache.sh CASE TARGET SHARED WORK COMMAND...
set -euo pipefail
case=$1 target=$2 shared=$3 work=$4
shift 4
fail() { echo "FAIL: $*"; exit 1; }
record="$work/resolved-$target"
[[ -s "$shared/resolved-$target" ]] || fail "no record in $shared: the run that resolves the packages did not run"
rm -rf "$work"
mkdir -p "$work"
# The packages are linked, not copied: a case that changes one replaces it.
cp -al "$shared/debs" "$shared/unpacked" "$work/"
sed "s|$shared/debs/|$work/debs/|" "$shared/resolved-$target" >"$record"
touch -r "$shared/resolved-$target" "$record"
case "$case" in
  aged | stale_offline) touch -d '2 days ago' "$record" ;;
  another_lookup) sed -i '1s/ from \([a-z]*\) / from oldstable /' "$record" ;;
  changed_package)
    busybox=$(sed -n '3s/ .*//p' "$record")
    { cat "$busybox"; printf x; } >"$busybox.new"
    mv "$busybox.new" "$busybox"
    ;;
  another_image) sed -i '2s/ linux-image-[^ ]* / linux-image-0.0.0-0-other /' "$record" ;;
  without_busybox) sed -i "3s|.*|$(sed -n 2p "$record")|" "$record" ;;
  unpacked_without_image) find "$work/unpacked" -path '*/boot/vmlinu*' -delete ;;
  lock_held)
    (exec 9>"$work/.fetch.lock" && flock 9 && touch "$work/.held" && sleep "${NUBRIX_CACHE_HOLD:-30}") >/dev/null 2>&1 &
    for _ in $(seq 100); do [[ -e "$work/.held" ]] && break; sleep 0.1; done
    [[ -e "$work/.held" ]] || fail "the lock was not taken"
    ;;
  *) fail "no case $case" ;;
esac
before=$(sed -n '2,3p' "$record")
status=0
"$@" || status=$?
((status == 0)) || exit "$status"
case "$case" in
  aged | another_lookup | changed_package)
    [[ -s "$record" && -z "$(find "$record" -mmin +5)" ]] || fail "no fresh record after resolving again"
    sed -n '2,3p' "$record" | awk '{ print $4 "  " $1 }' | sha256sum --check ||
      fail "the fresh record names packages that fail their SHA-256"
    ;;
  stale_offline) [[ ! -e "$record" ]] || fail "the stale record is still there: $(cat "$record")" ;;
esac
[[ "$case" != changed_package || "$(sed -n '2,3p' "$record")" == "$before" ]] ||
  fail "the packages resolved afresh are others than before"
echo "the record's case $case ends as it must"
