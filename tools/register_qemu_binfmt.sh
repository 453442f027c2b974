#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lets the kernel start foreign programs through qemu-user, as the cross-built tests need: their
# process-level tests start the tool themselves, with no emulator on the command line. Mounts binfmt_misc if
# it is not mounted yet (that alone needs mount, package mount, which a minimal system lacks) and registers
# Debian's qemu-user-static entry for each architecture named (qemu's names, the qemu_user column of
# targets.tsv; by default those of every target whose tests run through qemu-user). With the entry's F flag
# the interpreter is opened now, so it works in any mount namespace later. Needs root; changes nothing for
# an entry that is already there.
set -euo pipefail
# shellcheck source=tools/targets.sh
source "$(dirname "$0")/targets.sh"
architectures=("$@")
if ((${#architectures[@]} == 0)); then
  mapfile -t targets < <(targets_where runs qemu-user)
  for target in "${targets[@]}"; do architectures+=("$(target_fact "$target" qemu_user)"); done
  mapfile -t architectures < <(printf '%s\n' "${architectures[@]}" | awk 'NF && !seen[$0]++')
  ((${#architectures[@]} > 0)) || { echo "targets.tsv names no target whose tests run through qemu-user" >&2; exit 1; }
fi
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
