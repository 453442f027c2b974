#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Each processor model that targets.tsv gives a target has its test in a build tree.

One under qemu-user for each of the target's cpu_models, and, in a build that registers the kernel runs
(KERNEL_RUNS "kernel", "-" where it does not), one inside its kernel for each of its kernel_models. The table
is read here apart from tests/CMakeLists.txt, so that a model the build reads from the wrong place, or not at
all, fails rather than goes untested. A test's name for a model is the build's: each run of other characters
than letters and digits one underscore, and a model's "=KERNEL", the kernel it must find best, left out.

  target_tests.py TABLE TARGET CTEST BUILD KERNEL_RUNS   (TABLE the project's targets.tsv)
"""

from __future__ import annotations

import re
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import USAGE, Check  # noqa: E402

FAILURES = {
    "no_qemu_user_test": "no test runs on {target}'s qemu-user model {model} (*_run_on_{name} or *_runs_on_{name})",
    "no_kernel_test": "no test runs in {target}'s kernel on model {model} (*_in_the_{target}_kernel_on_{name})",
}
TEST = re.compile(r" *Test *#[0-9]*: (.*)")  # matched from a line's start (TEST.match) to its end (.*)


def facts_of(table: str, target: str) -> dict[str, str] | None:
    """The target's row of the table by column, "-" read as nothing; None where no row is the target's."""
    rows = [line.split("\t") for line in Path(table).read_text(encoding="utf-8").splitlines()
            if line and not line.startswith("#")]
    header, rows = rows[0], rows[1:]
    for row in rows:
        if row[0] == target and len(row) == len(header):
            return {column: "" if field == "-" else field for column, field in zip(header, row)}
    return None


def name_of(model: str) -> str:
    return re.sub(r"[^A-Za-z0-9]+", "_", model)


def main() -> None:
    check = Check(FAILURES, "target_tests.py TABLE TARGET CTEST BUILD KERNEL_RUNS (kernel or -)")
    table, target, ctest, build, kernel_runs = check.arguments(5)
    try:
        facts = facts_of(table, target)
    except OSError as error:
        check.fail("unreadable", command="target_tests.py", error=error)
        check.done("")
    if facts is None or kernel_runs not in ("kernel", "-"):
        print(f"targets.tsv has no target {target}" if facts is None else f"KERNEL_RUNS is kernel or -, not {kernel_runs}",
              file=sys.stderr)
        sys.exit(USAGE)
    build = str(Path(build).resolve())
    # Listed from a scratch tree that includes BUILD's tests: ctest, even listing alone, rewrites the LastTest.log
    # of the tree it runs in, which the suite running this check is writing, and from which CI reads the reasons
    # of its skips.
    with tempfile.TemporaryDirectory(prefix="nubrix-target-tests.") as scratch:
        Path(scratch, "CTestTestfile.cmake").write_text(f'subdirs("{build}")\n')
        listing = check.output_of(ctest, "--test-dir", scratch, "-N")
    tests = [found.group(1) for line in listing.splitlines() if (found := TEST.match(line))]
    for entry in facts["cpu_models"].split():
        model = entry.rsplit("=", 1)[0] if re.search(r"=[a-z0-9]+$", entry) else entry
        name = name_of(model).replace("_avx", "_without_avx")
        if not any(re.fullmatch(f"[a-z_]+_runs?_on_{name}", test) for test in tests):
            check.fail("no_qemu_user_test", target=target, model=model, name=name)
    if kernel_runs == "kernel":
        for entry in facts["kernel_models"].split():
            model = entry.rsplit("=", 1)[0]
            name = name_of(model).replace("_pauth_impdef_on", "")
            if not any(re.fullmatch(f"[a-z_]+_in_the_{target}_kernel_on_{name}", test) for test in tests):
                check.fail("no_kernel_test", target=target, model=model, name=name)
    check.done(f"each processor model that targets.tsv gives {target} has its test in {build}")


if __name__ == "__main__":
    main()
