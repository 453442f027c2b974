#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Follows the README on a minimal Debian 12 system, as a newcomer would: makes one with mmdebstrap
# (--variant=apt), clones HEAD into it, runs the README's apt-get line, then its two set-up commands, timing
# each. Needs root, mmdebstrap and a Debian mirror; not part of CI, which runs on a prepared machine.
# usage: sudo tools/try_on_fresh_debian.sh [MIRROR]
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
mirror=${1:-http://deb.debian.org/debian}
root=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-bookworm.XXXXXX")
cleanup() {
  umount -l "$root/proc" "$root/dev" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

apt_line=$(sed -n 's/^\(apt-get install .*\)$/\1/p' README.md | head -1)
setup=$(sed -n 's/^\(cmake --workflow --preset [a-z]*\)\(.*\)#.*$/\1\2/p' README.md | sed 's/ *$//')
[ -n "$apt_line" ] && [ "$(wc -l <<<"$setup")" -eq 2 ] || { echo "cannot find the README's set-up lines"; exit 1; }

mmdebstrap --quiet --variant=apt bookworm "$root" "$mirror"
git clone -q "$PWD" "$root/nubrix"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TMPDIR=/tmp bash -c "$1"; }
in_root "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive ${apt_line/apt-get install/apt-get install -y -q} >/dev/null"
echo "installed: $apt_line"
while IFS= read -r command; do
  echo "== $command"
  start=$(date +%s%N)
  in_root "cd /nubrix && $command" >"$root/log" 2>&1 || { tail -40 "$root/log"; echo "FAIL: $command"; exit 1; }
  grep -E 'tests passed|Skipped|did not run' "$root/log" || tail -2 "$root/log"
  grep -o 'nubrix: the tool links against .*' "$root/log" || true
  elapsed=$((($(date +%s%N) - start) / 1000000))
  printf 'wall time: %d.%03d s\n' $((elapsed / 1000)) $((elapsed % 1000))
done <<<"$setup"
