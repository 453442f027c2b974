#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The coverage workflow's steps print their report on standard output and leave /dev/null the null device.

The steps (tools/coverage_report.sh reset, the tests, report) run on a build of one small instrumented C file,
whose report is known: of its four lines the early return is never run, and of its two branches the one to
it never taken. A report tool handed /dev/null as its output file replaces it, as root, with a regular file;
so as root, where a mount namespace can be had, the steps run in one whose /dev is a fresh one, and a slip
harms only that copy. Elsewhere such a tool fails, for it cannot replace the node. Skipped where gcovr or the
C compiler is missing.

  coverage_report.py COVERAGE_REPORT_SH C_COMPILER WORK_DIR
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import SKIP, Check  # noqa: E402

FAILURES = {
    "steps_failed": "the steps exited with {status}",
    "dev_null_replaced": "/dev/null after the report is not the null device (stat said '{stat}')",
    "report_line_missing": "no line matching '{pattern}' in the report",
}
UNIT = """int main(int argc, char **argv) {
  (void)argv;
  if (argc > 5) {
    return 1;
  }
  return 0;
}
"""
# The steps, as CTest runs them around the tests of a coverage build; then, whether or not one failed, what
# /dev/null is, and the steps' status.
STEPS = """status=0
  { bash "$0" reset "$1" "$2" && "$2/unit" && bash "$0" report "$1" "$2"; } || status=$?
  stat -c "%F %t:%T" /dev/null && exit "$status\""""
FRESH_DEV = """mount -t tmpfs -o mode=0755 nubrix-dev /dev &&
  mknod -m 0666 /dev/null c 1 3 && mknod -m 0666 /dev/zero c 1 5 && mknod -m 0666 /dev/urandom c 1 9 &&
  ln -s /proc/self/fd /dev/fd && ln -s fd/0 /dev/stdin && ln -s fd/1 /dev/stdout && ln -s fd/2 /dev/stderr"""
NULL_DEVICE = "character special file 1:3"
# The one line never run is the early return (line 4), the one branch never taken the one to it.
REPORT = [r"^== Lines of src/", r"^src/unit\.c +4 +3 +75% +4$", r"^== Branches of src/", r"^src/unit\.c +2 +1 +50% +3$",
          r"^lines: 75\.0% \(3 out of 4\)$", r"^branches: 50\.0% \(1 out of 2\)$"]
OWN_NAMESPACE = Path(__file__).resolve().parent.parent / "tests" / "own_namespace.sh"


def fresh_dev_can_be_had() -> bool:
    if os.geteuid() != 0 or not shutil.which("mount"):
        return False
    return subprocess.run(["bash", str(OWN_NAMESPACE), "mount"], stdout=subprocess.DEVNULL).returncode == 0


def main() -> None:
    check = Check(FAILURES, "coverage_report.py COVERAGE_REPORT_SH C_COMPILER WORK_DIR")
    script, cc, work = check.arguments(3)
    if not shutil.which("gcovr"):
        print("skipped: gcovr is not installed (package gcovr)")
        sys.exit(SKIP)
    if not shutil.which(cc):
        print(f"skipped: the C compiler {cc} is not installed")
        sys.exit(SKIP)
    work = Path(work)
    shutil.rmtree(work, ignore_errors=True)
    (work / "source" / "src").mkdir(parents=True)
    (work / "build").mkdir()
    (work / "source" / "src" / "unit.c").write_text(UNIT)
    check.output_of(cc, "--coverage", "-O0", "-c", str(work / "source" / "src" / "unit.c"), "-o", str(work / "build" / "unit.o"))
    check.output_of(cc, "--coverage", str(work / "build" / "unit.o"), "-o", str(work / "build" / "unit"))
    if fresh_dev_can_be_had():
        where = "a fresh /dev of its own"
        run = ["unshare", "--mount", "--propagation", "private", "bash", "-c", f"{FRESH_DEV} && {{ {STEPS}; }}", script]
    else:
        where = "this machine's /dev"
        run = ["bash", "-c", STEPS, script]
    try:
        steps = subprocess.run([*run, str(work / "source"), str(work / "build")], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace")
    except OSError as error:
        check.fail("unreadable", command=run[0], error=error)
        check.done("")
    output = steps.stdout.rstrip("\n")
    print(output)
    print(f"(the steps ran with {where})")
    if steps.returncode:
        check.fail("steps_failed", status=steps.returncode)
    last = output.split("\n")[-1]
    if last != NULL_DEVICE:
        check.fail("dev_null_replaced", stat=last)
    lines = output.split("\n")
    for pattern in REPORT:
        if not any(re.search(pattern, line) for line in lines):
            check.fail("report_line_missing", pattern=pattern)
    check.done("the report has its lines and /dev/null is the null device")


if __name__ == "__main__":
    main()
