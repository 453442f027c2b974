#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release's SHA256SUMS: it names exactly the artefacts of the manifest, in name order, each artefact
has the sum it gives, and none is older than its pack.

  sha256sums.py MANIFEST OUT SOURCE VERSION

Each sub-build writes its source-state before it packs, and the source tarball's and source RPM's targets their
pack-started: an artefact older than that is left from an earlier pack, and SHA256SUMS may have been written
over it again.
"""

from __future__ import annotations

import hashlib
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import Artefacts, debian_arch  # noqa: E402
from check import Check  # noqa: E402

FAILURES = {
    "missing": "SHA256SUMS is missing",
    "another_listing": "SHA256SUMS lists {listed}, not {expected}",
    "no_match": "artefacts do not match SHA256SUMS: {which}",
    "no_pack_state": "{file}: no source-state for its pack ({state})",
    "stale": "{file}: older than its pack, left from an earlier one",
}

# A line as sha256sum writes it and reads it with --strict: the sum, a space, and a space (text) or * (binary)
# before the name.
SUM_LINE = re.compile(r"([0-9a-f]{64}) [ *](.+)")


def sum_of(path: Path) -> str:
    digest = hashlib.sha256()
    with path.open("rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def mismatches(out: Path, lines: list[str]) -> list[str]:
    """What of SHA256SUMS's lines does not hold in OUT: a line that is no sum, an artefact it names that is not
    there, or one of another sum."""
    found = []
    for number, line in enumerate(lines, 1):
        entry = SUM_LINE.fullmatch(line)
        if not entry:
            found.append(f"line {number} is no sum and name")
        elif not (out / entry.group(2)).is_file():
            found.append(f"{entry.group(2)} is missing")
        elif sum_of(out / entry.group(2)) != entry.group(1):
            found.append(f"{entry.group(2)} has another sum")
    return found


def main() -> None:
    check = Check(FAILURES, "sha256sums.py MANIFEST OUT SOURCE VERSION")
    manifest, out, source, version = check.arguments(4)
    artefacts = Artefacts(check, manifest, out, source, version)
    rows = artefacts.every_row()
    sums = artefacts.out / "SHA256SUMS"
    if not sums.is_file():
        check.fail("missing")
        check.done("")
    lines = sums.read_text(encoding="utf-8", errors="replace").splitlines()
    listed = [line.split()[1] if len(line.split()) > 1 else "" for line in lines]
    expected = sorted((file for _, _, _, file in rows), key=lambda name: name.encode())
    if listed != expected:
        check.fail("another_listing", listed=" ".join(listed), expected=" ".join(expected))
    wrong = mismatches(artefacts.out, lines)
    if wrong:
        check.fail("no_match", which=", ".join(wrong))
    for kind, arch, _, file in rows:
        if kind == "source":
            state = artefacts.manifest.parent / "source-tarball" / "pack-started"
        elif kind == "srpm":
            state = artefacts.manifest.parent / "srpm" / "pack-started"
        else:
            state = artefacts.manifest.parent / debian_arch(arch) / "source-state"
        if not state.is_file():
            check.fail("no_pack_state", file=file, state=state)
            continue
        artefact = artefacts.out / file
        if artefact.is_file() and state.stat().st_mtime_ns > artefact.stat().st_mtime_ns:
            check.fail("stale", file=file)
    check.done(f"SHA256SUMS: {len(lines)} artefacts, all match")


if __name__ == "__main__":
    main()
