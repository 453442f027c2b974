#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether the tests that need a namespace of their own can have one here, and if not, why not, in the words
# of the kernel's refusal: a test that cannot have one is skipped, and its reason must be the true one. In a
# chroot (no user namespaces for a chrooted process, and / no mount point, so that unshare cannot make the
# mounts private from / down) a hint to install util-linux would send its reader after a package that is
# already there.
#   own_namespace.sh mount               a private mount namespace, as root
#   own_namespace.sh user [COMMAND...]   a user namespace with root mapped, for COMMAND (setpriv ..., say)
# Exits 0 where it can be had; otherwise prints why not on one line and exits 1.
set -uo pipefail
kind=${1:-}
shift || true
case $kind in
  mount) try=(unshare --mount --propagation private true) ;;
  user) try=("$@" unshare --map-root-user true) ;;
  *) echo "usage: own_namespace.sh mount | user [COMMAND...]" >&2; exit 2 ;;
esac
command -v unshare >/dev/null || { echo "unshare is not installed (package util-linux)"; exit 1; }
said=$("${try[@]}" 2>&1) && exit 0
said=$(tr '\n' ' ' <<<"$said" | sed 's/ *$//')
# Where no mount has / for its mount point, the root is a folder of some file system: this is a chroot,
# and the kernel gives a chrooted process no user namespace.
chroot=
awk '$5 == "/" { found = 1 } END { exit !found }' /proc/self/mountinfo 2>/dev/null || chroot=1
case $kind:$said in
  mount:*"root filesystem propagation"*)
    reason="unshare cannot make the mounts private${chroot:+ from /: / is not a mount point (this is a chroot)}" ;;
  user:*) reason="no user namespace${chroot:+ (this is a chroot: / is not a mount point, and the kernel refuses them)}" ;;
  *) reason="no mount namespace" ;;
esac
echo "$reason: ${try[*]} says '$said'"
exit 1
