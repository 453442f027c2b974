#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release's source RPM, rebuilt for this machine as a distribution would:

  source_rpm_rebuild.py MANIFEST OUT SOURCE VERSION

rpmbuild --rebuild with Fedora's macros (SOURCE's tests/fedora_macros stands in for them) passes, its tests
pass in %check, and the RPM it makes installs what the released RPM of this architecture does (and the
build-id links of an RPM built with its debug information): a dynamic PIE of the system's C library, which it
requires, and which counts. A second rebuild in another directory, without %check, gives the same bytes, and
rpmlint finds no error in the RPM. (rpmbuild --nodeps: this is no RPM system, whose packages would satisfy the
BuildRequires. At most four jobs: the rebuild shares the machine with the other checks.)
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import ELF_FAILURES, RPMLINT_FAILURES, RUN_FAILURES, Artefacts, debian_arch  # noqa: E402
from check import Check  # noqa: E402

FAILURES = {
    "none_listed": "the manifest lists no source RPM",
    "missing": "{file} is missing",
    "rebuild_fails": "rpmbuild --rebuild {file} failed",
    "tests_failed": "{file}: %check's tests failed: {failed}",
    "no_tests": "{file}: %check ran no tests",
    "another_rpm": "the rebuild made {made}, not {rpm}",
    "other_files": "the rebuilt RPM holds {files}, not what {released} holds",
    "no_c_library_requirement": "the rebuilt RPM does not require libc.so.6, which it links",
    "second_rebuild_fails": "a second rpmbuild --rebuild {file}, without %check, failed",
    "not_reproducible": "a second rebuild of {file} in another directory made another {rpm}",
} | {key: text for key, text in ELF_FAILURES.items() if key != "static_with_a_loader"} | RUN_FAILURES | RPMLINT_FAILURES
# (The rebuilt executable is judged as a dynamic one: a static one's failure cannot be reached.)
SUMMARY = re.compile(r"[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+")
BUILD_ID = re.compile(r"/usr/lib/\.build-id(/.*)?")


def main() -> None:
    check = Check(FAILURES, "source_rpm_rebuild.py MANIFEST OUT SOURCE VERSION")
    manifest, out, source, version = check.arguments(4)
    artefacts = Artefacts(check, manifest, out, source, version)
    machine = os.uname().machine
    rows = artefacts.rows("srpm")
    if not rows:
        check.fail("none_listed")
        check.done("")
    file = rows[0][2]
    srpm = artefacts.out / file
    if not srpm.is_file():
        check.fail("missing", file=file)
        check.done("")
    log = artefacts.work / "rebuild.log"

    def rebuild(top: Path, *options: str) -> bool:
        with open(log, "w", encoding="utf-8") as output:
            status = subprocess.run(["rpmbuild", "--rebuild", "--nodeps", "--define", f"_topdir {top}", "--load",
                                     str(artefacts.source / "tests" / "fedora_macros"), "--define", "_smp_ncpus_max 4",
                                     *options, str(srpm)], stdout=output, stderr=subprocess.STDOUT).returncode
        if status:
            print("".join(log.read_text(encoding="utf-8", errors="replace").splitlines(keepends=True)[-60:]), end="")
        return status == 0

    top = artefacts.work / "rebuild"
    if not rebuild(top):
        check.fail("rebuild_fails", file=file)
        check.done("")
    # %check ran the suite, and every test passed or was skipped for a missing program: CTest's every summary
    # says none failed (a recipe that let a failed run pass would leave rpmbuild's status 0).
    summaries = [line for line in log.read_text(encoding="utf-8", errors="replace").splitlines()
                 if SUMMARY.fullmatch(line)]
    for line in summaries:
        print(line)
    failed = [line for line in summaries if " 0 tests failed out of " not in line]
    if failed:
        check.fail("tests_failed", file=file, failed="".join(f"{line} " for line in failed))
    elif not re.search(r" out of [1-9]", "\n".join(summaries)):
        check.fail("no_tests", file=file)
    rpm = top / "RPMS" / machine / f"nubrix-{version}-1.{machine}.rpm"
    if not rpm.is_file():
        made = sorted(str(path) for path in (top / "RPMS").rglob("*.rpm"))
        check.fail("another_rpm", made="".join(f"{path} " for path in made), rpm=rpm.name)
        check.done("")
    rebuilt_files = check.output_of("rpm", "-qlp", str(rpm)).splitlines()
    for arch, _, released in artefacts.rows("rpm"):
        if arch == machine:
            holds = check.output_of("rpm", "-qlp", str(artefacts.out / released)).splitlines()
            if [path for path in rebuilt_files if not BUILD_ID.fullmatch(path)] != holds:
                check.fail("other_files", files="".join(f"{path} " for path in rebuilt_files), released=released)
    root = artefacts.work / "rebuilt"
    artefacts.unpack_rpm(rpm, root)
    executable = root / "usr" / "bin" / "nubrix"
    artefacts.check_elf("the rebuilt RPM's /usr/bin/nubrix", executable, debian_arch(machine), "dynamic")
    requires = check.output_of("rpm", "-qp", "--requires", str(rpm)).splitlines()
    if not any(line.startswith("libc.so.6()") for line in requires):
        check.fail("no_c_library_requirement")
    artefacts.check_runs("the rebuilt RPM", executable, debian_arch(machine))
    # Nothing of the machine, the time or the directory it is built in enters the RPM.
    again = artefacts.work / "again"
    if not rebuild(again, "--nocheck"):
        check.fail("second_rebuild_fails", file=file)
    else:
        try:
            same = rpm.read_bytes() == (again / "RPMS" / machine / rpm.name).read_bytes()
        except OSError:
            same = False
        if not same:
            check.fail("not_reproducible", file=file, rpm=rpm.name)
    artefacts.rpmlint_clean([rpm])
    check.done(f"{file}: rebuilt, its tests passed in %check, and rebuilt again the same {rpm.name}")


if __name__ == "__main__":
    main()
