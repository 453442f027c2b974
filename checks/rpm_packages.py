#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release's binary RPMs, each as the manifest lists it (its architecture and link mode):

 - its name, architecture and licence; exactly the project's files at Fedora's and openSUSE's paths, every one
   of the time the artefacts were packed with, LICENSE alone marked as the licence, and those taken from the
   project its bytes; a static executable requires nothing;
 - its executable is one for its architecture, linked as said, and counts;
 - rpmlint, with the project's configuration (packaging/rpmlint.toml), finds no error in them.

  rpm_packages.py MANIFEST OUT SOURCE VERSION
"""

from __future__ import annotations

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import (ELF_FAILURES, RPMLINT_FAILURES, RUN_FAILURES, SOURCE_FAILURES, TIME_FAILURES,  # noqa: E402
                       Artefacts, debian_arch)
from check import Check  # noqa: E402

FAILURES = {
    "missing": "{file} is missing",
    "fields": "{file}: name, architecture and licence are '{fields}'",
    "holds": "{file}: holds {files}",
    "licence_not_marked": "{file}: LICENSE is not marked as the licence",
    "static_with_a_requirement": "{file}: a static executable requires '{requires}'",
    "no_rpm": "the manifest lists no RPM",
} | ELF_FAILURES | RUN_FAILURES | TIME_FAILURES | SOURCE_FAILURES | RPMLINT_FAILURES
USAGE = "rpm_packages.py MANIFEST OUT SOURCE VERSION"

# What rpm lists of the package, its own folders among them: the layout Fedora and openSUSE use.
FILES = ["/usr/bin/nubrix", "/usr/share/bash-completion/completions/nubrix", "/usr/share/doc/nubrix",
         "/usr/share/doc/nubrix/NEWS", "/usr/share/doc/nubrix/README.md",
         "/usr/share/fish/vendor_completions.d/nubrix.fish", "/usr/share/licenses/nubrix",
         "/usr/share/licenses/nubrix/LICENSE", "/usr/share/man/man1/nubrix.1.gz",
         "/usr/share/zsh/site-functions/_nubrix"]
LICENCE = "/usr/share/licenses/nubrix/LICENSE"
FROM_SOURCE = [("usr/share/licenses/nubrix/LICENSE", "LICENSE"), ("usr/share/doc/nubrix/README.md", "README.md"),
               ("usr/share/doc/nubrix/NEWS", "NEWS"),
               ("usr/share/bash-completion/completions/nubrix", "completion/nubrix.bash"),
               ("usr/share/zsh/site-functions/_nubrix", "completion/_nubrix"),
               ("usr/share/fish/vendor_completions.d/nubrix.fish", "completion/nubrix.fish")]


def main() -> None:
    check = Check(FAILURES, USAGE)
    artefacts = Artefacts(check, *check.arguments(4))
    rpms = []
    for arch, link, file in artefacts.rows("rpm"):
        rpm = artefacts.out / file
        if not rpm.is_file():
            check.fail("missing", file=file)
            continue
        rpms.append(rpm)

        def query(*options: str) -> str:
            return check.output_of("rpm", "-qp", *options, str(rpm))

        fields = query("--qf", "%{NAME} %{ARCH} %{LICENSE}")
        if fields != f"nubrix {arch} MIT":
            check.fail("fields", file=file, fields=fields)
        files = query("-l").splitlines()
        if files != FILES:
            check.fail("holds", file=file, files=" ".join(files) + " ")
        artefacts.one_time(file, query("--qf", "[%{FILEMTIMES}\n]").splitlines())
        licences = [line for line in query("--qf", "[%{FILENAMES} %{FILEFLAGS:fflags}\n]").splitlines()
                    if line.endswith(" l")]
        if licences != [f"{LICENCE} l"]:
            check.fail("licence_not_marked", file=file)
        requires = [line for line in query("--requires").splitlines() if not line.startswith("rpmlib(")]
        if link == "static" and requires:
            check.fail("static_with_a_requirement", file=file, requires="\n".join(requires))
        root = artefacts.work / f"rpm-{arch}"
        artefacts.unpack_rpm(rpm, root)
        artefacts.from_source(file, root, FROM_SOURCE)
        artefacts.check_elf(file, root / "usr/bin/nubrix", debian_arch(arch), link)
        artefacts.check_runs(file, root / "usr/bin/nubrix", debian_arch(arch))
    if not rpms:
        check.fail("no_rpm")
        check.done("")
    artefacts.rpmlint_clean(rpms)
    check.done(f"rpmlint: no errors in {' '.join(rpm.name for rpm in rpms)}")


if __name__ == "__main__":
    main()
