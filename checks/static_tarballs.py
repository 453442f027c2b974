#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release's static tarballs, each of the manifest's tar rows: packed as packaging/pack.sh packs them.

 - every sub-build was packed at one time, SOURCE_DATE_EPOCH, which each member has;
 - gzip stored neither the tarball's name nor a time, so that its bytes are those of its tar stream alone;
 - the members are exactly the layout the README installs, in the order GNU tar's --sort=name gives, owned by
   0/0 with no owner or group names stored, the executable and the directories of mode 0755, the rest 0644;
 - the files taken from the project hold its bytes, whole;
 - the executable, static, runs alone in an empty root (the file it counts beside it, nothing else: no
   loader, no C library, no /proc), a foreign one through binfmt_misc's F flag, which opens the emulator
   when it is registered; it counts 24 bytes and 3 newlines there, and is an ELF file of the tarball's
   architecture with no loader and no library.

  static_tarballs.py MANIFEST OUT SOURCE VERSION

A foreign executable that does not run gets a hint from binfmt_misc's entries, read under NUBRIX_BINFMT_MISC
(default /proc/sys/fs/binfmt_misc). Run as root, the empty root is entered with chroot; as anyone else, in a
user namespace (unshare --map-root-user).
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import (COUNTED, COUNTS, ELF_FAILURES, PACKED_GZIP_FAILURES, SOURCE_FAILURES, Artefacts,  # noqa: E402
                       debian_arch, tree_order)
from check import Check  # noqa: E402

FAILURES = {
    "packed_at_different_times": "the sub-builds were packed at different times: {epochs}",
    "missing": "{file} is missing",
    "not_static": "{file}: a tarball of a {link} executable, which needs a loader",
    "other_members": "{file}: holds {names}",
    "not_in_name_order": "{file}: members are not in name order: {names}",
    "owner_names": "{file}: members carry the owner and group names {names}",
    "owner": "{file}: {entry} is owned by {owner}, not 0/0",
    "another_time": "{file}: {entry} has the time {time}, not SOURCE_DATE_EPOCH {epoch}",
    "mode": "{file}: {entry} has mode {mode}",
    "does_not_count_alone": "{file}: bin/nubrix alone in an empty root{hint} printed '{got}' for 24 bytes and 3 lines",
} | SOURCE_FAILURES | ELF_FAILURES | PACKED_GZIP_FAILURES

# The tarball's members under its top folder NAME-VERSION-ARCH-linux/, and the project's files among them.
MEMBERS = ("", "LICENSE", "NEWS", "README.md", "bin/", "bin/nubrix", "share/", "share/bash-completion/",
           "share/bash-completion/completions/", "share/bash-completion/completions/nubrix", "share/fish/",
           "share/fish/vendor_completions.d/", "share/fish/vendor_completions.d/nubrix.fish", "share/man/",
           "share/man/man1/", "share/man/man1/nubrix.1.gz", "share/zsh/", "share/zsh/site-functions/",
           "share/zsh/site-functions/_nubrix")
FROM_SOURCE = [("LICENSE", "LICENSE"), ("README.md", "README.md"), ("NEWS", "NEWS"),
               ("share/bash-completion/completions/nubrix", "completion/nubrix.bash"),
               ("share/zsh/site-functions/_nubrix", "completion/_nubrix"),
               ("share/fish/vendor_completions.d/nubrix.fish", "completion/nubrix.fish")]


def in_root(root: Path, *command: str) -> str:
    """What COMMAND prints (its errors too), run with ROOT as its root directory: by chroot as root, and
    otherwise in a user namespace, which unshare enters the root of itself (chroot lives in /usr/sbin, which
    an unprivileged user's PATH lacks)."""
    if os.geteuid() == 0:
        run = ["chroot", str(root), *command]
    else:
        run = ["unshare", "--map-root-user", f"--root={root}", *command]
    try:
        result = subprocess.run(run, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    except OSError as error:
        return str(error)
    return result.stdout.rstrip("\n")


def binfmt_hint(arch: str) -> str:
    """Why a foreign executable may not have run: its emulator not registered, or registered without the F
    flag, so that the kernel looks for it in the empty root."""
    if arch in ("x86_64", "i686"):
        return ""
    qemu = re.sub(r"arm[eh].*", "arm", arch, count=1)  # qemu's name: both 32-bit arm ABIs are arm
    entry = Path(os.environ.get("NUBRIX_BINFMT_MISC", "/proc/sys/fs/binfmt_misc")) / f"qemu-{qemu}"
    if not entry.exists():
        return f" ({qemu} programs are not registered with binfmt_misc: tools/register_qemu_binfmt.sh {qemu})"
    if not re.search(r"^flags:.*F", entry.read_text(encoding="utf-8", errors="replace"), re.MULTILINE):
        return f" (binfmt_misc's {arch} entry lacks the F flag, so the emulator is looked for in the empty root)"
    return ""


def check_tarball(check: Check, artefacts: Artefacts, epoch: str, arch: str, link: str, file: str) -> None:
    tarball = artefacts.out / file
    if not tarball.is_file():
        check.fail("missing", file=file)
        return
    if link != "static":
        check.fail("not_static", file=file, link=link)
    artefacts.packed_gzip(file)

    top = f"nubrix-{artefacts.version}-{arch}-linux"
    listing = check.output_of("tar", "--numeric-owner", "--full-time", "-tvzf", str(tarball))
    names = check.output_of("tar", "-tzf", str(tarball)).splitlines()
    if sorted(names) != sorted(f"{top}/{member}" for member in MEMBERS):
        check.fail("other_members", file=file, names=" ".join(names))
    if names != tree_order(names):
        check.fail("not_in_name_order", file=file, names=" ".join(names))
    # Listed without --numeric-owner, members show the owner's and group's names where they were stored.
    stored = sorted({line.split()[1] for line in check.output_of("tar", "-tvzf", str(tarball)).splitlines()
                     if line.split()[1:2] != ["0/0"]})
    if stored:
        check.fail("owner_names", file=file, names=" ".join(stored))
    packed = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(int(epoch))) if epoch.isdigit() else None
    for line in listing.splitlines():
        mode, owner, _, day, clock, entry = (line.split(None, 5) + [""] * 6)[:6]
        if owner != "0/0":
            check.fail("owner", file=file, entry=entry, owner=owner)
        if f"{day} {clock}" != packed:
            check.fail("another_time", file=file, entry=entry, time=f"{day} {clock}", epoch=epoch.replace("\n", " "))
        if entry.endswith("/") or entry.endswith("/bin/nubrix"):
            if mode not in ("drwxr-xr-x", "-rwxr-xr-x"):
                check.fail("mode", file=file, entry=entry, mode=mode)
        elif mode != "-rw-r--r--":
            check.fail("mode", file=file, entry=entry, mode=mode)

    unpacked = artefacts.work / f"tar-{arch}"
    unpacked.mkdir(exist_ok=True)
    check.output_of("tar", "-xzf", str(tarball), "-C", str(unpacked))
    artefacts.from_source(file, unpacked / top, FROM_SOURCE)

    # Alone in an empty root: the executable and the file it counts, nothing else. There is no loader, no
    # C library and no /proc to find; a foreign executable's emulator was opened when binfmt_misc was told
    # (the F flag), so it needs nothing in the root either.
    root = artefacts.work / f"root-{arch}"
    root.mkdir(exist_ok=True)
    executable = root / "nubrix"
    packed_executable = unpacked / top / "bin" / "nubrix"
    executable.write_bytes(packed_executable.read_bytes() if packed_executable.is_file() else b"")
    executable.chmod(0o755)
    (root / "counted").write_bytes(COUNTED)
    got = f"{in_root(root, '/nubrix', '-c', '/counted')} {in_root(root, '/nubrix', '-l', '/counted')}"
    if got == COUNTS:
        print(f"{file}: bin/nubrix counts alone in an empty root ({' '.join(sorted(os.listdir(root)))})")
    else:
        check.fail("does_not_count_alone", file=file, hint=binfmt_hint(arch), got=got)
    artefacts.check_elf(file, executable, debian_arch(arch), link)


def main() -> None:
    check = Check(FAILURES, "static_tarballs.py MANIFEST OUT SOURCE VERSION")
    artefacts = Artefacts(check, *check.arguments(4))
    epoch = artefacts.packed_epoch()
    if not re.fullmatch(r"[0-9]+", epoch):
        check.fail("packed_at_different_times", epochs=epoch.replace("\n", " "))
    tarballs = artefacts.rows("tar")
    for arch, link, file in tarballs:
        check_tarball(check, artefacts, epoch, arch, link, file)
    check.done(f"{len(tarballs)} static tarballs: their members, times, owners and modes, the project's files, "
               "an executable that counts alone")


if __name__ == "__main__":
    main()
