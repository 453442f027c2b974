#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Follows the README on a minimal Debian 12 system, as a newcomer would: makes one with mmdebstrap
# (--variant=apt) with the sources a Debian 12 system has (the mirror's bookworm and bookworm-updates, and
# the security archive), runs the README's apt-get lines in it (the update, then the install), clones HEAD
# with the git that they installed there, then runs the README's two set-up commands, timing each. Each runs
# with the system as the root of a mount namespace of its own (pivot_root), as a booted system's is, not
# in a chroot, where the kernel refuses user namespaces. Fails if the README has no update before its install, if a command
# fails, or if any test is skipped or does not run; prints the number of tests. The system's /dev is the
# machine's, bound read-only: the tests may write to its devices, but replace no node.
# Needs root (a minimal system has no sudo), mmdebstrap and a Debian mirror, by default the first that the
# machine's apt sources name; not part of CI, which runs on a prepared machine.
# usage (as root): bash tools/try_on_fresh_debian.sh [MIRROR]
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
mirror=${1:-$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)}
mirror=${mirror:-$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\).*/\2/p' /etc/apt/sources.list 2>/dev/null | head -1)}
[ -n "$mirror" ] || { echo "the machine's apt sources name no mirror: give one"; exit 1; }
security=$(sed -n 's/^URIs: *\([^ ]*-security\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
security=${security:-http://deb.debian.org/debian-security}
root=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-bookworm.XXXXXX")
cleanup() {
  umount -l "$root/mnt" 2>/dev/null || true
  umount -l "$root/dev" 2>/dev/null || true
  umount -l "$root/proc" 2>/dev/null || true
  umount -l "$root" 2>/dev/null || true
  # Never into a mount that is still there: /dev is the machine's.
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

# The Set-up section's apt-get lines, each continued line (ending in a backslash) joined to the next.
apt_lines=$(sed -n '/^## Set-up/,/^## /p' README.md | sed -e ':a' -e '/\\$/{N;s/\\\n *//;ba' -e '}' |
  grep -E '^apt-get (update$|install )')
# The section's two commands, each with its comment cut off.
setup=$(sed -n '/^## Set-up/,/^## /p' README.md | sed -n 's/^\(cmake --workflow --preset [a-z]*\)\(.*\)#.*$/\1\2/p' |
  sed 's/ *$//')
[ "$(head -1 <<<"$apt_lines")" = "apt-get update" ] && [ "$(grep -c '^apt-get install ' <<<"$apt_lines")" = 1 ] &&
  [ "$(grep -c "" <<<"$setup")" -eq 2 ] || { echo "cannot find the README's set-up lines (apt-get update, then one install)"; exit 1; }

mmdebstrap --quiet --variant=apt bookworm "$root" "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb $security bookworm-security main"
# Its / a mount point, as a system's is: a test's mount namespace makes its mounts private from / down.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"  # with /dev/pts, whose pseudo-terminals the tests open
mount -o remount,bind,ro "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
in_root() {  # COMMAND, run as root of the new system with an empty environment
  unshare --mount --fork -- bash -c 'set -e
    mount --make-rprivate /
    cd "$1"
    mkdir -p .old-root
    pivot_root . .old-root
    /.old-root/usr/bin/umount -l /.old-root
    rmdir /.old-root
    exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TMPDIR=/tmp bash -c "$2"' in_root "$root" "$1"
}
while IFS= read -r line; do
  in_root "DEBIAN_FRONTEND=noninteractive ${line/apt-get /apt-get -y -q } >/dev/null" || { echo "FAIL: $line"; exit 1; }
  echo "ran: $line"
done <<<"$apt_lines"
# The newcomer's clone of HEAD, with the root's own git (the README's line installs it). The repository
# (the one a worktree shares) is lent read-only for the clone alone.
mount --bind "$(realpath "$(git rev-parse --git-common-dir)")" "$root/mnt"
mount -o remount,bind,ro "$root/mnt"
in_root "git clone -q /mnt /nubrix && git -C /nubrix checkout -q $(git rev-parse HEAD)" ||
  { echo "FAIL: git clone in the fresh system"; exit 1; }
umount "$root/mnt"
echo "ran: git clone"
while IFS= read -r command; do
  echo "== $command"
  start=$(date +%s%N)
  in_root "cd /nubrix && $command" >"$root/log" 2>&1 || { tail -40 "$root/log"; echo "FAIL: $command"; exit 1; }
  grep -E 'tests passed|Skipped|did not run' "$root/log" || tail -2 "$root/log"
  if grep -qE '\*\*\*Skipped|did not run' "$root/log"; then
    sed -n '/did not run/,$p' "$root/log"
    grep -hE '^skipped|needs:' "$root"/nubrix/build/*/Testing/Temporary/LastTest.log || true
    echo "FAIL: a test was skipped or did not run on the README's set-up"
    exit 1
  fi
  grep -o 'nubrix: the tool links against .*' "$root/log" || true
  elapsed=$((($(date +%s%N) - start) / 1000000))
  printf 'wall time: %d.%03d s\n' $((elapsed / 1000)) $((elapsed % 1000))
done <<<"$setup"
