#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/own_namespace.sh where the namespaces cannot be had, each of which it must name with unshare's own
# words: in a chroot (its root a plain folder, with the machine's /usr and /dev bound read-only, and a /proc:
# the devices are the machine's, and nothing in them is replaced), where /
# is no mount point and the kernel gives no user namespace; where unshare is not installed; and asked for a
# namespace it does not know. The chroot needs root and a mount namespace: skipped without them.
# usage: own_namespace_test.sh OWN_NAMESPACE_SH WORK_DIR
set -euo pipefail
script=$(realpath "$1") work=$2
failed=0
# expect WHAT STATUS OUTPUT COMMAND...: COMMAND exits with STATUS, printing OUTPUT (both streams).
expect() {
  local what=$1 status=$2 output=$3 got=0 said
  shift 3
  said=$("$@" 2>&1) || got=$?
  if [ "$got" != "$status" ] || [ "$said" != "$output" ]; then
    printf 'FAIL: %s: status %s, not %s, printing:\n%s\n' "$what" "$got" "$status" "$said"
    failed=1
  else
    echo "$what: status $status, and: ${output:-nothing}"
  fi
}
expect "without unshare" 1 "unshare is not installed (package util-linux)" env PATH=/nonexistent "$BASH" "$script" mount
expect "of an unknown namespace" 2 "usage: own_namespace.sh mount | user [COMMAND...]" bash "$script" net
[ "$(id -u)" = 0 ] || { echo "skipped: making a chroot needs root"; exit 77; }
why=$(bash "$script" mount) || { echo "skipped: the chroot's mounts need a mount namespace of their own: $why"; exit 77; }
rm -rf "$work"
mkdir -p "$work/root/usr" "$work/root/dev" "$work/root/proc" "$work/root/tmp"
for dir in bin lib lib32 lib64 sbin; do ln -s "usr/$dir" "$work/root/$dir"; done
cp "$script" "$work/root/tmp/own_namespace.sh"
in_chroot() {
  unshare --mount --propagation private bash -c 'root=$1; shift
    mount --bind /usr "$root/usr" && mount -o remount,bind,ro "$root/usr" && mount -t proc proc "$root/proc" &&
      mount --rbind /dev "$root/dev" && mount -o remount,bind,ro "$root/dev" &&
      exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/usr/sbin "$@"' bash "$work/root" "$@"
}
expect "in a chroot, a mount namespace" 1 "unshare cannot make the mounts private from /: / is not a mount point (this is a chroot): unshare --mount --propagation private true says 'unshare: cannot change root filesystem propagation: Invalid argument'" \
  in_chroot bash /tmp/own_namespace.sh mount
expect "in a chroot, a user namespace" 1 "no user namespace (this is a chroot: / is not a mount point, and the kernel refuses them): unshare --map-root-user true says 'unshare: unshare failed: Operation not permitted'" \
  in_chroot bash /tmp/own_namespace.sh user
exit "$failed"
