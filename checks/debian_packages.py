#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release's Debian packages, each as the manifest lists it (its architecture and link mode):

 - its fields name nubrix for that architecture; a static executable depends on nothing, a dynamic one on
   libc6 by version alone;
 - it holds exactly the project's files (the lintian override of a static executable's only where it is
   one), every one of the time the artefacts were packed with, the completions and NEWS the project's bytes;
 - its executable is one for its architecture, linked as said, and counts;
 - lintian, on them all, reports no tag.

  debian_packages.py MANIFEST OUT SOURCE VERSION
"""

from __future__ import annotations

import io
import re
import subprocess
import sys
import tarfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import ELF_FAILURES, RUN_FAILURES, SOURCE_FAILURES, TIME_FAILURES, Artefacts  # noqa: E402
from check import FAILED, Check  # noqa: E402

FAILURES = {
    "missing": "{file} is missing",
    "fields": "{file}: its fields say {fields}, not nubrix for {arch}",
    "static_with_a_dependency": "{file}: a static executable depends on '{depends}'",
    "dynamic_dependency": "{file}: a dynamic executable depends on '{depends}', not on libc6 by version",
    "holds": "{file}: holds {files}",
    "no_debian_package": "the manifest lists no Debian package",
    "lintian_tags": "lintian reports the tags above",
} | ELF_FAILURES | RUN_FAILURES | TIME_FAILURES | SOURCE_FAILURES
USAGE = "debian_packages.py MANIFEST OUT SOURCE VERSION"

# Every file of the package but its directories; the lintian override only a static executable's package
# has (its tags are about static linking).
FILES = ["./usr/bin/nubrix", "./usr/share/bash-completion/completions/nubrix", "./usr/share/doc/nubrix/NEWS",
         "./usr/share/doc/nubrix/changelog.gz", "./usr/share/doc/nubrix/copyright",
         "./usr/share/fish/vendor_completions.d/nubrix.fish", "./usr/share/lintian/overrides/nubrix",
         "./usr/share/man/man1/nubrix.1.gz", "./usr/share/zsh/vendor-completions/_nubrix"]
STATIC_ONLY = "./usr/share/lintian/overrides/nubrix"
# The files the package takes from the project as they are, and where in the project each is.
FROM_SOURCE = [("usr/share/bash-completion/completions/nubrix", "completion/nubrix.bash"),
               ("usr/share/doc/nubrix/NEWS", "NEWS"),
               ("usr/share/zsh/vendor-completions/_nubrix", "completion/_nubrix"),
               ("usr/share/fish/vendor_completions.d/nubrix.fish", "completion/nubrix.fish")]
# A dynamic executable's dependency: the C library, from a version on.
LIBC_BY_VERSION = re.compile(r"libc6 \(>= [0-9]+\.[0-9]+\)")
# As root, lintian says it would rather not be: that line is no finding.
AS_ROOT = "running with root privileges"


def members(check: Check, deb: Path) -> list[tarfile.TarInfo]:
    """The members of the package's file system tree, as dpkg-deb gives it."""
    command = ["dpkg-deb", "--fsys-tarfile", str(deb)]
    run = subprocess.run(command, capture_output=True)
    try:
        if run.returncode:
            raise tarfile.TarError(run.stderr.decode("utf-8", "replace").strip() or f"status {run.returncode}")
        with tarfile.open(fileobj=io.BytesIO(run.stdout)) as tree:
            return tree.getmembers()
    except tarfile.TarError as error:
        check.fail("unreadable", command=" ".join(command), error=error)
        sys.exit(FAILED)


def lintian(check: Check, debs: list[Path]) -> None:
    command = ["lintian", "--no-cfg", "--tag-display-limit", "0", *map(str, debs)]
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    except OSError as error:
        check.fail("unreadable", command=" ".join(command), error=error)
        sys.exit(FAILED)
    report = [line for line in run.stdout.splitlines() if not line.startswith(AS_ROOT)]
    if "".join(report):
        print("\n".join(report))
        check.fail("lintian_tags")
    check.done(f"lintian: no tags on {len(debs)} packages")


def main() -> None:
    check = Check(FAILURES, USAGE)
    artefacts = Artefacts(check, *check.arguments(4))
    debs = []
    for arch, link, file in artefacts.rows("deb"):
        deb = artefacts.out / file
        if not deb.is_file():
            check.fail("missing", file=file)
            continue
        debs.append(deb)
        fields = check.output_of("dpkg-deb", "-f", str(deb), "Package", "Architecture").rstrip("\n")
        if fields != f"Package: nubrix\nArchitecture: {arch}":
            check.fail("fields", file=file, fields=fields.replace("\n", " ") + " ", arch=arch)
        depends = check.output_of("dpkg-deb", "-f", str(deb), "Depends").rstrip("\n")
        if link == "static":
            if depends:
                check.fail("static_with_a_dependency", file=file, depends=depends)
        elif not any(LIBC_BY_VERSION.fullmatch(line) for line in depends.split("\n")):
            check.fail("dynamic_dependency", file=file, depends=depends)
        tree = members(check, deb)
        files = sorted(member.name for member in tree if not member.isdir())
        if files != [name for name in FILES if link == "static" or name != STATIC_ONLY]:
            check.fail("holds", file=file, files=" ".join(files) + " ")
        artefacts.one_time(file, [str(int(member.mtime)) for member in tree])
        root = artefacts.work / f"deb-{arch}"
        check.output_of("dpkg-deb", "-x", str(deb), str(root))
        artefacts.from_source(file, root, FROM_SOURCE)
        artefacts.check_elf(file, root / "usr/bin/nubrix", arch, link)
        artefacts.check_runs(file, root / "usr/bin/nubrix", arch)
    if not debs:
        check.fail("no_debian_package")
        check.done("")
    lintian(check, debs)


if __name__ == "__main__":
    main()
