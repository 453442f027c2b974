#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release's source RPM, nubrix-VERSION-1.src.rpm:

  source_rpm.py MANIFEST OUT SOURCE VERSION

Its fields (name, version and release, licence, the source flag, the build time the artefacts were packed
with, the host name the recipe gives in place of the builder's), its two files, the release's source tarball
and the recipe, of that time alone, the tarball the release's own, and rpmlint, with the project's
configuration, finds no error in it.
"""

from __future__ import annotations

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import RPMLINT_FAILURES, TIME_FAILURES, Artefacts  # noqa: E402
from check import Check  # noqa: E402

FAILURES = {
    "missing": "{file} is missing",
    "fields": "{file}: name, version, licence, source flag, build time and host are '{fields}', not '{expected}'",
    "files": "{file}: holds {files}",
    "another_tarball": "{file}: its tarball is not {tarball}",
    "none_listed": "the manifest lists no source RPM",
} | TIME_FAILURES | RPMLINT_FAILURES


def main() -> None:
    check = Check(FAILURES, "source_rpm.py MANIFEST OUT SOURCE VERSION")
    manifest, out, source, version = check.arguments(4)
    artefacts = Artefacts(check, manifest, out, source, version)
    epoch = artefacts.packed_epoch()
    tarball = f"nubrix-{version}.tar.gz"
    srpms, summaries = [], []
    for _, _, file in artefacts.rows("srpm"):
        srpm = artefacts.out / file
        if not srpm.is_file():
            check.fail("missing", file=file)
            continue
        srpms.append(srpm)
        fields = check.output_of("rpm", "-qp", "--qf", "%{NAME} %{VERSION}-%{RELEASE} %{LICENSE} %{SOURCEPACKAGE} "
                                 "%{BUILDTIME} %{BUILDHOST}", str(srpm))
        expected = f"nubrix {version}-1 MIT 1 {epoch} reproducible"
        if fields != expected:
            check.fail("fields", file=file, fields=fields, expected=expected)
        files = check.output_of("rpm", "-qlp", str(srpm)).splitlines()
        if files != [tarball, "nubrix.spec"]:
            check.fail("files", file=file, files="".join(f"{name} " for name in files))
        artefacts.one_time(file, check.output_of("rpm", "-qp", "--qf", "[%{FILEMTIMES}\n]", str(srpm)).split())
        root = artefacts.work / "srpm"
        artefacts.unpack_rpm(srpm, root)
        try:
            same = (root / tarball).read_bytes() == (artefacts.out / tarball).read_bytes()
        except OSError:
            same = False
        if not same:
            check.fail("another_tarball", file=file, tarball=tarball)
        summaries.append(f"{file}: {fields}, of {tarball} and its recipe")
    if not srpms:
        check.fail("none_listed")
        check.done("")
    artefacts.rpmlint_clean(srpms)
    check.done("\n".join(summaries))


if __name__ == "__main__":
    main()
