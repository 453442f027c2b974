#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lets the kernel start foreign programs through qemu-user, as the cross-built tests need: their
# process-level tests start the tool themselves, with no emulator on the command line. Mounts binfmt_misc if
# it is not mounted yet (that alone needs mount, package mount, which a minimal system lacks) and registers Debian's qemu-user-static entry for each architecture named (qemu's names: aarch64,
# arm, mips64el, mipsel, ppc64le, riscv64, s390x, sparc64; all of them by default). With the entry's F flag
# the interpreter is opened now, so it works in any mount namespace later. Needs root; changes nothing for
# an entry that is already there.
set -euo pipefail
architectures=("$@")
((${#architectures[@]} > 0)) || architectures=(aarch64 arm mips64el mipsel ppc64le riscv64 s390x sparc64)
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
  command -v mount >/dev/null || {
    echo "binfmt_misc is not mounted, and mounting it needs mount: install the package mount" >&2
    exit 1
  }
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
for architecture in "${architectures[@]}"; do
  entry=/proc/sys/fs/binfmt_misc/qemu-$architecture
  config=/usr/lib/binfmt.d/qemu-$architecture.conf
  if [ ! -e "$entry" ]; then
    [ -r "$config" ] || { echo "$config is missing: install qemu-user-static" >&2; exit 1; }
    cat "$config" >/proc/sys/fs/binfmt_misc/register
  fi
  grep -qx enabled "$entry" || { echo "$entry is registered but disabled" >&2; exit 1; }
  echo "$architecture programs run through $(sed -n 's/^interpreter //p' "$entry")"
done
