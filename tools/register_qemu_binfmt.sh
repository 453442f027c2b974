#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lets the kernel start aarch64 programs through qemu-user, as the aarch64 tests need: their process-level
# tests start the tool themselves, with no emulator on the command line. Mounts binfmt_misc if need be and
# registers Debian's qemu-user-static entry (with its F flag the interpreter is opened now, so it works in
# any mount namespace later). Needs root; changes nothing if the entry is already there.
set -euo pipefail
entry=/proc/sys/fs/binfmt_misc/qemu-aarch64
config=/usr/lib/binfmt.d/qemu-aarch64.conf
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
if [ ! -e "$entry" ]; then
  [ -r "$config" ] || { echo "$config is missing: install qemu-user-static" >&2; exit 1; }
  cat "$config" >/proc/sys/fs/binfmt_misc/register
fi
grep -qx enabled "$entry" || { echo "$entry is registered but disabled" >&2; exit 1; }
echo "aarch64 programs run through $(sed -n 's/^interpreter //p' "$entry")"
